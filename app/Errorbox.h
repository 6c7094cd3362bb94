#pragma once
// The program's error box: what a command shows when its work raised. None
// of them raises: a box that cannot be made (no memory left for it) is
// given up, and the window goes on.

#include <exception>
#include <string_view>

// The error's text in a box titled with the program's name.
void ShowException(const std::exception& error) noexcept;
// The same, except that memory that ran out reads `noMemory` (what the
// command was doing), unless the failure names what it wanted memory for;
// the window's reserve and the memory freed so far go back to the system
// first (Memoryreserve.h). A dialog's step titles it with the dialog's
// `caption`.
void ShowFailure(const std::exception& error, std::string_view noMemory, const char* caption = nullptr) noexcept;
// The same for something thrown that is no std::exception.
void ShowUnknownException(const char* caption = nullptr) noexcept;
// A failure the caller words itself.
void ShowErrorText(const char* text) noexcept;
