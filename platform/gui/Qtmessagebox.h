#pragma once
// The Qt sink of the platform's message boxes and beep. The program installs
// it at start-up; tests keep their recording sink.

#include "rtl/Messagebox.h"

#include <QMessageBox>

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

}  // namespace gui
