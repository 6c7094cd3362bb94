/*
 * Turns SIGTERM and SIGINT into an event on the GUI thread. The signal handler only writes one
 * byte into a socket pair, and a socket notifier on the read end then ends modal dialogs and
 * closes the window.
 */
#include "app/Termination.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "gui/Eventguard.h"

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void InstallTerminationHandler(QWidget* window)
{
    // The socket pair and the handlers are set up only once; a later call just adds another
    // notifier on the same read end.
    if (signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // With SA_RESTART, system calls the signal interrupts are restarted instead of failing
        // with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
        char byte = 0;
        // The byte is drained so that this signal does not wake the notifier again.
        [[maybe_unused]] const ssize_t count = ::read(signalPipe[0], &byte, 1);
        gui::EndModalDialogs();
        if (target) target->close();
    });
}
