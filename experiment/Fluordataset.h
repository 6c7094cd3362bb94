#pragma once
// Everything one data container knows about its curve: the channel layout,
// the analysis window and criterion range, the detection flags, correction
// factors, the routing channels and intervals the curves were built from,
// external parameters, and the curves themselves.
//
// The class layout is shared by the program and every plug-in: models and
// the criterion read (and partly write) its members directly, so every
// deliverable is built from this one definition. The curves are plain
// zero-filled double arrays (AllocateDoubleArray) owned by the data set; an
// array that the current flags do not call for is null, and so is every
// array but the measured curves until the data set first meets a model or
// loads stored model curves (see AllocateArrays), so readers outside a fit
// test the model's, residual and weight arrays for null.

#include <cstdint>
#include <string>

#include "framework/Baseobject.h"
#include "SysLib/Typedlists.h"
#include "rtl/Stringlist.h"

class TTheoreticalModel;

// Index of the four curve channels of Experiment and Weights.
enum TCurveChannel : int { ccTotal = 0, ccParallel = 1, ccPerpendicular = 2, ccAnisotropy = 3 };

// Kind of curve held in a data set (Characteristic).
enum TCurveCharacteristic : std::uint8_t {
    chDecay = 0,
    chAnisotropy = 1,
    chCorrelation = 2,
    chInterArrivalTimes = 3,
};

class TFluorDataSet : public TBaseObject {
public:
    // The most unbinned channels a data set accepts (far beyond any
    // board's histogram).
    static constexpr int MaxChannelsCount = 1048576;

    TFluorDataSet();
    // Detaches from the model first (through the model, so that the model
    // keeps no pointer to this data set), then frees every array.
    ~TFluorDataSet() override;

    // Stored; nothing sets it.
    double FrequencyCorrection = 0;
    // Time of each channel: TotalNumberOfChannels entries, of which the
    // characteristics fill the first GetChannelsCount().
    double* Time = nullptr;
    // The measured curve (binned); the polarised three only with Polarization.
    double* Experiment[4] = {nullptr, nullptr, nullptr, nullptr};
    // Scatter (instrument response) decay, binned; only with Convolution.
    double* ScatterCurve = nullptr;
    // The scatter curves of polarised detection besides the total response:
    // the perpendicular channel's response and the response that enters it
    // scaled by the G factor; binned; only with Convolution and Polarization.
    double* SecondScatterCurve = nullptr;
    double* ThirdScatterCurve = nullptr;
    // Background decay (with Polarization its parallel part) and the
    // perpendicular background (only with Polarization); binned; only with
    // Background.
    double* BackgroundCurve = nullptr;
    double* BackgroundPerpendicular = nullptr;
    // The model's curves over the analysis window (AnalysedChannelsCount
    // entries); the polarised ones only with Polarization.
    double* ThTotal = nullptr;
    double* ThParallel = nullptr;
    double* ThPerpendicular = nullptr;
    double* ThAnisotropy = nullptr;
    // Weight of each channel of a correlation curve, binned.
    double* Weights[4] = {nullptr, nullptr, nullptr, nullptr};
    // Residuals and their autocorrelation over the window.
    double* RTotal = nullptr;
    double* RParallel = nullptr;
    double* RPerpendicular = nullptr;
    double* RAnisotropy = nullptr;
    double* CTotal = nullptr;
    double* CParallel = nullptr;
    double* CPerpendicular = nullptr;
    double* CAnisotropy = nullptr;

    // Shift (unbinned channels) of the second detection channel against the
    // first when two channels are combined into a total decay.
    double AddToMainShift = 0;
    // A kind number kept from the description; nothing interprets it.
    std::uint8_t Type = 0;
    std::uint8_t Characteristic = chDecay;
    // The attached model (not owned).
    TTheoreticalModel* Model = nullptr;
    bool IsMultiexcitation = false;
    int MultiexcitationStartChannel = 0;
    // Routing channels of the scatter measurement, and of the sample and
    // background measurement (for an inter-arrival-time distribution: the
    // leading channels, -1, the trailing channels).
    TValuesList<int> ScatterChannels;
    TValuesList<int> SampleChannels;
    // Selection intervals: each entry holds begin and end in seconds. The
    // lists own their entries (the destructor clears them).
    TTypifiedList<TValuesList<double>> SampleIntervals;
    TTypifiedList<TValuesList<double>> ScatterIntervals;
    TTypifiedList<TValuesList<double>> BackgroundIntervals;
    bool Polarization = false;
    bool Convolution = false;
    bool Background = true;
    bool LogarithmicXScale = false;
    bool ACWeights = false;
    bool ACFNormalize = false;
    bool IsReference = false;
    double ReferenceLifeTime = 0.01;
    int Binning = 1;
    // Unbinned channel count.
    int TotalNumberOfChannels = 1024;
    // The analysis window, in binned channels.
    int StartChannelForAnalysis = 0;
    int AnalysedChannelsCount = 1024;
    int CriterionStartChannel = 0;
    // Width of one unbinned channel; GetTimeStep() is the binned width.
    double TimeStep = 0.1;
    double SampleGFactor = 1.0;
    double ScatterGFactor = 1.0;
    double BMainFactor = 1.0;
    double BAddFactor = 1.0;
    double MainShift = 0;
    double AddShift = 0;
    double MainDarkNoise = 0;
    double AddDarkNoise = 0;
    double MainTUBackground = 0;
    double AddTUBackground = 0;
    double MainIRFContribution = 0;
    double AddIRFContribution = 0;
    // "name=value" lines of quantities known outside the fit.
    rtl::TStringList ExternalParameters;

    // --- Queries ---
    // Binned channel count: TotalNumberOfChannels / Binning rounded up.
    int GetChannelsCount() const;
    int GetEndChannelForAnalysis() const { return StartChannelForAnalysis + AnalysedChannelsCount - 1; }
    int GetLastChannel() const { return GetChannelsCount() - 1; }
    double GetTimeStep() const { return Binning * TimeStep; }
    std::string GetName() const override { return Name; }
    int GetSampleChannel(int i) const { return SampleChannels.Value(i); }
    int GetSampleChannelsCount() const { return SampleChannels.Count(); }
    int GetScatterChannel(int i) const { return ScatterChannels.Value(i); }
    int GetScatterChannelsCount() const { return ScatterChannels.Count(); }
    // Append begin and end of the i-th interval to `values`.
    void GetSampleInterval(int i, TValuesList<double>& values) const { values.Append(SampleIntervals.Item(i)); }
    void GetScatterInterval(int i, TValuesList<double>& values) const { values.Append(ScatterIntervals.Item(i)); }
    void GetBackgroundInterval(int i, TValuesList<double>& values) const { values.Append(BackgroundIntervals.Item(i)); }
    // The value of the first external parameter named `name`, converted in
    // the locale's form; a missing name raises rtl::EConvertError.
    double GetExternalParameter(const std::string& name) const;
    bool HasExternalParameter(const std::string& name) const { return ExternalParameters.IndexOfName(name) >= 0; }

    bool ReadyForAnalysis(std::string& reason) override;
    void BuildInfoDescriptor(TInfoDescriptorNode* node) override;
    void SaveToDataBase(TDBInfoNode* node) override;
    void LoadFromDataBase(TDBInfoNode* node) override;

    // --- Setters ---
    void SetType(std::uint8_t value);
    void SetCharacteristic(std::uint8_t value);
    void SetIsMultiexcitation(bool value) { IsMultiexcitation = value; }
    void SetIsReference(bool value) { IsReference = value; }
    // Turning it off frees the polarised curves.
    void SetPolarization(bool value);
    // Turning it off frees the scatter curve.
    void SetConvolution(bool value);
    // Turning it off frees both background curves.
    void SetBackground(bool value);
    void SetReferenceLifeTime(double value);
    // `binnedStep` is a binned width: TimeStep receives it divided by Binning.
    void SetTimeStep(double binnedStep);
    void SetSampleGFactor(double value);
    void SetScatterGFactor(double value);
    void SetBMainFactor(double value);
    void SetBAddFactor(double value);
    void SetMainTUBackground(double value);
    void SetMainIRFContribution(double value);
    // Stored only with Convolution.
    void SetMainShift(double value);
    void SetMainDarkNoise(double value);
    // Stored only with Polarization.
    void SetAddTUBackground(double value);
    void SetAddIRFContribution(double value);
    // Stored only with Convolution and Polarization.
    void SetAddShift(double value);
    void SetAddDarkNoise(double value);

    // Links the data set and the model both ways (or unlinks). The model's
    // side of attaching is TTheoreticalModel::AddDataSet / RemoveDataSet,
    // which call this.
    void SetModel(TTheoreticalModel* model);

    // Window bookkeeping, all in binned channels. Every setter that would
    // break the window (start above end, end outside the channels, binning
    // or channel count below 1, criterion start outside the window) raises
    // rtl::Exception and leaves the data set unchanged.
    void SetBinning(int binning);
    // `count` is a binned count.
    void SetChannelsCount(int count);
    // One end at a time: each is checked against the other end as it
    // stands, so a start past the current end is refused.
    void SetStartChannelForAnalysis(int channel);
    void SetEndChannelForAnalysis(int channel);
    // The whole window at once, the way every command that hands a data set
    // a window (the user's, the view's, a stored one) applies it. The pair is
    // checked first: a start below 0 raises "Incorrect Start analysis channel
    // value", an end below the start or past the last channel "Incorrect End
    // analysis channel value", and nothing changes. Then the ends are set in
    // the order that keeps every step a valid window, so a window moved
    // wholly past the current one is taken like any other. The criterion and
    // multi-excitation starts follow as with the single setters.
    void SetAnalysisWindow(int start, int end);
    // Refuses only a count below 1: a binning change passes through a count
    // that reaches past the new channels before its end is set.
    void SetAnalysedChannelsCount(int count);
    void SetCriterionStartChannel(int channel);
    void SetMultiexcitationStartChannel(int channel);

    // --- Arrays and notifications ---
    // Allocates every array that is null and called for by the sizes and
    // flags; raises rtl::Exception when memory runs out. A model attaching
    // the data set calls it, so a fit always finds the full set.
    void AllocateArrays();
    // Allocates, unless they exist, only the curves a generation pass
    // writes: the time axis, the total curve, and the scatter and background
    // curves the flags call for. Most units of a sliding generation are
    // never fitted, and the other arrays (about twenty with polarisation)
    // would make up most of the cost of each unit.
    void AllocateMeasuredArrays();
    // The total curve's weights, which a correlation pass writes; allocated
    // unless they exist.
    void AllocateWeights();
    void UpdateArrays();
    // Frees every curve the data set holds: the time axis, the measured
    // curves and their weights, the scatter and background curves, and the
    // model's curves unless a model is attached (it writes them while it is).
    // A generation that was stopped or failed left at most the curves of
    // part of the stream, which nothing may take for the measurement. Only
    // frees, so it cannot fail. Until the next Refresh (a new description)
    // the data set keeps none: a model that attaches meanwhile is lent
    // zero-filled arrays, which go again when it leaves.
    void FreeCurves() noexcept;
    bool CurvesFreed() const { return FCurvesFreed; }
    // With a model: AllocateArrays and the model's work arrays; without one:
    // AllocateMeasuredArrays and Update.
    virtual void Refresh();
    void RecalculateData();
    void ArraysUpdated();
    // Hooks for derived data; nothing to do in the data set itself.
    void RecalculateSampleData() {}
    void RecalculateScatterData() {}
    void RecalculateBackgroundData() {}
    void SampleArraysUpdated() {}
    void ScatterArraysUpdated() {}
    void BackgroundArraysUpdated() {}
    void ModelSettingsChanged() {}
    void CurvesLoaded() {}
    void Loaded() {}

private:
    void InvalidateWithModel();
    void FreeChannelArrays();
    void FreeWindowArrays();
    void FreePolarizedArrays();
    void FreeAllArrays();
    void CreateProperties();

    bool FCurvesFreed = false;
};
