#include "gui/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QSize>
#include <QWidget>

#include <cstddef>
#include <new>

#include "gui/Eventguard.h"
#include "rtl/Memoryreserve.h"

namespace gui {

namespace {

// Marks the hint this file gave, so that it takes back only its own.
constexpr const char* KeptAboveProperty = "velkorKeptAboveWindowsOnTop";

}  // namespace

bool WindowKeptOnTopShown(const QWidget* except)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows)
        if (window != except && window->isVisible() && !window->isMinimized() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

void KeepAboveWindowsOnTop(QWidget* dialog)
{
    if (dialog == nullptr || !dialog->isWindow() || dialog->isVisible()) return;
    const bool onTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    const bool ours = dialog->property(KeptAboveProperty).toBool();
    if (onTop && !ours) return;
    const bool wanted = WindowKeptOnTopShown(dialog);
    if (wanted == onTop) return;
    // Set before the dialog is shown: the hint then travels with its first
    // mapping, and the window system never sees the dialog without it.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, wanted);
    dialog->setProperty(KeptAboveProperty, wanted);
}

int ExecDialog(QDialog& dialog)
{
    KeepAboveWindowsOnTop(&dialog);
    // Without room to draw the dialog, what the allocator keeps of freed
    // memory goes back to the system first. Still without, the room kept
    // for the window is the last there is: after a failed pass it is what
    // lets the user open Options and ask for less. The dialog is drawn in
    // it, and it is taken again once the dialog closed (else by the next
    // command). Without room even then, its command fails before the
    // dialog is shown, and the box that tells it is drawn in that room.
    const QSize size = dialog.sizeHint().expandedTo(dialog.minimumSize());
    const double ratio = dialog.devicePixelRatioF();
    const auto buffer = static_cast<std::size_t>(4.0 * size.width() * size.height() * ratio * ratio);
    bool inReserve = false;
    if (!rtl::RoomForANewWindow(buffer)) {
        rtl::GiveBackFreedMemory();
        if (!rtl::RoomForANewWindow(buffer)) {
            if (!rtl::MemoryReserveHeld()) throw std::bad_alloc();
            rtl::ReleaseMemoryReserve();
            if (!rtl::RoomForANewWindow(buffer)) throw std::bad_alloc();
            inReserve = true;
        }
    }
    // A failure in one of the dialog's events ended it: its command ends
    // as a failed command, here, where Qt's modal loop has returned.
    const TTakeEventFailures failures;
    const int result = dialog.exec();
    failures.RaiseFailure();
    if (inReserve) rtl::TakeMemoryReserve();
    return result;
}

std::optional<QColor> AskColor(const QColor& color, QWidget* parent)
{
    QColorDialog dialog(color, parent);
    if (ExecDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}

}  // namespace gui
