/*
 * Sets the wait cursor as an application override for the object's lifetime. It restores the
 * cursor only if this object set it.
 */
#include "gui/Hourglass.h"

#include <QApplication>
#include <QCursor>

namespace gui {

THourglassCursor::THourglassCursor() : Owned(!IsHourglass())
{
    if (Owned) QApplication::setOverrideCursor(Qt::WaitCursor);
}

THourglassCursor::~THourglassCursor()
{
    if (Owned) QApplication::restoreOverrideCursor();
}

bool THourglassCursor::IsHourglass()
{
    const QCursor* cursor = QApplication::overrideCursor();
    // Only the override cursor is checked; a widget's own cursor does not count.
    return cursor && cursor->shape() == Qt::WaitCursor;
}

}  // namespace gui
