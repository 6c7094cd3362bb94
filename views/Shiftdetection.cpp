/*
 * Loads per-detector decay curves of the sample and, for convolution data, of the IRF, and lets
 * the user set the shift of each pair's second channel against its first. Showing the form resets
 * its state, creates one curve per detector and starts a single-shot timer. The timer's handler
 * runs the loading passes, so loading begins only after the show has returned. Each pass attaches
 * one decay characteristic per curve that writes straight into that curve's arrays, then records
 * each curve's maximum. DrawCurves shifts the chosen pair's second curve, builds the totals and
 * scales all six series. Ok copies both pair shifts into the data-set info, and done sets
 * CancelRequested, which FlowProgress hands back to the reader.
 */
#include "views/Shiftdetection.h"

#include "views/rules/Shiftdetectionrules.h"

#include "experiment/Experiment.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowdecay.h"
#include "SysLib/Messages.h"
#include "session/Tdsinfo.h"
#include "gui/Chart.h"
#include "gui/Fillseries.h"
#include "gui/Hourglass.h"
#include "gui/Objectnames.h"
#include "rtl/Hooks.h"
#include "rtl/Scopeguard.h"
#include "rtl/Numbertext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <utility>

// All three arrays start as count zeros, so a pass can write into them by address, and a curve
// that no pass fills draws as zeros.
SCurve::SCurve(int count)
    : X(static_cast<std::size_t>(count), 0.0),
      Y(static_cast<std::size_t>(count), 0.0),
      Shifted(static_cast<std::size_t>(count), 0.0),
      Count(count)
{
}

// What differs between loading the sample and the IRF decays.
struct TShiftDetectionForm::TMeasurement {
    // May be null; LoadMeasurement then reports that no photon file is loaded.
    TFlowCalculator* Calculator;
    // Not owned: the curves whose X and Y buffers the pass fills, in detector order.
    std::vector<std::unique_ptr<SCurve>>* Curves;
    // The range given as the interval of each decay characteristic.
    double Begin, End;
    const char* Prefix;      // of an error message
    const char* StreamName;  // in "Cannot load the ... data"
    // Chart titles during and after the pass; the scope guard sets the loaded title on every way
    // out.
    const char* LoadingTitle;
    const char* LoadedTitle;
};

namespace {

gui::TChartSeries* AddLine(gui::TChart* chart, const char* title, const QColor& color)
{
    gui::TChartSeries* series = chart->AddSeries(gui::TSeriesKind::Line);
    series->SetTitle(QString::fromUtf8(title));
    series->SetColor(color);
    return series;
}

// Created without a parent; the layout the button is added to gives it one.
QToolButton* AddToggle(const char* caption)
{
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(caption));
    button->setCheckable(true);
    button->setAutoRaise(false);
    return button;
}

}  // namespace

TShiftDetectionForm::TShiftDetectionForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ShiftDetectionForm"));
    setWindowTitle(QStringLiteral("Shift detection"));
    setMinimumSize(490, 400);
    resize(640, 480);

    Chart = new gui::TChart(this);
    Chart->SetName(QStringLiteral("Chart"));
    Chart->SetTitle(QStringLiteral("Loading ..."));
    Chart->SetLegendAtBottom(true);
    Chart->BottomAxis()->SetTitle(QStringLiteral("Time, ns"));
    Chart->LeftAxis()->SetTitle(QStringLiteral("Counts"));
    Ch0Series = AddLine(Chart, "IRF Channel 1", QColor(255, 0, 0));
    Ch1Series = AddLine(Chart, "IRF Channel 2", QColor(0, 0, 255));
    TotalSeries = AddLine(Chart, "IRF Total", QColor(0, 255, 0));
    SCh0Series = AddLine(Chart, "Sample Channel 1", QColor(255, 0, 255));
    SCh1Series = AddLine(Chart, "Sample Channel 2", QColor(0, 128, 128));
    STotalSeries = AddLine(Chart, "Sample Total", QColor(0, 128, 0));

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressSeries"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setFormat(QStringLiteral("%p%"));
    // Hidden until FormShow starts a load; hidden again once loading ends or fails.
    ProgressBar->hide();

    LogBtn = AddToggle("Log");
    ChannelNormBtn = AddToggle("Channel Norm");
    Irf2SmplNormBtn = AddToggle("Irf2Smpl Norm");
    ChannelsLabel = new QLabel(QStringLiteral("Channels:"));
    ChannelsComboBox = new QComboBox;
    // Item 0 is pair 1-2 and item 1 is pair 3-4; Pair maps index 1 to 1 and any other index,
    // including -1, to 0.
    ChannelsComboBox->addItems({QStringLiteral("1-2"), QStringLiteral("3-4")});
    ChannelsLabel->setBuddy(ChannelsComboBox);

    DisplayIRFLabel = new QLabel(QStringLiteral("Display IRF:"));
    Ch0CheckBox = new QCheckBox(QStringLiteral("Channel 1"));
    Ch1CheckBox = new QCheckBox(QStringLiteral("Channel 2"));
    TotalCheckBox = new QCheckBox(QStringLiteral("Total"));
    DisplaySampleLabel = new QLabel(QStringLiteral("Display Sample:"));
    SCh0CheckBox = new QCheckBox(QStringLiteral("Channel 1"));
    SCh1CheckBox = new QCheckBox(QStringLiteral("Channel 2"));
    STotalCheckBox = new QCheckBox(QStringLiteral("Total"));
    // IRF boxes start checked and sample boxes unchecked; SetControlsEnabled may set both anew.
    for (QCheckBox* box : {Ch0CheckBox, Ch1CheckBox, TotalCheckBox}) box->setChecked(true);

    auto* shiftLabel = new QLabel(QStringLiteral("Shift value:"));
    ShiftEdit = new QLineEdit(QStringLiteral("0"));
    ShiftEdit->setMaximumWidth(90);
    shiftLabel->setBuddy(ShiftEdit);
    AutoBtn = new QPushButton(QStringLiteral("Auto"));
    OkBtn = new QPushButton(QStringLiteral("Ok"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    OkBtn->setDefault(true);
    // Stable names: what a user's tools (and the tests) find the controls by.
    gui::SetObjectNames({
        {LogBtn, "LogBtn"},
        {ChannelNormBtn, "ChannelNormBtn"},
        {Irf2SmplNormBtn, "Irf2SmplNormBtn"},
        {ChannelsLabel, "ChannelsLabel"},
        {ChannelsComboBox, "ChannelsComboBox"},
        {DisplayIRFLabel, "DisplayIRFLabel"},
        {Ch0CheckBox, "Ch0CheckBox"},
        {Ch1CheckBox, "Ch1CheckBox"},
        {TotalCheckBox, "TotalCheckBox"},
        {DisplaySampleLabel, "DisplaySampleLabel"},
        {SCh0CheckBox, "SCh0CheckBox"},
        {SCh1CheckBox, "SCh1CheckBox"},
        {STotalCheckBox, "STotalCheckBox"},
        {ShiftEdit, "ShiftEdit"},
        {AutoBtn, "AutoBtn"},
        {OkBtn, "OkBtn"},
        {CancelBtn, "CancelBtn"},
    });

    auto* controls = new QGridLayout;
    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(2);
    toggles->addWidget(LogBtn);
    toggles->addWidget(ChannelNormBtn);
    toggles->addWidget(Irf2SmplNormBtn);
    toggles->addStretch();
    controls->addLayout(toggles, 0, 0, 1, 4);
    controls->addWidget(ChannelsLabel, 0, 5, Qt::AlignRight);
    controls->addWidget(ChannelsComboBox, 0, 6, 1, 2);
    controls->addWidget(DisplayIRFLabel, 1, 0);
    controls->addWidget(Ch0CheckBox, 1, 1);
    controls->addWidget(Ch1CheckBox, 1, 2);
    controls->addWidget(TotalCheckBox, 1, 3);
    controls->addWidget(shiftLabel, 1, 5, Qt::AlignRight);
    controls->addWidget(ShiftEdit, 1, 6);
    controls->addWidget(AutoBtn, 1, 7);
    controls->addWidget(DisplaySampleLabel, 2, 0);
    controls->addWidget(SCh0CheckBox, 2, 1);
    controls->addWidget(SCh1CheckBox, 2, 2);
    controls->addWidget(STotalCheckBox, 2, 3);
    controls->addWidget(OkBtn, 2, 6);
    controls->addWidget(CancelBtn, 2, 7);
    controls->setColumnStretch(4, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Chart, 1);
    layout->addWidget(ProgressBar);
    layout->addLayout(controls);

    // FormShow starts it, and its timeout runs the whole load in TimerTimer.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(400);
    Timer->setSingleShot(true);

    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    connect(AutoBtn, &QPushButton::clicked, this, [this] { AutoBtnClick(); });
    connect(ShiftEdit, &QLineEdit::textChanged, this, [this] { ShiftEditChange(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(LogBtn, &QToolButton::clicked, this, [this] { LogBtnClick(); });
    connect(ChannelNormBtn, &QToolButton::clicked, this, [this] { ChannelNormBtnClick(); });
    // Both normalisation toggles call the same handler, since DrawCurves reads both checks on each
    // redraw.
    connect(Irf2SmplNormBtn, &QToolButton::clicked, this, [this] { ChannelNormBtnClick(); });
    // activated comes only from a user's choice, so FormShow's setCurrentIndex does not redraw or
    // reset the edit.
    connect(ChannelsComboBox, &QComboBox::activated, this, [this] { ChannelsComboBoxChange(); });
    // Toggled, not clicked: a box checked by SetControlsEnabled shows its curve too.
    connect(Ch0CheckBox, &QCheckBox::toggled, this, [this] { Ch0CheckBoxClick(); });
    connect(Ch1CheckBox, &QCheckBox::toggled, this, [this] { Ch1CheckBoxClick(); });
    connect(TotalCheckBox, &QCheckBox::toggled, this, [this] { TotalCheckBoxClick(); });
    connect(SCh0CheckBox, &QCheckBox::toggled, this, [this] { SCh0CheckBoxClick(); });
    connect(SCh1CheckBox, &QCheckBox::toggled, this, [this] { SCh1CheckBoxClick(); });
    connect(STotalCheckBox, &QCheckBox::toggled, this, [this] { STotalCheckBoxClick(); });
}

TShiftDetectionForm::~TShiftDetectionForm() = default;

// Copied; it is read when the next load runs, not here.
void TShiftDetectionForm::Bind(const TShiftDetectionBinding& binding)
{
    FBinding = binding;
}

void TShiftDetectionForm::SetSampleRange(double begin, double end)
{
    FSampleRangeBegin = begin;
    FSampleRangeEnd = end;
}

void TShiftDetectionForm::SetIRFRange(double begin, double end)
{
    FIRFRangeBegin = begin;
    FIRFRangeEnd = end;
}

// Only non-spontaneous shows, i.e. those the program asks for, reset and reload; a show from the
// window system, such as a restore, keeps what was loaded.
void TShiftDetectionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TShiftDetectionForm::hideEvent(QHideEvent* event)
{
    // A dialog closed before its loading started must not load afterwards.
    if (!event->spontaneous()) Timer->stop();
    QDialog::hideEvent(event);
}

int TShiftDetectionForm::Pair() const
{
    return ChannelsComboBox->currentIndex() == 1 ? 1 : 0;
}

void TShiftDetectionForm::FormShow()
{
    FLoadingError.clear();
    CancelRequested = false;
    FIRFCurves.clear();
    FSampleCurves.clear();
    Chart->ClearSeries();
    Chart->UndoZoom();
    Chart->SetLegendVisible(false);
    // Without data-set info nothing is loaded and the controls keep their states.
    if (DataSetInfo() == nullptr) return;
    const TTeskDataSetInfo& info = *DataSetInfo();
    // Points per curve, at least 1: a channel count of 0 gives one-point curves.
    ChannelsCount = std::max(1, info.ADCChannelsCount);
    // Controls stay disabled while loading and after a failed load; only TimerTimer enables them
    // again.
    SetControlsEnabled(false);
    ChannelsComboBox->setCurrentIndex(InitialShiftPair(info));
    // Index 0 holds the shift of pair 1-2 and index 1 that of pair 3-4; these are copies, so
    // Cancel leaves the info unchanged.
    FShifts = {info.ScatterShift12, info.ScatterShift34};
    ShowPairShift();

    // A single detector has no second channel to shift against.
    if (!CanDetectShifts(info)) {
        Chart->SetTitle(QStringLiteral("Shift detection needs two or four detectors."));
        ProgressBar->hide();
        return;
    }
    // One IRF curve and one sample curve per detector; four detectors with 4096 points each give
    // eight curves of 4096 points.
    for (int i = 0; i < info.NumberOfDetectors; ++i) {
        FIRFCurves.push_back(std::make_unique<SCurve>(ChannelsCount));
        FSampleCurves.push_back(std::make_unique<SCurve>(ChannelsCount));
    }
    LastProgress = 0;
    ProgressBar->setValue(0);
    ProgressBar->show();
    Chart->SetTitle(QStringLiteral("Data loading ..."));
    Timer->start();
}

void TShiftDetectionForm::TimerTimer()
{
    // A direct call also stops a pending timeout, so the load cannot run twice.
    Timer->stop();
    bool loaded = false;
    // An exception from a pass becomes a shown loading error instead of leaving the dialog; the
    // bar is hidden either way.
    try {
        loaded = LoadDecays();
    } catch (const std::exception& error) {
        ShowLoadingError(error.what());
    }
    ProgressBar->hide();
    if (!loaded) return;
    // Applies the current box states to the six series, which the loaded data now fill.
    Ch0CheckBoxClick();
    Ch1CheckBoxClick();
    TotalCheckBoxClick();
    SCh0CheckBoxClick();
    SCh1CheckBoxClick();
    STotalCheckBoxClick();
    ShowPairShift();
    Chart->SetLegendVisible(true);
    DrawCurves();
    SetControlsEnabled(true);
}

bool TShiftDetectionForm::LoadDecays()
{
    CancelRequested = false;
    const TShiftDetectionBinding& b = FBinding;
    // A calculator given in the binding wins over the experiment's; with neither, the pointer is
    // null and the load reports the missing file.
    TFlowCalculator* sample =
        b.SampleCalculator ? b.SampleCalculator : (b.Experiment ? b.Experiment->SampleCalculator.get() : nullptr);
    TFlowCalculator* irf =
        b.IRFCalculator ? b.IRFCalculator : (b.Experiment ? b.Experiment->IRFCalculator.get() : nullptr);
    // The sample loads first; the IRF loads only for convolution data and only after the sample
    // loaded, so a failed sample skips it.
    bool loaded = LoadMeasurement({sample, &FSampleCurves, FSampleRangeBegin, FSampleRangeEnd, "Sample", "sample",
                                   "Sample loading ...", "Sample loaded."});
    if (loaded && DataSetInfo()->IsConvolution)
        loaded = LoadMeasurement(
            {irf, &FIRFCurves, FIRFRangeBegin, FIRFRangeEnd, "IRF", "IRF", "IRF loading ...", "IRF loaded."});
    ProgressBar->hide();
    return loaded;
}

bool TShiftDetectionForm::LoadMeasurement(const TMeasurement& m)
{
    // A cancel during the sample pass keeps the IRF pass from starting.
    if (CancelRequested) return false;
    LastProgress = 0;
    TFlowSource* source = m.Calculator ? m.Calculator->GetFlowSource() : nullptr;
    if (source == nullptr) {
        ShowLoadingError(std::string("Cannot load the ") + m.StreamName + " data: no photon file is loaded.");
        return false;
    }
    TFlowCalculator& calculator = *m.Calculator;
    // Maps each curve index to a reader channel; curves beyond the list or with a negative entry
    // get no characteristic and keep their zeros.
    const std::vector<int> routers = ShiftCurveRouters(*DataSetInfo());
    calculator.ClearCharacteristics();
    for (std::size_t i = 0; i < m.Curves->size() && i < routers.size(); ++i) {
        // The other pair of four polarised detectors is not configured.
        if (routers[i] < 0) continue;
        SCurve& curve = *(*m.Curves)[i];
        auto* decay = static_cast<TTeskFluorescenceDecay*>(calculator.AddCharacteristic("Tesk fluorescence decay"));
        decay->AddInterval(m.Begin, m.End);
        // The point count equals the curve's size, so the characteristic writes only within X and
        // Y.
        decay->PointsCount = curve.Count;
        decay->SelectChannel(routers[i], true);
        // Raw addresses into the vectors: the curves must neither be resized nor freed while the
        // characteristics exist, which the guard below makes sure of.
        decay->X = curve.X.data();
        decay->Y = curve.Y.data();
    }

    std::string error;
    {
        // Whatever way the pass ends: the reader's own handler back, the
        // loaded title, the cursor, and no characteristic left pointing into
        // the curves.
        const rtl::TScopeGuard pass([this, &calculator, source, saved = source->OnProgress, &m] {
            source->OnProgress = saved;
            calculator.ClearCharacteristics();
            Chart->SetTitle(QString::fromUtf8(m.LoadedTitle));
        });
        Chart->SetTitle(QString::fromUtf8(m.LoadingTitle));
        gui::THourglassCursor hourglass;
        // Replaced for this pass only; the guard puts back the copy it took before this line.
        source->OnProgress = [this](int percent) { return FlowProgress(percent); };
        calculator.Calculate();
        // Read inside the block, before the guard clears the characteristics.
        error = calculator.FailureMessage();
    }
    // Cancel is checked before the error, so a cancelled pass returns false without any message.
    if (CancelRequested) return false;
    // A failed pass leaves zeros that would look like an empty measurement.
    if (!error.empty()) {
        ShowLoadingError(std::string(m.Prefix) + ": " + error);
        return false;
    }
    // Maxima come from the unshifted values, and every curve gets one, including unfilled ones at
    // 0.
    for (auto& curve : *m.Curves)
        curve->Maximum = curve->Y.empty() ? 0.0 : *std::max_element(curve->Y.begin(), curve->Y.end());
    return true;
}

// Kept in FLoadingError, shown as the chart title and reported through ShowError.
void TShiftDetectionForm::ShowLoadingError(const std::string& text)
{
    FLoadingError = text;
    ProgressBar->hide();
    Chart->SetTitle(QString::fromStdString(text));
    ShowError(text);
}

// The bar changes only on a new percent and is clamped, so 120 shows 100; the return tells the
// reader whether to stop.
bool TShiftDetectionForm::FlowProgress(int percent)
{
    if (percent != LastProgress) {
        LastProgress = percent;
        ProgressBar->setValue(std::clamp(percent, 0, 100));
    }
    return CancelRequested;
}

void TShiftDetectionForm::DrawCurves()
{
    if (DataSetInfo() == nullptr) return;
    const int p = Pair();
    // Pair p uses curves 2p and 2p+1: pair 3-4 draws curves 2 and 3.
    FFirstCurve = 2 * p;
    FSecondCurve = 2 * p + 1;
    const auto second = static_cast<std::size_t>(FSecondCurve);
    // With two detectors pair 3-4 has no curves, and the chart is left as it was.
    if (second >= FIRFCurves.size() || second >= FSampleCurves.size()) return;
    const TTeskDataSetInfo& info = *DataSetInfo();
    const double scatterG = p == 0 ? info.ScatterGFactor12 : info.ScatterGFactor34;
    const double sampleG = p == 0 ? info.SampleGFactor12 : info.SampleGFactor34;
    const double shift = FShifts[static_cast<std::size_t>(p)];
    SCurve& irf1 = *FIRFCurves[static_cast<std::size_t>(FFirstCurve)];
    SCurve& irf2 = *FIRFCurves[second];
    SCurve& sample1 = *FSampleCurves[static_cast<std::size_t>(FFirstCurve)];
    SCurve& sample2 = *FSampleCurves[second];
    // Only the second curve moves, into Shifted, with Y untouched, so each new shift is applied to
    // the loaded data and shifts never add up.
    ShiftArray(irf2.Y.data(), irf2.Shifted.data(), shift, irf2.Count);
    ShiftArray(sample2.Y.data(), sample2.Shifted.data(), shift, sample2.Count);

    Chart->SetTitle(QStringLiteral("Shift = ") + QString::fromStdString(rtl::FloatToStr(shift)));
    for (gui::TChartSeries* s : {Ch0Series, Ch1Series, TotalSeries, SCh0Series, SCh1Series, STotalSeries}) s->Clear();

    // Each total point is first + 2·g·shifted second: 100 + 2·0.5·40 = 140.
    auto total = [](const SCurve& first, const SCurve& secondCurve, double g) {
        SCurve sum(first.Count);
        sum.X = first.X;
        for (int i = 0; i < first.Count; ++i)
            sum.Y[static_cast<std::size_t>(i)] =
                first.Y[static_cast<std::size_t>(i)] + 2 * g * secondCurve.Shifted[static_cast<std::size_t>(i)];
        sum.Maximum = sum.Y.empty() ? 0.0 : *std::max_element(sum.Y.begin(), sum.Y.end());
        return sum;
    };
    const SCurve irfTotal = total(irf1, irf2, scatterG);
    const SCurve sampleTotal = total(sample1, sample2, sampleG);

    // The channel maxima are those recorded at load time, from unshifted data; only the totals are
    // taken after the shift.
    TShiftMaxima maxima;
    maxima.IRFFirst = irf1.Maximum;
    maxima.IRFSecond = irf2.Maximum;
    maxima.IRFTotal = irfTotal.Maximum;
    maxima.SampleFirst = sample1.Maximum;
    maxima.SampleSecond = sample2.Maximum;
    maxima.SampleTotal = sampleTotal.Maximum;
    // The factors depend on both normalisation toggles, which is why each toggle redraws.
    const TShiftScales k = ShiftScaleFactors(maxima, ChannelNormBtn->isChecked(), Irf2SmplNormBtn->isChecked());

    const bool log = LogBtn->isChecked();
    auto draw = [log](gui::TChartSeries* series, const SCurve& curve, const std::vector<double>& ys, double factor) {
        gui::FillLineSeries(series, curve.X.data(), ys.data(), curve.Count, 1.0, factor, false, log, true, 0, 0);
    };
    // IRF channel 1 is scaled by A1, while sample channel 1 is drawn at factor 1.0 as the
    // reference.
    draw(Ch0Series, irf1, irf1.Y, k.A1);
    draw(Ch1Series, irf2, irf2.Shifted, k.A2 * k.C2);
    draw(TotalSeries, irfTotal, irfTotal.Y, k.AT * k.CT);
    draw(SCh0Series, sample1, sample1.Y, 1.0);
    draw(SCh1Series, sample2, sample2.Shifted, k.S2);
    draw(STotalSeries, sampleTotal, sampleTotal.Y, k.ST);
    Chart->Repaint();
}

void TShiftDetectionForm::AutoBtnClick()
{
    // These are the curves of the pair last drawn, set by DrawCurves.
    const auto first = static_cast<std::size_t>(FFirstCurve), second = static_cast<std::size_t>(FSecondCurve);
    if (second >= FIRFCurves.size()) return;
    // PeakShift compares the two IRF curves over the shortest of the three counts; the new text
    // then reaches ShiftEditChange, which stores and draws it.
    const double shift = PeakShift(FIRFCurves[first]->Y.data(), FIRFCurves[second]->Y.data(),
                                   std::min({ChannelsCount, FIRFCurves[first]->Count, FIRFCurves[second]->Count}));
    ShiftEdit->setText(QString::fromStdString(rtl::FloatToStr(shift)));
}

// Text that cannot be read keeps the stored shift, and an unchanged value skips the redraw.
void TShiftDetectionForm::ShiftEditChange()
{
    double value = 0;
    // Infinities and NaN are no shift a user can mean.
    if (!rtl::TryStrToFloat(ShiftEdit->text().toStdString(), value) || !std::isfinite(value)) return;
    double& shift = FShifts[static_cast<std::size_t>(Pair())];
    if (value == shift) return;
    shift = value;
    DrawCurves();
}

void TShiftDetectionForm::ShowPairShift()
{
    // Blocked because the stored shift already equals the text, and the edit must not write it
    // back.
    const QSignalBlocker block(ShiftEdit);
    ShiftEdit->setText(QString::fromStdString(rtl::FloatToStr(FShifts[static_cast<std::size_t>(Pair())])));
}

// Both shifts are written, including the pair not shown.
void TShiftDetectionForm::OkBtnClick()
{
    if (DataSetInfo() != nullptr) {
        DataSetInfo()->ScatterShift12 = FShifts[0];
        DataSetInfo()->ScatterShift34 = FShifts[1];
    }
    accept();
}

void TShiftDetectionForm::CancelBtnClick()
{
    reject();
}

void TShiftDetectionForm::done(int result)
{
    // However the dialog ends (Cancel, its close button, the end of the
    // session), a running pass stops at its next progress call.
    CancelRequested = true;
    QDialog::done(result);
}

// Zoom is undone before the redraw because the log toggle changes the scale.
void TShiftDetectionForm::LogBtnClick()
{
    Chart->UndoZoom();
    DrawCurves();
}

void TShiftDetectionForm::ChannelNormBtnClick()
{
    DrawCurves();
}

void TShiftDetectionForm::ChannelsComboBoxChange()
{
    // The edit shows the shift in force for the pair now shown.
    ShowPairShift();
    DrawCurves();
}

void TShiftDetectionForm::Ch0CheckBoxClick()
{
    Ch0Series->SetActive(Ch0CheckBox->isChecked());
}
void TShiftDetectionForm::Ch1CheckBoxClick()
{
    Ch1Series->SetActive(Ch1CheckBox->isChecked());
}
void TShiftDetectionForm::TotalCheckBoxClick()
{
    TotalSeries->SetActive(TotalCheckBox->isChecked());
}
void TShiftDetectionForm::SCh0CheckBoxClick()
{
    SCh0Series->SetActive(SCh0CheckBox->isChecked());
}
void TShiftDetectionForm::SCh1CheckBoxClick()
{
    SCh1Series->SetActive(SCh1CheckBox->isChecked());
}
void TShiftDetectionForm::STotalCheckBoxClick()
{
    STotalSeries->SetActive(STotalCheckBox->isChecked());
}

void TShiftDetectionForm::SetControlsEnabled(bool e)
{
    // Every enabled, visible and checked state comes from ShiftControlStates, using the info and
    // e.
    const TShiftControlStates c = ShiftControlStates(DataSetInfo(), e);
    LogBtn->setEnabled(c.Toggles);
    ChannelNormBtn->setEnabled(c.Toggles);
    Irf2SmplNormBtn->setEnabled(c.IRFToSampleNorm);
    DisplayIRFLabel->setEnabled(c.IRFLabel);
    ChannelsLabel->setVisible(c.PairShown);
    ChannelsComboBox->setVisible(c.PairShown);
    ChannelsLabel->setEnabled(c.PairChoice);
    ChannelsComboBox->setEnabled(c.PairChoice);
    // Checks change only when c.CheckBoxes holds; each change fires toggled, which sets that
    // series' visibility.
    if (c.CheckBoxes) {
        for (QCheckBox* box : {Ch0CheckBox, Ch1CheckBox, TotalCheckBox}) box->setChecked(c.IRFCurvesShown);
        for (QCheckBox* box : {SCh0CheckBox, SCh1CheckBox, STotalCheckBox}) box->setChecked(c.SampleCurvesShown);
    }
    for (QCheckBox* box : {Ch0CheckBox, Ch1CheckBox, TotalCheckBox}) box->setEnabled(c.IRFBoxes);
    for (QCheckBox* box : {SCh0CheckBox, SCh1CheckBox, STotalCheckBox}) box->setEnabled(c.SampleBoxes);
    ShiftEdit->setEnabled(c.ShiftEdit);
    AutoBtn->setEnabled(c.Auto);
    OkBtn->setEnabled(c.Ok);
    CancelBtn->setEnabled(c.Cancel);
    rtl::ProcessMessages();
}
