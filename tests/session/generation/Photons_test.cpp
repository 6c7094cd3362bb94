// Sliding windows by photon count over a synthetic SPC stream, against
// windows counted here photon by photon.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "experiment/Dataunit.h"
#include "Generationfixture.h"

namespace {

struct TExpectedUnit {
    std::string name;
    TTimeInterval window;
};

// The windows of `width` photons of `channels` inside `range`: the first
// from the range's begin to its width-th photon, then one opening at every
// step-th photon (that photon is its first) and closing at its width-th.
// The reader's pass enters a later range on its first photon without
// counting it (`entered`).
std::vector<TTimeInterval> CountedWindows(const std::vector<TPhoton>& photons, const std::set<int>& channels,
                                          const TTimeInterval& range, int step, int width, bool entered = false)
{
    // Keeps the seconds of the chosen channels' photons inside the range, both ends included;
    // MakePhotons gives ascending macro times, so the times come out sorted.
    std::vector<double> times;
    for (const TPhoton& p : photons)
        if (channels.count(p.channel) != 0 && p.Seconds() >= range.Begin && p.Seconds() <= range.End)
            times.push_back(p.Seconds());
    // Dropping the first time stands for the reader entering a later range on that photon without
    // counting it, so every window of that range starts one photon later.
    if (entered && !times.empty()) times.erase(times.begin());
    std::vector<TTimeInterval> windows;
    const auto n = static_cast<int>(times.size());
    // The first window runs from the range's begin to the width-th photon, times[249] for a width
    // of 250; a range holding fewer than width photons gets no window at all.
    if (width <= n) windows.push_back({range.Begin, times[static_cast<std::size_t>(width - 1)]});
    // Worked example with step 100 and width 250: windows span indices 99..348, 199..448 and so
    // on, stopping once the last index would reach n.
    for (int first = step - 1; first + width - 1 < n; first += step)
        windows.push_back({times[static_cast<std::size_t>(first)], times[static_cast<std::size_t>(first + width - 1)]});
    return windows;
}

// The step and width in SetUp are the same 100 and 250 that Expected hands to CountedWindows, so
// changing one means changing the other.
class PhotonWindowsTest : public GenerationFixture {
protected:
    void SetUp() override
    {
        GenerationFixture::SetUp();
        // With this units type, the step and width below are photon counts, as the counted windows
        // read them, rather than seconds.
        Options->SlidingUnitsType = 1;
        Options->SlidingStep = 100;
        Options->SlidingWindowWidth = 250;
        // Only channels 0 and 1 are offered, so photons of channel 2 (every seventh) count for no
        // data name.
        Options->AvailableChannels.Add(0);
        Options->AvailableChannels.Add(1);
        // Over 0.2 .. 0.7 s the 3000 photons of one second put 1500 photons of all channels in the
        // range.
        Selection.Sliding = {0.2, 0.7};
        // Generated units must follow this unit in the kind's list, as ExpectUnits checks, so
        // sliding generation appends rather than replaces.
        Experiment->AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_Initial");
        Experiment->AddDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");
    }
    TUnitBuilder Recorder()
    {
        // The builder expects one data name and one interval line per unit. It records the unit's
        // name and parsed window instead of building curves.
        return [this](TDataUnit& unit, const rtl::TStringList& names, const std::vector<rtl::TStringList>& lists) {
            ASSERT_EQ(names.Count(), 1);
            ASSERT_EQ(lists.size(), 1u);
            ASSERT_EQ(lists[0].Count(), 1);
            Built.push_back({unit.Name, IntervalOfLine(lists[0].Strings(0))});
            BuiltNames.push_back(names.Strings(0));
        };
    }
    // The expected units: the windows of each data name in turn.
    std::vector<TExpectedUnit> Expected(const std::vector<std::pair<std::string, std::set<int>>>& names,
                                        bool anisotropy)
    {
        // The anisotropy units share the "DataSet_" prefix whatever the data name, while the other
        // kinds carry the name.
        std::vector<TExpectedUnit> units;
        for (const auto& [name, channels] : names)
            for (const TTimeInterval& w : CountedWindows(Photons, channels, Selection.Sliding, 100, 250))
                units.push_back({SlidingUnitName(anisotropy ? "DataSet_" : name + "_", w), w});
        return units;
    }
    void ExpectUnits(AnalysisKind kind, const std::vector<TExpectedUnit>& expected)
    {
        // The sizes are asserted first so that the loop below never indexes past either list.
        ASSERT_EQ(Built.size(), expected.size());
        std::vector<std::string> names = {"DataSet_Initial"};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Built[i].name, expected[i].name);
            // The interval lines carry 15 significant digits.
            EXPECT_NEAR(Built[i].window.Begin, expected[i].window.Begin, 1e-12);
            EXPECT_NEAR(Built[i].window.End, expected[i].window.End, 1e-12);
            names.push_back(expected[i].name);
        }
        // The kind's list must be the initial unit followed by the built units, in build order.
        EXPECT_EQ(UnitNames(kind), names);
    }

    std::vector<TExpectedUnit> Built;
    std::vector<std::string> BuiltNames;
};

TEST_F(PhotonWindowsTest, EachDataNameGetsItsWindowsInTurn)
{
    Generate(AnalysisKind::Autocorrelation, {"Total", "Channel1"});
    const TGenerationOutcome outcome = Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    EXPECT_EQ(outcome.Error, "");
    // Without chosen channels "Total" counts both groups, "Channel1" the first.
    const auto expected = Expected({{"Total", {0, 1}}, {"Channel1", {0}}}, false);
    ExpectUnits(AnalysisKind::Autocorrelation, expected);
    // Keeps the comparison from passing on two short or empty lists.
    EXPECT_GT(expected.size(), 6u);
    // The first and last builder calls show that all of "Total"'s windows come before any of
    // "Channel1"'s.
    EXPECT_EQ(BuiltNames.front(), "Total");
    EXPECT_EQ(BuiltNames.back(), "Channel1");
    // The calculator is left empty for the experiment's own pass.
    EXPECT_EQ(Experiment->SampleCalculator->GetCharacteristicsCount(), 0);
}

TEST_F(PhotonWindowsTest, ChosenChannelsCountForEveryDataName)
{
    Generate(AnalysisKind::Autocorrelation, {"Total", "Channel1"});
    // A chosen channel replaces each data name's own channels, so both names count channel 1 only.
    Options->SelectedChannels.Add(1);
    Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    ExpectUnits(AnalysisKind::Autocorrelation, Expected({{"Total", {1}}, {"Channel1", {1}}}, false));
}

// Channels chosen under an earlier router layout are no longer offered: the
// windows count the data names' own channels, not stray photons of those.
TEST_F(PhotonWindowsTest, ChannelsNoLongerAvailableAreDropped)
{
    Generate(AnalysisKind::Autocorrelation, {"Total"});
    // Channel 2 is not among the available channels, so choosing it is ignored and "Total" keeps
    // channels 0 and 1.
    Options->SelectedChannels.Add(2);
    Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    ExpectUnits(AnalysisKind::Autocorrelation, Expected({{"Total", {0, 1}}}, false));

    TValuesList<int> chosen;
    for (int channel : {2, 1, 5, 0}) chosen.Add(channel);
    // The filter keeps the chosen list's own order and drops 2 and 5, giving {1, 0}.
    KeepAvailableChannels(chosen, Options->AvailableChannels);
    EXPECT_EQ(std::vector<int>(chosen.begin(), chosen.end()), (std::vector<int>{1, 0}));
}

TEST_F(PhotonWindowsTest, AnisotropyUnitsAreNamedDataSet)
{
    Generate(AnalysisKind::Anisotropy, {"Total"});
    Driver().GenerateSlidingUnits(AnalysisKind::Anisotropy, Recorder());
    ExpectUnits(AnalysisKind::Anisotropy, Expected({{"Total", {0, 1}}}, true));
}

TEST_F(PhotonWindowsTest, WindowsStayInsideTheirBurst)
{
    Generate(AnalysisKind::Autocorrelation, {"Channel1"});
    // The bursts take the place of the sliding range, and each burst is counted on its own.
    Selection.Bursts = {{0.1, 0.3}, {0.5, 0.9}};
    Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    std::vector<TExpectedUnit> expected;
    for (std::size_t b = 0; b < Selection.Bursts.size(); ++b)
        for (const TTimeInterval& w : CountedWindows(Photons, {0}, Selection.Bursts[b], 100, 250, b > 0))
            expected.push_back({SlidingUnitName("Channel1_", w), w});
    ExpectUnits(AnalysisKind::Autocorrelation, expected);
}

TEST_F(PhotonWindowsTest, AReaderThatFailsIsReportedNotDone)
{
    Generate(AnalysisKind::Autocorrelation, {"Total"});
    // This unit must survive the failed pass: the list below shows that nothing was removed or
    // added.
    Experiment->AddDataUnit(AnalysisKind::Autocorrelation, "Total_0.3");
    Sample.SetFileNames(Folder.File("missing.spc"));
    const TGenerationOutcome outcome = Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    EXPECT_EQ(outcome.Error, "Cannot open file 'missing.spc'");
    EXPECT_EQ(Errors, std::vector<std::string>{"Cannot open file 'missing.spc'"});
    // Neither spelling of the done message may appear after a failure.
    EXPECT_FALSE(Wrote("done"));
    EXPECT_FALSE(Wrote("Done"));
    EXPECT_TRUE(Built.empty());
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), (std::vector<std::string>{"DataSet_Initial", "Total_0.3"}));
    EXPECT_EQ(Experiment->SampleCalculator->GetCharacteristicsCount(), 0);
}

TEST_F(PhotonWindowsTest, AStepBelowOnePhotonIsReported)
{
    Generate(AnalysisKind::Autocorrelation, {"Total"});
    // A step of half a photon is rejected with this message before any window is built.
    Options->SlidingStep = 0.5;
    EXPECT_EQ(Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder()).Error,
              "WindowStep must be >=1.");
    Options->SlidingStep = 1e30;  // beyond an int: no window, no overflow
    EXPECT_EQ(Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder()).Error, "");
    // Only the first window, from the range's begin, remains. It does not depend on the step, so
    // counting with a step of 1 and taking [0] gives it.
    ExpectUnits(AnalysisKind::Autocorrelation,
                {{SlidingUnitName("Total_", CountedWindows(Photons, {0, 1}, Selection.Sliding, 1, 250)[0]),
                  CountedWindows(Photons, {0, 1}, Selection.Sliding, 1, 250)[0]}});
}

}  // namespace
