// The room the window needs right after memory ran out, behind
// rtl::DefaultMemoryReserveSize: lines written to the progress list, one
// repaint of the maximised main window and an error box shown over it.
//
//   Reservesize_bench             times one take and one release of the
//                                 reserve: what every command adds
//   Reservesize_bench --measure   shows the main window maximised on the
//                                 screen, writes lines to its progress list,
//                                 repaints it and shows a box over it, and
//                                 prints for each step how far the address
//                                 space and the heap in use grew (KiB)
//
// The figure is the display server's, e.g. a screen of 1920 x 1080:
//   xvfb-run -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build-rel/bench/Reservesize_bench --measure
// The offscreen platform is used unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/Generationcommand.h"
#include "app/Main.h"
#include "app/Programstart.h"
#include "gui/Eventguard.h"
#include "app/Windowplacement.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"
#include "views/Chartsettings.h"

// --- The heap in use, counted by the allocator's entry points ---

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<std::int64_t> HeapInUse{0};
std::atomic<std::int64_t> HeapPeak{0};

void Count(std::int64_t bytes)
{
    const std::int64_t now = HeapInUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = HeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !HeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

void* Counted(void* p)
{
    if (p != nullptr) Count(static_cast<std::int64_t>(::malloc_usable_size(p)));
    return p;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    return Counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size)
{
    return Counted(__libc_calloc(count, size));
}
void* realloc(void* p, std::size_t size)
{
    const auto was = static_cast<std::int64_t>(p != nullptr ? ::malloc_usable_size(p) : 0);
    void* moved = __libc_realloc(p, size);
    if (moved != nullptr || size == 0) Count(-was);
    return Counted(moved);
}
void free(void* p)
{
    if (p != nullptr) Count(-static_cast<std::int64_t>(::malloc_usable_size(p)));
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = Counted(__libc_memalign(alignment, size));
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

// --- What the window takes ---

std::int64_t AddressSpace()
{
    std::int64_t kib = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::sscanf(line, "VmSize: %ld kB", &kib) == 1) break;
        std::fclose(status);
    }
    return kib * 1024;
}

struct TGrowth {
    std::int64_t AddressSpace = 0;
    std::int64_t HeapPeak = 0;
};

// How far `step` made the address space (sampled every few milliseconds
// while events run, and at the end) and the heap in use (exactly) grow.
TGrowth Measure(const std::function<void(const std::function<void()>& sample)>& step)
{
    const std::int64_t space = AddressSpace();
    const std::int64_t heap = HeapInUse.load();
    HeapPeak.store(heap);
    std::int64_t spacePeak = space;
    const auto sample = [&spacePeak] { spacePeak = std::max(spacePeak, AddressSpace()); };
    step(sample);
    sample();
    return {spacePeak - space, HeapPeak.load() - heap};
}

void Settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

int MeasureRoom()
{
    int argc = 1;
    char program[] = "Reservesize_bench";
    char* argv[] = {program, nullptr};
    gui::TGuardedApplication application(argc, argv);
    StartProgram();
    TMainForm form;
    ShowMainWindow(form, views::ChartSettingsKey);
    form.showMaximized();
    Settle(1500);
    std::printf("window %d x %d\n", form.width(), form.height());
    std::printf("%-34s %12s %12s\n", "step", "space KiB", "heap KiB");
    std::int64_t need = 0;
    const auto report = [&need](const char* what, const TGrowth& growth) {
        std::printf("%-34s %12ld %12ld\n", what, static_cast<long>(growth.AddressSpace / 1024),
                    static_cast<long>(growth.HeapPeak / 1024));
        need += std::max(growth.AddressSpace, growth.HeapPeak);
    };

    report("100 progress lines, drawn", Measure([&form](const std::function<void()>& sample) {
               for (int i = 0; i < 50; ++i) {
                   form.AddProgressMessage("Error generating IG for DataSet_" + std::to_string(0.015 + i * 0.03) + ":",
                                           -1);
                   form.AddProgressMessage(" Not enough memory to compute the initial guesses.", -1);
                   sample();
               }
               Settle(300);
           }));
    report("repaint of the window", Measure([&form](const std::function<void()>&) { form.repaint(); }));
    report("error box over the window", Measure([](const std::function<void()>& sample) {
               QTimer sampler;
               QObject::connect(&sampler, &QTimer::timeout, sample);
               sampler.start(5);
               QElapsedTimer shown;
               QTimer closer;
               QObject::connect(&closer, &QTimer::timeout, [&shown] {
                   auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                   if (box == nullptr || !box->isVisible()) return;
                   if (!shown.isValid()) shown.start();
                   // Drawn and left up a moment, as a user reads it.
                   if (shown.elapsed() > 400) box->done(QMessageBox::Ok);
               });
               closer.start(20);
               rtl::MessageBox(TGenerationCommand::NoMemoryToStartText, rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
           }));
    std::printf("%-34s %12ld KiB\n", "needed in all", static_cast<long>(need / 1024));
    std::printf("%-34s %12ld KiB\n", "kept (DefaultMemoryReserveSize)",
                static_cast<long>(rtl::DefaultMemoryReserveSize / 1024));
    return 0;
}

// --- What every command adds ---

void TakeAndRelease(benchmark::State& state)
{
    for (auto _ : state) {
        if (!rtl::TakeMemoryReserve()) {
            state.SkipWithError("no room for the reserve");
            return;
        }
        rtl::ReleaseMemoryReserve();
    }
}
BENCHMARK(TakeAndRelease);

}  // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) return MeasureRoom();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
