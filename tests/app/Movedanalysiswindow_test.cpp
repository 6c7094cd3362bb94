// The analysis window moved by the user, through the real main window and
// the real plug-ins of the build's Lib/ on a real single-molecule
// measurement: the autocorrelation window narrowed to the middle third of
// the lags, the initial and sliding units generated and fitted there, then
// the window moved wholly to the right of that, with the markers editor as
// a user types it (Max first, so that the window never turns over). Every
// Run command then works in the moved window, although every data set still
// holds the old one, which the new one does not overlap.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Slidingfixture.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "framework/Analysiskinds.h"
#include "rtl/Numbertext.h"
#include "views/Datacontainerviewformunit.h"
#include "views/rules/Analysiswindow.h"

namespace {

constexpr AnalysisKind Kind = AnalysisKind::Autocorrelation;
const std::array<const char*, 3> Containers = {"Total", "Channel1", "Channel2"};
const std::array<const char*, 3> ContainerButtons = {"TotalBtn", "ParallelBtn", "PerpendicularBtn"};

struct TChannels {
    int Start = 0;
    int End = 0;
    bool operator==(const TChannels&) const = default;
};

void PrintTo(const TChannels& w, std::ostream* os)
{
    *os << w.Start << ".." << w.End;
}

TChannels WindowOf(const TFluorDataSet& ds)
{
    return {ds.StartChannelForAnalysis, ds.GetEndChannelForAnalysis()};
}

class MovedAnalysisWindowTest : public TSlidingFixture {
protected:
    MovedAnalysisWindowTest() : TSlidingFixture("Models/Mirrel.so", false) {}

    TExperiment& Experiment() const { return *Form->Experiment(); }
    TDataUnit* Unit(int i) const { return Experiment().GetDataUnit(Kind, i); }
    int SlidingCount() const { return Experiment().GetDataUnitsCount(Kind) - 1; }
    TDataContainerViewForm& View() const { return *Named<TDataContainerViewForm>(*Form, "DataContainerViewForm"); }
    TChannels ViewWindow(const char* container) const
    {
        return {View().GetStartChannel(Kind, container), View().GetEndChannel(Kind, container)};
    }

    // A Run command as a user gives it: only while it is offered.
    void Run(const char* command)
    {
        SCOPED_TRACE(command);
        QAction* action = Command(*Form, command);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        QApplication::processEvents();
    }

    // The analysis-info window on the initial unit.
    void ShowInitialUnit()
    {
        Form->ListViewOfAnalysisType(Kind)->setCurrentRow(0);
        Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(View().isVisible());
    }

    // The text a user types for a marker on a channel: a value between the
    // channel's point and its neighbour outside the window (beyond the
    // curve's ends, as far out as the point's neighbour inside), so that
    // the marker lands on the channel itself.
    std::string MarkerText(int channel, bool isMin) const
    {
        const int point = views::ChannelToPoint(Kind, channel);
        const int outside = isMin ? point - 1 : point + 1;
        const double x = View().PointX(point);
        double neighbour = View().PointX(outside);
        if (neighbour == x) neighbour = 2 * x - View().PointX(isMin ? point + 1 : point - 1);
        return rtl::FloatToStrGeneral(0.5 * (x + neighbour), 6);
    }

    // "Customize Markers..." of the curve chart's menu on one container:
    // Max typed, then Min, then OK.
    void TypeWindow(int container, TChannels window)
    {
        SCOPED_TRACE(Containers[static_cast<std::size_t>(container)]);
        QTest::mouseClick(Named<QToolButton>(View(), ContainerButtons[static_cast<std::size_t>(container)]),
                          Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(View().ContainerName(), Containers[static_cast<std::size_t>(container)]);
        ASSERT_TRUE(TypeInMarkersEditor(
            {{"MaxEdit", MarkerText(window.End, false)}, {"MinEdit", MarkerText(window.Start, true)}},
            TLeaveEditor::Ok));
        EXPECT_EQ(ViewWindow(Containers[static_cast<std::size_t>(container)]), window);
    }
    void TypeWindows(const std::array<TChannels, 3>& windows)
    {
        for (int c = 0; c < 3; ++c) TypeWindow(c, windows[static_cast<std::size_t>(c)]);
    }

    // Every container of units first..last holds its window of `windows`.
    void ExpectWindows(int first, int last, const std::array<TChannels, 3>& windows) const
    {
        for (int i = first; i <= last; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_EQ(WindowOf(*Unit(i)->FindContainer(Containers[c])->DataSet), windows[c])
                    << Unit(i)->Name << " -> " << Containers[c];
    }
    int AnalysedSlidingContainers() const
    {
        int analysed = 0;
        for (int i = 1; i <= SlidingCount(); ++i)
            for (const char* name : Containers)
                if (Unit(i)->FindContainer(name)->Analyzed) ++analysed;
        return analysed;
    }
    std::string LastLine() const
    {
        const std::vector<std::string> lines = ProgressLines();
        return lines.empty() ? std::string() : lines.back();
    }
    // Lines of the progress list that hold `text`.
    int LinesWith(const std::string& text) const
    {
        const std::vector<std::string> lines = ProgressLines();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    void ExpectNoRefusedWindow() const
    {
        EXPECT_EQ(LinesWith("analysis channel value"), 0) << ::testing::PrintToString(ProgressLines());
        EXPECT_EQ(LinesWith("Error generating IG"), 0) << ::testing::PrintToString(ProgressLines());
        EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes.front().Text;
    }

    // Initial unit generated; its windows narrowed to the middle third of
    // each container's lags and fitted there (the amplitude's margin widened
    // first: the correlation of the channels asks for more than its default
    // margin there); the sliding units generated (their guesses in the
    // narrowed windows) and fitted.
    void NarrowAndAnalyse()
    {
        Import();
        Run("GenerateInitialACMenuItem");
        ASSERT_EQ(Experiment().GetDataUnitsCount(Kind), 1);
        ShowInitialUnit();
        for (std::size_t c = 0; c < 3; ++c) {
            const TChannels full = ViewWindow(Containers[c]);
            ASSERT_EQ(full, WindowOf(*Unit(0)->FindContainer(Containers[c])->DataSet));
            const int third = (full.End - full.Start + 1) / 3;
            Narrowed[c] = {full.Start + third, full.Start + 2 * third - 1};
        }
        TypeWindows(Narrowed);
        for (const char* button : ContainerButtons)
            TypeMaximum(View(), Named<QToolButton>(View(), button), "p1", "1000");
        Run("SelectedDataUnitAnalysisMenuItem");
        for (const char* name : Containers) ASSERT_TRUE(Unit(0)->FindContainer(name)->Analyzed) << name;
        ExpectWindows(0, 0, Narrowed);
        Run("GenerateSlidingACMenuItem");
        ASSERT_EQ(SlidingCount(), 53);
        Run("SlidingAnalysisMenuItem");
        ExpectWindows(1, SlidingCount(), Narrowed);
        ASSERT_GT(AnalysedSlidingContainers(), 0);
        ExpectNoRefusedWindow();
    }
    // The narrowed windows moved right by `share` of their width.
    std::array<TChannels, 3> MovedRight(double share) const
    {
        std::array<TChannels, 3> moved;
        for (std::size_t c = 0; c < 3; ++c) {
            const int shift = static_cast<int>(share * (Narrowed[c].End - Narrowed[c].Start + 1));
            moved[c] = {Narrowed[c].Start + shift, Narrowed[c].End + shift};
        }
        return moved;
    }

    // The sliding analysis in the moved windows: every sliding container
    // takes them, and is fitted there as far as the data allow (the last
    // third of the lags asks some windows for more than the margins give).
    void AnalyseSlidingUnitsIn(const std::array<TChannels, 3>& moved)
    {
        Run("SlidingAnalysisMenuItem");
        ExpectWindows(1, SlidingCount(), moved);
        const int fitted = AnalysedSlidingContainers();
        EXPECT_EQ(LinesWith("Sliding analysis: " + std::to_string(fitted) + " of 159 containers analysed"), 1)
            << ::testing::PrintToString(ProgressLines());
        EXPECT_GT(fitted, 159 * 3 / 4);
        ExpectNoRefusedWindow();
    }

    // Each sliding container's analysed flag and criterion value.
    std::vector<std::pair<bool, double>> SlidingResults() const
    {
        std::vector<std::pair<bool, double>> results;
        for (int i = 1; i <= SlidingCount(); ++i)
            for (const char* name : Containers)
                results.emplace_back(Unit(i)->FindContainer(name)->Analyzed,
                                     Unit(i)->FindContainer(name)->CriterionValue);
        return results;
    }

    std::array<TChannels, 3> Narrowed;
};

}  // namespace

TEST_F(MovedAnalysisWindowTest, AWindowMovedWhollyRightInOneMoveIsTakenByEveryRunCommand)
{
    NarrowAndAnalyse();
    const std::array<TChannels, 3> moved = MovedRight(1.0);
    for (std::size_t c = 0; c < 3; ++c) ASSERT_GT(moved[c].Start, Narrowed[c].End) << Containers[c];
    TypeWindows(moved);
    // The move dropped every result of the kind.
    EXPECT_EQ(AnalysedSlidingContainers(), 0);

    // The initial unit is fitted in the moved window.
    Run("SelectedDataUnitAnalysisMenuItem");
    ExpectWindows(0, 0, moved);
    for (const char* name : Containers) EXPECT_TRUE(Unit(0)->FindContainer(name)->Analyzed) << name;
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_EQ(Unit(0)->FindContainer(Containers[c])->DataSet->CriterionStartChannel, moved[c].Start);
    ExpectNoRefusedWindow();

    // The sliding units, still in the narrowed windows, make their guesses
    // in the moved ones.
    Run("GenerateSlidingIGMenuItem");
    EXPECT_EQ(LastLine(), "done.");
    ExpectWindows(1, SlidingCount(), moved);
    ExpectNoRefusedWindow();

    // The initial unit's own guesses keep the moved window too.
    Run("GenerateSelectedIGMenuItem");
    EXPECT_EQ(LastLine(), "done.");
    ExpectWindows(0, 0, moved);
    ExpectNoRefusedWindow();
    Run("SelectedDataUnitAnalysisMenuItem");

    AnalyseSlidingUnitsIn(moved);

    // Sliding units generated afresh after the move never held another
    // window; with the same guesses and the same initial unit, the same
    // containers are fitted to the same criterion values.
    const std::vector<std::pair<bool, double>> moving = SlidingResults();
    Run("GenerateSlidingACMenuItem");
    ASSERT_EQ(SlidingCount(), 53);
    ExpectWindows(1, SlidingCount(), moved);
    Run("SlidingAnalysisMenuItem");
    const std::vector<std::pair<bool, double>> fresh = SlidingResults();
    ASSERT_EQ(fresh.size(), moving.size());
    for (std::size_t k = 0; k < fresh.size(); ++k) {
        SCOPED_TRACE(Unit(static_cast<int>(k / 3) + 1)->Name + " -> " + Containers[k % 3]);
        EXPECT_EQ(fresh[k].first, moving[k].first);
        if (fresh[k].first) {
            EXPECT_NEAR(fresh[k].second, moving[k].second, 1e-9 * std::abs(moving[k].second));
        }
    }
    ExpectNoRefusedWindow();
}

TEST_F(MovedAnalysisWindowTest, AWindowMovedRightInTwoStepsReachesTheSlidingUnits)
{
    NarrowAndAnalyse();
    // First step: overlapping the narrowed windows; the initial unit is
    // fitted there, the sliding units are left where they were.
    const std::array<TChannels, 3> halfway = MovedRight(0.5);
    TypeWindows(halfway);
    Run("SelectedDataUnitAnalysisMenuItem");
    ExpectWindows(0, 0, halfway);
    ExpectWindows(1, SlidingCount(), Narrowed);
    ExpectNoRefusedWindow();

    // Second step: overlapping the initial unit's windows but wholly right
    // of the sliding units' ones.
    const std::array<TChannels, 3> moved = MovedRight(1.0);
    for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_LE(moved[c].Start, halfway[c].End) << Containers[c];
        ASSERT_GT(moved[c].Start, Narrowed[c].End) << Containers[c];
    }
    TypeWindows(moved);
    Run("SelectedDataUnitAnalysisMenuItem");
    ExpectWindows(0, 0, moved);
    for (const char* name : Containers) EXPECT_TRUE(Unit(0)->FindContainer(name)->Analyzed) << name;
    ExpectNoRefusedWindow();

    // The sliding units, still in the narrowed windows, are fitted in the
    // moved ones.
    AnalyseSlidingUnitsIn(moved);
}
