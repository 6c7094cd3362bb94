#include "app/Programstart.h"

#include <QApplication>
#include <QString>

#include "app/Analysiscommands.h"
#include "gui/Qtmessagebox.h"
#include "gui/Tabfocus.h"
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

std::string StartProgram()
{
    const std::string title = "Tesk Data Analyser";
    QApplication::setApplicationName(QString::fromStdString(title));
    rtl::SetApplicationTitle(title);
    rtl::LoadLocaleFormatSettings();
    gui::InstallQtMessageSinks();
    gui::InstallTabFocus();
    rtl::SetProcessMessagesHook(ProgramEventPump());
    return title;
}
