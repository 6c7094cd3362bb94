// The program's entry: the application object, the platform hooks, the main
// window, and the message loop until the main window closes.

#include <QApplication>

#include <exception>

#include "app/Analysiscommands.h"
#include "app/Main.h"
#include "app/Termination.h"
#include "app/Windowplacement.h"
#include "gui/Qtmessagebox.h"
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "views/Chartsettings.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::string title = "Tesk Data Analyser";
    QApplication::setApplicationName(QString::fromStdString(title));
    rtl::SetApplicationTitle(title);
    rtl::LoadLocaleFormatSettings();
    gui::InstallQtMessageSinks();
    rtl::SetProcessMessagesHook(ProgramEventPump());
    try {
        TMainForm form;
        InstallTerminationHandler(&form);
        ShowMainWindow(form, views::ChartSettingsKey);
        const int result = QApplication::exec();
        SaveWindowPlacement(form, views::ChartSettingsKey);
        return result;
    } catch (const std::exception& error) {
        rtl::MessageBox(error.what(), title, rtl::TMsgIcon::Error);
        return 0;
    }
}
