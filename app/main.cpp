// The program's entry: the application object, the platform hooks, the main
// window, and the message loop until the main window closes.

#include <QApplication>
#include <QTimer>

#include <exception>
#include <memory>
#include <string>

#include "app/Main.h"
#include "app/Programstart.h"
#include "app/Termination.h"
#include "app/Windowplacement.h"
#include "gui/Eventguard.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"
#include "views/Chartsettings.h"

int main(int argc, char* argv[])
{
    // Before any thread starts: what a failed pass frees can then go back
    // to the system (Memoryreserve.h).
    rtl::LimitHeapArenas(rtl::ProgramHeapArenas);
    const std::string title = "Velkor";
    std::unique_ptr<QApplication> application;
    try {
        // Every event is delivered inside one guard: nothing a handler
        // raises reaches Qt's event loop (Eventguard.h).
        application = std::make_unique<gui::TGuardedApplication>(argc, argv);
        StartProgram();
    } catch (const std::exception& error) {
        return StartFailed(error, title);
    }
    try {
        TMainForm form;
        InstallTerminationHandler(&form);
        ShowMainWindow(form, views::ChartSettingsKey);
        // Once the first paint had its room.
        QTimer::singleShot(0, &form, [] { KeepRoomForTheWindow(); });
        // Showing the window runs events (its first states are drawn): a
        // SIGTERM that came then closed it before the event loop began,
        // where the quit of the last window closed does nothing, and the
        // loop would wait for good.
        const int result = form.isVisible() ? QApplication::exec() : 0;
        SaveWindowPlacement(form, views::ChartSettingsKey);
        return result;
    } catch (const std::exception& error) {
        return StartFailed(error, rtl::ApplicationTitle());
    }
}
