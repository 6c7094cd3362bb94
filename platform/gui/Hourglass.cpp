#include "gui/Hourglass.h"

#include <QApplication>
#include <QCursor>

namespace gui {

THourglassCursor::THourglassCursor() : owned_(!IsHourglass())
{
    if (owned_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

THourglassCursor::~THourglassCursor()
{
    if (owned_)
        QApplication::restoreOverrideCursor();
}

bool THourglassCursor::IsHourglass()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

}  // namespace gui
