#include "app/Errorbox.h"

#include <cstdio>

#include "rtl/Memoryfailure.h"
#include "rtl/Messagebox.h"

namespace {

// The box is the last thing a failed command does, often when memory ran
// out: a box that cannot be made must not end the program. What it would
// have said goes to the standard error stream, which needs no memory.
template <typename F>
void ShowBox(F&& text) noexcept
{
    try {
        rtl::MessageBox(text(), rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
    } catch (...) {
        std::fputs("An error box could not be shown.\n", stderr);
    }
}

}  // namespace

void ShowException(const std::exception& error) noexcept
{
    ShowBox([&error] { return std::string(error.what()); });
}

void ShowFailure(const std::exception& error, const std::string& noMemory) noexcept
{
    ShowBox([&] { return rtl::OwnFailureText(error, noMemory); });
}

void ShowUnknownException() noexcept
{
    ShowBox([] { return std::string("Unknown error"); });
}
