#include "gui/Failedstep.h"

#include <string>
#include <utility>

#include "rtl/Memoryfailure.h"
#include "rtl/Messagebox.h"

namespace gui {

namespace {

TFailedStepEnd& InstalledEnd()
{
    static TFailedStepEnd end;
    return end;
}

}  // namespace

void SetFailedStepEnd(TFailedStepEnd end)
{
    InstalledEnd() = std::move(end);
}

void EndFailedStep(const std::exception* error, const char* noMemory, const char* caption) noexcept
{
    if (const TFailedStepEnd& end = InstalledEnd()) {
        try {
            end(error, noMemory, caption);
            return;
        } catch (...) {
            // The program's end raises nothing; a failure told in none is
            // told here all the same.
        }
    }
    rtl::ShowErrorBox(
        [&] { return error != nullptr ? rtl::EndFailureInOwnWords(*error, noMemory) : std::string("Unknown error"); },
        caption);
}

}  // namespace gui
