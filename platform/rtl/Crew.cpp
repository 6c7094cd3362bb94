#include "rtl/Crew.h"

#include <algorithm>
#include <utility>

namespace rtl {

TCrew::TCrew(unsigned helpers) : TCrew(helpers, [](std::function<void()> body) { return std::thread(std::move(body)); })
{
}

TCrew::TCrew(unsigned helpers, const TThreadStarter& start)
{
    try {
        Threads.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i) Threads.push_back(start([this] { HelperLoop(); }));
    } catch (...) {
        // Short of memory or of threads: those that started share the
        // jobs with the caller, and asking for more would only fail again.
    }
    const std::lock_guard<std::mutex> hold(Lock);
    Started = static_cast<unsigned>(Threads.size());
}

TCrew::~TCrew()
{
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Quit = true;
    }
    Wake.notify_all();
    for (std::thread& thread : Threads) thread.join();
}

unsigned TCrew::MachineHelpers(unsigned most)
{
    // The C library reads the count from a system file on every call; a
    // pass that asked each time paid for a file open.
    static const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 1 ? std::min(hardware - 1, most) : 0;
}

void TCrew::Fail()
{
    const std::lock_guard<std::mutex> hold(Lock);
    if (!Error) Error = std::current_exception();
    Ended.store(true, std::memory_order_relaxed);
}

bool TCrew::TakeItems(const std::function<bool(std::size_t)>* between)
{
    const std::function<void(std::size_t)>& work = *Work;
    try {
        while (!Ended.load(std::memory_order_relaxed)) {
            const std::size_t k = Next.fetch_add(1, std::memory_order_relaxed);
            if (k >= Count) break;
            work(k);
            const std::size_t done = Done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (between != nullptr && done < Count && !(*between)(done)) {
                Ended.store(true, std::memory_order_relaxed);
                return false;
            }
        }
    } catch (...) {
        // The caller's `between` too: raised out of Run at once, it would
        // leave the helpers running a job whose work may be gone.
        Fail();
    }
    return true;
}

void TCrew::HelperLoop()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
        Wake.wait(hold, [&] { return Quit || Serial != seen; });
        if (Quit) return;
        seen = Serial;
        hold.unlock();
        TakeItems(nullptr);
        hold.lock();
        if (++Finished == Started) Settled.notify_one();
    }
}

bool TCrew::Run(std::size_t count, const std::function<void(std::size_t)>& work,
                const std::function<bool(std::size_t)>& between)
{
    if (count == 0) return true;
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Work = &work;
        Count = count;
        Next.store(0, std::memory_order_relaxed);
        Done.store(0, std::memory_order_relaxed);
        Ended.store(false, std::memory_order_relaxed);
        Error = nullptr;
        Finished = 0;
        ++Serial;
    }
    Wake.notify_all();
    const bool going = TakeItems(&between);
    std::exception_ptr error;
    {
        // Every helper takes the job, even one that finds nothing left:
        // the next job must not start while one still reads this one, and
        // the caller's work must outlive every item of it.
        std::unique_lock<std::mutex> hold(Lock);
        Settled.wait(hold, [&] { return Finished == Started; });
        error = std::move(Error);
        Error = nullptr;
        Work = nullptr;
    }
    if (error) std::rethrow_exception(error);
    return going;
}

}  // namespace rtl
