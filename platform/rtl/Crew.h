#pragma once
// A few threads that share out the items of a job with the thread that
// starts it: work made of many pieces that touch only their own data, such
// as thousands of sliding windows taking the same batch of photons. Only
// the starting thread reports, pumps events and decides to stop, between
// the items it runs itself; the helpers only run items.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rtl {

class TCrew {
public:
    // Starts one helper thread running `body`; raises when it cannot (as
    // std::thread does when the system has no room for another thread).
    using TThreadStarter = std::function<std::thread(std::function<void()> body)>;

    // Up to `helpers` threads besides the starting one; with none every item
    // runs on the starting thread, in order. A helper that cannot start
    // (no memory for its stack, the process's thread limit) leaves a
    // smaller crew, or none: the jobs still run, on fewer threads.
    explicit TCrew(unsigned helpers);
    TCrew(unsigned helpers, const TThreadStarter& start);
    ~TCrew();
    TCrew(const TCrew&) = delete;
    TCrew& operator=(const TCrew&) = delete;

    // The helpers that started.
    unsigned Helpers() const { return static_cast<unsigned>(Threads.size()); }
    // The helpers the machine has room for: one fewer than its hardware
    // threads, at most `most`. The machine is asked once per process.
    static unsigned MachineHelpers(unsigned most);

    // Runs work(k) once for every k in [0, count) on the helpers and the
    // calling thread. After each item the calling thread ran, between(done)
    // is called there with the items ended so far; false ends the job, and
    // no item starts after it. Returns once every started item has ended:
    // false when `between` ended the job. An item or a `between` that raises
    // ends the job as well; once every helper has left the job, the first
    // of those exceptions is raised here.
    bool Run(std::size_t count, const std::function<void(std::size_t)>& work,
             const std::function<bool(std::size_t)>& between);

private:
    void HelperLoop();
    // Takes items until none is left or the job ends; the calling thread
    // passes its `between`, helpers null. Raises nothing: an exception ends
    // the job and is kept in Error.
    bool TakeItems(const std::function<bool(std::size_t)>* between);
    void Fail();

    std::vector<std::thread> Threads;
    std::mutex Lock;
    std::condition_variable Wake;
    std::condition_variable Settled;
    // The job: set under Lock before Serial moves on, read by the helpers
    // that take it.
    const std::function<void(std::size_t)>* Work = nullptr;
    std::size_t Count = 0;
    uint64_t Serial = 0;
    unsigned Started = 0;   // helpers that run HelperLoop; set under Lock
    unsigned Finished = 0;  // helpers done with the current job
    bool Quit = false;
    std::exception_ptr Error;
    std::atomic<std::size_t> Next{0};
    std::atomic<std::size_t> Done{0};
    std::atomic<bool> Ended{false};
};

}  // namespace rtl
