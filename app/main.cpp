// The program's entry: the application object, the platform hooks, the main
// window, and the message loop until the main window closes.

#include <QApplication>

#include <exception>
#include <string>

#include "app/Main.h"
#include "app/Programstart.h"
#include "app/Termination.h"
#include "app/Windowplacement.h"
#include "rtl/Messagebox.h"
#include "views/Chartsettings.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::string title = StartProgram();
    try {
        TMainForm form;
        InstallTerminationHandler(&form);
        ShowMainWindow(form, views::ChartSettingsKey);
        // Showing the window runs events (its first states are drawn): a
        // SIGTERM that came then closed it before the event loop began,
        // where the quit of the last window closed does nothing, and the
        // loop would wait for good.
        const int result = form.isVisible() ? QApplication::exec() : 0;
        SaveWindowPlacement(form, views::ChartSettingsKey);
        return result;
    } catch (const std::exception& error) {
        rtl::MessageBox(error.what(), title, rtl::TMsgIcon::Error);
        return 0;
    }
}
