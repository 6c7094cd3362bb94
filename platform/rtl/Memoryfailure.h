#pragma once
// Memory that ran out, and the text a user is shown for it: the standard
// library's own ("std::bad_alloc") tells nothing, so the work that failed
// names what it was computing and what needs less.

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "rtl/Memoryreserve.h"

namespace rtl {

// Memory that could not be had, where the code can say for what ("Not
// enough memory for a curve of 175 channels"): a std::bad_alloc, so that
// every handler of a failed allocation takes it for one.
class ENoMemory : public std::bad_alloc {
public:
    explicit ENoMemory(const std::string& message) : Text(message) {}
    const char* what() const noexcept override { return Text.what(); }

private:
    // Copied without allocating, as an exception must be.
    std::runtime_error Text;
};

// Whether the exception says that memory ran out (a std::bad_alloc, an
// ENoMemory among them).
bool IsOutOfMemory(const std::exception& error);

// The end of work that raised `error`, once the work's frames freed what
// they held, and the text a user is shown for it. Memory that ran out ends
// one way wherever it does: the window's reserve goes back (Memoryreserve.h),
// what the failed work held is freed (by the caller, before, where it is
// not freed with the frames: EndMemoryFailure), the freed memory goes back
// to the system, and only then is anything made that tells it. The text is
// `noMemory` for a failed allocation, which says what was being computed and
// what needs less; for any other exception its own message.
std::string EndFailure(const std::exception& error, const std::string& noMemory);
// The same, except that a failure that names what it wanted memory for (an
// ENoMemory) keeps its own text: for work of one item, where that is the
// most precise.
std::string EndFailureInOwnWords(const std::exception& error, const std::string& noMemory);

// Memory ran out: the window's reserve goes back, `free` lets go of what
// the failed work still holds (units let go of to a helper, say), and the
// freed memory goes back to the system, before anything tells it. Nothing
// raises.
template <typename TFree>
void EndMemoryFailure(TFree&& free) noexcept
{
    ReleaseMemoryReserve();
    try {
        free();
    } catch (...) {
        // Freed later, then: the failure is told all the same.
    }
    GiveBackFreedMemory();
}
inline void EndMemoryFailure() noexcept
{
    EndMemoryFailure([] {});
}

}  // namespace rtl
