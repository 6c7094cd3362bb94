/*
 * Keeps one data container's channel layout, analysis window and curve arrays consistent with each
 * other. The property list exposes the channel count and the window to an editor, routing writes
 * through the same setters the code uses. Plain setters store a changed value and invalidate the
 * data set (and through the links, its model); the window setters keep start, criterion start and
 * end inside the channels, raising before they change anything. When a size or flag changes, the
 * affected arrays are freed, and the Allocate functions later recreate only those that are null.
 */
#include "experiment/Fluordataset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "framework/Property.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Numbertext.h"

namespace {

// Allocates a zero-filled array unless it exists. The models and the
// characteristics write into these arrays without checking them, so a
// failed allocation must not leave a null array behind silently. It is a
// memory failure like any other: work that makes many curves (a sliding
// generation) tells it in its own words.
void Require(double*& array, int count)
{
    // An existing array is kept whatever its size, so a caller that changes a size must free the
    // arrays first; SetAnalysedChannelsCount and SetChannelsCount do this.
    if (array != nullptr) return;
    if (!AllocateDoubleArray(array, count))
        throw rtl::ENoMemory("Not enough memory for a curve of " + rtl::IntToStr(count) + " channels");
}

}  // namespace

TFluorDataSet::TFluorDataSet()
{
    CreateProperties();
}

TFluorDataSet::~TFluorDataSet()
{
    // Through the model, so that its data-set list does not keep a pointer
    // to a dead data set.
    if (Model != nullptr) Model->RemoveDataSet(this);
    SampleIntervals.Clear();
    ScatterIntervals.Clear();
    BackgroundIntervals.Clear();
    FreeAllArrays();
}

void TFluorDataSet::CreateProperties()
{
    auto channels = std::make_unique<TIntProperty>();
    channels->SetName("Channels Count");
    // The count goes through the getter and setter, so it is shown in binned channels.
    channels->SetAccessors([this] { return GetChannelsCount(); }, [this](int n) { SetChannelsCount(n); });
    channels->SetReadOnly(true);
    channels->RefreshOnChange = true;
    Properties.push_back(std::move(channels));

    auto start = std::make_unique<TIntProperty>();
    start->SetName("Start analysis at");
    start->SetValuePointer(&StartChannelForAnalysis, [this](int c) { SetStartChannelForAnalysis(c); });
    start->SetMin(0);
    // The start's upper bound is read when needed, so it tracks the current end; a change
    // reallocates the arrays because the window size changed.
    start->SetMaxFunction([this] { return GetEndChannelForAnalysis(); });
    start->OnChange = [this] { UpdateArrays(); };
    start->RefreshOnChange = true;
    Properties.push_back(std::move(start));

    auto end = std::make_unique<TIntProperty>();
    end->SetName("End analysis at");
    end->SetAccessors([this] { return GetEndChannelForAnalysis(); }, [this](int c) { SetEndChannelForAnalysis(c); });
    // The minimum is read through a pointer, so it follows later changes of the start.
    end->SetMinPointer(&StartChannelForAnalysis);
    end->SetMaxFunction([this] { return GetLastChannel(); });
    end->OnChange = [this] { UpdateArrays(); };
    end->RefreshOnChange = true;
    Properties.push_back(std::move(end));

    auto criterion = std::make_unique<TIntProperty>();
    criterion->SetName("Start criterion at");
    // The criterion start is editable anywhere within the current window.
    criterion->SetValuePointer(&CriterionStartChannel, [this](int c) { SetCriterionStartChannel(c); });
    criterion->SetMinPointer(&StartChannelForAnalysis);
    criterion->SetMaxFunction([this] { return GetEndChannelForAnalysis(); });
    Properties.push_back(std::move(criterion));
}

// --- Queries ---

int TFluorDataSet::GetChannelsCount() const
{
    // Example: 1000 unbinned channels with Binning 3 give ceil(333.33) = 334 binned channels; the
    // last one covers only one unbinned channel.
    return static_cast<int>(std::ceil(static_cast<double>(TotalNumberOfChannels) / Binning));
}

double TFluorDataSet::GetExternalParameter(const std::string& name) const
{
    return rtl::StrToFloat(ExternalParameters.Values(name));
}

bool TFluorDataSet::ReadyForAnalysis(std::string& reason)
{
    if (!TBaseObject::ReadyForAnalysis(reason)) return false;
    // Without Polarization there are no parallel or perpendicular curves for an anisotropy fit, so
    // the data set refuses with this reason.
    if (Model != nullptr && Model->AnisotropyFit && !Polarization) {
        reason = "Cannot suport anisotropy analysis with data without polarization";
        return false;
    }
    return true;
}

void TFluorDataSet::BuildInfoDescriptor(TInfoDescriptorNode* node)
{
    TBaseObject::BuildInfoDescriptor(node);
    node->Caption = "DataSet";
}

// --- Setters ---

void TFluorDataSet::InvalidateWithModel()
{
    // Window changes made before any model is attached do not invalidate the data set.
    if (Model != nullptr) Invalidate();
}

void TFluorDataSet::SetType(std::uint8_t value)
{
    // An unchanged value returns early, so no invalidation is raised for a no-op.
    if (value == Type) return;
    Type = value;
    Invalidate();
}

void TFluorDataSet::SetCharacteristic(std::uint8_t value)
{
    if (value == Characteristic) return;
    Characteristic = value;
    Invalidate();
}

void TFluorDataSet::SetPolarization(bool value)
{
    if (value == Polarization) return;
    Polarization = value;
    // Only frees; turning Polarization on allocates nothing until the next AllocateArrays.
    if (!value) FreePolarizedArrays();
}

void TFluorDataSet::SetConvolution(bool value)
{
    if (value == Convolution) return;
    Convolution = value;
    // All three scatter curves go, the two polarised ones included.
    if (!value) {
        FreeDoubleArray(ScatterCurve);
        FreeDoubleArray(SecondScatterCurve);
        FreeDoubleArray(ThirdScatterCurve);
    }
}

void TFluorDataSet::SetBackground(bool value)
{
    if (value == Background) return;
    Background = value;
    if (!value) {
        FreeDoubleArray(BackgroundCurve);
        FreeDoubleArray(BackgroundPerpendicular);
    }
}

void TFluorDataSet::SetReferenceLifeTime(double value)
{
    if (value == ReferenceLifeTime) return;
    ReferenceLifeTime = value;
    // Derived data is recalculated before the invalidation, so whatever the invalidation reaches
    // sees the new value.
    RecalculateData();
    Invalidate();
}

void TFluorDataSet::SetTimeStep(double binnedStep)
{
    // Example: a binned step of 0.4 with Binning 4 stores 0.1, and GetTimeStep returns 0.4 again.
    const double step = binnedStep / Binning;
    if (step == TimeStep) return;
    TimeStep = step;
    RecalculateData();
    Invalidate();
}

namespace {

// The shared form of the plain correction setters: store and invalidate
// when the value changes and the condition holds.
template <typename Owner>
void SetCorrection(Owner& owner, double& field, double value, bool allowed)
{
    // A change that is not allowed by the flags is dropped without an error; the comparison is
    // exact.
    if (!allowed || field == value) return;
    field = value;
    owner.Invalidate();
}

}  // namespace

void TFluorDataSet::SetSampleGFactor(double value)
{
    SetCorrection(*this, SampleGFactor, value, true);
}
void TFluorDataSet::SetScatterGFactor(double value)
{
    SetCorrection(*this, ScatterGFactor, value, true);
}
void TFluorDataSet::SetBMainFactor(double value)
{
    SetCorrection(*this, BMainFactor, value, true);
}
void TFluorDataSet::SetBAddFactor(double value)
{
    SetCorrection(*this, BAddFactor, value, true);
}
void TFluorDataSet::SetMainTUBackground(double value)
{
    SetCorrection(*this, MainTUBackground, value, true);
}
void TFluorDataSet::SetMainIRFContribution(double value)
{
    SetCorrection(*this, MainIRFContribution, value, true);
}
void TFluorDataSet::SetMainShift(double value)
{
    SetCorrection(*this, MainShift, value, Convolution);
}
void TFluorDataSet::SetMainDarkNoise(double value)
{
    SetCorrection(*this, MainDarkNoise, value, Convolution);
}
void TFluorDataSet::SetAddTUBackground(double value)
{
    SetCorrection(*this, AddTUBackground, value, Polarization);
}
void TFluorDataSet::SetAddIRFContribution(double value)
{
    SetCorrection(*this, AddIRFContribution, value, Polarization);
}
void TFluorDataSet::SetAddShift(double value)
{
    // Both polarised detection and convolution are needed for the second channel's shift and dark
    // noise.
    SetCorrection(*this, AddShift, value, Convolution && Polarization);
}
void TFluorDataSet::SetAddDarkNoise(double value)
{
    SetCorrection(*this, AddDarkNoise, value, Convolution && Polarization);
}

void TFluorDataSet::SetModel(TTheoreticalModel* model)
{
    if (model == Model) return;
    // Both invalidate links are removed before the pointer changes, so neither object keeps
    // notifying the other after detaching.
    if (Model != nullptr) {
        Model->RemoveInvalidateLink(this);
        RemoveInvalidateLink(Model);
    }
    Model = model;
    if (model != nullptr) {
        model->AddInvalidateLink(this);
        AddInvalidateLink(model);
        // A new model is invalidated at once, since its results do not yet reflect this data set.
        Invalidate();
    } else if (FCurvesFreed) {
        // The arrays the model was lent held no measurement.
        FreeCurves();
    }
    ModelSettingsChanged();
}

// --- Window bookkeeping ---

void TFluorDataSet::SetStartChannelForAnalysis(int channel)
{
    if (channel == StartChannelForAnalysis) return;
    const int end = GetEndChannelForAnalysis();
    // The check comes before any change, so a refused start leaves the window as it was.
    if (channel < 0 || channel > end) throw rtl::Exception("Incorrect Start analysis channel value");
    StartChannelForAnalysis = channel;
    // The end stays where it was: with end 99, a new start 10 gives a count of 90.
    SetAnalysedChannelsCount(end - channel + 1);
    // The criterion start is moved to the new start; with multi-excitation this goes through the
    // multi-excitation start, whose setter moves the criterion as well.
    if (IsMultiexcitation) {
        if (MultiexcitationStartChannel != channel) SetMultiexcitationStartChannel(channel);
    } else if (CriterionStartChannel != channel) {
        SetCriterionStartChannel(channel);
    }
    RecalculateData();
    InvalidateWithModel();
}

void TFluorDataSet::SetAnalysedChannelsCount(int count)
{
    if (count == AnalysedChannelsCount) return;
    if (count < 1) throw rtl::Exception("Incorrect analysed channels count");
    AnalysedChannelsCount = count;
    // The window-sized arrays have the old length and Require would keep them, so they are freed
    // here.
    FreeWindowArrays();
    RecalculateData();
    InvalidateWithModel();
}

void TFluorDataSet::SetEndChannelForAnalysis(int channel)
{
    if (channel < StartChannelForAnalysis || channel >= GetChannelsCount())
        throw rtl::Exception("Incorrect End analysis channel value");
    // The count is set first, so the checks of the criterion and multi-excitation setters below
    // already see the new end.
    SetAnalysedChannelsCount(channel - StartChannelForAnalysis + 1);
    // Starts that now lie past the end are pulled down to it.
    if (IsMultiexcitation && channel < MultiexcitationStartChannel) SetMultiexcitationStartChannel(channel);
    if (channel < CriterionStartChannel) SetCriterionStartChannel(channel);
}

void TFluorDataSet::SetCriterionStartChannel(int channel)
{
    if (channel == CriterionStartChannel) return;
    if (channel < StartChannelForAnalysis || channel > GetEndChannelForAnalysis())
        throw rtl::Exception("Incorrect Start criterion channel value");
    CriterionStartChannel = channel;
    ModelSettingsChanged();
    InvalidateWithModel();
}

void TFluorDataSet::SetMultiexcitationStartChannel(int channel)
{
    if (!IsMultiexcitation || channel == MultiexcitationStartChannel) return;
    if (channel < StartChannelForAnalysis || channel > GetEndChannelForAnalysis())
        throw rtl::Exception("Incorrect Multiexcitation start channel value");
    MultiexcitationStartChannel = channel;
    // The criterion start follows the multi-excitation start.
    if (CriterionStartChannel != channel) SetCriterionStartChannel(channel);
    ModelSettingsChanged();
    InvalidateWithModel();
}

void TFluorDataSet::SetAnalysisWindow(int start, int end)
{
    if (start < 0) throw rtl::Exception("Incorrect Start analysis channel value");
    if (end < start || end > GetLastChannel()) throw rtl::Exception("Incorrect End analysis channel value");
    // Each setter tests its channel against the other end as it stands.
    // Moving up past the current end, the end goes first; in every other
    // case the new start lies at or below the current end and goes first,
    // and then the end, not below it, follows.
    if (start > GetEndChannelForAnalysis()) {
        SetEndChannelForAnalysis(end);
        SetStartChannelForAnalysis(start);
    } else {
        SetStartChannelForAnalysis(start);
        SetEndChannelForAnalysis(end);
    }
}

void TFluorDataSet::SetChannelsCount(int count)
{
    // Bounded so that a damaged description cannot make every curve array
    // of the data set a gigabyte-sized allocation.
    if (count < 1 || count > MaxChannelsCount / Binning) throw rtl::Exception("Incorrect channels count");
    const int total = count * Binning;
    if (total == TotalNumberOfChannels) return;
    TotalNumberOfChannels = total;
    const int channels = GetChannelsCount();
    // Pulled inside directly: the hooks would test them against the window
    // that is being cut.
    if (CriterionStartChannel >= channels) CriterionStartChannel = channels - 1;
    if (IsMultiexcitation && MultiexcitationStartChannel >= channels) MultiexcitationStartChannel = channels - 1;
    if (StartChannelForAnalysis >= channels) StartChannelForAnalysis = channels - 1;
    // The end goes through its setter, which recomputes the count from the clamped start; a start
    // clamped to the last channel leaves a window of one channel.
    if (GetEndChannelForAnalysis() >= channels) SetEndChannelForAnalysis(channels - 1);
    // Every channel-sized array has the old length, so all of them are freed.
    FreeChannelArrays();
    Invalidate();
}

void TFluorDataSet::SetBinning(int binning)
{
    if (binning == Binning) return;
    if (binning < 1) throw rtl::Exception("Incorrect binning value");
    const int old = Binning;
    // Integer division truncates. Example: a window 100..199 with criterion 150, changed from
    // binning 1 to 2, becomes 50..99 with criterion 75.
    const int start = StartChannelForAnalysis * old / binning;
    const int end = GetEndChannelForAnalysis() * old / binning;
    // A criterion start left before the window (possible with
    // multi-excitation) is pulled into it.
    const int criterion = std::clamp(CriterionStartChannel * old / binning, start, end);
    // Binning is stored before the window is set, so the window checks run against the new channel
    // count.
    Binning = binning;
    // The window is in binned channels; it scales with the binning and,
    // because the old end lies below the old channel count, stays inside.
    SetAnalysisWindow(start, end);
    // The criterion start is set after the window, so it is checked against the new window.
    SetCriterionStartChannel(criterion);
    FreeChannelArrays();
    Invalidate();
}

// --- Arrays ---

void TFluorDataSet::AllocateArrays()
{
    const int channels = GetChannelsCount();
    const int window = AnalysedChannelsCount;
    // The time axis has one entry per unbinned channel; the curves are sized by binned channels or
    // by the window.
    Require(Time, TotalNumberOfChannels);
    Require(ThTotal, window);
    Require(RTotal, window);
    Require(CTotal, window);
    Require(Experiment[ccTotal], channels);
    Require(Weights[ccTotal], channels);
    if (Convolution) Require(ScatterCurve, channels);
    if (Background) Require(BackgroundCurve, channels);
    if (Polarization) {
        Require(ThParallel, window);
        Require(ThPerpendicular, window);
        Require(ThAnisotropy, window);
        // The polarised measured curves and their weights share the channel-sized layout of the
        // total.
        for (int c : {ccParallel, ccPerpendicular, ccAnisotropy}) {
            Require(Experiment[c], channels);
            Require(Weights[c], channels);
        }
        Require(RParallel, window);
        Require(RPerpendicular, window);
        Require(RAnisotropy, window);
        Require(CParallel, window);
        Require(CPerpendicular, window);
        Require(CAnisotropy, window);
        if (Background) Require(BackgroundPerpendicular, channels);
        if (Convolution) {
            Require(SecondScatterCurve, channels);
            Require(ThirdScatterCurve, channels);
        }
    }
}

void TFluorDataSet::AllocateMeasuredArrays()
{
    const int channels = GetChannelsCount();
    Require(Time, TotalNumberOfChannels);
    Require(Experiment[ccTotal], channels);
    if (Convolution) Require(ScatterCurve, channels);
    if (Background) Require(BackgroundCurve, channels);
}

void TFluorDataSet::AllocateWeights()
{
    Require(Weights[ccTotal], GetChannelsCount());
}

void TFluorDataSet::UpdateArrays()
{
    // The new arrays are allocated before the update hooks run, so the hooks can find them.
    AllocateArrays();
    ArraysUpdated();
}

void TFluorDataSet::FreeCurves() noexcept
{
    // The flag is set before freeing, so SetModel and Refresh can tell that the remaining arrays
    // hold no measurement.
    FCurvesFreed = true;
    FreeChannelArrays();
    // While a model is attached the window arrays are kept, since the model writes them.
    if (Model == nullptr) FreeWindowArrays();
}

void TFluorDataSet::Refresh()
{
    // The flag is cleared first, since the arrays allocated below are about to hold a measurement
    // again.
    FCurvesFreed = false;
    if (Model != nullptr) {
        AllocateArrays();
        Model->ResizeWorkArrays();
    } else {
        AllocateMeasuredArrays();
        Update();
    }
}

void TFluorDataSet::RecalculateData()
{
    RecalculateSampleData();
    if (Convolution) RecalculateScatterData();
    if (Background) RecalculateBackgroundData();
}

void TFluorDataSet::ArraysUpdated()
{
    SampleArraysUpdated();
    if (Convolution) ScatterArraysUpdated();
    if (Background) BackgroundArraysUpdated();
}

void TFluorDataSet::FreeChannelArrays()
{
    FreeDoubleArray(Time);
    // Each Experiment and Weights slot is freed, so after this all four channels are null.
    for (double*& array : Experiment) FreeDoubleArray(array);
    for (double*& array : Weights) FreeDoubleArray(array);
    FreeDoubleArray(ScatterCurve);
    FreeDoubleArray(SecondScatterCurve);
    FreeDoubleArray(ThirdScatterCurve);
    FreeDoubleArray(BackgroundCurve);
    FreeDoubleArray(BackgroundPerpendicular);
}

void TFluorDataSet::FreeWindowArrays()
{
    for (double** array : {&ThTotal, &ThParallel, &ThPerpendicular, &ThAnisotropy, &RTotal, &RParallel, &RPerpendicular,
                           &RAnisotropy, &CTotal, &CParallel, &CPerpendicular, &CAnisotropy})
        FreeDoubleArray(*array);
}

void TFluorDataSet::FreePolarizedArrays()
{
    for (int c : {ccParallel, ccPerpendicular, ccAnisotropy}) {
        FreeDoubleArray(Experiment[c]);
        FreeDoubleArray(Weights[c]);
    }
    for (double** array : {&ThParallel, &ThPerpendicular, &ThAnisotropy, &RParallel, &RPerpendicular, &RAnisotropy,
                           &CParallel, &CPerpendicular, &CAnisotropy})
        FreeDoubleArray(*array);
    // The perpendicular background is polarised; the main background curve
    // is measured without polarisation as well and stays.
    FreeDoubleArray(BackgroundPerpendicular);
    FreeDoubleArray(SecondScatterCurve);
    FreeDoubleArray(ThirdScatterCurve);
}

void TFluorDataSet::FreeAllArrays()
{
    FreeChannelArrays();
    FreeWindowArrays();
}
