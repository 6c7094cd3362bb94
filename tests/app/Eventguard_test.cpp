// Nothing an event handler raises reaches Qt: a failure in a modal
// dialog's event ends the dialog and its command with the command's one
// box; a failure in an event no command runs is told in one box once the
// event has returned; memory that ran out gives the room kept for the
// window back at once. The window goes on, and the next command works.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Realboxes.h"
#include "app/Main.h"
#include "rtl/Memoryreserve.h"

namespace {

constexpr QEvent::Type RaiseEvent = static_cast<QEvent::Type>(QEvent::User + 71);

// Raises what `raise` raises when the object it watches gets RaiseEvent.
class TRaiser : public QObject {
public:
    explicit TRaiser(std::function<void()> raise) : Raise(std::move(raise)) {}
    int Raised = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != RaiseEvent) return QObject::eventFilter(watched, event);
        ++Raised;
        Raise();
        return true;
    }

private:
    std::function<void()> Raise;
};

struct TFailure {
    const char* Name;
    std::function<void()> Raise;
    // The box's text for a failure in the About box's command, and for one
    // in an event no command ran.
    std::string InDialog;
    std::string InWindow;
    bool OutOfMemory;
};

std::vector<TFailure> Failures()
{
    return {
        {"memory", [] { throw std::bad_alloc(); }, "Not enough memory to show the About box.",
         "Not enough memory to update the window. Close other programs or remove data units to make room.", true},
        {"other", [] { throw std::runtime_error("The list could not be read."); }, "The list could not be read.",
         "The list could not be read.", false},
    };
}

class EventGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<TMainForm>(nullptr, VELKOR_PROBE_ROOT);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override
    {
        Form.reset();
        rtl::ReleaseMemoryReserve();
        rtl::TakeMemoryReserve();
    }

    // Runs the About command; `whileOpen` once its dialog is up.
    void RunAbout(const std::function<void(QDialog&)>& whileOpen)
    {
        bool seen = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (seen || dialog == nullptr || dialog->objectName() != QStringLiteral("AboutDBForm")) return;
            seen = true;
            whileOpen(*dialog);
        });
        watch.start();
        Command(*Form, "AboutMenuItem")->trigger();
        EXPECT_TRUE(seen);
    }

    std::unique_ptr<TMainForm> Form;
};

TEST_F(EventGuard, AFailureInAModalDialogsEventEndsTheDialogAndItsCommandWithOneBox)
{
    for (const TFailure& failure : Failures()) {
        SCOPED_TRACE(failure.Name);
        TRealBoxes boxes;
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        TRaiser raiser(failure.Raise);
        RunAbout([&raiser](QDialog& dialog) {
            dialog.installEventFilter(&raiser);
            QApplication::postEvent(&dialog, new QEvent(RaiseEvent));
        });
        boxes.Settle();
        EXPECT_EQ(raiser.Raised, 1);
        // The dialog ended, told in the command's own words, once.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(boxes.Texts, std::vector<std::string>{failure.InDialog});
        EXPECT_EQ(rtl::MemoryReserveHeld(), !failure.OutOfMemory);
        EXPECT_FALSE(Form->IsBusy());

        // The next command works: the dialog is shown and closed by its
        // own button, with no box, and the room for the window is held.
        boxes.Texts.clear();
        bool shown = false;
        RunAbout([&shown](QDialog& dialog) {
            shown = dialog.isVisible();
            QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
        });
        boxes.Settle();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(boxes.Texts.empty());
        EXPECT_TRUE(rtl::MemoryReserveHeld());
    }
}

TEST_F(EventGuard, AFailureInAnEventNoCommandRanIsToldOnceTheEventReturned)
{
    for (const TFailure& failure : Failures()) {
        SCOPED_TRACE(failure.Name);
        TRealBoxes boxes;
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        TRaiser raiser(failure.Raise);
        QWidget* charts = Form->centralWidget();
        charts->installEventFilter(&raiser);
        // Sent as the event loop delivers it: through the application
        // object, which returns as if the event was not handled.
        QEvent event(RaiseEvent);
        bool raised = true;
        try {
            QApplication::sendEvent(charts, &event);
            raised = false;
        } catch (...) {
        }
        EXPECT_FALSE(raised);
        EXPECT_EQ(raiser.Raised, 1);
        // Memory that ran out gave the room back at once, before any box.
        EXPECT_EQ(rtl::MemoryReserveHeld(), !failure.OutOfMemory);
        EXPECT_TRUE(boxes.Texts.empty());
        boxes.Settle();
        charts->removeEventFilter(&raiser);
        EXPECT_EQ(boxes.Texts, std::vector<std::string>{failure.InWindow});

        // The window goes on: a command runs and takes the room back.
        boxes.Texts.clear();
        RunAbout([](QDialog& dialog) { QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton); });
        boxes.Settle();
        EXPECT_TRUE(boxes.Texts.empty());
        EXPECT_TRUE(rtl::MemoryReserveHeld());
    }
}

}  // namespace
