#pragma once
// "Export Macro Time Data": writes the macro-time traces of the sample,
// scatter and background measurements and the parameter-dependence curves
// as tab-separated text (the text itself comes from Exportmt.h). Created
// once by the main window, which hands it the charts and the import
// configuration record before showing it modally; every showing rebuilds
// the seven lists, and an item offered again keeps its check.

#include <array>
#include <memory>
#include <vector>

#include "dialogs/Exportdialog.h"
#include "session/Exportmt.h"

class QListWidget;
class QPushButton;
class QTabWidget;

namespace gui {
class TChart;
}

// A chart of the windows' chart facade as the export reads it.
class TGuiExportChart : public TExportChart {
public:
    explicit TGuiExportChart(const gui::TChart* chart) : Chart(chart) {}
    int SeriesCount() const override;
    TExportSeries Series(int index) const override;

private:
    const gui::TChart* Chart;
};

// The charts of the windows the dialog reads; none is owned, any may be null.
struct TMacroTimeGuiCharts {
    const gui::TChart* ChannelsMT = nullptr;
    const gui::TChart* TotalMT = nullptr;
    const gui::TChart* CalculatedMT = nullptr;
    const gui::TChart* ConvChannelsMT = nullptr;
    const gui::TChart* ConvTotalMT = nullptr;
    const gui::TChart* BackgrChannelsMT = nullptr;
    const gui::TChart* BackgrTotalMT = nullptr;
    const gui::TChart* FluorLifeTimeDependence = nullptr;
    const gui::TChart* TripletLifeTimeDependence = nullptr;
    const gui::TChart* CrossCorr = nullptr;
    const gui::TChart* IATD = nullptr;
};

class TExportMTDataDlg : public TExportDialog {
    Q_OBJECT
public:
    explicit TExportMTDataDlg(QWidget* owner = nullptr);

    // What the dialog exports from, set before showing; nothing is owned.
    // The charts are read as they are given.
    void Bind(const TMacroTimeCharts& charts, const TTeskDataSetInfo* info);
    // The windows' charts, read through readers the dialog keeps, so that a
    // dialog kept for the session never reads through a reader that is gone.
    void Bind(const TMacroTimeGuiCharts& charts, const TTeskDataSetInfo* info);
    const TMacroTimeCharts& Charts() const { return FCharts; }
    const TTeskDataSetInfo* DataSetInfo() const { return FDataSetInfo; }

    // Handlers.
    void FormShow();
    void CheckAllMTBtnClick();
    void ClearAllMTBtnClick();
    void CheckAllPDBtnClick();
    void ClearAllPDBtnClick();
    void ExportBtnClick() override;

    void FillLists();
    // The lists with their check marks as the export reads them.
    TMacroTimeSelection Selection() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMacroTimeCharts FCharts;
    const TTeskDataSetInfo* FDataSetInfo = nullptr;

    // Controls (captions as shown), besides the shared ones; each carries its
    // member's name as object name, a list its array's name and index
    // ("MTListBoxes0").
    QTabWidget* MTPageControl = nullptr;
    // Sample, Scatter, Background.
    std::array<QListWidget*, 3> MTListBoxes{};
    QPushButton* CheckAllMTBtn = nullptr;
    QPushButton* ClearAllMTBtn = nullptr;
    QTabWidget* PDPageControl = nullptr;
    // Fluorescence, Correlation, Coincidence, Crosscorrelation.
    std::array<QListWidget*, 4> PDListBoxes{};
    QPushButton* CheckAllPDBtn = nullptr;
    QPushButton* ClearAllPDBtn = nullptr;

    std::array<std::unique_ptr<TGuiExportChart>, 11> ChartReaders;
    // What each list item stands for, in list order.
    std::array<std::vector<TTraceItem>, 3> TraceItemLists;
    std::array<std::vector<TDependenceItem>, 4> DependenceItemLists;
};
