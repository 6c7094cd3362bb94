#include "app/Programstart.h"

#include <QApplication>
#include <QString>

#include "app/Analysiscommands.h"
#include "gui/Qtmessagebox.h"
#include "gui/Tabfocus.h"
#include "rtl/Hooks.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "rtl/Threadstacks.h"

std::string StartProgram()
{
    const std::string title = "Tesk Data Analyser";
    QApplication::setApplicationName(QString::fromStdString(title));
    rtl::SetApplicationTitle(title);
    rtl::LoadLocaleFormatSettings();
    gui::InstallQtMessageSinks();
    gui::InstallTabFocus();
    rtl::SetProcessMessagesHook(ProgramEventPump());
    // Threads take the stack they need, not 8 MiB each of an address-space
    // limit: those started from here on (the passes' helpers, Qt's bus and
    // drawing threads).
    rtl::SetThreadStackSize(rtl::ProgramThreadStackSize);
    // The room kept for the window, before the window takes any: a failure
    // is told in it from the first command on; and the spare for the box
    // of a command that finds no room to start.
    rtl::TakeMemoryReserve();
    rtl::TakeBoxSpare();
    return title;
}
