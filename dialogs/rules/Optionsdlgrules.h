#pragma once
// The rules of the options dialog, apart from its widgets: the checks made
// on OK with their messages, what OK writes back into the options record and
// which change indications it raises, which data units the main window must
// then discard, the count of time units, and the rows of the
// parameter-dependence grids. The form reads its controls into
// TOptionsTexts and applies the answers; the photon passes it runs are
// session/Photonpass.h's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/Dependencecurves.h"
#include "framework/Analysiskinds.h"
#include "rtl/Stringlist.h"

class TOptionsInfo;

// Pages of the dialog, in tab order.
enum TOptionsPage {
    opDataGeneration = 0,
    opSliding = 1,
    opFluorescence = 2,
    opAutocorrelation = 3,
    opIATD = 4,
    opCharts = 5,
    opDataAnalysis = 6,
    OptionsPageCount = 7
};

// Sliding units, as the record stores them and "Units:" lists them.
enum TSlidingUnits : std::uint8_t { suTime = 0, suPhotons = 1, suBursts = 2 };

// The edits a check can fail on.
enum TOptionsField {
    ofPhotonStep,
    ofPhotonWidth,
    ofTimeStep,
    ofTimeWidth,
    ofLinearACChannels,
    ofLinearACTimeStep,
    ofLogACChannels,
    ofLogACTimeStep,
    ofIATDBins,
    ofIATDBinTime,
    ofIATDOffset,
    ofLogIATDBins,
    ofLogIATDBinTime,
    ofLogIATDOffset,
    ofCIProbability
};

// Number of analysis kinds and their names in the dialog's order
// (FillAnalysisTypeNames).
constexpr int OptionsKindCount = 7;
std::array<std::string, OptionsKindCount> OptionsKindNames();

// The dialog's controls as texts and choices.
struct TOptionsTexts {
    std::uint8_t UnitsType = suTime;
    std::string PhotonStep, PhotonWidth;
    std::string TimeStep, TimeWidth;
    // AvailableChannels values of the checked channels, in list order.
    std::vector<int> CheckedChannels;
    int Binning = 1;
    bool ACType = false;  // "Logarithmic" selected
    bool ACWeights = false;
    bool ACNormalize = true;
    int ChannelsSetOrder = 1;
    std::string LinearACChannels, LinearACTimeStep;
    std::string LogACChannels, LogACTimeStep;
    bool IATDType = false;  // "Logarithmic" selected
    std::string IATDBins, IATDBinTime, IATDOffset;
    std::string LogIATDBins, LogIATDBinTime, LogIATDOffset;
    int IATDCoincidencePeakNo = 19;
    int IATDNumberOfPeaks = 8;
    std::uint8_t IATDMode = 1;
    std::string CIProbability;
};

// What the dialog shows for a record: every text in the form the dialog
// writes it (FloatToStr for numbers), the channel choice from
// SelectedChannels.
TOptionsTexts TextsFromRecord(const TOptionsInfo& record);

// The first check that fails on OK: the page to show, the edit to focus and
// the message of the warning.
struct TOptionsProblem {
    TOptionsPage Page = opSliding;
    TOptionsField Field = ofTimeStep;
    std::string Message;
};

// Runs the checks in their order; nothing when every check passes. Steps,
// widths, channel and bin counts and time steps must be above 0; offsets
// any number; the CI probability 0 <= p < 1 as it is shown (15 significant
// digits; see AcceptedCIProbability). The sliding checks apply to
// the selected units only, and to none for bursts.
std::optional<TOptionsProblem> ValidateOptions(const TOptionsTexts& texts);

// The indications of the last OK.
struct TOptionsChanges {
    // Per kind, in OptionsKindNames order: the data-to-generate selection changed.
    std::array<bool, OptionsKindCount> SelectionChanged{};
    bool ACChanged = false;
    bool IATDChanged = false;
    bool CIChanged = false;

    bool IsDataSelectionChanged(const std::string& kindName) const;
};

// Writes the checked texts, the working data lists and the model choices
// (both in OptionsKindNames order) into the record and reports what changed.
// Call only after ValidateOptions passed. A number whose text is still the
// one TextsFromRecord wrote keeps the record's exact value, so that a value
// with more digits than the text shows does not count as changed.
TOptionsChanges ApplyOptions(const TOptionsTexts& texts,
                             const std::array<rtl::TStringList, OptionsKindCount>& workingLists,
                             const std::array<std::string, OptionsKindCount>& modelChoices, TOptionsInfo& record);

// What the main window does with the units of one kind after OK.
struct TUnitsDiscard {
    bool DeleteUnits = false;  // delete the units and empty the kind's list
    bool ResetChart = false;   // reset the kind's dependence chart too
};
// A changed selection
// discards the kind's units; a changed correlation setting those of the
// autocorrelation, crosscorrelation, FCS and FCCS kinds; a changed IATD
// setting those of the IATD kind. Kinds 2, 4 and 7 have no dependence chart.
PerKind<TUnitsDiscard> UnitsToDiscard(const TOptionsChanges& changes);

// "Units count:" of time units: windows of `width` seconds starting at
// `begin` and every `step` seconds after, counted while start + width <
// `end`. A step <= 0 (or not finite) gives 0: no window would ever move.
// Beyond a million windows the count is taken in closed form.
long long CountTimeUnits(double begin, double end, double step, double width);

// The range the time spins divide: the end truncated and the begin rounded
// up to 10 significant hexadecimal mantissa digits.
double TimeSpinRange(double begin, double end);

// Where the arrows beside a time edit start: the edit's seconds in periods
// of the macro-time `clock`, rounded and kept within 1..32767; nothing when
// the text is no number, the clock is not above 0 or the count not finite.
std::optional<int> UpDownStartPosition(const std::string& text, double clock);

// The "Total" group of the IATD page shows while the working IATD list
// generates its total ("Total=1") and the record has several detectors.
bool IATDTotalGroupVisible(const std::array<rtl::TStringList, OptionsKindCount>& workingLists, bool multipleDetectors);

// "Channel <n>" for the i-th available channel: numbered from 1 when the
// active channel set is 0 or less, from 3 otherwise.
std::string ChannelCaption(int activeChannelsSet, int index);

// One row of a parameter grid below the header row.
struct TParameterRow {
    bool Node = false;                 // a dependence (data name) row
    std::string Type;                  // column 1: the dependence name of a node
    std::string Parameter;             // column 2: a curve's name, or a node's visible curves
    TParameterCurve* Curve = nullptr;  // column 3 (hidden)
    bool Checked = false;              // the curve's check box
};
// The rows of a kind's grid: per dependence with curves a node, then one row
// per curve, checked when its line series is visible. Refreshes each
// curve's Color from its line series.
std::vector<TParameterRow> BuildParameterRows(std::vector<TParameterDependencies*> dependencies);
// The names of the checked curves below node `node` up to the next node,
// joined by ", ".
std::string NodeCaption(const std::vector<TParameterRow>& rows, int node);
// OK: every curve's visibility from its check box, its colour from Color.
void ApplyParameterRows(const std::vector<TParameterRow>& rows);

// The working data list line's flag: anything but "0" generates.
bool WorkingFlag(const rtl::TStringList& list, int index);
