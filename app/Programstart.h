#pragma once
// What the program sets up once its application object exists and before
// its main window: the program's name and title, the locale's number
// formats, where Qt's messages go, that a click on a tab takes the focus,
// the event pump long calculations call, the stacks of the threads
// (Threadstacks.h) and the room kept for the window (Memoryreserve.h). The program's entry and the
// start-up benchmark start the same way.

#include <string>

// Call once, after the QApplication is made. Returns the program's title.
std::string StartProgram();
