#include "app/rules/Datanames.h"

#include "framework/Analysiskinds.h"

namespace {

struct TDataRule {
    bool Total;
    bool Channel1;
    bool Channel2;
};

TDataRule RuleOf(AnalysisKind kind, int n, bool p, bool s)
{
    const bool many = n > 1;
    switch (kind) {
    case AnalysisKind::Fluorescence: return {many && p, n == 1 || !p, many && !p};
    case AnalysisKind::Anisotropy: return {many && s && p, false, false};
    case AnalysisKind::Autocorrelation: return {many && p, n == 1 || !p || s, many && (!p || s)};
    case AnalysisKind::FCS: return {s && many && p, s, s && many};
    case AnalysisKind::IATD: return {many, n == 1 || !p, many && !p};
    case AnalysisKind::Crosscorrelation: return {many && s, false, false};
    case AnalysisKind::FCCS: return {s && many, false, false};
    }
    return {false, false, false};
}

// The first `count` routers of a group, fewer when the group is shorter.
void AddRouters(const TValuesList<int>& group, int count, TValuesList<int>& channels)
{
    for (int i = 0; i < count && i < group.Count(); ++i) channels.Add(group.Value(i));
}

}  // namespace

void DataNamesOfAnalysisType(const TTeskDataSetInfo& info, AnalysisKind kind, rtl::TStringList& names)
{
    const TDataRule rule = RuleOf(kind, info.NumberOfDetectors, info.IsPolarization, info.IsSolution);
    if (rule.Total) names.Add("Total");
    if (rule.Channel1) names.Add("Channel1");
    if (rule.Channel2) names.Add("Channel2");
}

void BuildDataToGenerateLists(const TTeskDataSetInfo& info, TOptionsInfo& options)
{
    options.ClearDataToGenerate();

    const int n = info.NumberOfDetectors;
    options.AvailableChannels.Clear();
    if (n == 1) {
        AddRouters(info.Group1Routers, 1, options.AvailableChannels);
    } else if (n == 2 || (n == 4 && info.IsPolarization)) {
        AddRouters(info.Group1Routers, 1, options.AvailableChannels);
        AddRouters(info.Group2Routers, 1, options.AvailableChannels);
    } else if (n == 4) {
        AddRouters(info.Group1Routers, 2, options.AvailableChannels);
        AddRouters(info.Group2Routers, 2, options.AvailableChannels);
    }

    for (AnalysisKind kind :
         {AnalysisKind::Fluorescence, AnalysisKind::Anisotropy, AnalysisKind::Autocorrelation,
          AnalysisKind::Crosscorrelation, AnalysisKind::IATD, AnalysisKind::FCS, AnalysisKind::FCCS}) {
        rtl::TStringList names;
        DataNamesOfAnalysisType(info, kind, names);
        const std::string kindName = AnalysisTypeName(kind);
        for (int i = 0; i < names.Count(); ++i) {
            const std::string& name = names.Strings(i);
            // With several detectors the inter-arrival times of the joined
            // stream are the usual choice; the single channels stay offered.
            const bool generate = !(kind == AnalysisKind::IATD && n >= 2) || name == "Total";
            options.AddDataToGenerate(kindName, name, generate ? 1 : 0);
        }
    }
    options.MultipleDetectors = n > 1;
}
