#include "rtl/Disposal.h"

namespace rtl {

namespace {

// Objects freed between two looks at the pause: a few hundred microseconds
// of freeing for the units of a sliding generation.
constexpr std::size_t Slice = 16;

}  // namespace

TDisposal::TDisposal() : TDisposal([](std::function<void()> body) { return std::thread(std::move(body)); }) {}

TDisposal::TDisposal(TThreadStarter start) : Start(std::move(start)) {}

TDisposal::~TDisposal()
{
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Quit = true;
    }
    Changed.notify_all();
    if (Helper.joinable()) Helper.join();
}

void TDisposal::Queue(std::unique_ptr<TBatch>& batch) noexcept
{
    {
        const std::lock_guard<std::mutex> hold(Lock);
        if (!Helper.joinable()) {
            try {
                Helper = Start([this] { HelperLoop(); });
            } catch (...) {
                // No thread to be had (memory, the process's limit): the
                // caller frees the batch itself.
                return;
            }
            if (!Helper.joinable()) return;
        }
        try {
            Waiting.push_back(std::move(batch));
        } catch (...) {
            return;  // the queue could not grow; the batch was not moved
        }
    }
    Changed.notify_all();
}

void TDisposal::HelperLoop()
{
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
        Changed.wait(hold, [this] { return MayFree(); });
        // Ending, the helper still frees everything that is waiting.
        if (Waiting.empty()) return;
        // Only this thread takes batches off the queue: the first stays
        // where it is while the lock is let go.
        TBatch& batch = *Waiting.front();
        Freeing = true;
        hold.unlock();
        const bool emptied = batch.FreeSome(Slice);
        hold.lock();
        if (emptied) {
            std::unique_ptr<TBatch> done = std::move(Waiting.front());
            Waiting.pop_front();
            hold.unlock();
            done.reset();
            hold.lock();
        }
        Freeing = false;
        Changed.notify_all();
    }
}

void TDisposal::Pause(bool paused)
{
    {
        const std::lock_guard<std::mutex> hold(Lock);
        if (Paused == paused) return;
        Paused = paused;
    }
    if (!paused) Changed.notify_all();
}

void TDisposal::Wait()
{
    std::unique_lock<std::mutex> hold(Lock);
    ++Draining;
    Changed.notify_all();
    Changed.wait(hold, [this] { return Waiting.empty() && !Freeing; });
    --Draining;
}

std::size_t TDisposal::Pending() const
{
    const std::lock_guard<std::mutex> hold(Lock);
    return Waiting.size();
}

}  // namespace rtl
