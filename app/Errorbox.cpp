#include "app/Errorbox.h"

#include <utility>

#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"

namespace {

// The box is the last thing a failed command does, often when memory ran
// out: one that cannot be made must not end the program.
template <typename F>
void ShowBox(F&& text) noexcept
{
    rtl::ShowErrorBox(std::forward<F>(text), rtl::ApplicationTitle().c_str());
}

}  // namespace

void ShowException(const std::exception& error) noexcept
{
    ShowBox([&error] { return std::string(error.what()); });
}

void ShowFailure(const std::exception& error, const std::string& noMemory) noexcept
{
    // The reserve kept for the window, and what the allocator kept of the
    // failed work, go back to the system before the box is made.
    ShowBox([&] { return rtl::EndFailureInOwnWords(error, noMemory); });
}

void ShowUnknownException() noexcept
{
    ShowBox([] { return std::string("Unknown error"); });
}

void ShowErrorText(const char* text) noexcept
{
    ShowBox([text] { return std::string(text); });
}
