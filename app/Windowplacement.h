#pragma once
// Where the main window opens: maximised on the whole work area of its
// screen, or at the size and place the user left it in last time. The
// placement is kept in the user's registry store beside the chart settings.

#include <string>

class QWidget;

// The section the placement is kept in.
inline constexpr const char* WindowPlacementSection = "MainForm placement";

// Shows the window as it was left; maximised when nothing is stored. The
// window is also sized to the screen's work area first, so that it fills the
// screen where no window manager maximises it.
void ShowMainWindow(QWidget& window, const std::string& keyPath);
// Keeps the window's state and its size and place when not maximised, the
// size at most the screen's work area; false when the store cannot be
// written.
bool SaveWindowPlacement(const QWidget& window, const std::string& keyPath);
