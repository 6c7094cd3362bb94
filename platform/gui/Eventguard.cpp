#include "gui/Eventguard.h"

#include <QDialog>
#include <QMetaObject>
#include <QSemaphore>
#include <QThreadPool>
#include <QWidget>

#include <new>
#include <string>
#include <utility>

#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"

namespace gui {

namespace {

// GUI thread only, as every event the application object delivers.
struct TCaught {
    // The first failure not told yet; later ones while it waits are the
    // same trouble told again.
    std::exception_ptr Failure;
    // Scopes that raise it again once their Qt call returned.
    int Takers = 0;
    bool TellPosted = false;
    std::function<void(std::exception_ptr)> Handler;
};

TCaught& Caught()
{
    static TCaught caught;
    return caught;
}

void TellWithoutHandler(std::exception_ptr failure) noexcept
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& error) {
        rtl::ShowErrorBox([&error] { return rtl::EndFailure(error, "Not enough memory to update the window."); },
                          rtl::ApplicationTitle().c_str());
    } catch (...) {
        rtl::ShowErrorBox([] { return std::string("Unknown error"); }, rtl::ApplicationTitle().c_str());
    }
}

// At the next turn of events, with the event that failed returned.
void TellCaught() noexcept
{
    TCaught& caught = Caught();
    caught.TellPosted = false;
    // A dialog or a pump took it meanwhile.
    if (!caught.Failure || caught.Takers > 0) return;
    std::exception_ptr failure = std::move(caught.Failure);
    caught.Failure = nullptr;
    if (!caught.Handler) return TellWithoutHandler(std::move(failure));
    try {
        caught.Handler(std::move(failure));
    } catch (...) {
        // The handler is the program's box, which raises nothing; a failure
        // told in none is still a failure that ended.
    }
}

void PostTell() noexcept
{
    TCaught& caught = Caught();
    if (caught.TellPosted || caught.Takers > 0 || !caught.Failure) return;
    try {
        QMetaObject::invokeMethod(
            qApp, [] { TellCaught(); }, Qt::QueuedConnection);
        caught.TellPosted = true;
    } catch (...) {
        // No room even for that: the next event delivered posts it again.
    }
}

void Keep(std::exception_ptr failure) noexcept
{
    TCaught& caught = Caught();
    if (!caught.Failure) caught.Failure = std::move(failure);
    // The dialog whose event failed ends as a failed command's; the pass
    // of a pump stops at its next turn, where the pump raises.
    EndModalDialogs();
    PostTell();
}

}  // namespace

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // A tell that could not be posted when its failure was caught.
    if (Caught().Failure && !Caught().TellPosted) PostTell();
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Room for the box and for the repaint, before anything else.
        rtl::ReleaseMemoryReserve();
        Keep(std::current_exception());
    } catch (...) {
        Keep(std::current_exception());
    }
    return false;
}

void SetEventFailureHandler(std::function<void(std::exception_ptr)> handler)
{
    Caught().Handler = std::move(handler);
}

TTakeEventFailures::TTakeEventFailures() noexcept
{
    ++Caught().Takers;
}

TTakeEventFailures::~TTakeEventFailures()
{
    // A failure no scope raised (it came after RaiseFailure, or the scope
    // ended by another way) is told as one no scope takes.
    if (--Caught().Takers == 0) PostTell();
}

void TTakeEventFailures::RaiseFailure() const
{
    TCaught& caught = Caught();
    if (!caught.Failure) return;
    std::exception_ptr failure = std::move(caught.Failure);
    caught.Failure = nullptr;
    std::rethrow_exception(std::move(failure));
}

void ProcessEvents()
{
    const TTakeEventFailures failures;
    QCoreApplication::processEvents();
    failures.RaiseFailure();
}

void EndModalDialogs() noexcept
{
    try {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            if (QApplication::activePopupWidget() == popup) break;
        }
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->hide();
            if (QApplication::activeModalWidget() == modal) return;
        }
    } catch (...) {
        // A dialog that cannot end now ends with its own buttons; its
        // failure waits for it.
    }
}

bool KeepDrawingThreads() noexcept
{
    // Two are enough to share a fill with the window's own thread, and cost
    // a small stack each (Threadstacks.h).
    constexpr int Threads = 2;
    try {
        QThreadPool* pool = QThreadPool::globalInstance();
        if (pool == nullptr) return true;
        pool->setExpiryTimeout(-1);
        pool->setMaxThreadCount(Threads);
        // Each task holds its thread until all have started, so that every
        // one of them gets a thread of its own.
        // Kept beyond the call: a task whose thread starts late still finds them.
        static QSemaphore started;
        static QSemaphore go;
        for (int i = 0; i < Threads; ++i)
            pool->start([] {
                started.release();
                go.acquire();
            });
        // A thread that could not start leaves its task waiting for good.
        const bool ready = started.tryAcquire(Threads, 5000);
        go.release(Threads);
        if (!ready) return false;
        pool->waitForDone(5000);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace gui
