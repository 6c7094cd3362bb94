#include "rtl/Messagebox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace rtl {

namespace {

// Without a display the box goes to stderr and the default button answers.
int DefaultMessageBox(const TMessageBoxRequest& request)
{
    std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), request.Text.c_str());
    if (request.Default != mrNone) return request.Default;
    switch (request.Buttons) {
    case TMsgButtons::YesNo:
    case TMsgButtons::YesNoCancel: return mrYes;
    case TMsgButtons::Ok:
    case TMsgButtons::OkCancel: break;
    }
    return mrOk;
}

struct TSinks {
    std::mutex Mutex;
    TMessageBoxSink MessageBox;
    TBeepSink Beep;
    std::string Title = "Velkor";
};

// Built on first use so that a plug-in's static initialiser may already show a box.
TSinks& Sinks()
{
    static TSinks sinks;
    return sinks;
}

}  // namespace

int MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon, TMsgButtons buttons,
               TMsgResult defaultAnswer)
{
    TMessageBoxSink sink;
    {
        std::lock_guard lock(Sinks().Mutex);
        sink = Sinks().MessageBox;
    }
    const TMessageBoxRequest request{text, caption, icon, buttons, defaultAnswer};
    // Called outside the lock: a sink may itself show another box.
    return sink ? sink(request) : DefaultMessageBox(request);
}

void MessageBeep()
{
    TBeepSink sink;
    {
        std::lock_guard lock(Sinks().Mutex);
        sink = Sinks().Beep;
    }
    if (sink) sink();
}

TMessageBoxSink SetMessageBoxSink(TMessageBoxSink sink)
{
    std::lock_guard lock(Sinks().Mutex);
    return std::exchange(Sinks().MessageBox, std::move(sink));
}

TBeepSink SetBeepSink(TBeepSink sink)
{
    std::lock_guard lock(Sinks().Mutex);
    return std::exchange(Sinks().Beep, std::move(sink));
}

const std::string& ApplicationTitle()
{
    return Sinks().Title;
}

void SetApplicationTitle(const std::string& title)
{
    Sinks().Title = title;
}

}  // namespace rtl
