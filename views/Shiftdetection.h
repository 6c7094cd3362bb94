#pragma once
// "Shift detection": loads the micro-time decays of every detector of the
// scatter (IRF) and the sample measurement over the selected time ranges,
// shows the two channels of a detector pair with their total, lets the user
// shift the second channel against the first (typed, or "Auto" from the IRF
// peaks) and on OK stores the shift of each pair as the record's
// ScatterShift12 and ScatterShift34, the only members it writes.
//
// The main window creates one form and, for every showing, binds it to the
// experiment (whose sample and IRF calculators it runs) and the import
// configuration record, hands it the two time ranges, then calls exec():
//
//   form->Bind({experiment, &info});
//   if (info.IsConvolution) form->SetIRFRange(begin, end);
//   form->SetSampleRange(begin, end);
//   form->exec();
//
// The decays are loaded 400 ms after the dialog is shown, so that it is on
// screen first; a pass pumps the message queue, so Cancel stops it.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TExperiment;
class TFlowCalculator;
class TTeskDataSetInfo;

namespace gui {
class TChart;
class TChartSeries;
}  // namespace gui

// One decay curve of a detector.
struct SCurve {
    explicit SCurve(int count);

    std::vector<double> X;        // micro-time axis written by the decay (ns)
    std::vector<double> Y;        // photon counts per micro-time channel
    std::vector<double> Shifted;  // Y moved by the current shift (second channel)
    double Maximum = 0;           // largest Y after loading
    int Count = 0;
};

// What the form works on; not owned. The passes run on the experiment's
// SampleCalculator and IRFCalculator unless the two calculators are given.
struct TShiftDetectionBinding {
    TExperiment* Experiment = nullptr;
    TTeskDataSetInfo* DataSetInfo = nullptr;
    TFlowCalculator* SampleCalculator = nullptr;
    TFlowCalculator* IRFCalculator = nullptr;
};

class TShiftDetectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TShiftDetectionForm(QWidget* owner = nullptr);
    ~TShiftDetectionForm() override;

    void Bind(const TShiftDetectionBinding& binding);
    // The time ranges (seconds) the next showing loads.
    void SetSampleRange(double begin, double end);
    void SetIRFRange(double begin, double end);

    TExperiment* Experiment() const { return FBinding.Experiment; }
    TTeskDataSetInfo* DataSetInfo() const { return FBinding.DataSetInfo; }
    double SampleRangeBegin() const { return FSampleRangeBegin; }
    double SampleRangeEnd() const { return FSampleRangeEnd; }
    // One curve per detector, in detector order.
    const std::vector<std::unique_ptr<SCurve>>& IRFCurves() const { return FIRFCurves; }
    const std::vector<std::unique_ptr<SCurve>>& SampleCurves() const { return FSampleCurves; }
    // Working shift of pair 1-2 and of pair 3-4, in channels.
    const std::array<double, 2>& Shifts() const { return FShifts; }
    // Curve indices of the shown pair.
    int FirstCurve() const { return FFirstCurve; }
    int SecondCurve() const { return FSecondCurve; }

    // Handlers.
    void FormShow();
    void TimerTimer();
    void AutoBtnClick();
    void ShiftEditChange();
    void OkBtnClick();
    void CancelBtnClick();
    void LogBtnClick();
    void ChannelNormBtnClick();
    void ChannelsComboBoxChange();
    void Ch0CheckBoxClick();
    void Ch1CheckBoxClick();
    void TotalCheckBoxClick();
    void SCh0CheckBoxClick();
    void SCh1CheckBoxClick();
    void STotalCheckBoxClick();

    // Loads the sample decays, then (with a scatter measurement) the IRF
    // decays. False when a pass failed (its message is then shown) or was
    // cancelled.
    bool LoadDecays();
    void DrawCurves();
    void SetControlsEnabled(bool enabled);
    // The reader's progress handler during a pass: true asks it to stop.
    bool FlowProgress(int percent);
    // What the chart title showed when loading ended with an error; empty
    // otherwise.
    const std::string& LoadingError() const { return FLoadingError; }

    // Every way the dialog ends stops a running pass.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TMeasurement;
    bool LoadMeasurement(const TMeasurement& measurement);
    void ShowLoadingError(const std::string& text);
    // The shift of the shown pair in the edit, without redrawing.
    void ShowPairShift();
    int Pair() const;

    TShiftDetectionBinding FBinding;
    std::vector<std::unique_ptr<SCurve>> FIRFCurves;
    std::vector<std::unique_ptr<SCurve>> FSampleCurves;
    int ChannelsCount = 256;
    // Seconds.
    double FIRFRangeBegin = 0, FIRFRangeEnd = 1;
    double FSampleRangeBegin = 0, FSampleRangeEnd = 1;
    std::array<double, 2> FShifts{0, 0};
    bool CancelRequested = false;
    int LastProgress = 0;
    int FFirstCurve = 0, FSecondCurve = 1;
    std::string FLoadingError;

    // Controls.
    gui::TChart* Chart = nullptr;
    gui::TChartSeries* Ch0Series = nullptr;
    gui::TChartSeries* Ch1Series = nullptr;
    gui::TChartSeries* TotalSeries = nullptr;
    gui::TChartSeries* SCh0Series = nullptr;
    gui::TChartSeries* SCh1Series = nullptr;
    gui::TChartSeries* STotalSeries = nullptr;
    // The loading progress: the percentage elapsed.
    QProgressBar* ProgressBar = nullptr;
    QToolButton* LogBtn = nullptr;
    QToolButton* ChannelNormBtn = nullptr;
    QToolButton* Irf2SmplNormBtn = nullptr;
    QLabel* ChannelsLabel = nullptr;
    QComboBox* ChannelsComboBox = nullptr;
    QLabel* DisplayIRFLabel = nullptr;
    QCheckBox* Ch0CheckBox = nullptr;
    QCheckBox* Ch1CheckBox = nullptr;
    QCheckBox* TotalCheckBox = nullptr;
    QLabel* DisplaySampleLabel = nullptr;
    QCheckBox* SCh0CheckBox = nullptr;
    QCheckBox* SCh1CheckBox = nullptr;
    QCheckBox* STotalCheckBox = nullptr;
    QLineEdit* ShiftEdit = nullptr;
    QPushButton* AutoBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QTimer* Timer = nullptr;
};
