/*
 * Wraps rtl::MessageBox in error and warning forms that all pass through ShowBox, which beeps
 * first when asked and offers one OK button. The forms differ only in icon and caption, and the
 * plain ones take the application title.
 */
#include "SysLib/Messages.h"

#include "rtl/Messagebox.h"

namespace {

int ShowBox(const std::string& text, const std::string& caption, rtl::TMsgIcon icon, bool beep)
{
    // The beep sounds before the box opens, not after it closes.
    if (beep) rtl::MessageBeep();
    return rtl::MessageBox(text, caption, icon, rtl::TMsgButtons::Ok);
}

}  // namespace

int ShowErrorWithCaption(const std::string& text, const std::string& caption, bool beep)
{
    return ShowBox(text, caption, rtl::TMsgIcon::Error, beep);
}

int ShowError(const std::string& text, bool beep)
{
    return ShowBox(text, rtl::ApplicationTitle(), rtl::TMsgIcon::Error, beep);
}

int ShowErrorAndFocus(const std::string& text, const std::function<void()>& focus, bool beep)
{
    const int result = ShowError(text, beep);
    // focus runs only after the box returns, and an empty function is skipped.
    if (focus) focus();
    return result;
}

int ShowWarningWithCaption(const std::string& text, const std::string& caption, bool beep)
{
    return ShowBox(text, caption, rtl::TMsgIcon::Warning, beep);
}

int ShowWarning(const std::string& text, bool beep)
{
    return ShowBox(text, rtl::ApplicationTitle(), rtl::TMsgIcon::Warning, beep);
}

int ShowWarningAndFocus(const std::string& text, const std::function<void()>& focus, bool beep)
{
    const int result = ShowWarning(text, beep);
    if (focus) focus();
    return result;
}
