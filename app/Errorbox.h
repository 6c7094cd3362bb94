#pragma once
// The program's error box: what a command shows when its work raised.

#include <exception>

// The error's text in a box titled with the program's name.
void ShowException(const std::exception& error);
// The same for something thrown that is no std::exception.
void ShowUnknownException();
