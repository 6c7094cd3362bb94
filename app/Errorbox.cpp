#include "app/Errorbox.h"

#include <string>
#include <utility>

#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"

namespace {

// The box is the last thing a failed command does, often when memory ran
// out: one that cannot be made must not end the program.
template <typename F>
void ShowBox(F&& text, const char* caption = nullptr) noexcept
{
    if (caption != nullptr) return rtl::ShowErrorBox(std::forward<F>(text), caption);
    rtl::ShowErrorBox(std::forward<F>(text), rtl::ApplicationTitle().c_str());
}

}  // namespace

void ShowException(const std::exception& error) noexcept
{
    ShowBox([&error] { return std::string(error.what()); });
}

void ShowFailure(const std::exception& error, std::string_view noMemory, const char* caption) noexcept
{
    // The reserve kept for the window, and what the allocator kept of the
    // failed work, go back to the system before the box is made.
    ShowBox([&] { return rtl::EndFailureInOwnWords(error, std::string(noMemory)); }, caption);
}

void ShowUnknownException(const char* caption) noexcept
{
    ShowBox([] { return std::string("Unknown error"); }, caption);
}

void ShowErrorText(const char* text) noexcept
{
    ShowBox([text] { return std::string(text); });
}
