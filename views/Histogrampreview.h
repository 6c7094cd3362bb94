#pragma once
// "Preview Histogram": bins the values of one curve of a parameter-dependence
// chart and draws their histogram as a stair area. The form offers the
// chart's series that hold points, except the marker series of the
// dependence curves ("(marker)" in the title).
//
// The main window creates one form; its dependence charts' "Histogram"
// popup item hands over the chart the menu was opened on and shows the form
// modally:
//
//   form->SourceChart = chartUnderThePopup;   // may be null
//   form->exec();
//
// A caller without a chart may instead fill SourceValues, SourceCount and
// SourceTitle before showing; those are kept (only values taken from a
// chart are dropped on close).

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "views/Chartsettings.h"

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

    // The chart whose series are offered; not owned, may be none.
    QPointer<gui::TChart> SourceChart;
    // The values of the chosen series, in point order.
    std::vector<double> SourceValues;
    int SourceCount = 0;
    QString SourceTitle;

    // Asks for a file to write (caption, filter, default suffix); an empty
    // answer cancels. A file dialog unless a test replaces it.
    std::function<QString(const QString& caption, const QString& filter, const QString& suffix)> ChooseFile;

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
};
