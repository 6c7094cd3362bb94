#pragma once
// Frees objects on a helper thread. Letting go of tens of thousands of
// objects (a gigabyte of curves) takes a thread a good part of a second;
// the window that let go of them answers the user meanwhile.
//
// Hand over only objects that nothing else reaches and whose destructors
// touch nothing but their own memory: the helper runs those destructors
// while the caller goes on. Batches are freed in the order they came, a few
// objects at a time; the destructor of the disposal frees what is still
// waiting before it returns.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace rtl {

class TDisposal {
public:
    // Starts the helper thread running `body`; raises when it cannot.
    using TThreadStarter = std::function<std::thread(std::function<void()> body)>;

    // The helper starts with the first batch.
    TDisposal();
    explicit TDisposal(TThreadStarter start);
    // Frees what is still waiting (paused or not), then ends the helper.
    ~TDisposal();
    TDisposal(const TDisposal&) = delete;
    TDisposal& operator=(const TDisposal&) = delete;

    // Takes the objects and frees them on the helper thread; here and now
    // when no helper can start or there is no memory to queue them.
    template <typename T>
    void Dispose(std::vector<std::unique_ptr<T>> objects)
    {
        if (objects.empty()) return;
        std::unique_ptr<TBatch> batch;
        try {
            batch = std::make_unique<TBatchOf<T>>(std::move(objects));
        } catch (const std::bad_alloc&) {
            objects.clear();  // nothing moved: freed here
            return;
        }
        Queue(batch);
        batch.reset();  // still ours when it could not be queued
    }

    // While paused, the helper frees nothing (after the few objects it may
    // be freeing). The helper's frees and the caller's allocations take
    // turns at the heap's lock: a window pauses the freeing while it works
    // and lets it go on while it waits for the user.
    void Pause(bool paused);
    // Returns once everything handed over so far is freed, paused or not.
    void Wait();
    // The batches handed over and not yet wholly freed.
    std::size_t Pending() const;

private:
    struct TBatch {
        virtual ~TBatch() = default;
        // Frees up to `count` objects, the last first; true when none is left.
        virtual bool FreeSome(std::size_t count) = 0;
    };
    template <typename T>
    struct TBatchOf final : TBatch {
        explicit TBatchOf(std::vector<std::unique_ptr<T>>&& objects) : Objects(std::move(objects)) {}
        bool FreeSome(std::size_t count) override
        {
            for (; count > 0 && !Objects.empty(); --count) Objects.pop_back();
            return Objects.empty();
        }
        std::vector<std::unique_ptr<T>> Objects;
    };

    // Moves the batch into the queue, starting the helper when none runs;
    // leaves it with the caller when that fails.
    void Queue(std::unique_ptr<TBatch>& batch) noexcept;
    void HelperLoop();
    bool MayFree() const { return Quit || (!Waiting.empty() && (!Paused || Draining > 0)); }

    TThreadStarter Start;
    std::thread Helper;
    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::unique_ptr<TBatch>> Waiting;
    bool Freeing = false;  // the helper frees objects of the first batch
    bool Paused = false;
    int Draining = 0;  // callers of Wait
    bool Quit = false;
};

}  // namespace rtl
