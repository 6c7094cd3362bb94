#pragma once
// What the program sets up once its application object exists and before
// its main window: the program's name and title, the locale's number
// formats, where Qt's messages go, that a click on a tab takes the focus,
// the event pump long calculations call, the stacks of the threads
// (Threadstacks.h) and the threads Qt draws with (Eventguard.h); once the
// main window is shown, the room kept for the window (Memoryreserve.h).
// The program's entry and the start-up benchmark start the same way.

#include <exception>
#include <string>

// Call once, after the application object is made. Returns the program's
// title. Raises when the program could not draw its window.
std::string StartProgram();

// The room kept for the window and the box's spare, taken once the main
// window is shown and only where it keeps room to draw besides them: at a
// start near the limit they would leave its first paint none. Not taken
// here, they are taken by the first command (which says so when it cannot).
void KeepRoomForTheWindow() noexcept;

// A start that failed: said on the error output (a box may have no room,
// nor a window to stand over), and in a box when memory did not run out.
// Returns the program's exit status.
int StartFailed(const std::exception& error, const std::string& title) noexcept;
