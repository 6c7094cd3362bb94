#pragma once
// A request to end the program from outside (SIGTERM from the session or a
// script, SIGINT from a terminal) closes the main window the same way File >
// Exit does, so that the configuration is written and everything is freed
// in order. Open modal dialogs end first, as their Cancel would.

class QWidget;

// Routes SIGTERM and SIGINT to `window`->close() on the GUI thread, once
// per program window (the program has one).
void InstallTerminationHandler(QWidget* window);
