#pragma once
// Memory that ran out, and the text a user is shown for it: the standard
// library's own ("std::bad_alloc") tells nothing, so the work that failed
// names what it was computing and what needs less.

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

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
// The text a user is shown for an exception that ended some work: for a
// failed allocation `noMemory`, which says what was being computed and what
// needs less; for any other exception its own message. It is made right
// after the catch, before any line or box: a failed allocation first gives
// the window's reserve back (Memoryreserve.h), so that they have room.
std::string FailureText(const std::exception& error, const std::string& noMemory);
// The same, except that a failure that names what it wanted memory for (an
// ENoMemory) keeps its own text: for work of one item, where that is the
// most precise.
std::string OwnFailureText(const std::exception& error, const std::string& noMemory);

// The end of work that raised `error` and freed what it held as the raise
// left it (a window's export, a pop-up's command), as every command ends:
// memory that ran out gives the window's reserve and the freed memory back
// to the system, and only then is the text made that tells it (FailureText).
std::string EndFailedWork(const std::exception& error, const std::string& noMemory);

}  // namespace rtl
