#pragma once
// The options record: how sliding windows are laid over the selection, the
// settings of the decays, correlations and inter-arrival-time distributions,
// which chart panels are shown, the confidence probability, and per
// analysis kind which data are generated and which model analyses them. It
// also owns the parameter-dependence curves of the fluorescence,
// autocorrelation, IATD and crosscorrelation kinds.
//
// Kind names are compared without regard to case, dependence names exactly.
// No operation raises: an unknown kind name, or a kind without dependence
// curves, makes it do nothing
// (getters give "", null or an empty list).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/Dependencecurves.h"
#include "framework/Analysiskinds.h"
#include "SysLib/Typedlists.h"
#include "rtl/Stringlist.h"

class TDllLoader;

class TOptionsInfo {
public:
    // The defaults; each kind's model is the first one the loader lists for
    // it (none without a loader). The program passes its one loader.
    explicit TOptionsInfo(const TDllLoader* loader);
    ~TOptionsInfo();
    TOptionsInfo(const TOptionsInfo&) = delete;
    TOptionsInfo& operator=(const TOptionsInfo&) = delete;

    // Units of sliding windows: 0 time, 1 photons, 2 bursts.
    std::uint8_t SlidingUnitsType = 0;
    // The sliding range in seconds, set from the selection.
    double SlidingRangeBegin = 0.0;
    double SlidingRangeEnd = 0.0;
    // Photons of the selected channels inside the sliding range, as last counted.
    double PhotonsInRange = 0.0;
    // Seconds for time units, photons for photon units.
    double SlidingStep = 1.0;
    double SlidingWindowWidth = 10.0;
    // Routing channels photon windows may count, and those chosen.
    TValuesList<int> AvailableChannels;
    TValuesList<int> SelectedChannels;
    int Binning = 1;
    // Crosscorrelation order: 0 channel 1 to 2, 1 channel 2 to 1.
    int ChannelsSetOrder = 1;
    bool ACWeights = false;
    double LinearACTimeStep = 2e-4;
    int LinearACChannelsCount = 175;
    double LogACTimeStep = 2e-7;
    int LogACChannelsCount = 175;
    // false linear, true logarithmic correlation.
    bool ACType = false;
    bool ACNormalize = true;
    double IATDTimeStep = 5e-8;
    int IATDChannelsCount = 64;
    double IATDOffset = 0.0;
    double LogIATDTimeStep = 5e-8;
    int LogIATDChannelsCount = 200;
    double LogIATDOffset = 0.0;
    // false linear, true logarithmic IATD.
    bool IATDType = false;
    int IATDCoincidencePeakNo = 19;
    int IATDNumberOfPeaks = 8;
    // 0 independently from router, 1 channel 1 -- channel 2, 2 channel 2 -- channel 1.
    std::uint8_t IATDMode = 1;
    // More than one detector in the import configuration.
    bool MultipleDetectors = true;
    bool MacroTimeChartsVisibility = true;
    bool FluorLifeTimeDependenceChartVisibility = true;
    bool TripletLifeTimeDependenceChartVisibility = true;
    bool IATDDependenceChartVisibility = true;
    bool CrosscorrDependenceChartVisibility = true;
    // Probability of the confidence intervals, 0 to below 1.
    double CIProbability = 0.67;
    // Dependence curves of the kinds with a chart; the record owns the entries.
    TTypifiedList<TParameterDependencies> FluorDependencies;
    TTypifiedList<TParameterDependencies> CorrDependencies;
    TTypifiedList<TParameterDependencies> IATDDependencies;
    TTypifiedList<TParameterDependencies> CrossCorrDependencies;
    // One line per kind name in the kinds' display order; the object beside
    // each is the kind's data list ("name=flag" lines, flag 1 generate or
    // 0), owned by the record.
    rtl::TStringList DataToGenerate;
    // "kind=model type" per kind, same order; "kind=" when none.
    rtl::TStringList AnalysisModels;

    // Empties every data list; the kinds stay.
    void ClearDataToGenerate();
    // Appends "dataName=flag" unless the name is there already (its flag stays).
    void AddDataToGenerate(const std::string& kindName, const std::string& dataName, std::uint8_t flag);
    // Sets the flag of a name already in the kind's list.
    void SetDataToGenerate(const std::string& kindName, const std::string& dataName, std::uint8_t flag);
    // True only when the name is present with its flag set.
    bool IsDataToGenerate(const std::string& kindName, const std::string& dataName) const;
    // Replaces `names` by the data names whose flag is set, in list order.
    void GetDataToGenerate(const std::string& kindName, rtl::TStringList& names) const;
    // Replaces `lines` by a copy of the kind's whole data list (empty for an
    // unknown kind).
    void CopyDataToGenerate(const std::string& kindName, rtl::TStringList& lines) const;
    // The kind's data list; null for an unknown kind.
    rtl::TStringList* DataList(const std::string& kindName) const;

    std::string GetAnalysisModel(const std::string& kindName) const;
    void SetAnalysisModel(const std::string& kindName, const std::string& modelType);

    // The list of a kind with dependence curves; null for any other kind.
    TTypifiedList<TParameterDependencies>* GetDependencies(AnalysisKind kind);
    // Deletes the kind's dependencies with their curves and series.
    void ClearDependencies(AnalysisKind kind);
    // Appends a new empty dependence; null for a kind without list.
    TParameterDependencies* AddDependencies(AnalysisKind kind, const std::string& name);
    // The first dependence of that exact name; null when none.
    TParameterDependencies* FindDependencies(AnalysisKind kind, const std::string& name);
    void ClearDependenceCurves(AnalysisKind kind);
    void ClearDependenceMarkers(AnalysisKind kind);
    // For every dependence of the kind: colours its curves with its
    // DependenceColor up to and including the first whose parameter name
    // contains `text`, and shows that one. Later curves stay as they are.
    void ShowDefaultCurves(AnalysisKind kind, const std::string& text);

private:
    std::vector<std::unique_ptr<rtl::TStringList>> DataLists;
};

// Index of the first entry equal to the value; -1 when none.
int IndexOfInteger(const TValuesList<int>& list, int value);

// A confidence probability as it is shown and stored (the shortest text of
// up to 15 significant digits, read back), when that lies in 0 <= p < 1;
// nothing otherwise. 0.9999999999999999 is shown as "1" and so is refused:
// what is accepted is what the dialog shows and the file keeps.
std::optional<double> AcceptedCIProbability(double value);
