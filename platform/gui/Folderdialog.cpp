/*
 * Shows Qt's folder picker. Folder is overwritten only when the user picks a folder.
 */
#include "gui/Folderdialog.h"

#include <QFileDialog>

namespace gui {

bool TApFolderDialog::Execute(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, Title, Folder);
    if (folder.isEmpty()) return false;
    Folder = folder;
    return true;
}

}  // namespace gui
