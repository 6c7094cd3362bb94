#pragma once
// Lets a test make one chosen allocation of the code under test fail, so
// that its paths out of a failed allocation can be reached. The counter is
// read by the replacement of the global operator new in Failingallocation.cpp,
// which a test program that includes this header compiles in (and so runs
// as a program of its own).

#include <cstddef>

// Whose allocations count toward the one that fails: every thread's, only
// those of the thread that arms the failure, or only the other threads'
// (the helpers a pass shares its work with).
enum class TFailingThreads { Any, Arming, Others };

// Fail the allocation after `skipped` further successful ones of `threads`;
// -1 disarms. Safe to arm while other threads allocate.
void FailAllocationAfter(int skipped, TFailingThreads threads = TFailingThreads::Any);
// Whether the armed failure has not happened yet.
bool AllocationFailureArmed();
// Counts the allocations of `threads` and fails none, until disarmed: a
// sweep counts what the clean run made first, then fails each of those.
void CountAllocations(TFailingThreads threads);
// The allocations of the armed threads since FailAllocationAfter or
// CountAllocations, while the failure is still armed.
int CountedAllocations();
// The same for the frees of the armed threads: who let go of the memory.
int CountedFrees();

// The bytes the program holds through operator new (every thread), and the
// most it held since the peak was last reset: what some work holds at most
// is the peak after it less what was held before it. (Failingallocation.cpp
// only; the whole-window allocator does not count bytes.)
std::size_t LiveBytes();
std::size_t PeakLiveBytes();
void ResetPeakLiveBytes();
