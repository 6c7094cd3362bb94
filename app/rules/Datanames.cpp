/*
 * Decides, per analysis kind, which of the data "Total", "Channel1" and "Channel2" can be made
 * from the record's detector count, polarization flag and solution flag, and refills the options
 * from that. RuleOf holds the flag table; DataNamesOfAnalysisType turns a rule into names in a
 * fixed order; BuildDataToGenerateLists first collects the routers of the layout's detector slots,
 * then runs the names for all seven kinds.
 */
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
    // With n=2 and no polarization this gives Channel1 and Channel2 but no Total; with n=1 only
    // Channel1.
    case AnalysisKind::Fluorescence: return {many && p, n == 1 || !p, many && !p};
    case AnalysisKind::Anisotropy: return {many && s && p, false, false};
    case AnalysisKind::Autocorrelation: return {many && p, n == 1 || !p || s, many && (!p || s)};
    case AnalysisKind::FCS: return {s && many && p, s, s && many};
    case AnalysisKind::IATD: return {many, n == 1 || !p, many && !p};
    case AnalysisKind::Crosscorrelation: return {many && s, false, false};
    case AnalysisKind::FCCS: return {s && many, false, false};
    }
    // Reached only for a kind outside the cases above, which then gets no data.
    return {false, false, false};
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
    // The routers the groups hold for the layout's detectors; none for a
    // slot its group is too short for.
    for (const TDetectorSlot& slot : DetectorSlots(info)) {
        // Any group number other than 1 takes the second group's routers.
        const TValuesList<int>& group = slot.Group == 1 ? info.Group1Routers : info.Group2Routers;
        if (slot.Index < group.Count()) options.AvailableChannels.Add(group.Value(slot.Index));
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
            // Example: IATD with n=2 and no polarization lists all three names, and only Total
            // gets 1.
            options.AddDataToGenerate(kindName, name, generate ? 1 : 0);
        }
    }
    options.MultipleDetectors = n > 1;
}
