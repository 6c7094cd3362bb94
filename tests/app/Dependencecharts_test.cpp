// The rules of the parameter-dependence curves and of the initial-guess
// loop, without a window: curves on a recording chart, the loop on a plain
// list of lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "app/Curvechart.h"
#include "experiment/Dataunit.h"
#include "app/rules/Dependencecharts.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "experiment/Fluordataset.h"
#include "experiment/Guessloop.h"
#include "session/Optionsinfo.h"
#include "gui/Chart.h"
#include "rtl/Memoryreserve.h"

namespace {

// A series that keeps its points as the chart facade must: x ascending, a
// new point after those of the same x.
class TFakeSeries : public TCurveSeries {
public:
    std::vector<double> X, Y;
    bool Visible = false;
    int Color = 0;
    std::string Title;

    void SetVisible(bool visible) override { Visible = visible; }
    void SetColor(int color) override { Color = color; }
    void SetTitle(const std::string& title) override { Title = title; }
    void Clear() override { X.clear(), Y.clear(); }
    int AddXY(double x, double y) override
    {
        const auto at = std::upper_bound(X.begin(), X.end(), x) - X.begin();
        X.insert(X.begin() + at, x);
        Y.insert(Y.begin() + at, y);
        return static_cast<int>(at);
    }
    void Delete(int index) override
    {
        X.erase(X.begin() + index);
        Y.erase(Y.begin() + index);
    }
    int Count() const override { return static_cast<int>(X.size()); }
    double XValue(int index) const override { return X.at(static_cast<size_t>(index)); }
    double YValue(int index) const override { return Y.at(static_cast<size_t>(index)); }
};

class TFakeChart : public TCurveChart {
public:
    std::unique_ptr<TCurveSeries> AddLineSeries() override { return std::make_unique<TFakeSeries>(); }
    std::unique_ptr<TCurveSeries> AddPointSeries(int) override { return std::make_unique<TFakeSeries>(); }
};

const TFakeSeries& Line(const TParameterCurve* curve)
{
    return static_cast<const TFakeSeries&>(*curve->LineSeries);
}
const TFakeSeries& Marker(const TParameterCurve* curve)
{
    return static_cast<const TFakeSeries&>(*curve->MarkerSeries);
}

// Sliding units of one kind with a "Total" container over [begin, end]
// seconds and a result parameter "tau1", and curves for "tau1" and "a1".
class DependenceCurvesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DllLoader = &loader_;
        Experiment = std::make_unique<TExperiment>();
        Options = std::make_unique<TOptionsInfo>(&loader_);
        TParameterDependencies* total = Options->AddDependencies(AnalysisKind::Fluorescence, "Total");
        Tau = total->AddCurve("tau1", &Chart);
        A = total->AddCurve("a1", &Chart);
        Experiment->AddDataUnit(AnalysisKind::Fluorescence, InitialDataUnitName)->AddContainer("Total");
    }
    void TearDown() override
    {
        Options.reset();
        Experiment.reset();
        DllLoader = nullptr;
    }
    TDataUnit* Window(double begin, double end, double tau, bool analysed = true)
    {
        TDataUnit* unit = Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_" + std::to_string(++units_));
        TDataContainer* container = unit->AddContainer("Total");
        auto* interval = new TValuesList<double>;
        interval->Add(begin);
        interval->Add(end);
        container->DataSet->SampleIntervals.Add(interval);
        TParameter* p = container->AddParameter();
        p->Name = "tau1";
        p->Value = tau;
        container->Analyzed = analysed;
        return unit;
    }
    static TDataContainer* Total(TDataUnit* unit) { return unit->FindContainer("Total"); }

    TFakeChart Chart;
    std::unique_ptr<TExperiment> Experiment;
    std::unique_ptr<TOptionsInfo> Options;
    TParameterCurve* Tau = nullptr;
    TParameterCurve* A = nullptr;

private:
    TDllLoader loader_{std::string(VELKOR_APP_ROOT)};
    int units_ = 0;
};

}  // namespace

TEST_F(DependenceCurvesTest, PointsGoInByTimeWithTheirContainersAligned)
{
    TDataUnit* late = Window(4, 6, 30);      // mid 5 s
    TDataUnit* early = Window(1, 3, 20);     // mid 2 s
    TDataUnit* same = Window(4.5, 5.5, 40);  // mid 5 s again: after the first one
    for (TDataUnit* unit : {late, early, same}) AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *unit);

    EXPECT_EQ(Line(Tau).X, (std::vector<double>{2, 5, 5}));
    EXPECT_EQ(Line(Tau).Y, (std::vector<double>{20, 30, 40}));
    EXPECT_EQ(Tau->Containers, (std::vector<TDataContainer*>{Total(early), Total(late), Total(same)}));
    // A container without the curve's parameter adds nothing to it.
    EXPECT_EQ(Line(A).Count(), 0);
    EXPECT_TRUE(A->Containers.empty());
}

TEST_F(DependenceCurvesTest, ReanalysisMovesAPointVerticallyAndUnanalysingLeavesAGap)
{
    TDataUnit* first = Window(1, 3, 20);
    TDataUnit* second = Window(4.5, 5.5, 30);
    TDataUnit* third = Window(4, 6, 40);
    for (TDataUnit* unit : {first, second, third})
        AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *unit);

    // The window of the second unit moved (a new generation would rename it);
    // its point stays where it is and takes the new value.
    Total(second)->DataSet->SampleIntervals.Item(0)->Clear();
    Total(second)->DataSet->SampleIntervals.Item(0)->Add(8);
    Total(second)->DataSet->SampleIntervals.Item(0)->Add(9);
    Total(second)->FindParameter("tau1")->Value = 35;
    AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *second);
    EXPECT_EQ(Line(Tau).X, (std::vector<double>{2, 5, 5}));
    EXPECT_EQ(Line(Tau).Y, (std::vector<double>{20, 35, 40}));
    EXPECT_EQ(Tau->Containers, (std::vector<TDataContainer*>{Total(first), Total(second), Total(third)}));

    // No longer analysed: the window keeps its place without a value, so
    // the line breaks there; again, and it stays one gap.
    Total(first)->Analyzed = false;
    for (int pass = 0; pass < 2; ++pass) {
        AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *first);
        EXPECT_EQ(Line(Tau).X, (std::vector<double>{2, 5, 5}));
        ASSERT_EQ(Line(Tau).Count(), 3);
        EXPECT_TRUE(std::isnan(Line(Tau).Y[0]));
        EXPECT_EQ(Line(Tau).Y[1], 35);
        EXPECT_EQ(Tau->Containers, (std::vector<TDataContainer*>{Total(first), Total(second), Total(third)}));
    }
    // Analysed again: the gap takes the value.
    Total(first)->Analyzed = true;
    AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *first);
    EXPECT_EQ(Line(Tau).Y, (std::vector<double>{20, 35, 40}));
}

TEST_F(DependenceCurvesTest, AContainerWithoutAWindowOrDependenceAddsNothing)
{
    TDataUnit* unit = Window(1, 3, 20);
    Total(unit)->DataSet->SampleIntervals.Clear();
    unit->AddContainer("Channel1")->Analyzed = true;  // no dependence of that name
    AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *unit);
    EXPECT_EQ(Line(Tau).Count(), 0);
    EXPECT_TRUE(Tau->Containers.empty());
}

TEST_F(DependenceCurvesTest, RebuildStartsFromEmptyCurvesAndSkipsUnknownAndRepeatedNames)
{
    TDataUnit* first = Window(1, 3, 20);
    TDataUnit* second = Window(4, 6, 30);
    AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *first);
    AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *second);
    Total(first)->Analyzed = false;
    RebuildDependenceCurves(*Experiment, *Options, AnalysisKind::Fluorescence,
                            {second->Name, "DataSet_gone", first->Name, second->Name});
    EXPECT_EQ(Line(Tau).X, (std::vector<double>{2, 5}));
    ASSERT_EQ(Line(Tau).Count(), 2);
    EXPECT_TRUE(std::isnan(Line(Tau).Y[0]));
    EXPECT_EQ(Line(Tau).Y[1], 30);
    EXPECT_EQ(Tau->Containers, (std::vector<TDataContainer*>{Total(first), Total(second)}));
    // A gap is never marked.
    MarkUnitPoints(*Options, AnalysisKind::Fluorescence, first);
    EXPECT_EQ(Marker(Tau).Count(), 0);
}

TEST_F(DependenceCurvesTest, MarkersShowTheSelectedUnitOnly)
{
    TDataUnit* first = Window(1, 3, 20);
    TDataUnit* second = Window(4, 6, 30);
    for (TDataUnit* unit : {first, second}) AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *unit);

    MarkUnitPoints(*Options, AnalysisKind::Fluorescence, second);
    EXPECT_EQ(Marker(Tau).X, (std::vector<double>{5}));
    EXPECT_EQ(Marker(Tau).Y, (std::vector<double>{30}));
    MarkUnitPoints(*Options, AnalysisKind::Fluorescence, first);
    EXPECT_EQ(Marker(Tau).X, (std::vector<double>{2}));
    // The initial unit has no points: the markers are emptied.
    MarkUnitPoints(*Options, AnalysisKind::Fluorescence, Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0));
    EXPECT_EQ(Marker(Tau).Count(), 0);
}

TEST_F(DependenceCurvesTest, ClearingACurveEmptiesItsContainerList)
{
    // A Sliding generation deletes the units; the lists must not keep them,
    // or a new container at the same address would take an old point.
    AddUnitToDependenceChart(*Options, AnalysisKind::Fluorescence, *Window(1, 3, 20));
    MarkUnitPoints(*Options, AnalysisKind::Fluorescence, Experiment->GetDataUnit(AnalysisKind::Fluorescence, 1));
    Options->ClearDependenceCurves(AnalysisKind::Fluorescence);
    EXPECT_EQ(Line(Tau).Count(), 0);
    EXPECT_EQ(Marker(Tau).Count(), 0);
    EXPECT_TRUE(Tau->Containers.empty());
}

// Curves are built from the model of the initial unit: one per parameter in
// the model's order, the first "tau" curve shown in the data name's colour.
TEST_F(DependenceCurvesTest, SeriesAreBuiltFromTheInitialUnitsModel)
{
    Experiment->SetModelName(AnalysisKind::Fluorescence, "Appmodel");
    Experiment->AddDataUnit(AnalysisKind::Fluorescence, InitialDataUnitName)->AddContainer("Channel1");
    BuildDependenceSeries(*Experiment, *Options, AnalysisKind::Fluorescence, &Chart);

    auto* list = Options->GetDependencies(AnalysisKind::Fluorescence);
    ASSERT_EQ(list->Count(), 2);
    for (int d = 0; d < 2; ++d) {
        const TParameterDependencies* dependencies = list->Item(d);
        EXPECT_EQ(dependencies->Name, d == 0 ? "Total" : "Channel1");
        ASSERT_EQ(dependencies->Curves.Count(), 3);
        std::vector<std::string> names;
        for (const TParameterCurve* curve : dependencies->Curves) names.push_back(curve->ParameterName);
        EXPECT_EQ(names, (std::vector<std::string>{"a1", "tau1", "tau2"}));
        EXPECT_FALSE(Line(dependencies->Curves.Item(0)).Visible);
        EXPECT_TRUE(Line(dependencies->Curves.Item(1)).Visible);
        EXPECT_FALSE(Line(dependencies->Curves.Item(2)).Visible);
        EXPECT_EQ(Line(dependencies->Curves.Item(1)).Color, DependenceColor(dependencies->Name));
        EXPECT_EQ(Line(dependencies->Curves.Item(1)).Title, "tau1 (" + dependencies->Name + ")");
    }
    // The model let the container go again.
    EXPECT_EQ(Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0)->FindContainer("Total")->DataSet->Model, nullptr);

    // Kinds without a chart get nothing.
    BuildDependenceSeries(*Experiment, *Options, AnalysisKind::Anisotropy, &Chart);
    EXPECT_EQ(Options->GetDependencies(AnalysisKind::Anisotropy), nullptr);
}

// The facade's series keeps x ascending although the chart only appends.
TEST(ChartCurveSeries, InsertsByXAndLeavesTheChartWithIt)
{
    gui::TChart chart;
    TChartCurveChart curves(&chart);
    {
        std::unique_ptr<TCurveSeries> series = curves.AddLineSeries();
        ASSERT_EQ(chart.SeriesCount(), 1);
        EXPECT_EQ(series->AddXY(5, 50), 0);
        EXPECT_EQ(series->AddXY(2, 20), 0);
        EXPECT_EQ(series->AddXY(9, 90), 2);
        EXPECT_EQ(series->AddXY(5, 55), 2);
        EXPECT_EQ(chart.Series(0)->XValues(), (std::vector<double>{2, 5, 5, 9}));
        EXPECT_EQ(chart.Series(0)->YValues(), (std::vector<double>{20, 50, 55, 90}));
        series->Delete(1);
        series->Delete(7);  // outside: nothing
        EXPECT_EQ(chart.Series(0)->YValues(), (std::vector<double>{20, 55, 90}));
        series->SetColor(0x0000FF);  // red in 0x00BBGGRR
        EXPECT_EQ(chart.Series(0)->Color(), QColor(255, 0, 0));
        EXPECT_EQ(series->GetColor(), 0x0000FF);
        series->SetVisible(false);
        EXPECT_FALSE(series->IsVisible());
    }
    EXPECT_EQ(chart.SeriesCount(), 0);

    // A series that outlives its chart does nothing.
    auto* doomed = new gui::TChart;
    TChartCurveChart doomedCurves(doomed);
    std::unique_ptr<TCurveSeries> orphan = doomedCurves.AddPointSeries(4);
    delete doomed;
    EXPECT_EQ(orphan->AddXY(1, 1), 0);
    EXPECT_EQ(orphan->Count(), 0);
}

// The loop's progress lines, on a plain list.
TEST(GuessLoop, ProgressLinesForFailuresAndEmptyKinds)
{
    struct TCase {
        int count;
        std::vector<int> failing;
        std::vector<std::string> lines;
        // Units whose guess runs out of memory.
        std::vector<int> outOfMemory = {};
    };
    const TCase cases[] = {
        // The middle of three fails: 33% is replaced by the report, the
        // message follows, 66% starts a new line that 100% and "done." take.
        {3, {1}, {"Generating initial guesses...", "Error generating IG for U1:", " bad curve U1", "done."}},
        {0, {}, {"Generating initial guesses...", "done."}},
        {2, {}, {"Generating initial guesses...", "done."}},
        // The last one fails: "done." comes on a line of its own.
        {2, {1}, {"Generating initial guesses...", "Error generating IG for U1:", " bad curve U1", "done."}},
        {1, {0}, {"Generating initial guesses...", "Error generating IG for U0:", " bad curve U0", "done."}},
        // Memory that runs out ends the loop: one line, in words, in place
        // of "done.".
        {2, {}, {"Generating initial guesses...", "50%", GuessesLeftText(1)}, {1}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> lines;
        std::vector<std::string> written;
        std::vector<int> guessed;
        TGuessLoopSteps steps;
        steps.Write = [&](const std::string& text, int line) {
            written.push_back(text);
            return WriteProgressLines(lines, text, line);
        };
        steps.UnitName = [](int i) { return "U" + std::to_string(i); };
        steps.Guess = [&](int i) {
            guessed.push_back(i);
            if (std::count(c.failing.begin(), c.failing.end(), i) > 0)
                throw std::runtime_error("bad curve U" + std::to_string(i));
            if (std::count(c.outOfMemory.begin(), c.outOfMemory.end(), i) > 0) throw std::bad_alloc();
        };
        RunGuessLoop(c.count, steps);
        EXPECT_EQ(lines, c.lines) << c.count;
        EXPECT_EQ(static_cast<int>(guessed.size()), c.count);
        if (c.count == 3) {
            EXPECT_EQ(written, (std::vector<std::string>{"Generating initial guesses...", "33%",
                                                         "Error generating IG for U1:", " bad curve U1", "66%", "100%",
                                                         "done."}));
        }
    }
}

// Memory that runs out in a unit ends the loop there: the window's reserve
// goes back first, no later unit is estimated and no event runs after the
// failure; the failed unit and every later one the filter takes are
// marked, and one line counts them. A unit's other failure before it keeps
// its own report.
TEST(GuessLoop, MemoryThatRunsOutEndsTheLoopWithOneLineThatCountsTheUnitsLeft)
{
    struct TCase {
        int failsAt;
        // The filter takes the units whose index is in it.
        std::vector<int> taken;
        std::vector<int> marked;
    };
    const TCase cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {3, {0, 1, 2, 3, 4, 5, 6, 7}, {3, 4, 5, 6, 7}},
        {3, {1, 3, 6}, {3, 6}},
        {7, {0, 1, 2, 3, 4, 5, 6, 7}, {7}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("fails at " + std::to_string(c.failsAt));
        std::vector<std::string> lines;
        std::vector<int> guessed;
        std::vector<int> marked;
        int pumped = 0;
        int pumpedAtTheLine = -1;
        bool reserveHeldAtTheLine = true;
        rtl::SetMemoryReserveSize(std::size_t(1) << 20);
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        const auto taken = [&c](int i) { return std::count(c.taken.begin(), c.taken.end(), i) > 0; };
        TGuessLoopSteps steps;
        steps.Write = [&](const std::string& text, int line) {
            if (text.rfind("Not enough memory", 0) == 0) {
                pumpedAtTheLine = pumped;
                reserveHeldAtTheLine = rtl::MemoryReserveHeld();
            }
            return WriteProgressLines(lines, text, line);
        };
        steps.UnitName = [](int i) { return "U" + std::to_string(i); };
        steps.Guess = [&](int i) {
            if (!taken(i)) return;
            guessed.push_back(i);
            if (i == 1) throw std::runtime_error("bad curve U1");
            if (i == c.failsAt) throw std::bad_alloc();
        };
        steps.ProcessMessages = [&] { ++pumped; };
        steps.LeaveWithoutGuesses = [&](int i) {
            if (!taken(i)) return false;
            marked.push_back(i);
            return true;
        };
        RunGuessLoop(8, steps);

        EXPECT_EQ(guessed.back(), c.failsAt);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(pumped, c.failsAt);
        EXPECT_EQ(pumpedAtTheLine, c.failsAt);
        EXPECT_FALSE(reserveHeldAtTheLine);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), GuessesLeftText(static_cast<int>(c.marked.size())));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "done."), 0);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("memory") != std::string::npos; }),
                  1);
        const bool reported = std::find(lines.begin(), lines.end(), "Error generating IG for U1:") != lines.end();
        EXPECT_EQ(reported, c.failsAt > 1 && taken(1));
        // The next command takes the reserve again.
        EXPECT_TRUE(rtl::TakeMemoryReserve());
        rtl::ReleaseMemoryReserve();
        rtl::SetMemoryReserveSize(0);
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        rtl::SetMemoryReserveSize(rtl::DefaultMemoryReserveSize);
    }
    EXPECT_EQ(GuessesLeftText(1),
              "Not enough memory to compute the initial guesses: 1 data unit is left without them, "
              "marked so in Analysis info. Once more memory is free, fit the initial data unit "
              "(Run > Selected data unit analysis), then run Run > Sliding data units initial guesses.");
    EXPECT_NE(GuessesLeftText(412).find(": 412 data units are left without them,"), std::string::npos);
}

// Stop, seen while events run after a unit, ends the loop before the next
// unit: no unit is estimated after the click, and the list says so.
TEST(GuessLoop, StopEndsTheLoopBeforeTheNextUnit)
{
    for (const int stopAfter : {0, 4, 9}) {
        std::vector<std::string> lines;
        std::vector<int> guessed;
        bool stopped = false;
        TGuessLoopSteps steps;
        steps.Write = [&](const std::string& text, int line) { return WriteProgressLines(lines, text, line); };
        steps.UnitName = [](int i) { return "U" + std::to_string(i); };
        steps.Guess = [&](int i) { guessed.push_back(i); };
        steps.ProcessMessages = [&] {
            if (!guessed.empty() && guessed.back() == stopAfter) stopped = true;
        };
        steps.Stopped = [&] { return stopped; };
        RunGuessLoop(10, steps);
        EXPECT_EQ(static_cast<int>(guessed.size()), stopAfter + 1) << stopAfter;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), stopAfter == 9 ? "done." : "Stopped by user") << stopAfter;
    }
}
