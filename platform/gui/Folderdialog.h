#pragma once
// The folder picker: Folder holds the start folder and, after Execute, the choice.

#include <QString>

class QWidget;

namespace gui {

class TApFolderDialog {
public:
    QString Title = QStringLiteral("Select Folder");
    QString Folder;
    // True when the user chose a folder (then Folder is set).
    bool Execute(QWidget* parent = nullptr);
};

}  // namespace gui
