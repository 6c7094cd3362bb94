/*
 * Chooses which of the data names Total, Channel1 and Channel2 each analysis kind offers, from the
 * number of detectors and the polarization and solution flags. From those names it fills the
 * options' available channels and the data-to-generate list, giving each entry a default of on or
 * off.
 */
#include "app/Datanames.h"

#include "framework/Analysiskinds.h"

namespace {

struct TDataRule {
    bool Total;
    bool Channel1;
    bool Channel2;
};

TDataRule RuleOf(int kind, int n, bool p, bool s)
{
    const bool many = n > 1;
    switch (kind) {
    // For fluorescence, one detector gives Channel1 only, two without polarization give Channel1
    // and Channel2, and two with polarization give Total alone.
    case atFluorescence: return {many && p, n == 1 || !p, many && !p};
    case atAnisotropy: return {many && s && p, false, false};
    case atAutocorrelation: return {many && p, n == 1 || !p || s, many && (!p || s)};
    case atFCS: return {s && many && p, s, s && many};
    case atIATD: return {many, n == 1 || !p, many && !p};
    case atCrosscorrelation: return {many && s, false, false};
    case atFCCS: return {s && many, false, false};
    // Any other kind offers no name.
    default: return {false, false, false};
    }
}

// The first `count` routers of a group, fewer when the group is shorter.
void AddRouters(const TValuesList<int>& group, int count, TValuesList<int>& channels)
{
    for (int i = 0; i < count && i < group.Count(); ++i) channels.Add(group.Value(i));
}

}  // namespace

void DataNamesOfAnalysisType(const TTeskDataSetInfo& info, int kind, rtl::TStringList& names)
{
    const TDataRule rule = RuleOf(kind, info.NumberOfDetectors, info.IsPolarization, info.IsSolution);
    if (rule.Total) names.Add("Total");
    if (rule.Channel1) names.Add("Channel1");
    if (rule.Channel2) names.Add("Channel2");
}

void BuildDataToGenerateLists(const TTeskDataSetInfo& info, TOptionsInfo& options)
{
    // Both lists start empty, so a second call with other info keeps nothing from the first.
    options.ClearDataToGenerate();

    const int n = info.NumberOfDetectors;
    options.AvailableChannels.Clear();
    // Three detectors, or any count other than 1, 2 and 4, leave the channel list empty.
    if (n == 1) {
        AddRouters(info.Group1Routers, 1, options.AvailableChannels);
    } else if (n == 2 || (n == 4 && info.IsPolarization)) {
        AddRouters(info.Group1Routers, 1, options.AvailableChannels);
        AddRouters(info.Group2Routers, 1, options.AvailableChannels);
    } else if (n == 4) {
        AddRouters(info.Group1Routers, 2, options.AvailableChannels);
        AddRouters(info.Group2Routers, 2, options.AvailableChannels);
    }

    for (int kind : {atFluorescence, atAnisotropy, atAutocorrelation, atCrosscorrelation, atIATD, atFCS, atFCCS}) {
        rtl::TStringList names;
        DataNamesOfAnalysisType(info, kind, names);
        const std::string kindName = AnalysisTypeName(kind);
        for (int i = 0; i < names.Count(); ++i) {
            const std::string& name = names.Strings(i);
            // With several detectors the inter-arrival times of the joined
            // stream are the usual choice; the single channels stay offered.
            const bool generate = !(kind == atIATD && n >= 2) || name == "Total";
            options.AddDataToGenerate(kindName, name, generate ? 1 : 0);
        }
    }
    options.MultipleDetectors = n > 1;
}
