#pragma once
// "Bursts Selection": one trace of the whole sample measurement (the binned
// total photon count, or the mean time between photons of groups of a
// fixed number of photons), optionally smoothed by a Lee filter; bursts are
// picked automatically (the trace inside a level band for long enough) or
// by hand with the "Burst range" interval, listed in a grid, and Apply
// writes them into the frame's SelectedBursts and moves the frame's sliding
// range onto the "Selection range".
//
// InstallTeskSelection binds the form and the photon-count calculator to a
// frame's hooks; the form is then created on the first click of the
// frame's button and lives as long as the frame.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "rtl/Textfile.h"

class QGroupBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QWidget;
class TIntervalManager;
class TTeskDataSetFrame;
class TVInterval;

namespace gui {
class TAdvStringGrid;
class TChart;
class TChartSeries;
class TMDSpinEdit;
}  // namespace gui

class TTeskSelectionForm : public QDialog {
    Q_OBJECT
public:
    TTeskSelectionForm(QWidget* owner, TTeskDataSetFrame* frame);
    ~TTeskSelectionForm() override;

    void Reset();

    // Handlers.
    void FormShow();
    void TeskRedrawBtnClick();
    void IntensityRadioButtonClick();
    void TeskBinsNumberEditChange();
    // Takes the typed bin time. When the edit has just been left (Return,
    // the focus moved on) its boxes wait until that event is over.
    void TeskBinTimeEditExit(bool afterEdit = false);
    void AutoBtnClick();
    void AddBtnClick();
    void DeleteBtnClick();
    void UpdateBtnClick();
    void ClearBtnClick();
    void BurstsStringGridSelectCell(int col, int row);
    void ApplyButtonClick();
    void CustomizeMarkers1Click();
    void CalculatePhotonsCountClick();

    // The grid's bursts as text: a header line and one line per burst
    // (number, begin, end, photons), separated by ',' or ended by a tab,
    // each line ended by CR LF.
    std::string BurstsText(bool csv) const;
    // Writes the same text to a file the user picks as it is made, whole or
    // not at all.
    void ExportBursts(bool csv);
    // The chart popup's file commands: the trace drawn as "x<TAB>y" lines
    // under the series title, and the chart's picture.
    void ExportChartToText();
    void SaveChartPicture();
    // Asks for the file a command writes (caption, filter); empty cancels.
    // Unset, the save dialog asks, starting at a name in the home folder.
    using TAskFileName = std::function<QString(const QString& caption, const QString& filter)>;
    void SetOnAskFileName(TAskFileName ask);

    // Photons of the configured detectors in the "Burst range", by one
    // pass: the same photons the automatic selection counts.
    long long CountRangePhotons();
    // The grid holds at least one burst.
    bool GridHoldsBursts() const;

    // The trace of the last redraw: its points, their starts (seconds) and
    // their values as computed (counts, or the mean time between photons),
    // before the log view.
    int TracePointCount() const { return TraceCount; }
    const std::vector<double>& TraceStarts() const { return TraceX; }
    const std::vector<double>& TraceValues() const { return TraceY; }
    // The next trace spreads the intervals over the whole measurement
    // (set by Reset, cleared once a trace of two points is drawn).
    bool IsFirstShow() const { return FirstShow; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CalculateIntensityTrace();
    bool CalculateTimeLagTrace();
    bool PassFailed(const std::string& what);
    // True, with a line in the progress list, while a pass of the frame's
    // sample calculator runs: this form's passes use the same calculator.
    bool RefusedWhileRunning();
    double TotalPhotonsCount() const;
    // Raises the least count of photons per time-lag point so that the
    // measurement's photons make at most MaximumTraceBins points.
    void BoundPhotonsPerPoint();
    static constexpr int LeastAvgPhotonCount = 5;
    static constexpr int MostAvgPhotonCount = 10000;
    void FillSeries();
    void ColorBurst(double begin, double end, bool marked);
    void WriteRow(int row, double begin, double end, long long photons);
    void EnableEditButtons();
    void RefreshBinTimeText();
    double TraceEnd() const;
    // The hook when set, else the save dialog starting at the name in the home folder.
    QString AskFileName(const QString& caption, const QString& filter, const QString& defaultName);
    // The bursts' text (see BurstsText) handed to `sink` line by line.
    void WriteBursts(bool csv, rtl::TTextSink& sink) const;
    bool ReportProgress(int percent);

    TTeskDataSetFrame* Frame = nullptr;
    TAskFileName OnAskFileName;
    TVInterval* LevelBand = nullptr;
    std::vector<double> TraceX;
    std::vector<double> TraceY;
    // Intensity trace only: the configured detectors' photons of each
    // point (TraceY weighs the channels as the drawn total does).
    std::vector<double> TracePhotons;
    int TraceCount = 0;
    bool FirstShow = false;

    // Components.
    QGroupBox* AutoGroupBox = nullptr;
    QPushButton* AutoBtn = nullptr;
    gui::TMDSpinEdit* MinPhCountEdit = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* UpdateBtn = nullptr;
    QPushButton* ClearBtn = nullptr;
    gui::TAdvStringGrid* BurstsStringGrid = nullptr;
    QProgressBar* ProgressBar = nullptr;
    gui::TChart* TeskChart = nullptr;
    gui::TChartSeries* TeskSeries = nullptr;
    TIntervalManager* TeskIntervalManager = nullptr;
    QToolButton* TeskRedrawBtn = nullptr;
    QToolButton* TeskLogModeBtn = nullptr;
    QToolButton* FilterBtn = nullptr;
    QSpinBox* FilterWidthUpDown = nullptr;
    QRadioButton* IntensityRadioButton = nullptr;
    QRadioButton* TimeLagRadioButton = nullptr;
    QWidget* IntensityPanel = nullptr;
    QWidget* TimeLagPanel = nullptr;
    QRadioButton* TeskChannelsRadioButton = nullptr;
    gui::TMDSpinEdit* TeskBinsNumberEdit = nullptr;
    QRadioButton* TeskBinTimeRadioButton = nullptr;
    QLineEdit* TeskBinTimeEdit = nullptr;
    QSpinBox* AvgPhotonCountUpDown = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* CloseBtn = nullptr;
    QMenu* ChartsPopupMenu = nullptr;

    bool SelectHandlerAttached = true;
    bool Redrawing = false;
    bool NoSource = false;
};

// Binds the burst form and the photon-count calculator to the frame's
// hooks (OnTeskSelection, OnResetTeskSelection, OnCalculatePhotonsCount).
void InstallTeskSelection(TTeskDataSetFrame* frame);
// The frame's burst form, once created.
TTeskSelectionForm* TeskSelectionFormOf(TTeskDataSetFrame* frame);
