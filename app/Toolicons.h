#pragma once
// The pictures of the main window: the tool bar's image list, the two list
// icons (not analysed, analysed) and the program's icon. Commands every
// program has (open, save, stop, information, settings) take the desktop's
// own icons; the others show the curve they make, painted in code so that
// the program carries no image files.

#include <QIcon>

#include "app/Toolimages.h"

QIcon ToolBarImage(int index);
// 0 not analysed, 1 analysed.
QIcon ListBoxImage(int index);
QIcon ProgramIcon();
