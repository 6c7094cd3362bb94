#pragma once
// Modal dialogs that open where the user can reach them. A window kept on
// top of the others (the analysis-info window) is stacked by the window
// manager above every window that is not kept on top itself, the dialogs of
// the main window included: a dialog opened from there while such a window
// is shown would hold the keyboard under it, out of reach of the mouse, and
// the program would look frozen. A dialog parented to the window it is
// opened from is stacked with that window; one opened while a window kept on
// top is shown is kept on top too.
//
//   TSomeDialog dialog(chart->window());   // parented to where it opens
//   if (gui::ExecDialog(dialog) == QDialog::Accepted) ...

#include <QColor>

#include <optional>

class QDialog;
class QWidget;

namespace gui {

// Whether a window of the program kept on top of the others is shown (not
// minimised), `except` aside.
bool WindowKeptOnTopShown(const QWidget* except = nullptr);

// For a dialog about to be shown (a window that is not visible): keeps it on
// top while a window kept on top is shown, and takes back a hint it gave on
// an earlier showing when none is shown any more, so that a dialog kept for
// the session is not left above other programs' windows. A dialog kept on
// top by its own choice keeps its hint. Nothing for a visible window, whose
// hints cannot change without hiding it.
void KeepAboveWindowsOnTop(QWidget* dialog);

// KeepAboveWindowsOnTop, then the dialog's modal loop; its result. A
// failure raised in one of the dialog's events (Eventguard.h) ended the
// dialog and raises out of here; without room to draw it (Memoryreserve.h)
// the dialog is not shown, and std::bad_alloc raises.
int ExecDialog(QDialog& dialog);

// The platform's colour dialog for solid colours over `parent`, started on
// `color`; nothing when the user cancels.
std::optional<QColor> AskColor(const QColor& color, QWidget* parent);

}  // namespace gui
