#pragma once
// Lets a test make one chosen allocation of the code under test fail, so
// that the out-of-memory paths of the numerics can be reached. The counter
// is read by this executable's replacement of the global operator new.

// Fail the allocation after `skipped` further successful ones; -1 disarms.
void FailAllocationAfter(int skipped);
