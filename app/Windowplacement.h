#pragma once
// Where the main window opens: maximised on the whole work area of its
// screen, or at the size and place the user left it in last time. The
// placement is kept in the user's registry store beside the chart settings.

#include <QMargins>
#include <QRect>
#include <QSize>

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

// Where a window framed by the window manager goes to lie over `area`
// (global coordinates): its frame, title bar included, inside the area, so
// that it covers nothing above the area (the menu and the tool bar). It is
// at least `minimum` large; where that takes its frame past the right end
// of the work area `screen`, it moves left (not past the work area's left
// end), and past the bottom, it is lowered no further than to `minimum`.
// `frame` is the frame's width on each side. Returns the window's own
// rectangle, inside its frame.
QRect FramedPlaceOver(const QRect& area, const QMargins& frame, const QSize& minimum, const QRect& screen);
// The frame the window manager draws around `window` (nothing before it
// was framed).
QMargins FrameMargins(const QWidget& window);
// Once the window manager framed `window` (shown by FramedPlaceOver's
// place with a guessed frame), places it again with the frame it drew,
// where that differs from `guess`.
void PlaceAgainWhenFramed(QWidget& window, const QRect& area, const QMargins& guess, const QSize& minimum,
                          const QRect& screen);
