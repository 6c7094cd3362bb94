#pragma once
// Lets a test make one chosen allocation fail, so that the correlator's
// paths out of a block that raises can be reached. The counter is read by
// this executable's replacement of the global operator new.

// Fail the allocation after `skipped` further successful ones; -1 disarms.
void FailAllocationAfter(int skipped);
// Whether the armed failure has not happened yet.
bool AllocationFailureArmed();
