/*
 * Turns an options record into the dialog's texts and back, and supplies the rules the options
 * form needs around that. The round trip is TextsFromRecord, then ValidateOptions, which stops at
 * the first failing check, then ApplyOptions, which writes the record and reports change flags,
 * then UnitsToDiscard, which turns those flags into per-kind discards. The per-kind arrays
 * (SelectionChanged, the working lists and the model choices) are all indexed in OptionsKindNames
 * order. ReadDouble depends on TextsFromRecord writing each number with FloatToStr. The rest are
 * small helpers for the time-unit count, the spin arrows and the rows of the parameter grids.
 */
#include "dialogs/rules/Optionsdlgrules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/Analysiskinds.h"
#include "SysLib/Numerics.h"
#include "session/Optionsinfo.h"
#include "rtl/Numbertext.h"

std::array<std::string, OptionsKindCount> OptionsKindNames()
{
    // Indexes past the names that FillAnalysisTypeNames supplies stay empty strings, and names
    // beyond OptionsKindCount are dropped.
    rtl::TStringList names;
    FillAnalysisTypeNames(names);
    std::array<std::string, OptionsKindCount> result;
    for (int i = 0; i < OptionsKindCount && i < names.Count(); ++i)
        result[static_cast<std::size_t>(i)] = names.Strings(i);
    return result;
}

TOptionsTexts TextsFromRecord(const TOptionsInfo& record)
{
    TOptionsTexts t;
    t.UnitsType = record.SlidingUnitsType;
    const std::string step = rtl::FloatToStr(record.SlidingStep);
    const std::string width = rtl::FloatToStr(record.SlidingWindowWidth);
    // Bursts share the photon edits, so the pair of edits for the other units stays empty.
    if (record.SlidingUnitsType == suPhotons || record.SlidingUnitsType == suBursts) {
        t.PhotonStep = step;
        t.PhotonWidth = width;
    } else {
        t.TimeStep = step;
        t.TimeWidth = width;
    }
    // Only selected channels that also appear among the available ones are checked, in
    // SelectedChannels order.
    for (int channel : record.SelectedChannels)
        if (IndexOfInteger(record.AvailableChannels, channel) >= 0) t.CheckedChannels.push_back(channel);
    t.Binning = record.Binning;
    t.ACType = record.ACType;
    t.ACWeights = record.ACWeights;
    t.ACNormalize = record.ACNormalize;
    t.ChannelsSetOrder = record.ChannelsSetOrder;
    t.LinearACChannels = rtl::IntToStr(record.LinearACChannelsCount);
    t.LinearACTimeStep = rtl::FloatToStr(record.LinearACTimeStep);
    t.LogACChannels = rtl::IntToStr(record.LogACChannelsCount);
    t.LogACTimeStep = rtl::FloatToStr(record.LogACTimeStep);
    t.IATDType = record.IATDType;
    t.IATDBins = rtl::IntToStr(record.IATDChannelsCount);
    t.IATDBinTime = rtl::FloatToStr(record.IATDTimeStep);
    t.IATDOffset = rtl::FloatToStr(record.IATDOffset);
    t.LogIATDBins = rtl::IntToStr(record.LogIATDChannelsCount);
    t.LogIATDBinTime = rtl::FloatToStr(record.LogIATDTimeStep);
    t.LogIATDOffset = rtl::FloatToStr(record.LogIATDOffset);
    t.IATDCoincidencePeakNo = record.IATDCoincidencePeakNo;
    t.IATDNumberOfPeaks = record.IATDNumberOfPeaks;
    t.IATDMode = record.IATDMode;
    t.CIProbability = rtl::FloatToStr(record.CIProbability);
    return t;
}

namespace {

using TProblem = std::optional<TOptionsProblem>;

TProblem Problem(TOptionsPage page, TOptionsField field, const std::string& message)
{
    return TOptionsProblem{page, field, message};
}

// An integer above 0. A count or a photon step of 0 would give no channel
// or a window that never moves, so 0 is refused with the "positive" text.
TProblem CheckPositiveInteger(const std::string& text, TOptionsPage page, TOptionsField field,
                              const std::string& integerMessage, const std::string& positiveMessage)
{
    int value = 0;
    if (!rtl::TryStrToInt(text, value)) return Problem(page, field, integerMessage);
    // The test is value <= 0, so negative counts are refused as well, with the same "positive"
    // text.
    if (value <= 0) return Problem(page, field, positiveMessage);
    return std::nullopt;
}

TProblem CheckPositiveNumber(const std::string& text, TOptionsPage page, TOptionsField field,
                             const std::string& numberMessage, const std::string& positiveMessage)
{
    double value = 0;
    if (!rtl::TryStrToFloat(text, value)) return Problem(page, field, numberMessage);
    // Because the test is written as !(value > 0), a NaN result is also refused with the
    // "positive" text.
    if (!(value > 0)) return Problem(page, field, positiveMessage);
    return std::nullopt;
}

TProblem CheckNumber(const std::string& text, TOptionsPage page, TOptionsField field, const std::string& message)
{
    double value = 0;
    // Only readability is checked, so zero and negative offsets pass.
    if (!rtl::TryStrToFloat(text, value)) return Problem(page, field, message);
    return std::nullopt;
}

const char* const kChannelsInteger = "Number of channels must be an integer value";
const char* const kChannelsPositive = "Number of channels must be positive value";
const char* const kTimeStepNumber = "Time step must be a number";
const char* const kTimeStepPositive = "Time step must be positive value";
const char* const kOffsetNumber = "Offset must be a number";

}  // namespace

std::optional<TOptionsProblem> ValidateOptions(const TOptionsTexts& t)
{
    const auto count = [](const std::string& text, TOptionsPage page, TOptionsField field) {
        return CheckPositiveInteger(text, page, field, kChannelsInteger, kChannelsPositive);
    };
    const auto timeStep = [](const std::string& text, TOptionsPage page, TOptionsField field) {
        return CheckPositiveNumber(text, page, field, kTimeStepNumber, kTimeStepPositive);
    };
    const auto offset = [](const std::string& text, TOptionsField field) {
        return CheckNumber(text, opIATD, field, kOffsetNumber);
    };

    // Bursts match neither branch, so they get no sliding checks at all.
    if (t.UnitsType == suPhotons) {
        if (auto p =
                CheckPositiveInteger(t.PhotonStep, opSliding, ofPhotonStep, "Sliding step must be an integer value",
                                     "Sliding step must be positive value"))
            return p;
        if (auto p = CheckPositiveInteger(t.PhotonWidth, opSliding, ofPhotonWidth,
                                          "Sliding window width must be an integer value",
                                          "Sliding window width must be positive value"))
            return p;
    } else if (t.UnitsType == suTime) {
        if (auto p = CheckPositiveNumber(t.TimeStep, opSliding, ofTimeStep, "Sliding step must be a number",
                                         "Sliding step must be positive value"))
            return p;
        if (auto p = CheckPositiveNumber(t.TimeWidth, opSliding, ofTimeWidth, "Sliding window width must be a number",
                                         "Sliding window width must be positive value"))
            return p;
    }
    // Both the linear and the logarithmic settings are checked whichever type is selected, because
    // ApplyOptions converts all of them.
    if (auto p = count(t.LinearACChannels, opAutocorrelation, ofLinearACChannels)) return p;
    if (auto p = timeStep(t.LinearACTimeStep, opAutocorrelation, ofLinearACTimeStep)) return p;
    if (auto p = count(t.LogACChannels, opAutocorrelation, ofLogACChannels)) return p;
    if (auto p = timeStep(t.LogACTimeStep, opAutocorrelation, ofLogACTimeStep)) return p;
    if (auto p = count(t.IATDBins, opIATD, ofIATDBins)) return p;
    if (auto p = timeStep(t.IATDBinTime, opIATD, ofIATDBinTime)) return p;
    // The offset is the only IATD value allowed to be zero or negative.
    if (auto p = offset(t.IATDOffset, ofIATDOffset)) return p;
    if (auto p = count(t.LogIATDBins, opIATD, ofLogIATDBins)) return p;
    if (auto p = timeStep(t.LogIATDBinTime, opIATD, ofLogIATDBinTime)) return p;
    if (auto p = offset(t.LogIATDOffset, ofLogIATDOffset)) return p;

    double ci = 0;
    if (!rtl::TryStrToFloat(t.CIProbability, ci))
        return Problem(opDataAnalysis, ofCIProbability, "CIProbability must be a number");
    // Checked as it will be shown and stored: a value whose shown text
    // reads as 1 would be refused the next time the dialog opens.
    if (!AcceptedCIProbability(ci))
        return Problem(opDataAnalysis, ofCIProbability, "CIProbability must be between 0 and 1");
    return std::nullopt;
}

bool TOptionsChanges::IsDataSelectionChanged(const std::string& kindName) const
{
    const auto names = OptionsKindNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (rtl::SameText(names[i], kindName)) return SelectionChanged[i];
    return false;
}

bool WorkingFlag(const rtl::TStringList& list, int index)
{
    // The comparison is exact text, so "00", "1" and an empty value all count as generating.
    return list.ValueFromIndex(index) != "0";
}

namespace {

// The value a checked text stands for: the record's own value while the text
// is still the one the dialog wrote for it.
double ReadDouble(const std::string& text, double recordValue)
{
    if (text == rtl::FloatToStr(recordValue)) return recordValue;
    // Any other text is converted here. Call this only after ValidateOptions has accepted the text
    // with TryStrToFloat.
    return rtl::StrToFloat(text);
}

// Stores `value` into `field`; true when that changed it.
template <typename T>
bool Store(T& field, T value)
{
    // The field is assigned even when it is equal. For example, a field of 5 stored with 5 returns
    // false. Only operator== is needed on T.
    const bool changed = !(field == value);
    field = value;
    return changed;
}

}  // namespace

TOptionsChanges ApplyOptions(const TOptionsTexts& t, const std::array<rtl::TStringList, OptionsKindCount>& workingLists,
                             const std::array<std::string, OptionsKindCount>& modelChoices, TOptionsInfo& record)
{
    TOptionsChanges changes;
    const auto names = OptionsKindNames();
    for (std::size_t k = 0; k < names.size(); ++k) {
        const rtl::TStringList& list = workingLists[k];
        for (int i = 0; i < list.Count(); ++i) {
            const std::string name = list.Names(i);
            const bool flag = WorkingFlag(list, i);
            // A kind is flagged only when some flag really differs from the record, so reapplying
            // identical flags leaves SelectionChanged false.
            if (flag != record.IsDataToGenerate(names[k], name)) {
                record.SetDataToGenerate(names[k], name, flag ? 1 : 0);
                changes.SelectionChanged[k] = true;
            }
        }
    }
    // Model choices are always written and never raise a change indication.
    for (std::size_t k = 0; k < names.size(); ++k) record.SetAnalysisModel(names[k], modelChoices[k]);

    if (t.UnitsType == suBursts) {
        // For bursts only the units type is written, so the record keeps its step, width and
        // selected channels.
        record.SlidingUnitsType = suBursts;
    } else {
        // Any units value other than photons or bursts is stored as time.
        record.SlidingUnitsType = t.UnitsType == suPhotons ? suPhotons : suTime;
        if (record.SlidingUnitsType == suPhotons) {
            // Checked as integers, which may be written in forms ("$10")
            // the float conversion does not read.
            record.SlidingStep = rtl::StrToInt(t.PhotonStep);
            record.SlidingWindowWidth = rtl::StrToInt(t.PhotonWidth);
        } else {
            record.SlidingStep = ReadDouble(t.TimeStep, record.SlidingStep);
            record.SlidingWindowWidth = ReadDouble(t.TimeWidth, record.SlidingWindowWidth);
        }
        // The selection is replaced as a whole with the checked channels, in list order.
        record.SelectedChannels.Clear();
        for (int channel : t.CheckedChannels) record.SelectedChannels.Add(channel);
    }
    // Binning is written in every units mode and raises no indication.
    record.Binning = t.Binning;

    // Weights, normalization, channel-set order and the type count as a change whichever type is
    // selected.
    bool ac = false;
    ac |= Store(record.ACWeights, t.ACWeights);
    ac |= Store(record.ACNormalize, t.ACNormalize);
    ac |= Store(record.ChannelsSetOrder, t.ChannelsSetOrder);
    ac |= Store(record.ACType, t.ACType);
    // The settings of the type not selected are kept but change nothing computed.
    const bool linearAC = !t.ACType;
    const bool linearACCount = Store(record.LinearACChannelsCount, rtl::StrToInt(t.LinearACChannels));
    const bool linearACStep = Store(record.LinearACTimeStep, ReadDouble(t.LinearACTimeStep, record.LinearACTimeStep));
    const bool logACCount = Store(record.LogACChannelsCount, rtl::StrToInt(t.LogACChannels));
    const bool logACStep = Store(record.LogACTimeStep, ReadDouble(t.LogACTimeStep, record.LogACTimeStep));
    // Example: with the linear type selected, changing only the log channel count from 256 to 512
    // still stores 512, but it leaves ac false unless a shared setting changed.
    ac |= linearAC ? (linearACCount || linearACStep) : (logACCount || logACStep);
    changes.ACChanged = ac;

    bool iatd = Store(record.IATDType, t.IATDType);
    const bool linearIATD = !t.IATDType;
    bool linear = Store(record.IATDChannelsCount, rtl::StrToInt(t.IATDBins));
    linear |= Store(record.IATDTimeStep, ReadDouble(t.IATDBinTime, record.IATDTimeStep));
    linear |= Store(record.IATDOffset, ReadDouble(t.IATDOffset, record.IATDOffset));
    bool logarithmic = Store(record.LogIATDChannelsCount, rtl::StrToInt(t.LogIATDBins));
    logarithmic |= Store(record.LogIATDTimeStep, ReadDouble(t.LogIATDBinTime, record.LogIATDTimeStep));
    logarithmic |= Store(record.LogIATDOffset, ReadDouble(t.LogIATDOffset, record.LogIATDOffset));
    // Both the linear and the logarithmic IATD settings are stored. Only the selected type's group
    // can raise IATDChanged, together with the type itself and the peak and mode settings below.
    iatd |= linearIATD ? linear : logarithmic;
    // The up-down positions are 16-bit.
    iatd |= Store(record.IATDCoincidencePeakNo, static_cast<int>(static_cast<std::int16_t>(t.IATDCoincidencePeakNo)));
    iatd |= Store(record.IATDNumberOfPeaks, static_cast<int>(static_cast<std::int16_t>(t.IATDNumberOfPeaks)));
    iatd |= Store(record.IATDMode, t.IATDMode);
    changes.IATDChanged = iatd;

    // An unchanged text keeps the record's exact value and skips AcceptedCIProbability. When
    // AcceptedCIProbability gives nothing, value_or keeps the value as read.
    double ci = ReadDouble(t.CIProbability, record.CIProbability);
    // A typed value is kept as it is shown, so that the record, the dialog
    // and the file hold the same number.
    if (t.CIProbability != rtl::FloatToStr(record.CIProbability)) ci = AcceptedCIProbability(ci).value_or(ci);
    // CIChanged follows the stored number, not the text. Retyping the same value in another form
    // raises nothing when it converts to the same double.
    if (ci != record.CIProbability) {
        record.CIProbability = ci;
        changes.CIChanged = true;
    }
    return changes;
}

PerKind<TUnitsDiscard> UnitsToDiscard(const TOptionsChanges& changes)
{
    PerKind<TUnitsDiscard> result;
    // Only these four kinds reset their dependence chart; any other discarded kind just deletes
    // its units.
    const auto hasChart = [](AnalysisKind kind) {
        return kind == AnalysisKind::Fluorescence || kind == AnalysisKind::Autocorrelation ||
               kind == AnalysisKind::IATD || kind == AnalysisKind::Crosscorrelation;
    };
    // A kind named by several changes is given the same settings each time, so repeats are
    // harmless.
    const auto discard = [&](AnalysisKind kind) {
        result[kind].DeleteUnits = true;
        result[kind].ResetChart = hasChart(kind);
    };
    // SelectionChanged follows the display order.
    for (std::size_t k = 0; k < AnalysisKindDisplayOrder.size(); ++k)
        if (changes.SelectionChanged[k]) discard(AnalysisKindDisplayOrder[k]);
    if (changes.ACChanged)
        for (AnalysisKind kind :
             {AnalysisKind::Autocorrelation, AnalysisKind::Crosscorrelation, AnalysisKind::FCS, AnalysisKind::FCCS})
            discard(kind);
    // IATD units built with the old bins no longer match the settings either.
    if (changes.IATDChanged) discard(AnalysisKind::IATD);
    return result;
}

long long CountTimeUnits(double begin, double end, double step, double width)
{
    // The !(step > 0) form also rejects a NaN step.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(begin) || !std::isfinite(end) || !std::isfinite(width))
        return 0;
    // The windows are counted by stepping as generation steps, so that the
    // last window agrees with it; only a count far beyond what anyone
    // generates is taken in closed form, where stepping would take too long
    // (or never end once begin + step == begin).
    const double estimate = std::floor((end - width - begin) / step) + 1;
    if (estimate > 1e6)
        return estimate >= 9e18 ? std::numeric_limits<long long>::max() : static_cast<long long>(estimate);
    long long count = 0;
    for (double b = begin; b + width < end; b += step) ++count;
    return count;
}

double TimeSpinRange(double begin, double end)
{
    return TruncateMantissa(10, end) - RoundUpMantissa(10, begin);
}

std::optional<int> UpDownStartPosition(const std::string& text, double clock)
{
    double value = 0;
    // Checking value / clock for finiteness keeps infinities and NaN away from the rounding and
    // the int cast.
    if (!(clock > 0) || !rtl::TryStrToFloat(text, value) || !std::isfinite(value / clock)) return std::nullopt;
    // Example: text "1E-6" with clock 5E-8 gives 20 positions. Zero or negative seconds give 1,
    // and one second gives 2e7, kept at 32767.
    return static_cast<int>(std::min(32767.0, std::max(1.0, std::round(value / clock))));
}

bool IATDTotalGroupVisible(const std::array<rtl::TStringList, OptionsKindCount>& workingLists, bool multipleDetectors)
{
    const auto names = OptionsKindNames();
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The kind is found by exact, case-sensitive text, and the search ends at the first IATD
        // entry.
        if (names[k] != "IATD") continue;
        const rtl::TStringList& list = workingLists[k];
        const int index = list.IndexOfName("Total");
        // Only a value of exactly "1" counts here, so this test is stricter than WorkingFlag. A
        // list without a "Total" line hides the group.
        return multipleDetectors && index >= 0 && list.ValueFromIndex(index) == "1";
    }
    return false;
}

std::string ChannelCaption(int activeChannelsSet, int index)
{
    // Example: channel set 1 with index 0 gives "Channel 3"; set 0 with index 1 gives "Channel 2".
    const int base = activeChannelsSet <= 0 ? 1 : 3;
    return "Channel " + rtl::IntToStr(base + index);
}

std::vector<TParameterRow> BuildParameterRows(std::vector<TParameterDependencies*> dependencies)
{
    std::vector<TParameterRow> rows;
    for (TParameterDependencies* dependence : dependencies) {
        // Null dependences and dependences without curves get no node row.
        if (dependence == nullptr || dependence->Curves.Count() == 0) continue;
        // The node is kept as an index because later push_back calls may reallocate the vector.
        // Its caption is filled in after its curve rows exist, since NodeCaption reads them.
        const std::size_t node = rows.size();
        TParameterRow nodeRow;
        nodeRow.Node = true;
        nodeRow.Type = dependence->Name;
        rows.push_back(nodeRow);
        for (TParameterCurve* curve : dependence->Curves) {
            TParameterRow row;
            row.Parameter = curve->ParameterName;
            row.Curve = curve;
            // A curve without a line series starts unchecked and keeps its own Color.
            row.Checked = curve->LineSeries && curve->LineSeries->IsVisible();
            if (curve->LineSeries) curve->Color = curve->LineSeries->GetColor();
            rows.push_back(row);
        }
        rows[node].Parameter = NodeCaption(rows, static_cast<int>(node));
    }
    return rows;
}

std::string NodeCaption(const std::vector<TParameterRow>& rows, int node)
{
    std::string caption;
    // The scan stops at the next node or at the end. Example: node, A checked, B unchecked, C
    // checked gives "A, C". A last-row node gives an empty caption.
    for (std::size_t i = static_cast<std::size_t>(node) + 1; i < rows.size() && !rows[i].Node; ++i) {
        if (!rows[i].Checked || rows[i].Parameter.empty()) continue;
        if (!caption.empty()) caption += ", ";
        caption += rows[i].Parameter;
    }
    return caption;
}

void ApplyParameterRows(const std::vector<TParameterRow>& rows)
{
    for (const TParameterRow& row : rows) {
        // Nodes and rows without a curve are skipped. The colour applied is Curve->Color, as
        // BuildParameterRows refreshed it or as the form has since changed it.
        if (row.Node || row.Curve == nullptr) continue;
        row.Curve->SetVisible(row.Checked);
        row.Curve->SetColor(row.Curve->Color);
    }
}
