// From nothing to the main window on screen, as the program starts: the
// application object, the main window over the build's own Lib/ (the plug-in
// scan included) and its first show, until the window has been painted.
//
//   Startup_bench                 times construction and first show of the
//                                 main window, again and again in one process
//   Startup_bench --first-show [PNG]
//                                 starts once, shows the main window and ends
//                                 as soon as it has been painted (saving the
//                                 window to PNG when given): the program to
//                                 count start-up instructions with, e.g.
//   QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind build-rel/bench/Startup_bench --first-show
//
// The offscreen platform is used unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPixmap>
#include <QString>

#include <cstdlib>
#include <cstring>

#include "app/Main.h"
#include "app/Programstart.h"
#include "gui/Eventguard.h"
#include "app/Windowplacement.h"
#include "framework/Objectsloader.h"
#include "views/Chartsettings.h"

namespace {

// Notes the first paint of the window it watches.
class TPaintWatch : public QObject {
public:
    bool Painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) Painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Builds the main window, shows it as the program does and runs the event
// loop until the window has been painted (at most 10 s). False when it was
// not painted.
bool ShowMainWindowOnce(const QString& picture = {})
{
    TMainForm form;
    TPaintWatch watch;
    form.installEventFilter(&watch);
    ShowMainWindow(form, views::ChartSettingsKey);
    QElapsedTimer clock;
    clock.start();
    while (!watch.Painted && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Whatever the show queued (layouts, deferred deletes) runs before the end.
    QApplication::processEvents();
    if (!picture.isEmpty()) form.grab().save(picture);
    return watch.Painted;
}

void FirstShow(benchmark::State& state)
{
    for (auto _ : state)
        if (!ShowMainWindowOnce()) {
            state.SkipWithError("the main window was not painted");
            return;
        }
}
BENCHMARK(FirstShow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::TGuardedApplication application(argc, argv);
    StartProgram();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--first-show") == 0)
            return ShowMainWindowOnce(i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString()) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
