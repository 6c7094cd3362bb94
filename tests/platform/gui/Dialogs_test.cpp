#include "gui/Dialogs.h"

#include <sys/resource.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <optional>

#include "Addressspace.h"
#include "rtl/Memoryreserve.h"

namespace {

bool KeptOnTop(const QWidget& window)
{
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Runs `act` on the dialog once its modal loop runs.
void WhenModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        if (QWidget* modal = QApplication::activeModalWidget()) act(modal);
    });
}

}  // namespace

// A dialog about to open is kept on top while a window kept on top is shown,
// so that it opens above it. A dialog kept for the session gives that hint
// back at its next showing once no such window is shown (it would otherwise
// stay above other programs' windows); a dialog on top by its own choice (a
// message box) keeps it; a dialog already shown is left alone.
TEST(DialogsAboveWindowsOnTop, FollowTheWindowsKeptOnTopThatAreShown)
{
    QWidget mainWindow;
    mainWindow.show();
    QWidget analysisInfo(&mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint);
    QDialog sessionDialog(&mainWindow);
    QDialog ownChoice(&mainWindow);
    ownChoice.setWindowFlag(Qt::WindowStaysOnTopHint);

    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "no window kept on top is shown";

    analysisInfo.show();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_TRUE(KeptOnTop(sessionDialog));
    EXPECT_EQ(sessionDialog.parentWidget(), &mainWindow);

    analysisInfo.showMinimized();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "a minimised window covers nothing";

    analysisInfo.showNormal();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_TRUE(KeptOnTop(sessionDialog));
    analysisInfo.hide();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "the hint is taken back";
    gui::KeepAboveWindowsOnTop(&ownChoice);
    EXPECT_TRUE(KeptOnTop(ownChoice));

    analysisInfo.show();
    sessionDialog.show();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "a shown window cannot change its hints without hiding";
    EXPECT_TRUE(sessionDialog.isVisible());
}

// The modal loop runs with the hint given; the colour dialog answers the
// colour chosen, or nothing when cancelled.
TEST(DialogsAboveWindowsOnTop, ExecDialogAndAskColorRunTheModalLoop)
{
    QWidget analysisInfo(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    analysisInfo.show();

    QDialog dialog(&analysisInfo);
    bool onTopWhileOpen = false;
    WhenModal([&](QWidget* modal) {
        onTopWhileOpen = modal == &dialog && KeptOnTop(dialog);
        dialog.accept();
    });
    EXPECT_EQ(gui::ExecDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(onTopWhileOpen);

    const struct {
        const char* name;
        bool accept;
        std::optional<QColor> expected;
    } cases[] = {
        {"OK", true, QColor(Qt::red)},
        {"Cancel", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* parent = nullptr;
        bool onTop = false;
        WhenModal([&](QWidget* modal) {
            auto* colours = qobject_cast<QColorDialog*>(modal);
            if (colours == nullptr) return;
            parent = colours->parentWidget();
            onTop = KeptOnTop(*colours);
            colours->setCurrentColor(Qt::red);
            if (c.accept)
                colours->accept();
            else
                colours->reject();
        });
        EXPECT_EQ(gui::AskColor(Qt::blue, &analysisInfo), c.expected);
        EXPECT_EQ(parent, &analysisInfo);
        EXPECT_TRUE(onTop);
    }
}

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

// The address space left at `room` beyond what the process holds, for the
// scope: the soft limit only, which the process may raise again.
class TAddressSpaceRoom {
public:
    explicit TAddressSpaceRoom(std::size_t room)
    {
        ::getrlimit(RLIMIT_AS, &Was);
        rlimit lowered = Was;
        lowered.rlim_cur = AddressSpace() + room;
        Lowered = ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~TAddressSpaceRoom() { ::setrlimit(RLIMIT_AS, &Was); }
    TAddressSpaceRoom(const TAddressSpaceRoom&) = delete;
    TAddressSpaceRoom& operator=(const TAddressSpaceRoom&) = delete;
    bool Lowered = false;

private:
    rlimit Was{};
};

}  // namespace

// After a failed pass the room kept for the window may be all that is left:
// a dialog is drawn in it (Options is how the user asks for less), which is
// taken again once the dialog is gone. Without room even there, the dialog
// is not shown: its command fails, and nothing is drawn into a mapping the
// system refused.
TEST(DialogsWithoutRoom, ADialogIsDrawnInTheRoomKeptForTheWindowAndRefusedWithoutIt)
{
    const struct {
        const char* what;
        bool reserveHeld;
        std::size_t roomMiB;
        bool shown;
    } cases[] = {
        {"room beside the reserve", true, 48, true},
        {"room only in the reserve", true, 1, true},
        {"no room and no reserve", false, 1, false},
    };
    const std::size_t wasSize = rtl::MemoryReserveSize();
    rtl::SetMemoryReserveSize(16 * MiB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reserveHeld) {
            ASSERT_TRUE(rtl::TakeMemoryReserve());
        } else {
            rtl::ReleaseMemoryReserve();
        }
        bool shown = false;
        const TAddressSpaceRoom room(c.roomMiB * MiB);
        ASSERT_TRUE(room.Lowered);
        {
            // Its buffer and the room the drawing needs besides take more
            // than the mebibyte left.
            QDialog dialog;
            dialog.setFixedSize(400, 400);
            WhenModal([&](QWidget* modal) {
                shown = modal == &dialog;
                dialog.accept();
            });
            if (c.shown) {
                EXPECT_EQ(gui::ExecDialog(dialog), QDialog::Accepted);
            } else {
                EXPECT_THROW(gui::ExecDialog(dialog), std::bad_alloc);
                QApplication::processEvents();
            }
        }
        EXPECT_EQ(shown, c.shown);
        // The dialog gone, its room is the window's again.
        if (c.reserveHeld) {
            EXPECT_TRUE(rtl::TakeMemoryReserve());
            EXPECT_FALSE(rtl::AtMemoryEdge());
        }
    }
    // Left as the other tests find it: nothing held, not at the edge.
    rtl::ReleaseMemoryReserve();
    rtl::SetMemoryReserveSize(0);
    rtl::TakeMemoryReserve();
    rtl::SetMemoryReserveSize(wasSize);
}
