// Stop clicked as Generate > Sliding or Generate > Initial begins, through
// the real main window and the real plug-ins over a real single-molecule
// measurement: the sliding units a stopped generation made have no curves,
// so none of them is left; a stopped Initial unit stays in its place, marked,
// and nothing is fitted or estimated from it; the progress list says what
// happened.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Everypump.h"
#include "Guitestmain.h"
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
        // A generation of a few dozen windows ends within one pump interval
        // on a fast machine: every pump runs, so that the click lands as the
        // line shows.
        EveryPump.emplace();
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

    std::optional<TEveryPumpRuns> EveryPump;
};

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

double CurveSum(const TDataUnit& unit)
{
    const TFluorDataSet& ds = *unit.FindContainer("Total")->DataSet;
    double sum = 0;
    for (int i = 0; i < ds.GetChannelsCount(); ++i) sum += ds.Experiment[ccTotal][i];
    return sum;
}

// Every container's curve of the kind's units from index `from` on, in
// list and container order.
std::vector<std::vector<double>> Curves(const TExperiment& e, AnalysisKind kind, int from)
{
    std::vector<std::vector<double>> curves;
    for (int i = from; i < e.GetDataUnitsCount(kind); ++i) {
        const TDataUnit& unit = *e.GetDataUnit(kind, i);
        for (int c = 0; c < unit.GetContainersCount(); ++c) {
            const TFluorDataSet& ds = *unit.GetContainer(c)->DataSet;
            const double* y = ds.Experiment[ccTotal];
            curves.emplace_back(y, y + ds.GetChannelsCount());
        }
    }
    return curves;
}

int AnalysedSliding(const TExperiment& e, AnalysisKind kind)
{
    int analysed = 0;
    for (int i = 1; i < e.GetDataUnitsCount(kind); ++i) analysed += e.GetDataUnit(kind, i)->IsAnalyzed() ? 1 : 0;
    return analysed;
}

int Image(const QListWidget& list, int row)
{
    return list.item(row)->data(Qt::UserRole + 1).toInt();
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
    // machine; the last line counts them. The pump lets the click through
    // at most every 100 ms: on a busy machine it arrives in the pass of the
    // curves, whose stop text ends with a full stop.
    const std::vector<std::string> lines = ProgressLines();
    EXPECT_TRUE(Holds(lines, "Stopped by user") || Holds(lines, "Stopped by user.")) << ::testing::PrintToString(lines);
    ASSERT_FALSE(lines.empty());
    bool told = lines.back() == "Stopped by user";  // before the first window: nothing made
    for (int made = 1; made <= 53; ++made) told = told || lines.back() == StoppedSlidingText(made);
    EXPECT_TRUE(told) << lines.back();
    EXPECT_TRUE(Boxes.Boxes.empty());
}

// Every kind's Initial generation, Stop clicked once its first line shows:
// the Initial unit the builder filled anew stays at the head of its list,
// without curves and shown not analysed; the autocorrelations' sliding units
// keep their curves, not analysed. The initial unit's analysis and guesses
// are refused with the line that says to generate it again, the sliding
// analysis is not offered, Analysis info shows why; a new Initial generation
// gives the unit its curves and lets the analyses run again.
TEST_F(StoppedSlidingTest, StopAsTheInitialGenerationBeginsKeepsTheSlidingUnits)
{
    Import();
    TExperiment& e = *Form->Experiment();
    const AnalysisKind ac = AnalysisKind::Autocorrelation;
    QListWidget& acList = *Form->ListViewOfAnalysisType(ac);
    Command(*Form, "GenerateInitialACMenuItem")->trigger();
    acList.setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    SetSlidingStep("10");
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    ASSERT_TRUE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    const int units = e.GetDataUnitsCount(ac);
    ASSERT_GT(units, 2);
    ASSERT_GT(AnalysedSliding(e, ac), 0);
    const std::vector<std::vector<double>> sliding = Curves(e, ac, 1);
    TDataUnit* const initial = e.GetDataUnit(ac, 0);

    // The generation pumps once between its builder and its pass: every
    // pump lets the click through, as a user's click arrives there.
    rtl::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    bool clicked = false;
    QTimer clicker;
    StopOnceLineShows(clicker, clicked, "Creating initial data unit...");
    const std::string refused = CurvesMissingText("DataSet_Initial");
    // Stop clicked in the kind's Initial generation: the unit stays, marked,
    // and what the window offers for it refuses with the line.
    const auto stopInitial = [&](const char* command, AnalysisKind kind, int count) {
        clicked = false;
        clicker.start();
        Command(*Form, command)->trigger();
        clicker.stop();
        ASSERT_TRUE(clicked);
        QListWidget& list = *Form->ListViewOfAnalysisType(kind);
        ASSERT_EQ(e.GetDataUnitsCount(kind), count);
        ASSERT_EQ(list.count(), count);
        EXPECT_EQ(list.item(0)->text(), "DataSet_Initial");
        EXPECT_EQ(Image(list, 0), 0);
        EXPECT_TRUE(e.GetDataUnit(kind, 0)->CurvesMissing);
        EXPECT_EQ(Form->ActiveAnalysisType(), kind);
        std::vector<std::string> lines = ProgressLines();
        EXPECT_TRUE(Holds(lines, "Stopped by user"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), StoppedInitialText());
        for (const char* offered : {"SlidingAnalysisMenuItem", "GenerateSlidingIGMenuItem"})
            EXPECT_FALSE(Command(*Form, offered)->isEnabled()) << offered;
        EXPECT_TRUE(Command(*Form, "ViewAnalysisInfoMenuItem")->isEnabled());

        list.setCurrentRow(0);
        QAction* analysis = Command(*Form, "SelectedDataUnitAnalysisMenuItem");
        EXPECT_EQ(analysis->isEnabled(), kind != AnalysisKind::IATD);
        if (analysis->isEnabled()) {
            analysis->trigger();
            lines = ProgressLines();
            EXPECT_TRUE(Holds(lines, refused));
            EXPECT_FALSE(Holds(lines, "Analyzing DataSet_Initial -> Total"));
        }
        ASSERT_TRUE(Command(*Form, "GenerateSelectedIGMenuItem")->isEnabled());
        Command(*Form, "GenerateSelectedIGMenuItem")->trigger();
        EXPECT_EQ(ProgressLines(), (std::vector<std::string>{"Generating initial guesses...", refused}));
        EXPECT_TRUE(e.GetDataUnit(kind, 0)->CurvesMissing);
        EXPECT_EQ(Image(list, 0), 0);
    };

    {
        SCOPED_TRACE("GenerateInitialACMenuItem");
        stopInitial("GenerateInitialACMenuItem", ac, units);
        EXPECT_EQ(e.GetDataUnit(ac, 0), initial);
        // The sliding units keep their curves, to the last bit, and wait for
        // a new initial fit.
        EXPECT_EQ(Curves(e, ac, 1), sliding);
        for (int i = 1; i < units; ++i) {
            EXPECT_FALSE(e.GetDataUnit(ac, i)->IsAnalyzed()) << i;
            EXPECT_EQ(Image(acList, i), 0) << i;
        }
        // A sliding unit's guesses would start from the initial unit.
        acList.setCurrentRow(1);
        Command(*Form, "GenerateSelectedIGMenuItem")->trigger();
        EXPECT_TRUE(Holds(ProgressLines(), InitialCurvesMissingText("DataSet_Initial")));
        // Analysis info shows the unit and why it is not analysed.
        acList.setCurrentRow(0);
        Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
        auto& view = *Named<TDataContainerViewForm>(*Form, "DataContainerViewForm");
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(Named<QLineEdit>(view, "FitCriterionMemo")->text().toStdString(), "Not analysed: " + refused);
        guitest::SavePicture(view.grab().toImage(), QStringLiteral("analysis_info_initial_without_curves.png"));
        view.close();
    }
    const struct {
        const char* command;
        AnalysisKind kind;
    } others[] = {
        {"GenerateInitialFDMenuItem", AnalysisKind::Fluorescence},
        {"GenerateInitialADMenuItem", AnalysisKind::Anisotropy},
        {"GenerateInitialCCMenuItem", AnalysisKind::Crosscorrelation},
        {"GenerateInitialIATDMenuItem", AnalysisKind::IATD},
        {"GenerateFCSMenuItem", AnalysisKind::FCS},
        {"GenerateFCCSMenuItem", AnalysisKind::FCCS},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.command);
        stopInitial(c.command, c.kind, 1);
    }
    EXPECT_TRUE(Boxes.Boxes.empty());

    // Generated again, the initial unit has its curves: it is fitted, and
    // the sliding units start from its fit.
    Form->SetActiveAnalysisType(ac);
    Command(*Form, "GenerateInitialACMenuItem")->trigger();
    EXPECT_FALSE(initial->CurvesMissing);
    EXPECT_GT(CurveSum(*initial), 0);
    EXPECT_EQ(Curves(e, ac, 1), sliding);
    acList.setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    EXPECT_TRUE(initial->IsAnalyzed());
    EXPECT_EQ(Image(acList, 0), 1);
    ASSERT_TRUE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    EXPECT_GT(AnalysedSliding(e, ac), 0);
    EXPECT_FALSE(Holds(ProgressLines(), InitialCurvesMissingText("DataSet_Initial")));
    EXPECT_TRUE(Boxes.Boxes.empty());
}
