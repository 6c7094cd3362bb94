// Sliding windows by time and by burst, the Initial intervals, the names of
// the units, their reuse on a rerun and Stop, through the drivers over the
// real experiment with a builder that records what it is handed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "experiment/Dataunit.h"
#include "Generationfixture.h"
#include "rtl/Hooks.h"
#include "rtl/Memoryfailure.h"

namespace {

using TTexts = std::vector<std::string>;

struct TBuilt {
    TDataUnit* unit;
    std::string name;
    TTexts dataNames;
    std::vector<TTexts> intervals;
};

class WindowsTest : public GenerationFixture {
protected:
    void SetUp() override
    {
        GenerationFixture::SetUp();
        Generate(AnalysisKind::Autocorrelation, {"Total", "Channel1"});
        Selection.Sliding = {0, 10};
        Options->SlidingUnitsType = 0;
    }
    TUnitBuilder Recorder()
    {
        return [this](TDataUnit& unit, const rtl::TStringList& names, const std::vector<rtl::TStringList>& lists) {
            TBuilt built{&unit, unit.Name, Texts(names), {}};
            for (const rtl::TStringList& list : lists) built.intervals.push_back(Texts(list));
            Built.push_back(built);
            if (OnBuild) OnBuild();
        };
    }
    TGenerationOutcome Sliding(double step, double width)
    {
        Options->SlidingStep = step;
        Options->SlidingWindowWidth = width;
        Built.clear();
        return Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    }
    std::vector<TDataUnit*> Units() const
    {
        std::vector<TDataUnit*> units;
        for (int i = 0; i < Experiment->GetDataUnitsCount(AnalysisKind::Autocorrelation); ++i)
            units.push_back(Experiment->GetDataUnit(AnalysisKind::Autocorrelation, i));
        return units;
    }

    std::vector<TBuilt> Built;
    std::function<void()> OnBuild;
};

TEST_F(WindowsTest, TimeWindowsAreNamedAfterTheirMidTimeAndReusedOnARerun)
{
    ASSERT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder()).Error, "");
    const TGenerationOutcome first = Sliding(2, 3);
    EXPECT_EQ(first.Error, "");
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation),
              (TTexts{"DataSet_Initial", "DataSet_1.5", "DataSet_3.5", "DataSet_5.5", "DataSet_7.5"}));
    ASSERT_EQ(Built.size(), 4u);
    // Every data name gets the window as its interval list.
    EXPECT_EQ(Built[1].dataNames, (TTexts{"Total", "Channel1"}));
    EXPECT_EQ(Built[1].intervals, (std::vector<TTexts>{{"2=5"}, {"2=5"}}));
    EXPECT_TRUE(Wrote("Creating sliding data units..."));
    EXPECT_TRUE(Wrote("done"));
    // Curves and guesses for the sliding units only.
    ASSERT_FALSE(Guessed.empty());
    EXPECT_EQ(Guessed.back(), (TTexts{"DataSet_1.5", "DataSet_3.5", "DataSet_5.5", "DataSet_7.5"}));

    const std::vector<TDataUnit*> before = Units();
    DeletedFrom.clear();
    Sliding(5, 5);
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), (TTexts{"DataSet_Initial", "DataSet_2.5", "DataSet_7.5"}));
    // The same objects, renamed; the surplus units and their list items gone.
    const std::vector<TDataUnit*> after = Units();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    // The list items go in one step.
    EXPECT_EQ(DeletedFrom, (std::vector<int>{3}));

    Sliding(1, 10);
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), (TTexts{"DataSet_Initial", "DataSet_5"}));
    // A window wider than the range: every sliding unit goes.
    Sliding(1, 11);
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), (TTexts{"DataSet_Initial"}));
}

TEST_F(WindowsTest, WindowsStraddlingTwoBurstsAreSkipped)
{
    Selection.Bursts = {{0, 3}, {3.5, 8}};
    EXPECT_EQ(TimeWindows(Selection, 2, 3), (std::vector<TTimeInterval>{{0, 3}, {4, 7}}));
    // The window counter advances over the skipped ones.
    std::vector<double> visited;
    PlanTimeWindows(Selection, 2, 3, [&visited](double n, const TTimeInterval*) {
        visited.push_back(n);
        return true;
    });
    EXPECT_EQ(visited, (std::vector<double>{0, 1, 2, 3}));
}

TEST_F(WindowsTest, AStepThatIsNotAboveZeroIsRefused)
{
    ASSERT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder()).Error, "");
    Sliding(2, 3);
    const TTexts before = UnitNames(AnalysisKind::Autocorrelation);
    for (double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(step);
        Errors.clear();
        const TGenerationOutcome outcome = Sliding(step, 3);
        EXPECT_EQ(outcome.Error.rfind("The sliding step must be greater than 0", 0), 0u) << outcome.Error;
        EXPECT_EQ(Errors, TTexts{outcome.Error});
        EXPECT_TRUE(Built.empty());
        EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), before);
    }
}

TEST_F(WindowsTest, InitialIntervalsAreTheBurstsClippedToTheInitialRange)
{
    Selection.Initial = {2, 9};
    EXPECT_EQ(InitialIntervals(Selection), (std::vector<TTimeInterval>{{2, 9}}));
    Selection.Bursts = {{0, 1}, {1.5, 3}, {4, 5}, {8, 12}, {13, 14}};
    EXPECT_EQ(InitialIntervals(Selection), (std::vector<TTimeInterval>{{2, 3}, {4, 5}, {8, 9}}));

    Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    ASSERT_EQ(Built.size(), 1u);
    EXPECT_EQ(Built[0].name, "DataSet_Initial");
    EXPECT_EQ(Built[0].intervals, (std::vector<TTexts>{{"2=3", "4=5", "8=9"}, {"2=3", "4=5", "8=9"}}));

    // No burst overlaps: the builder still runs, with empty lists.
    Selection.Bursts = {{0, 1}};
    Built.clear();
    Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    ASSERT_EQ(Built.size(), 1u);
    EXPECT_EQ(Built[0].intervals, (std::vector<TTexts>{{}, {}}));
}

TEST_F(WindowsTest, InitialGenerationResetsTheSlidingUnits)
{
    Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    Sliding(5, 5);
    Experiment->GetDataUnit(AnalysisKind::Autocorrelation, 1)->AddContainer("Total")->Analyzed = true;
    std::vector<std::string> reset;
    TGenerationHooks hooks;
    hooks.UnitReset = [&reset](AnalysisKind, TDataUnit& unit) { reset.push_back(unit.Name); };
    TGenerationDriver(*Experiment, Info, *Options, Selection, StopRequested, hooks)
        .GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    EXPECT_FALSE(Experiment->GetDataUnit(AnalysisKind::Autocorrelation, 1)->FindContainer("Total")->Analyzed);
    EXPECT_EQ(reset, (TTexts{"DataSet_2.5", "DataSet_7.5"}));
}

TEST_F(WindowsTest, BurstWindowsTakeOneUnitPerBurst)
{
    Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    Options->SlidingUnitsType = 2;
    Selection.Bursts = {{1, 2}, {4, 4.5}, {7, 10}};
    Built.clear();
    Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation),
              (TTexts{"DataSet_Initial", "DataSet_1.5", "DataSet_4.25", "DataSet_8.5"}));
    EXPECT_EQ(Built[1].intervals, (std::vector<TTexts>{{"4=4.5"}, {"4=4.5"}}));

    // Without bursts every sliding unit goes.
    Selection.Bursts.clear();
    Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Recorder());
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), (TTexts{"DataSet_Initial"}));
}

// The units a stopped generation made have no curves: none is left to be
// offered to an analysis, whichever the kind of window, and the progress
// list says so.
TEST_F(WindowsTest, AStopInTheWindowsLeavesNoSlidingUnit)
{
    struct TCase {
        const char* what;
        int type;
        std::size_t stopAfter;  // units built before the stop
        const char* message;
    };
    const TCase cases[] = {
        {"by time, after two units", 0, 2,
         "Stopped before the curves were computed: the 2 sliding data units made were removed. Generate the "
         "sliding data units again to analyse them."},
        {"by time, after one unit", 0, 1,
         "Stopped before the curves were computed: the 1 sliding data unit made was removed. Generate the sliding "
         "data units again to analyse them."},
        {"by burst, after two units", 2, 2,
         "Stopped before the curves were computed: the 2 sliding data units made were removed. Generate the "
         "sliding data units again to analyse them."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Options->SlidingUnitsType = 0;
        Selection.Bursts.clear();
        OnBuild = nullptr;
        Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
        Sliding(1, 1);
        ASSERT_EQ(Experiment->GetDataUnitsCount(AnalysisKind::Autocorrelation), 11);
        Guessed.clear();
        Services.Lines.clear();
        DeletedFrom.clear();
        Options->SlidingUnitsType = c.type;
        if (c.type == 2) Selection.Bursts = {{0, 3}, {3, 6}, {6, 9}};
        OnBuild = [this, &c] {
            if (Built.size() == c.stopAfter) StopRequested = true;
        };
        const TGenerationOutcome outcome = Sliding(1, 1);
        EXPECT_TRUE(outcome.Stopped);
        EXPECT_EQ(outcome.UnitsRemoved, static_cast<int>(c.stopAfter));
        EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), (TTexts{"DataSet_Initial"}));
        EXPECT_EQ(Services.Lines, (TTexts{"Creating sliding data units...", "Stopped by user", c.message}));
        // The surplus of the earlier run, then the units of this one: each
        // removal one step for the list.
        EXPECT_EQ(DeletedFrom, (std::vector<int>{static_cast<int>(c.stopAfter) + 1, 1}));
        EXPECT_TRUE(Guessed.empty());
    }
    // Stop clicked as the window's command began, before the first window:
    // nothing made, nothing to remove.
    Options->SlidingUnitsType = 0;
    Services.Lines.clear();
    OnBuild = nullptr;
    Experiment->BeginCommand();
    StopRequested = true;
    const TGenerationOutcome outcome = Sliding(1, 1);
    Experiment->EndCommand();
    EXPECT_TRUE(Built.empty());
    EXPECT_EQ(outcome.UnitsRemoved, 0);
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), (TTexts{"DataSet_Initial"}));
    EXPECT_EQ(Services.Lines, (TTexts{"Creating sliding data units...", "Stopped by user"}));
}

// The builder gave the initial unit new containers and the stop left them
// without curves: it stays at the head of its kind, marked, and the sliding
// units keep their place; the next Initial generation that ends well clears
// the mark.
TEST_F(WindowsTest, AStoppedInitialGenerationMarksTheInitialUnitAndKeepsTheSlidingOnes)
{
    const TTexts stopped = {"Creating initial data unit...", "Stopped by user",
                            "Stopped before the curves were computed: the initial data unit has no curves. "
                            "Generate the initial data unit again to analyse it."};
    OnBuild = [this] { StopRequested = true; };
    TGenerationOutcome outcome = Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    EXPECT_TRUE(outcome.Stopped);
    EXPECT_EQ(outcome.UnitsRemoved, 0);
    ASSERT_EQ(UnitNames(AnalysisKind::Autocorrelation), TTexts{"DataSet_Initial"});
    EXPECT_TRUE(Units()[0]->CurvesMissing);
    EXPECT_TRUE(DeletedFrom.empty());
    EXPECT_EQ(Services.Lines, stopped);
    EXPECT_TRUE(Guessed.empty());

    OnBuild = nullptr;
    EXPECT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder()).Error, "");
    EXPECT_FALSE(Units()[0]->CurvesMissing);
    Sliding(2, 3);
    const std::vector<TDataUnit*> before = Units();
    ASSERT_EQ(before.size(), 5u);
    const TTexts names = UnitNames(AnalysisKind::Autocorrelation);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Services.Lines.clear();
        Guessed.clear();
        OnBuild = [this] { StopRequested = true; };
        outcome = Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
        EXPECT_EQ(outcome.UnitsRemoved, 0);
        // The same units, in their places; only the initial one is marked.
        EXPECT_EQ(Units(), before);
        EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), names);
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i]->CurvesMissing, i == 0) << i;
        EXPECT_TRUE(DeletedFrom.empty());
        EXPECT_EQ(Services.Lines, stopped);
        EXPECT_TRUE(Guessed.empty());
    }
    // A Sliding generation leaves the mark to the initial unit.
    Sliding(2, 3);
    EXPECT_TRUE(Units()[0]->CurvesMissing);

    OnBuild = nullptr;
    Guessed.clear();
    outcome = Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    EXPECT_TRUE(outcome.GuessesRun);
    EXPECT_FALSE(Units()[0]->CurvesMissing);
    EXPECT_EQ(Guessed, std::vector<TTexts>{TTexts{"DataSet_Initial"}});
}

// The windows made before the failure have no curves: a fit would take
// zeros for the measurement, and a retry after running out of memory would
// start with their memory taken. They go, and the line says so.
TEST_F(WindowsTest, AFailingBuilderIsShownAndRemovesTheUnitsItLeftWithoutCurves)
{
    Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder());
    Services.Lines.clear();
    OnBuild = [this] {
        if (Built.size() == 3) throw rtl::Exception("Cannot build");
    };
    const TGenerationOutcome outcome = Sliding(2, 3);
    EXPECT_EQ(outcome.Error, "Cannot build");
    EXPECT_EQ(Errors, TTexts{"Cannot build"});
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), TTexts{"DataSet_Initial"});
    EXPECT_EQ(outcome.UnitsRemoved, 3);
    EXPECT_TRUE(Wrote(FailedWindowsText(3)));
    EXPECT_FALSE(Wrote(FailedSlidingText(3)));
    EXPECT_FALSE(Wrote("done"));
    EXPECT_FALSE(Units()[0]->CurvesMissing);

    // An Initial generation whose builder fails leaves the initial unit in
    // its place without curves, and the sliding units as they are.
    OnBuild = nullptr;
    Sliding(2, 3);
    OnBuild = [this] { throw rtl::Exception("Cannot build"); };
    Services.Lines.clear();
    Errors.clear();
    EXPECT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder()).Error, "Cannot build");
    EXPECT_EQ(Errors, TTexts{"Cannot build"});
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation).size(), 5u);
    EXPECT_TRUE(Units()[0]->CurvesMissing);
    EXPECT_TRUE(Wrote(FailedInitialText()));
}

// Running out of memory while the units are made says so, not in the
// standard library's words nor in those of the one curve that could not be
// had: a sliding generation names the windows it was making, by time and
// by burst.
TEST_F(WindowsTest, RunningOutOfMemoryIsShownAsSuch)
{
    struct TCase {
        const char* what;
        std::function<void()> fail;
    };
    const TCase failures[] = {
        {"an allocation", [] { throw std::bad_alloc(); }},
        {"a curve", [] { throw rtl::ENoMemory("Not enough memory for a curve of 175 channels"); }}};
    for (const TCase& failure : failures) {
        SCOPED_TRACE(failure.what);
        Errors.clear();
        Selection.Bursts.clear();
        Options->SlidingUnitsType = 0;
        OnBuild = failure.fail;
        EXPECT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Recorder()).Error,
                  "Not enough memory to create the initial data unit.");
        OnBuild = [this, &failure] {
            if (Built.size() == 3) failure.fail();
        };
        // Four windows of 3 s, 2 s apart, over 10 s.
        const std::string byTime =
            "Not enough memory to create the sliding data units of 4 windows: fewer windows need less.";
        EXPECT_EQ(Sliding(2, 3).Error, byTime);
        Selection.Bursts = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}};
        Options->SlidingUnitsType = 2;
        const std::string byBurst =
            "Not enough memory to create the sliding data units of 5 windows: fewer windows need less.";
        EXPECT_EQ(Sliding(2, 3).Error, byBurst);
        EXPECT_EQ(Errors, (TTexts{"Not enough memory to create the initial data unit.", byTime, byBurst}));
    }
}

// A generation that makes no unit says why and what to change on the
// progress list, as one line before "done", for every kind of window.
TEST_F(WindowsTest, NoUnitsSaysWhyAndWhatToChange)
{
    struct TCase {
        const char* what;
        int type;
        double step, width;
        std::vector<TTimeInterval> bursts;
        const char* why;
    };
    const TCase cases[] = {
        // A window as long as a measurement whose range ends just short of it.
        {"time, width over the range", 0, 0.002, 10.0, {}, "the window width (10 s) is longer than the sliding range"},
        {"time, no window inside a burst",
         0,
         1,
         2,
         {{1, 2}, {4, 5}},
         "no window of 2 s lies wholly inside a selected burst"},
        {"photons, fewer than one window", 1, 1, 1e6, {}, "the sliding range holds fewer photons than one window"},
        {"bursts, none selected", 2, 1, 1, {}, "no burst is selected"},
    };
    for (const TCase& c : cases) {
        Selection.Sliding = {0, 0.9999};
        Selection.Bursts = c.bursts;
        if (c.type == 0 && !c.bursts.empty()) Selection.Sliding = {0, 10};
        Options->SlidingUnitsType = c.type;
        Services.Lines.clear();
        const TGenerationOutcome outcome = Sliding(c.step, c.width);
        EXPECT_EQ(outcome.Error, "") << c.what;
        EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation).size(), 0u) << c.what;
        // The line right before "done" (the experiment's own lines follow).
        const auto done = std::find(Services.Lines.begin(), Services.Lines.end(), "done");
        ASSERT_NE(done, Services.Lines.end()) << c.what;
        ASSERT_NE(done, Services.Lines.begin()) << c.what;
        const std::string& why = *(done - 1);
        EXPECT_EQ(why.rfind("No sliding data units: ", 0), 0u) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_NE(why.find("Options > Sliding"), std::string::npos) << why;
        EXPECT_TRUE(Errors.empty()) << c.what;
    }
}

// A long generation rewrites one progress line with the units made so far
// at most once per interval of the tick count.
TEST_F(WindowsTest, ProgressIsReportedOnOneLineAtIntervals)
{
    uint32_t now = 0;
    const rtl::TTickHook saved = rtl::SetTickCountHook([&now] { return now += 100; });
    std::vector<std::string> reports;
    std::vector<int> reportLines;
    TGenerationHooks hooks;
    hooks.Write = [&](const std::string& text, int line) {
        const int written = Services.AddProgressMessage(text, line);
        if (text.find(" units, ") != std::string::npos || text.find(" unit, ") != std::string::npos) {
            reports.push_back(text);
            reportLines.push_back(written);
        }
        return written;
    };
    hooks.ProcessMessages = [] {};
    Options->SlidingStep = 0.125;
    Options->SlidingWindowWidth = 0.125;
    // 80 windows over 0 .. 10 s, one tick call (100 ms) each: a report
    // every fifth window.
    TGenerationDriver(*Experiment, Info, *Options, Selection, StopRequested, hooks)
        .GenerateSlidingByTime(AnalysisKind::Autocorrelation, Recorder());
    rtl::SetTickCountHook(saved);
    ASSERT_EQ(Built.size(), 80u);
    ASSERT_EQ(reports.size(), 16u);
    EXPECT_EQ(reports.front(), "5 units, 6%");
    EXPECT_EQ(reports.back(), "80 units, 100%");
    for (int line : reportLines) EXPECT_EQ(line, reportLines.front());
    EXPECT_EQ(Services.Lines.size(), 1u);
}

TEST_F(WindowsTest, NamesUseTheDefaultFloatText)
{
    EXPECT_EQ(SlidingUnitName("DataSet_", {0, 10}), "DataSet_5");
    EXPECT_EQ(SlidingUnitName("Total_", {0.1, 0.2}), "Total_0.15");
    EXPECT_EQ(SlidingUnitName("DataSet_", {0, 2e-5}), "DataSet_1E-5");
    rtl::TDecimalSeparatorScope comma(',');
    EXPECT_EQ(SlidingUnitName("DataSet_", {1, 2}), "DataSet_1,5");
}

// The guesses' pump runs at most once per interval of the tick
// count, the first call at once, also across a wrap of the counter.
TEST(EventPump, LetsEventsRunAtMostOncePerInterval)
{
    uint32_t now = 0;
    const rtl::TTickHook saved = rtl::SetTickCountHook([&now] { return now; });
    int pumped = 0;
    const std::function<void()> pump = PumpAtMostEvery(100, [&pumped] { ++pumped; });
    const uint32_t start = 0xFFFFFFFFu - 120;
    std::vector<int> runs;
    for (uint32_t after : {0u, 1u, 99u, 100u, 150u, 199u, 200u, 1000u, 1000u}) {
        now = start + after;
        pump();
        runs.push_back(pumped);
    }
    rtl::SetTickCountHook(saved);
    EXPECT_EQ(runs, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 4, 4}));
}
}  // namespace
