// Stop clicked as Generate > Sliding or Generate > Initial begins, through
// the real main window and the real plug-ins over a real single-molecule
// measurement: the units the stopped generation made have no curves, so
// none of them is left in the experiment or the lists, no analysis is
// offered for them, and the progress list says what happened.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "Mainformwidgets.h"
#include "Slidingfixture.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "rtl/Hooks.h"
#include "session/Generation.h"

namespace {

class StoppedSlidingTest : public TSlidingFixture {
protected:
    // The program's own event pump, so that Stop arrives as it does for a
    // user: between two windows of the generation.
    StoppedSlidingTest() : TSlidingFixture("Models/Mirrel.so", true) {}

    // While `clicker` runs, Stop is clicked as a user clicks it, once, as
    // soon as the progress list shows `line`; `clicked` says it was.
    void StopOnceLineShows(QTimer& clicker, bool& clicked, const char* line)
    {
        auto* stop = Named<QToolButton>(*Form, "StopBtn");
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [this, stop, &clicked, line] {
            if (clicked || !stop->isEnabled()) return;
            const std::vector<std::string> lines = ProgressLines();
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) return;
            clicked = true;
            QTest::mouseClick(stop, Qt::LeftButton);
        });
    }
};

double CurveSum(const TDataUnit& unit)
{
    const TFluorDataSet& ds = *unit.FindContainer("Total")->DataSet;
    double sum = 0;
    for (int i = 0; i < ds.GetChannelsCount(); ++i) sum += ds.Experiment[ccTotal][i];
    return sum;
}

}  // namespace

TEST_F(StoppedSlidingTest, StopAsTheGenerationBeginsLeavesNoUnitWithoutCurves)
{
    Import();
    TExperiment& e = *Form->Experiment();
    const AnalysisKind kind = AnalysisKind::Autocorrelation;
    QListWidget* list = Form->ListViewOfAnalysisType(kind);
    Command(*Form, "GenerateInitialACMenuItem")->trigger();
    list->setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    // 62.3 s in windows of 10 s every second, each with its curves.
    ASSERT_EQ(e.GetDataUnitsCount(kind), 1 + 53);
    ASSERT_TRUE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());
    const double initialCounts = CurveSum(*e.GetDataUnit(kind, 0));
    ASSERT_GT(initialCounts, 0);

    // Stop is clicked once the generation's first line shows.
    bool clicked = false;
    QTimer clicker;
    StopOnceLineShows(clicker, clicked, "Creating sliding data units...");
    int changes = 0;
    QObject counting;  // ends the connections before `changes` goes
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, &counting, [&changes] { ++changes; });
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, &counting, [&changes] { ++changes; });
    clicker.start();
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    clicker.stop();
    ASSERT_TRUE(clicked);

    EXPECT_EQ(e.GetDataUnitsCount(kind), 1);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "DataSet_Initial");
    EXPECT_FALSE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());
    // The Initial unit keeps its curves and its fit.
    EXPECT_EQ(CurveSum(*e.GetDataUnit(kind, 0)), initialCounts);
    EXPECT_TRUE(e.GetDataUnit(kind, 0)->IsAnalyzed());
    // The 53 earlier units went in at most two steps (the surplus behind
    // the new ones, then the new ones), not one by one.
    EXPECT_LE(changes, 2);

    // How many the generation had made when Stop came depends on the
    // machine; the last line counts them.
    const std::vector<std::string> lines = ProgressLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped by user"), lines.end());
    ASSERT_FALSE(lines.empty());
    bool told = lines.back() == "Stopped by user";  // before the first window: nothing made
    for (int made = 1; made <= 53; ++made) told = told || lines.back() == StoppedSlidingText(made);
    EXPECT_TRUE(told) << lines.back();
    EXPECT_TRUE(Boxes.Boxes.empty());
}

// Every kind's Initial generation, Stop clicked once its first line shows:
// the Initial unit the builder filled anew goes, and for autocorrelations
// the sliding units that start from it go with it.
TEST_F(StoppedSlidingTest, StopAsTheInitialGenerationBeginsLeavesNoUnitOfTheKind)
{
    Import();
    TExperiment& e = *Form->Experiment();
    Command(*Form, "GenerateInitialACMenuItem")->trigger();
    SetSlidingStep("10");
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    const int sliding = e.GetDataUnitsCount(AnalysisKind::Autocorrelation) - 1;
    ASSERT_GT(sliding, 0);

    // The generation pumps once between its builder and its pass: every
    // pump lets the click through, as a user's click arrives there.
    rtl::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    bool clicked = false;
    QTimer clicker;
    StopOnceLineShows(clicker, clicked, "Creating initial data unit...");
    struct TCase {
        const char* command;
        AnalysisKind kind;
    };
    const TCase cases[] = {
        {"GenerateInitialACMenuItem", AnalysisKind::Autocorrelation},
        {"GenerateInitialFDMenuItem", AnalysisKind::Fluorescence},
        {"GenerateInitialADMenuItem", AnalysisKind::Anisotropy},
        {"GenerateInitialCCMenuItem", AnalysisKind::Crosscorrelation},
        {"GenerateInitialIATDMenuItem", AnalysisKind::IATD},
        {"GenerateFCSMenuItem", AnalysisKind::FCS},
        {"GenerateFCCSMenuItem", AnalysisKind::FCCS},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        clicked = false;
        clicker.start();
        Command(*Form, c.command)->trigger();
        clicker.stop();
        ASSERT_TRUE(clicked);
        EXPECT_EQ(e.GetDataUnitsCount(c.kind), 0);
        EXPECT_EQ(Form->ListViewOfAnalysisType(c.kind)->count(), 0);
        EXPECT_EQ(Form->ActiveAnalysisType(), c.kind);
        for (const char* analysis : {"SelectedDataUnitAnalysisMenuItem", "SlidingAnalysisMenuItem",
                                     "GenerateSelectedIGMenuItem", "ViewAnalysisInfoMenuItem"})
            EXPECT_FALSE(Command(*Form, analysis)->isEnabled()) << analysis;
        const std::vector<std::string> lines = ProgressLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped by user"), lines.end());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), StoppedInitialText(c.kind == AnalysisKind::Autocorrelation ? sliding : 0));
    }
    EXPECT_TRUE(Boxes.Boxes.empty());
}
