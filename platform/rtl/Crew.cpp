#include "rtl/Crew.h"

#include <algorithm>

namespace rtl {

TCrew::TCrew(unsigned helpers)
{
    Threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) Threads.emplace_back([this] { HelperLoop(); });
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
    const unsigned hardware = std::thread::hardware_concurrency();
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
    while (!Ended.load(std::memory_order_relaxed)) {
        const std::size_t k = Next.fetch_add(1, std::memory_order_relaxed);
        if (k >= Count) break;
        try {
            work(k);
        } catch (...) {
            Fail();
            break;
        }
        const std::size_t done = Done.fetch_add(1, std::memory_order_relaxed) + 1;
        if (between != nullptr && done < Count && !(*between)(done)) {
            Ended.store(true, std::memory_order_relaxed);
            return false;
        }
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
        if (++Finished == Threads.size()) Settled.notify_one();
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
        // the next job must not start while one still reads this one.
        std::unique_lock<std::mutex> hold(Lock);
        Settled.wait(hold, [&] { return Finished == Threads.size(); });
        error = Error;
        Error = nullptr;
        Work = nullptr;
    }
    if (error) std::rethrow_exception(error);
    return going;
}

}  // namespace rtl
