// The program's entry: the application object, the platform hooks, the main
// window, and the message loop until the main window closes.

#include <QApplication>

#include <exception>

#include "app/Main.h"
#include "app/Termination.h"
#include "gui/Qtmessagebox.h"
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::string title = "Tesk Data Analyser";
    QApplication::setApplicationName(QString::fromStdString(title));
    rtl::SetApplicationTitle(title);
    rtl::LoadLocaleFormatSettings();
    gui::InstallQtMessageSinks();
    rtl::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    try {
        TMainForm form;
        InstallTerminationHandler(&form);
        form.showMaximized();
        return QApplication::exec();
    } catch (const std::exception& error) {
        rtl::MessageBox(error.what(), title, rtl::TMsgIcon::Error);
        return 0;
    }
}
