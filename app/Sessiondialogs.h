#pragma once
// The dialogs the main window creates once at start-up and shows again and
// again (data export, macro-time export, shift detection, histogram
// preview): each is a child of the main window, so every showing finds the
// choices the user made at the one before.

#include <QString>
#include <QWidget>

// The main window's one dialog of the class, created at the first call.
template <class TDialog>
TDialog& SessionDialog(QWidget* mainWindow)
{
    if (auto* dialog = mainWindow->findChild<TDialog*>(QString(), Qt::FindDirectChildrenOnly)) return *dialog;
    return *new TDialog(mainWindow);
}

// Creates the four at start-up.
void CreateSessionDialogs(QWidget* mainWindow);
