#pragma once
// "Export Macro Time Data": writes the macro-time traces of the sample,
// scatter and background measurements and the parameter-dependence curves
// as tab-separated text (the text itself comes from Exportmt.h). Created
// once by the main window, which hands it the charts and the import
// configuration record before showing it modally; every showing rebuilds
// the seven lists, unchecked.

#include <array>
#include <vector>

#include "dialogs/Exportdialog.h"
#include "dialogs/Exportmt.h"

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

class TExportMTDataDlg : public TExportDialog {
    Q_OBJECT
public:
    explicit TExportMTDataDlg(QWidget* owner = nullptr);

    // The sources, set by the caller before showing; not owned.
    TMacroTimeCharts Charts;
    const TTeskDataSetInfo* DataSetInfo = nullptr;

    // Controls (captions as shown), besides the shared ones.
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
    // What each list item stands for, in list order.
    std::array<std::vector<TTraceItem>, 3> TraceItemLists;
    std::array<std::vector<TDependenceItem>, 4> DependenceItemLists;
};
