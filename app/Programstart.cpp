#include "app/Programstart.h"

#include <QApplication>
#include <QString>

#include <cstddef>
#include <cstdio>

#include "app/Analysiscommands.h"
#include "gui/Qtmessagebox.h"
#include "gui/Tabfocus.h"
#include "gui/Eventguard.h"
#include "rtl/Hooks.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "rtl/Threadstacks.h"

namespace {

const char* const NoRoomToDrawText =
    "Not enough memory to start: the window could not be drawn. Close other programs, or raise the memory limit, "
    "and start again.";

// What building the main window and its first paint take of the address
// space: about 9 MiB headless at the least a start got through with, and
// the buffer of a window maximised on a screen of 1920 x 1080 (8 MiB).
constexpr std::size_t RoomToShowTheWindow = std::size_t(16) << 20;

}  // namespace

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
    // The drawing library does not survive allocations that fail while it
    // builds and first draws a window (a null pointer used in its own
    // frames): a start without the room for that says so instead.
    if (!gui::KeepDrawingThreads() || !rtl::AddressSpaceHasRoom(RoomToShowTheWindow))
        throw rtl::ENoMemory(NoRoomToDrawText);
    return title;
}

void KeepRoomForTheWindow() noexcept
{
    // Room to draw is as much again as the reserve besides it (RoomToDraw):
    // the reserve and the spare are taken only where that is left after them.
    if (!rtl::AddressSpaceHasRoom(2 * rtl::MemoryReserveSize() + rtl::DefaultBoxSpareSize)) return;
    rtl::TakeMemoryReserve();
    rtl::TakeBoxSpare();
}

int StartFailed(const std::exception& error, const std::string& title) noexcept
{
    const bool noMemory = rtl::IsOutOfMemory(error);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), noMemory ? NoRoomToDrawText : error.what());
    if (!noMemory) rtl::ShowErrorBox([&error] { return std::string(error.what()); }, title.c_str());
    return 1;
}
