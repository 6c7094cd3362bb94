#pragma once
// The Qt sink of the platform's message boxes and beep. The program installs
// it at start-up; tests keep their recording sink.

#include "rtl/Messagebox.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace gui {

// The Qt forms of a message box request and of its answer.
QMessageBox::Icon QtIcon(rtl::TMsgIcon icon);
QMessageBox::StandardButtons QtButtons(rtl::TMsgButtons buttons);
QMessageBox::StandardButton QtDefaultButton(rtl::TMsgButtons buttons, rtl::TMsgResult answer = rtl::mrNone);
int MsgResultOf(QMessageBox::StandardButton button);
// Shows the request as a modal QMessageBox and returns the platform result.
int ShowQtMessageBox(const rtl::TMessageBoxRequest& request);
// Routes the platform's message boxes and beeps to Qt.
void InstallQtMessageSinks();

// While alive, a box with only an OK button is not shown at once: it is
// held and shown once the event being handled is over. A box shown from
// inside an edit's commit or a focus change runs an event loop of its own,
// in which the widget whose handler asked for it goes on (an item view
// closes and deletes the editor it is still committing; the click or key
// that moved the focus goes on under the box): the box must wait until the
// edit has ended. The request is answered OK at once, which is what its
// only button answers. A box that asks a question is shown at once, since
// its answer is needed.
//
// Every scope holds into one queue of the process: once the outermost scope
// has ended, the held boxes are shown one after the other in the order they
// were asked for, whichever scope asked, through the sink in place then. A
// box asked for in a scope about a control (`about`, the edit being left)
// belongs to it: it is not shown once the control is gone or its window has
// closed, and it can be withdrawn while it waits.
class TPostedBoxes {
public:
    explicit TPostedBoxes(QWidget* about = nullptr);
    ~TPostedBoxes();
    TPostedBoxes(const TPostedBoxes&) = delete;
    TPostedBoxes& operator=(const TPostedBoxes&) = delete;

    // The control gets the focus once the box just asked for has been shown
    // (a refused text, to be mended there), or at once when that box was
    // not held. Nothing when the box is not shown.
    static void FocusAfterBox(QWidget* control);
    // A box about `control`, or about a control inside it, waits or is open.
    static bool Pending(const QWidget* control);
    // The boxes about `control`, or about a control inside it, that wait
    // are not shown: a box shown now says what they would.
    static void Withdraw(const QWidget* control);
    // How many boxes have been held so far: a step that changed it held one.
    static unsigned long long HeldCount();

private:
    rtl::TMessageBoxSink Saved;
    QPointer<QWidget> About;
    bool HasAbout = false;
};

}  // namespace gui
