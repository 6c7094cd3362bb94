#include "gui/Qtmessagebox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "rtl/Scopeguard.h"

namespace gui {

QMessageBox::Icon QtIcon(rtl::TMsgIcon icon)
{
    switch (icon) {
    case rtl::TMsgIcon::Error: return QMessageBox::Critical;
    case rtl::TMsgIcon::Warning: return QMessageBox::Warning;
    case rtl::TMsgIcon::Information: return QMessageBox::Information;
    case rtl::TMsgIcon::Question: return QMessageBox::Question;
    case rtl::TMsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons QtButtons(rtl::TMsgButtons buttons)
{
    switch (buttons) {
    case rtl::TMsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case rtl::TMsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case rtl::TMsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case rtl::TMsgButtons::Ok: break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton QtDefaultButton(rtl::TMsgButtons buttons, rtl::TMsgResult answer)
{
    switch (answer) {
    case rtl::mrOk: return QMessageBox::Ok;
    case rtl::mrCancel: return QMessageBox::Cancel;
    case rtl::mrYes: return QMessageBox::Yes;
    case rtl::mrNo: return QMessageBox::No;
    case rtl::mrNone: break;
    }
    return buttons == rtl::TMsgButtons::YesNo || buttons == rtl::TMsgButtons::YesNoCancel ? QMessageBox::Yes
                                                                                          : QMessageBox::Ok;
}

int MsgResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return rtl::mrOk;
    case QMessageBox::Cancel: return rtl::mrCancel;
    case QMessageBox::Yes: return rtl::mrYes;
    case QMessageBox::No: return rtl::mrNo;
    default: break;
    }
    // A box closed with Escape or the window's close button.
    return rtl::mrCancel;
}

namespace {

// Runs the events (the user's input waits) until `done` holds or the time
// is over.
template <typename Done>
void WaitFor(const QDeadlineTimer& deadline, Done done)
{
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
}

// The keyboard goes back to the window a closed box was shown over, where
// the user was. The window manager picks a window of its own once the box
// has gone, and passes over a tool window (openbox gives the main window
// the keyboard, not Analysis info): the user's next keys would go there. An
// activation asked before that pick is undone by it, or refused by the
// server when its time is older than the pick's; so the pick is awaited
// (a moment at most) and the activation asked again while it did not land.
// The user's keys wait meanwhile and reach the window they were meant for.
void GiveKeyboardBack(const QPointer<QWidget>& over)
{
    const auto gone = [&over] { return over.isNull() || !over->isVisible() || over->isMinimized(); };
    if (gone()) return;
    WaitFor(QDeadlineTimer(150), [] { return QGuiApplication::focusWindow() != nullptr; });
    for (int attempt = 0; attempt < 3 && !gone() && QApplication::activeWindow() != over; ++attempt) {
        over->activateWindow();
        WaitFor(QDeadlineTimer(200), [&over] { return over.isNull() || QApplication::activeWindow() == over; });
    }
}

}  // namespace

int ShowQtMessageBox(const rtl::TMessageBoxRequest& request)
{
    const QPointer<QWidget> over = QApplication::activeWindow();
    QMessageBox box(QtIcon(request.Icon), QString::fromStdString(request.Caption), QString::fromStdString(request.Text),
                    QtButtons(request.Buttons), over);
    box.setDefaultButton(QtDefaultButton(request.Buttons, request.Default));
    // The box comes to the front even when another window holds the focus.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int result = MsgResultOf(static_cast<QMessageBox::StandardButton>(box.exec()));
    GiveKeyboardBack(over);
    return result;
}

void InstallQtMessageSinks()
{
    rtl::SetMessageBoxSink(&ShowQtMessageBox);
    rtl::SetBeepSink([] { QApplication::beep(); });
}

namespace {

struct THeldBox {
    rtl::TMessageBoxRequest Request;
    bool HasAbout = false;
    QPointer<QWidget> About;
    QPointer<QWidget> FocusAfter;
};

// The boxes held by every scope, in the order they were asked for. GUI
// thread only, as every box.
struct THeldBoxes {
    std::deque<THeldBox> Waiting;
    // The box on the screen now, while the held ones are shown.
    std::optional<THeldBox> Open;
    int Scopes = 0;
    bool Posted = false;
    bool Showing = false;
    // The last box asked for in a scope was held (a question is not).
    bool LastHeld = false;
    unsigned long long Held = 0;
};

THeldBoxes& Held()
{
    static THeldBoxes held;
    return held;
}

bool IsAbout(const THeldBox& box, const QWidget* control)
{
    return box.HasAbout && !box.About.isNull() && (box.About == control || control->isAncestorOf(box.About));
}

void ShowHeld()
{
    THeldBoxes& held = Held();
    held.Posted = false;
    // A scope that began since (a question's own event loop runs this) shows
    // them when it ends; one showing at a time, so that no box opens over
    // another.
    if (held.Scopes > 0 || held.Showing) return;
    held.Showing = true;
    const rtl::TScopeGuard showing([&held] {
        held.Showing = false;
        held.Open.reset();
    });
    while (!held.Waiting.empty()) {
        held.Open = std::move(held.Waiting.front());
        held.Waiting.pop_front();
        const THeldBox& box = *held.Open;
        if (box.HasAbout && (box.About.isNull() || !box.About->window()->isVisible())) continue;
        rtl::MessageBox(box.Request.Text, box.Request.Caption, box.Request.Icon, box.Request.Buttons);
        if (!held.Open->FocusAfter.isNull() && held.Open->FocusAfter->window()->isVisible())
            held.Open->FocusAfter->setFocus();
    }
}

void ScheduleHeld()
{
    THeldBoxes& held = Held();
    if (held.Waiting.empty() || held.Posted || held.Showing) return;
    if (QCoreApplication::instance() == nullptr) {
        ShowHeld();
        return;
    }
    held.Posted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowHeld, Qt::QueuedConnection);
}

}  // namespace

TPostedBoxes::TPostedBoxes(QWidget* about) : About(about), HasAbout(about != nullptr)
{
    ++Held().Scopes;
    Saved = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
        THeldBoxes& held = Held();
        if (request.Buttons != rtl::TMsgButtons::Ok) {
            held.LastHeld = false;
            // A question goes to the sink this scope replaced (the default
            // one when that was empty), and the scope goes on holding.
            rtl::TMessageBoxSink holding = rtl::SetMessageBoxSink(Saved);
            const int answer =
                rtl::MessageBox(request.Text, request.Caption, request.Icon, request.Buttons, request.Default);
            rtl::SetMessageBoxSink(std::move(holding));
            return answer;
        }
        held.Waiting.push_back({request, HasAbout, About, nullptr});
        held.LastHeld = true;
        ++held.Held;
        return static_cast<int>(rtl::mrOk);
    });
}

TPostedBoxes::~TPostedBoxes()
{
    rtl::SetMessageBoxSink(Saved);
    if (--Held().Scopes == 0) ScheduleHeld();
}

void TPostedBoxes::FocusAfterBox(QWidget* control)
{
    THeldBoxes& held = Held();
    if (control == nullptr) return;
    if (held.Scopes > 0 && held.LastHeld && !held.Waiting.empty())
        held.Waiting.back().FocusAfter = control;
    else
        control->setFocus();
}

bool TPostedBoxes::Pending(const QWidget* control)
{
    const THeldBoxes& held = Held();
    if (control == nullptr) return false;
    if (held.Open && IsAbout(*held.Open, control)) return true;
    return std::any_of(held.Waiting.begin(), held.Waiting.end(),
                       [control](const THeldBox& box) { return IsAbout(box, control); });
}

void TPostedBoxes::Withdraw(const QWidget* control)
{
    if (control == nullptr) return;
    std::deque<THeldBox>& waiting = Held().Waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [control](const THeldBox& box) { return IsAbout(box, control); }),
                  waiting.end());
}

unsigned long long TPostedBoxes::HeldCount()
{
    return Held().Held;
}

}  // namespace gui
