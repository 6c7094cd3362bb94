// The main window's commands at the edge of memory, where the room kept
// for the window is out: a command that cannot take it back says so in one
// box and does not start, and the window runs no events meanwhile; once
// there is room the same command runs and holds the room again.

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "app/Commandrunner.h"
#include "app/Main.h"
#include "dialogs/Optionsdlg.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentobserver.h"
#include "rtl/Memoryreserve.h"

namespace {

std::vector<std::string> ProgressLines(const TMainForm& form)
{
    std::vector<std::string> lines;
    const auto* list = form.findChild<QListWidget*>(QStringLiteral("ProgressListBox"));
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

TEST(CommandRunner, ACommandWithoutRoomForTheReserveSaysSoAndDoesNotStart)
{
    auto form = std::make_unique<TMainForm>(nullptr, VELKOR_PROBE_ROOT);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TMessageRecorder boxes;
    int pumped = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, form.get(),
                     [&pumped] { ++pumped; });
    QAction* ci = Command(*form, "CIBtn");

    // The reserve taken as the program takes it at start, then memory ran
    // out, and the system has no room to take it back.
    ASSERT_TRUE(rtl::TakeMemoryReserve());
    rtl::ReleaseMemoryReserve();
    rtl::SetMemoryReserveSize(std::size_t(1) << 62);
    form->AddProgressMessage("Not enough memory to compute the initial guesses.", -1);
    pumped = 0;
    // The states are set; drawing them waits for the window's own turn.
    form->UpdateCommandStates(false);
    EXPECT_EQ(pumped, 0);

    form->GenerateSlidingIGMenuItemClick();
    ci->setChecked(true);
    form->CIBtnClick();
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    for (const rtl::TMessageBoxRequest& box : boxes.Boxes) {
        EXPECT_EQ(box.Text, TCommandRunner::NoRoomToStartText);
        EXPECT_EQ(box.Icon, rtl::TMsgIcon::Error);
        EXPECT_EQ(box.Caption, rtl::ApplicationTitle());
    }
    // Nothing started: the list keeps its line, the intervals are off as
    // the button shows, and no event ran.
    EXPECT_EQ(ProgressLines(*form), std::vector<std::string>{"Not enough memory to compute the initial guesses."});
    EXPECT_FALSE(form->Experiment()->CIAnalysis);
    EXPECT_FALSE(ci->isChecked());
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(pumped, 0);
    EXPECT_TRUE(rtl::AtMemoryEdge());

    // Room again: the commands run, busy states drawn, the reserve held.
    rtl::SetMemoryReserveSize(rtl::DefaultMemoryReserveSize);
    boxes.Boxes.clear();
    form->GenerateSlidingIGMenuItemClick();
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(ProgressLines(*form), (std::vector<std::string>{"Generating initial guesses...", "done."}));
    EXPECT_GT(pumped, 0);
    EXPECT_TRUE(rtl::MemoryReserveHeld());
    EXPECT_FALSE(rtl::AtMemoryEdge());
    ci->setChecked(true);
    form->CIBtnClick();
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(form->Experiment()->CIAnalysis);
    EXPECT_TRUE(ci->isChecked());
}

// A step of the window (a chart drawn, a fit) that fails inside a command is
// a part of that command: the command tells one failure, the first, keeps
// its busy states until it ends, then ends idle; the next command tells
// its own.
TEST(CommandRunner, StepsThatFailInsideACommandGiveOneBoxAndTheBusyStatesStayToItsEnd)
{
    auto form = std::make_unique<TMainForm>(nullptr, VELKOR_PROBE_ROOT);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TMessageRecorder boxes;
    QAction* stop = Command(*form, "StopMenuItem");
    TCommandRunner& runner = TCommandRunner::Current();
    const char* const noMemoryForCharts = "Not enough memory to draw the parameter-dependence charts.";

    bool stopAfterStep = false;
    bool wentOn = false;
    runner.Run("Not enough memory to fit the selected data unit.", [&] {
        runner.RunBusy([&] {
            EXPECT_FALSE(runner.RunWindowStep(noMemoryForCharts, [] { throw std::bad_alloc(); }));
            stopAfterStep = stop->isEnabled() && form->IsBusy();
            runner.RunWindowStep("Not enough memory to show the data units.", [] { throw std::bad_alloc(); });
            wentOn = true;
        });
        throw std::runtime_error("Cannot open file 'sample.ptu'");
    });
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, noMemoryForCharts);
    EXPECT_EQ(boxes.Boxes[0].Caption, rtl::ApplicationTitle());
    EXPECT_TRUE(stopAfterStep);
    EXPECT_TRUE(wentOn);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_FALSE(stop->isEnabled());

    runner.Run("Not enough memory to fit the selected data unit.",
               [] { throw std::runtime_error("Cannot open file 'sample.ptu'"); });
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[1].Text, "Cannot open file 'sample.ptu'");
}

}  // namespace
