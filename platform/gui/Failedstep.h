#pragma once
// How a step of a dialog ends when it raised, for the dialogs below the
// program's window: the program installs the end its commands have (the
// window's reserve given back, what the failed work held freed, the freed
// memory given back to the system, one box), so that a dialog's failure is
// told in the same words and order as a command's. Without one (a dialog on
// its own): memory given back, then one box.

#include <exception>
#include <functional>

namespace gui {

// `error` null: something thrown that is no std::exception. `noMemory` is
// what the step was doing, for memory that ran out; `caption` titles the box.
using TFailedStepEnd = std::function<void(const std::exception* error, const char* noMemory, const char* caption)>;

void SetFailedStepEnd(TFailedStepEnd end);
// Raises nothing.
void EndFailedStep(const std::exception* error, const char* noMemory, const char* caption) noexcept;

}  // namespace gui
