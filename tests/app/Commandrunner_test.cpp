// The main window's commands at the edge of memory, where the room kept
// for the window is out: a command that cannot take it back says so in one
// box and does not start, and the window runs no events meanwhile; once
// there is room the same command runs and holds the room again. When the
// sliding data units fill the memory, a command that works on none the
// user chose asks whether they go to make room for it.

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <memory>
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

// The units of a kind: the initial one and `sliding` after it, each with
// its list item, as a generation leaves them.
void AddUnits(TMainForm& form, AnalysisKind kind, int sliding)
{
    for (int i = 0; i <= sliding; ++i) {
        const std::string name = i == 0 ? "DataSet_Initial" : "DataSet_" + std::to_string(i);
        form.SetUnitListItem(kind, form.Experiment()->AddDataUnit(kind, name));
    }
}

// The memory the sliding units held: once one is removed, the reserve
// fits again.
class TRoomOnceRemoved : public TExperimentObserver {
public:
    void UnitRemoved(AnalysisKind, TDataUnit&) override { rtl::SetMemoryReserveSize(rtl::DefaultMemoryReserveSize); }
};

TEST(CommandRunner, WhenTheSlidingUnitsFillTheMemoryTheUserMayRemoveThemToStartACommand)
{
    const std::string question =
        "Not enough memory to start the command. Remove the 3 sliding data units to make room for it?";
    enum class TCommandKind { Options, SlidingAnalysis };
    struct TCase {
        const char* What;
        TCommandKind Command;
        bool SlidingUnits;
        int Answer;
        bool RoomOnceRemoved;
        std::vector<std::string> Boxes;
        bool Started;
        bool SlidingUnitsLeft;
    } const cases[] = {
        {"No", TCommandKind::Options, true, rtl::mrNo, true, {question}, false, true},
        {"Yes", TCommandKind::Options, true, rtl::mrYes, true, {question}, true, false},
        {"Yes, and still no room",
         TCommandKind::Options,
         true,
         rtl::mrYes,
         false,
         {question, TCommandRunner::NoRoomToStartText},
         false,
         false},
        {"only initial units",
         TCommandKind::Options,
         false,
         rtl::mrYes,
         true,
         {TCommandRunner::NoRoomToStartText},
         false,
         false},
        // Without its sliding units the analysis would have nothing to fit.
        {"a command on the sliding units",
         TCommandKind::SlidingAnalysis,
         true,
         rtl::mrYes,
         true,
         {TCommandRunner::NoRoomToStartText},
         false,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto form = std::make_unique<TMainForm>(nullptr, VELKOR_PROBE_ROOT);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        AddUnits(*form, AnalysisKind::Anisotropy, c.SlidingUnits ? 2 : 0);
        AddUnits(*form, AnalysisKind::Fluorescence, c.SlidingUnits ? 1 : 0);
        AddUnits(*form, AnalysisKind::FCS, 0);
        TRoomOnceRemoved room;
        if (c.RoomOnceRemoved) form->Experiment()->AddObserver(&room);
        int pumped = 0;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, form.get(),
                         [&pumped] { ++pumped; });
        TMessageRecorder boxes;
        std::vector<int> pumpedAtBox;
        std::vector<bool> spareAtBox;
        boxes.Answer = [&](const rtl::TMessageBoxRequest& box) {
            pumpedAtBox.push_back(pumped);
            spareAtBox.push_back(rtl::BoxSpareHeld());
            return box.Buttons == rtl::TMsgButtons::YesNo ? c.Answer : rtl::mrOk;
        };
        // The command's dialog, closed as soon as it is shown.
        bool started = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&started] {
            if (auto* dialog = qobject_cast<TOptionsDlgForm*>(QApplication::activeModalWidget())) {
                started = true;
                dialog->reject();
            }
        });
        closer.start(10);

        // Memory ran out and the system has no room to take the reserve back.
        ASSERT_TRUE(rtl::TakeBoxSpare());
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        rtl::ReleaseMemoryReserve();
        rtl::SetMemoryReserveSize(std::size_t(1) << 62);
        pumped = 0;
        if (c.Command == TCommandKind::Options)
            form->OptionsMenuItemClick();
        else
            form->SlidingAnalysisMenuItemClick();

        ASSERT_EQ(boxes.Boxes.size(), c.Boxes.size());
        for (std::size_t i = 0; i < c.Boxes.size(); ++i) {
            const rtl::TMessageBoxRequest& box = boxes.Boxes[i];
            EXPECT_EQ(box.Text, c.Boxes[i]);
            EXPECT_EQ(box.Caption, rtl::ApplicationTitle());
            const bool asks = box.Text == question;
            EXPECT_EQ(box.Icon, asks ? rtl::TMsgIcon::Question : rtl::TMsgIcon::Error);
            EXPECT_EQ(box.Buttons, asks ? rtl::TMsgButtons::YesNo : rtl::TMsgButtons::Ok);
            EXPECT_EQ(box.Default, asks ? rtl::mrNo : rtl::mrNone);
            // Nothing drawn or run before the box: the box is what may, in
            // the spare kept for it.
            EXPECT_EQ(pumpedAtBox[i], 0);
            EXPECT_FALSE(spareAtBox[i]);
        }
        EXPECT_TRUE(rtl::BoxSpareHeld());
        QTest::qWait(30);
        EXPECT_EQ(started, c.Started);
        EXPECT_EQ(rtl::MemoryReserveHeld(), c.Started);
        EXPECT_EQ(rtl::AtMemoryEdge(), !c.Started);
        // The initial units stay; the sliding ones go with their list items.
        for (const auto& [kind, sliding] :
             {std::pair{AnalysisKind::Anisotropy, 2}, std::pair{AnalysisKind::Fluorescence, 1},
              std::pair{AnalysisKind::FCS, 0}}) {
            const int units = 1 + (c.SlidingUnits && c.SlidingUnitsLeft ? sliding : 0);
            EXPECT_EQ(form->Experiment()->GetDataUnitsCount(kind), units);
            EXPECT_EQ(form->ListViewOfAnalysisType(kind)->count(), units);
        }
        EXPECT_EQ(form->Experiment()->GetDataUnit(AnalysisKind::Anisotropy, 0)->Name, "DataSet_Initial");

        if (c.RoomOnceRemoved) form->Experiment()->RemoveObserver(&room);
        rtl::SetMemoryReserveSize(rtl::DefaultMemoryReserveSize);
        ASSERT_TRUE(rtl::TakeMemoryReserve());
    }
}

}  // namespace
