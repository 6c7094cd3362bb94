// The data each kind can generate for a detector layout, and the lists the
// options get after an import.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "app/rules/Datanames.h"

namespace {

// Calls DataNamesOfAnalysisType on a list seeded with "kept" and returns only the names appended
// after it, so the check also fails if the call clears the list.
std::vector<std::string> Names(int n, bool p, bool s, AnalysisKind kind)
{
    TTeskDataSetInfo info;
    info.NumberOfDetectors = n;
    info.IsPolarization = p;
    info.IsSolution = s;
    rtl::TStringList list;
    list.Add("kept");
    DataNamesOfAnalysisType(info, kind, list);
    std::vector<std::string> names;
    // The loop starts at 1 to skip the seed.
    for (int i = 1; i < list.Count(); ++i) names.push_back(list.Strings(i));
    EXPECT_EQ(list.Strings(0), "kept") << "appends, never empties";
    return names;
}

std::vector<std::string> DataList(const TOptionsInfo& options, AnalysisKind kind)
{
    rtl::TStringList lines;
    // Fills the lines of one kind's list, looked up by the kind's name; each entry reads
    // Name=flag.
    options.CopyDataToGenerate(AnalysisTypeName(kind), lines);
    std::vector<std::string> result;
    for (int i = 0; i < lines.Count(); ++i) result.push_back(lines.Strings(i));
    return result;
}

std::vector<int> Values(const TValuesList<int>& list)
{
    return std::vector<int>(list.begin(), list.end());
}

using V = std::vector<std::string>;

}  // namespace

TEST(DataNames, EveryKindForEveryLayout)
{
    struct TCase {
        int n;
        bool p;
        bool s;
        V kinds[AnalysisKindCount];  // in the order of AllAnalysisKinds
    };
    // In these cases, FCS, CC and FCCS get nothing without solution. Anisotropy gets Total only
    // with polarization, solution and at least two detectors.
    const V T = {"Total"}, C1 = {"Channel1"}, C12 = {"Channel1", "Channel2"}, TC12 = {"Total", "Channel1", "Channel2"},
            none = {};
    const TCase cases[] = {
        // n  p      s        Fluor Aniso AC    FCS   IATD  CC    FCCS
        {1, true, false, {C1, none, C1, none, C1, none, none}},
        {1, true, true, {C1, none, C1, C1, C1, none, none}},
        {1, false, true, {C1, none, C1, C1, C1, none, none}},
        {2, true, false, {T, none, T, none, T, none, none}},
        {2, true, true, {T, T, TC12, TC12, T, T, T}},
        {2, false, false, {C12, none, C12, none, TC12, none, none}},
        {2, false, true, {C12, none, C12, C12, TC12, T, T}},
        {4, true, true, {T, T, TC12, TC12, T, T, T}},
        {4, false, false, {C12, none, C12, none, TC12, none, none}},
    };
    for (const TCase& c : cases)
        for (std::size_t k = 0; k < AllAnalysisKinds.size(); ++k) {
            const AnalysisKind kind = AllAnalysisKinds[k];
            EXPECT_EQ(Names(c.n, c.p, c.s, kind), c.kinds[k])
                << "n " << c.n << " p " << c.p << " s " << c.s << " kind " << AnalysisTypeName(kind);
        }
}

TEST(DataNames, ListsAfterImportMarkEveryNameButTheSingleIatdChannelsOfSeveralDetectors)
{
    TTeskDataSetInfo info;
    info.NumberOfDetectors = 2;
    info.IsPolarization = false;
    info.IsSolution = true;
    TOptionsInfo options(nullptr);
    // A stale Anisotropy entry; that kind gets no names here, and its list comes out empty, so a
    // build replaces each list rather than adding to it.
    options.AddDataToGenerate("Anisotropy", "Stale", 1);
    BuildDataToGenerateLists(info, options);

    // With two detectors and no polarization, every name is marked 1 except IATD's single
    // channels, which are 0 while its Total is 1.
    EXPECT_EQ(DataList(options, AnalysisKind::Fluorescence), (V{"Channel1=1", "Channel2=1"}));
    EXPECT_EQ(DataList(options, AnalysisKind::Anisotropy), V{});
    EXPECT_EQ(DataList(options, AnalysisKind::IATD), (V{"Total=1", "Channel1=0", "Channel2=0"}));
    EXPECT_EQ(DataList(options, AnalysisKind::Crosscorrelation), (V{"Total=1"}));
    EXPECT_EQ(DataList(options, AnalysisKind::FCS), (V{"Channel1=1", "Channel2=1"}));
    EXPECT_TRUE(options.MultipleDetectors);
}

TEST(DataNames, OneDetectorOffersChannel1ForIatdMarked)
{
    TTeskDataSetInfo info;
    // Only the detector count is set; polarization and solution keep their defaults.
    info.NumberOfDetectors = 1;
    TOptionsInfo options(nullptr);
    BuildDataToGenerateLists(info, options);
    // With one detector, IATD's only name, Channel1, is marked 1, and MultipleDetectors stays
    // false.
    EXPECT_EQ(DataList(options, AnalysisKind::IATD), (V{"Channel1=1"}));
    EXPECT_FALSE(options.MultipleDetectors);
}

TEST(DataNames, PhotonChannelsOfferedForSlidingByPhotonCount)
{
    struct TCase {
        int n;
        bool p;
        std::vector<int> group1, group2, expected;
    };
    // One detector gives the first router of group 1. Two or four with polarization give the first
    // router of each group. Without polarization, every router of both groups is given. Three
    // detectors give none.
    const TCase cases[] = {
        {1, true, {3, 5}, {}, {3}},
        {2, true, {3, 5}, {6, 7}, {3, 6}},
        {2, false, {3}, {6}, {3, 6}},
        {4, true, {2, 4}, {6, 7}, {2, 6}},
        {4, false, {0, 1}, {2, 3}, {0, 1, 2, 3}},
        // A shorter group gives what it has.
        {4, false, {0}, {2, 3}, {0, 2, 3}},
        {3, true, {0}, {1}, {}},
    };
    for (const TCase& c : cases) {
        TTeskDataSetInfo info;
        info.NumberOfDetectors = c.n;
        info.IsPolarization = c.p;
        // The groups are cleared first, so only the case's routers are present.
        info.Group1Routers.Clear();
        info.Group2Routers.Clear();
        for (int r : c.group1) info.Group1Routers.Add(r);
        for (int r : c.group2) info.Group2Routers.Add(r);
        TOptionsInfo options(nullptr);
        // A channel already present (9) is absent from every expected result, so the build
        // replaces the list.
        options.AvailableChannels.Add(9);
        BuildDataToGenerateLists(info, options);
        EXPECT_EQ(Values(options.AvailableChannels), c.expected) << "n " << c.n << " p " << c.p;
    }
}
