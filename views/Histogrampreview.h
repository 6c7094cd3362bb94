#pragma once
// "Preview Histogram": bins the values of one curve of a parameter-dependence
// chart and draws their histogram as a stair area. The form offers the
// chart's series that hold values, except the marker series of the
// dependence curves ("(marker)" in the title); the gaps a curve keeps for
// windows without a fitted value are no values.
//
// The main window creates one form; its dependence charts' "Histogram"
// popup item binds it to the chart the menu was opened on and shows the
// form modally:
//
//   form->Bind(chartUnderThePopup);   // may be null
//   form->exec();
//
// A caller without a chart may instead hand over values and a title before
// showing; those are kept (only values taken from a chart are dropped on
// close).

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "views/Chartsettings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace gui {
class TChart;
class TChartSeries;
}  // namespace gui

class TPreviewHistogramForm : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewHistogramForm(QWidget* owner = nullptr);
    ~TPreviewHistogramForm() override;

    // The chart whose series the next showing offers; not owned, may be none.
    void Bind(gui::TChart* sourceChart);
    // Values without a chart (Bind none first), in point order, and the
    // title the histogram takes.
    void SetSourceValues(std::vector<double> values, const QString& title);
    gui::TChart* SourceChart() const;
    // The values of the chosen series that the histogram bins (its gaps
    // left out), and their count.
    const std::vector<double>& SourceValues() const { return FSourceValues; }
    int SourceCount() const { return FSourceCount; }

    // Asks for a file to write (caption, filter, default suffix); an empty
    // answer cancels. Unset, a file dialog asks.
    using TChooseFile = std::function<QString(const QString& caption, const QString& filter, const QString& suffix)>;
    void SetOnChooseFile(TChooseFile choose);

    // Handlers.
    void FormShow();
    void FormClose();
    void Button1Click();
    void SeriesComboBoxChange();
    void CalculateBtnClick();
    void AutoCheckBoxClick();
    void HistogramChartAfterDraw();
    void HistogramChartDblClick();
    void CustomizeChartClick();
    void ChartsPopupMenuPopup();
    void Defaultview1Click();
    void ExportBtnClick();
    void SaveToBMP1Click();

    // Reads the three edits and draws the histogram; false (after a warning
    // that names the rule, with the cursor on that edit) when an edit cannot
    // be read.
    bool BuildHistogram();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Fills the three edits from the labels when Auto is on.
    void ApplyAutoSettings();
    QString ChooseFile(const QString& caption, const QString& filter, const QString& suffix);

    QPointer<gui::TChart> FSourceChart;
    std::vector<double> FSourceValues;
    int FSourceCount = 0;
    QString FSourceTitle;
    TChooseFile OnChooseFile;

    // Controls.
    gui::TChart* HistogramChart = nullptr;
    gui::TChartSeries* Series1 = nullptr;
    QGroupBox* SourceDataGroupBox = nullptr;
    QWidget* SeriesComboPanel = nullptr;
    QComboBox* SeriesComboBox = nullptr;
    QLabel* SourceDataMinLabel = nullptr;
    QLabel* SourceDataMaxLabel = nullptr;
    QLabel* SourceDataCountLabel = nullptr;
    QGroupBox* HistogramSettingsGroupBox = nullptr;
    QCheckBox* AutoCheckBox = nullptr;
    QLineEdit* MinEdit = nullptr;
    QLineEdit* MaxEdit = nullptr;
    QLineEdit* CountEdit = nullptr;
    QPushButton* CalculateBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* Button1 = nullptr;
    QMenu* ChartsPopupMenu = nullptr;
    QAction* Defaultview1 = nullptr;
    QAction* ExportToASCII1 = nullptr;
    QAction* CopyToClipboard1 = nullptr;
    QAction* SaveToBMP1 = nullptr;
    views::TChartPopupItems PopupItems;
};
