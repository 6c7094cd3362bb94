#pragma once
// Nothing raises into Qt. Whatever an event handler raises (a click's
// command, a repaint, a dialog's button, a timer, a screen reader's query)
// is caught where the application delivers the event, before Qt's own
// frames could unwind: Qt cannot unwind through its event loops, and a
// failure let through ends the program (a modal dialog destroyed half-way
// out of its exec(), or std::terminate).
//
// The failure is kept and told once the event has returned. Memory that ran
// out first gives the window's reserve back (Memoryreserve.h), at once. A
// modal dialog open then is ended as its Cancel would end it, and the code
// that ran it (ExecDialog) raises the failure again when its exec()
// returns, so that the dialog's command ends as a failed command; the same
// for a long pass whose pump ran the event (TakeEventFailures around the
// pump). A failure with nobody on the stack to take it is told by the
// handler the program installs, at the next turn of events.
//
//   TGuardedApplication application(argc, argv);   // instead of QApplication
//   SetEventFailureHandler([](std::exception_ptr failure) { ... one box ... });

#include <QApplication>

#include <exception>
#include <functional>

namespace gui {

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Tells a failure that no dialog or pump took; the program installs one
// that shows its box. Without one the failure's text goes to a box of the
// platform's message sink.
void SetEventFailureHandler(std::function<void(std::exception_ptr)> handler);

// While one lives, a failure caught around an event waits for it: its
// RaiseFailure raises it again, where the Qt call that ran the events
// (a dialog's exec(), processEvents) has returned.
class TTakeEventFailures {
public:
    TTakeEventFailures() noexcept;
    ~TTakeEventFailures();
    TTakeEventFailures(const TTakeEventFailures&) = delete;
    TTakeEventFailures& operator=(const TTakeEventFailures&) = delete;
    // Raises the failure caught since the scope began, if any, and forgets it.
    void RaiseFailure() const;
};

// The events that are due, as QCoreApplication::processEvents runs them; a
// failure in one of them raises out of here.
void ProcessEvents();

// Every modal dialog open, the innermost first, ended as its Cancel would
// end it but without the question some of them ask then (nobody may be
// there to answer it, or memory for it); a dialog that runs a long pass
// stops it in its done(). Open pop-up menus close too.
void EndModalDialogs() noexcept;

// Qt draws large areas with the help of a pool of threads, and waits for
// them for good when one cannot start: at the edge of memory a repaint
// would hang. The pool's threads are started here, while there is room,
// and kept for the program's life, so that no repaint needs a new one.
// False when they could not start (memory or threads are short): the
// program cannot draw its window.
bool KeepDrawingThreads() noexcept;

}  // namespace gui
