// How a data set receives its description from a storage node and writes
// its layout, external parameters, window and fitted curves back.

#include <memory>
#include <string>
#include <utility>

#include "SysLib/Conversions.h"
#include "experiment/Fluordataset.h"
#include "SysLib/Ioconfig.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Numbertext.h"

namespace {

// Parses the text stored under the key with rtl::StrToInt; every integer and flag in
// LoadFromDataBase goes through it.
int IntValue(const TDBInfoNode* node, const char* key)
{
    return rtl::StrToInt(node->Value(key));
}

// Any nonzero number counts as true, so a stored "2" reads as true just as "1" does.
bool BoolValue(const TDBInfoNode* node, const char* key)
{
    return IntValue(node, key) != 0;
}

// Real keys are written in the locale's form by the generation commands.
double RealValue(const TDBInfoNode* node, const char* key)
{
    return rtl::StrToFloat(node->Value(key));
}

// A reader past the stored sub-nodes gets nothing: an empty list.
const rtl::TStringList& LinesOf(const TDBInfoNode* node)
{
    // The empty list is static, so the returned reference stays valid after the call returns.
    static const rtl::TStringList empty;
    return node != nullptr ? node->Fields : empty;
}

const TDBInfoNode* SubNodeOf(const TDBInfoNode* node, int i)
{
    // A null parent passes through as null, so a missing group node still yields an empty list for
    // each of its members.
    return node != nullptr ? node->SubNode(i) : nullptr;
}

// Compares line by line in order: the same lines in another order count as different.
bool SameLines(const rtl::TStringList& a, const rtl::TStringList& b)
{
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a.Strings(i) != b.Strings(i)) return false;
    return true;
}

void LoadChannels(TValuesList<int>& channels, const TDBInfoNode* node)
{
    // Cleared first, so a shorter or missing node leaves no channels from an earlier load.
    channels.Clear();
    const rtl::TStringList& lines = LinesOf(node);
    // Each line holds one channel number.
    for (int i = 0; i < lines.Count(); ++i) channels.Add(rtl::StrToInt(lines.Strings(i)));
}

// One interval per line: the begin as the line's name, the end as its value
// (both from the same line, whatever other lines share the begin text).
void LoadIntervals(TTypifiedList<TValuesList<double>>& intervals, const TDBInfoNode* node)
{
    intervals.Clear();
    const rtl::TStringList& lines = LinesOf(node);
    for (int i = 0; i < lines.Count(); ++i) {
        // For example, the line "2.5=7.5" gives the interval {2.5, 7.5}.
        const double begin = rtl::StrToFloat(lines.Names(i));
        const double end = rtl::StrToFloat(lines.ValueFromIndex(i));
        auto interval = std::make_unique<TValuesList<double>>();
        interval->Add(begin);
        interval->Add(end);
        // The list owns what it holds once it holds it.
        intervals.Add(interval.get());
        // The pointer is released only after Add returns, so an Add that throws leaves the
        // unique_ptr to free the interval.
        interval.release();
    }
}

// Reads `count` numbers of each stored curve into its array, channel by
// channel; missing numbers read as 0, surplus ones are ignored.
template <std::size_t N>
void LoadCurves(const std::string (&texts)[N], double* const (&arrays)[N], int count)
{
    // Each curve has its own reader with its own position. For N=3 and count=2 the order is
    // ThTotal[0], RTotal[0], CTotal[0], then ThTotal[1], and so on. Every array must hold at least
    // count entries.
    std::unique_ptr<TStringDataLoader> readers[N];
    for (std::size_t k = 0; k < N; ++k) readers[k] = std::make_unique<TStringDataLoader>(texts[k]);
    for (int i = 0; i < count; ++i)
        for (std::size_t k = 0; k < N; ++k) arrays[k][i] = readers[k]->NextNumber();
}

// One empty text is enough to refuse the whole group, so a group of curves is loaded all together
// or not at all.
template <std::size_t N>
bool AllPresent(const std::string (&texts)[N])
{
    for (const std::string& text : texts)
        if (text.empty()) return false;
    return true;
}

// Each value is followed by a space, the last one too. With a count of 0 the text is empty, so
// LoadFromDataBase treats such a curve as absent.
std::string CurveText(const double* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += FloatToPointText(values[i]);
        text += ' ';
    }
    return text;
}

}  // namespace

void TFluorDataSet::LoadFromDataBase(TDBInfoNode* node)
{
    Name = node->Value("Name");
    SetType(static_cast<std::uint8_t>(IntValue(node, "Type")));
    SetCharacteristic(static_cast<std::uint8_t>(IntValue(node, "Characteristic")));
    SetIsMultiexcitation(BoolValue(node, "IsMultiexcitation"));
    SetPolarization(BoolValue(node, "Polarization"));
    SetConvolution(BoolValue(node, "Convolution"));
    SetBackground(BoolValue(node, "Background"));
    LogarithmicXScale = BoolValue(node, "LogarithmicXScale");
    // These two keys are optional: when one is absent, the current value stays.
    if (node->Fields.IndexOfName("ACWeights") >= 0) ACWeights = BoolValue(node, "ACWeights");
    if (node->Fields.IndexOfName("ACFNormalize") >= 0) ACFNormalize = BoolValue(node, "ACFNormalize");
    // The channel count is set before the channel lists, intervals and analysis window that refer
    // to it.
    SetChannelsCount(IntValue(node, "TotalNumberOfChannels"));
    SetTimeStep(RealValue(node, "TimeStep"));
    SetIsReference(BoolValue(node, "IsReference"));
    SetReferenceLifeTime(RealValue(node, "ReferenceLifeTime"));
    SetSampleGFactor(RealValue(node, "SampleGFactor"));
    SetScatterGFactor(RealValue(node, "ScatterGFactor"));
    SetBMainFactor(RealValue(node, "BMainFactor"));
    SetBAddFactor(RealValue(node, "BAddFactor"));
    AddToMainShift = RealValue(node, "AddToMainShift");
    SetMainShift(RealValue(node, "MainShift"));
    SetAddShift(RealValue(node, "AddShift"));
    SetMainDarkNoise(RealValue(node, "MainDarkNoise"));
    SetAddDarkNoise(RealValue(node, "AddDarkNoise"));
    SetMainTUBackground(RealValue(node, "MainTUBackground"));
    SetAddTUBackground(RealValue(node, "AddTUBackground"));
    SetMainIRFContribution(RealValue(node, "MainIRFContribution"));
    SetAddIRFContribution(RealValue(node, "AddIRFContribution"));

    const rtl::TStringList& external = LinesOf(node->SubNode(0));
    // The model is invalidated only when the external parameters actually changed. A missing
    // sub-node reads as an empty list.
    if (!SameLines(external, ExternalParameters)) {
        ExternalParameters.Assign(external);
        InvalidateWithModel();
    }

    // Sub-node 1 holds the sample channels, then the scatter channels.
    const TDBInfoNode* channels = node->SubNode(1);
    LoadChannels(SampleChannels, SubNodeOf(channels, 0));
    LoadChannels(ScatterChannels, SubNodeOf(channels, 1));

    // Sub-node 2 holds the sample, scatter and background intervals, in that order.
    const TDBInfoNode* intervals = node->SubNode(2);
    LoadIntervals(SampleIntervals, SubNodeOf(intervals, 0));
    LoadIntervals(ScatterIntervals, SubNodeOf(intervals, 1));
    LoadIntervals(BackgroundIntervals, SubNodeOf(intervals, 2));

    // Both ends are read before either is applied: a window that moves up
    // past the current end is valid only as a whole.
    const int start = IntValue(node, "StartChannelForAnalysis");
    const int end = IntValue(node, "EndChannelForAnalysis");
    SetAnalysisWindow(start, end);
    SetCriterionStartChannel(IntValue(node, "CriterionStartChannel"));
    SetBinning(IntValue(node, "Binning"));

    // The curves below are read with AnalysedChannelsCount as it stands after Refresh.
    Refresh();

    // All three total curves must be stored, or no curve is loaded.
    const std::string totals[] = {node->Value("ThTotal"), node->Value("RTotal"), node->Value("CTotal")};
    if (AllPresent(totals)) {
        // Stored model curves are the first use of the model's arrays.
        AllocateArrays();
        LoadCurves(totals, {ThTotal, RTotal, CTotal}, AnalysedChannelsCount);
        const std::string polarized[] = {
            node->Value("ThParallel"),      node->Value("RParallel"),      node->Value("CParallel"),
            node->Value("ThPerpendicular"), node->Value("RPerpendicular"), node->Value("CPerpendicular"),
            node->Value("ThAnisotropy"),    node->Value("RAnisotropy"),    node->Value("CAnisotropy"),
        };
        // Polarization was set from the node above. Without it, or with any of the nine curves
        // missing, the polarized arrays keep what AllocateArrays left in them.
        if (Polarization && AllPresent(polarized))
            LoadCurves(polarized,
                       {ThParallel, RParallel, CParallel, ThPerpendicular, RPerpendicular, CPerpendicular, ThAnisotropy,
                        RAnisotropy, CAnisotropy},
                       AnalysedChannelsCount);
        // Update and CurvesLoaded run only when the curves were loaded. Loaded runs in every case.
        Update();
        CurvesLoaded();
    }
    Loaded();
}

// Appends to the node's lines. The external parameters go into the sub-node added here, which
// LoadFromDataBase reads as SubNode(0) when the node starts without sub-nodes.
void TFluorDataSet::SaveToDataBase(TDBInfoNode* node)
{
    rtl::TStringList& lines = node->Fields;
    lines.Add("Name=" + Name);
    lines.Add("FrequencyCorrection=" + rtl::FloatToStr(FrequencyCorrection));
    lines.Add("TotalNumberOfChannels=" + rtl::IntToStr(TotalNumberOfChannels));
    node->Add()->Fields.Assign(ExternalParameters);
    lines.Add("StartChannelForAnalysis=" + rtl::IntToStr(StartChannelForAnalysis));
    // The end is written through its getter, not read from a field.
    lines.Add("EndChannelForAnalysis=" + rtl::IntToStr(GetEndChannelForAnalysis()));
    lines.Add("CriterionStartChannel=" + rtl::IntToStr(CriterionStartChannel));

    // Curves only when they belong to the model's current state.
    if (Model == nullptr || Modified || ThTotal == nullptr || RTotal == nullptr || CTotal == nullptr) return;
    const int count = AnalysedChannelsCount;
    const std::pair<const char*, const double*> totals[] = {
        {"ThTotal=", ThTotal},
        {"RTotal=", RTotal},
        {"CTotal=", CTotal},
    };
    // For example, the ThTotal line is "ThTotal=" followed by the values, each with a trailing
    // space.
    for (const auto& [key, values] : totals) lines.Add(key + CurveText(values, count));
    // Polarized curves are written only when the data set is polarized and the model fits
    // anisotropy.
    if (!Polarization || !Model->AnisotropyFit) return;
    const std::pair<const char*, const double*> polarized[] = {
        {"ThParallel=", ThParallel},           {"RParallel=", RParallel},           {"CParallel=", CParallel},
        {"ThPerpendicular=", ThPerpendicular}, {"RPerpendicular=", RPerpendicular}, {"CPerpendicular=", CPerpendicular},
        {"ThAnisotropy=", ThAnisotropy},       {"RAnisotropy=", RAnisotropy},       {"CAnisotropy=", CAnisotropy},
    };
    // All nine are checked before any is written, so either all nine lines appear or none do. This
    // matches the all-or-nothing check the loader makes.
    for (const auto& [key, values] : polarized)
        if (values == nullptr) return;
    for (const auto& [key, values] : polarized) lines.Add(key + CurveText(values, count));
}
