#pragma once
// The program's uniform error and warning boxes: modal, one OK button, an
// optional beep first. The plain forms are captioned with the application's
// title. The *AndFocus forms call `focus` (when set) after the box closes,
// so that a form can put the cursor back on the control the message is about.
// Each returns the box's result.

#include <functional>
#include <string>

int ShowErrorWithCaption(const std::string& text, const std::string& caption, bool beep = true);
int ShowError(const std::string& text, bool beep = true);
int ShowErrorAndFocus(const std::string& text, const std::function<void()>& focus, bool beep = true);
int ShowWarningWithCaption(const std::string& text, const std::string& caption, bool beep = true);
int ShowWarning(const std::string& text, bool beep = true);
int ShowWarningAndFocus(const std::string& text, const std::function<void()>& focus, bool beep = true);
