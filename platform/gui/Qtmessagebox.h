#pragma once
// The Qt sink of the platform's message boxes and beep. The program installs
// it at start-up; tests keep their recording sink.

#include "rtl/Messagebox.h"

#include <QMessageBox>

#include <vector>

namespace gui {

// The Qt forms of a message box request and of its answer.
QMessageBox::Icon QtIcon(rtl::TMsgIcon icon);
QMessageBox::StandardButtons QtButtons(rtl::TMsgButtons buttons);
QMessageBox::StandardButton QtDefaultButton(rtl::TMsgButtons buttons);
int MsgResultOf(QMessageBox::StandardButton button);
// Shows the request as a modal QMessageBox and returns the platform result.
int ShowQtMessageBox(const rtl::TMessageBoxRequest& request);
// Routes the platform's message boxes and beeps to Qt.
void InstallQtMessageSinks();

// While alive, a box with only an OK button is not shown at once: it is
// posted to the event loop and shown once the event being handled is over.
// A box shown from inside an edit's commit or a focus change runs an event
// loop of its own, in which the widget whose handler asked for it goes on
// (an item view closes and deletes the editor it is still committing): the
// box must wait until the edit has ended. The request is answered OK at
// once, which is what its only button answers. A box that asks a question
// is shown at once, since its answer is needed. Scopes nest; the boxes are
// shown in the order they were asked for, through the sink in place then.
class TPostedBoxes {
public:
    TPostedBoxes();
    ~TPostedBoxes();
    TPostedBoxes(const TPostedBoxes&) = delete;
    TPostedBoxes& operator=(const TPostedBoxes&) = delete;

private:
    rtl::TMessageBoxSink Saved;
    std::vector<rtl::TMessageBoxRequest> Held;
};

}  // namespace gui
