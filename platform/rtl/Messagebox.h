#pragma once
// Message boxes and the beep go through one process-wide sink. The program
// installs a sink that shows Qt boxes; tests install one that records; the
// default writes the box to stderr and answers with the default button.

#include <cstdio>
#include <functional>
#include <string>

namespace rtl {

enum class TMsgIcon { None, Error, Warning, Information, Question };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
// The answers, numbered as the platform's dialog results.
enum TMsgResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct TMessageBoxRequest {
    std::string Text;
    std::string Caption;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
    // The answer of the default button (Enter); mrNone: the first button,
    // Yes or OK. A question whose Yes cannot be undone defaults to No.
    TMsgResult Default = mrNone;
};

using TMessageBoxSink = std::function<int(const TMessageBoxRequest&)>;
using TBeepSink = std::function<void()>;

// Shows a modal box through the sink and returns its result.
int MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
               TMsgButtons buttons = TMsgButtons::Ok, TMsgResult defaultAnswer = mrNone);
// The default system beep.
void MessageBeep();

// Install a sink; an empty function restores the default. Each returns the
// sink it replaces so that a scope can restore it.
TMessageBoxSink SetMessageBoxSink(TMessageBoxSink sink);
TBeepSink SetBeepSink(TBeepSink sink);

// The application's title (caption of the uniform error and warning boxes).
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// The error box a failed piece of work ends with, often when memory ran
// out: `text` makes its words inside the guard. Nothing raises from here: a
// box that cannot be made (no memory left even for it) is given up for a
// line on the standard error stream, which needs no memory, and the window
// goes on.
template <typename TText>
void ShowErrorBox(TText&& text, const char* caption) noexcept
{
    try {
        MessageBox(text(), caption, TMsgIcon::Error);
    } catch (...) {
        std::fputs("An error box could not be shown.\n", stderr);
    }
}

}  // namespace rtl
