#pragma once
// Lets a test make one chosen allocation of the code under test fail, so
// that its paths out of a failed allocation can be reached. The counter is
// read by the replacement of the global operator new in Failingallocation.cpp,
// which a test program that includes this header compiles in (and so runs
// as a program of its own).

// Fail the allocation after `skipped` further successful ones; -1 disarms.
void FailAllocationAfter(int skipped);
// Whether the armed failure has not happened yet.
bool AllocationFailureArmed();
