#pragma once
// The photon passes the options dialog runs over the sample's reader: the
// photons of some channels inside a range, and the photon windows laid over
// them. Headless, so that the dialog only shows what a pass found.

#include <functional>
#include <string>
#include <vector>

#include "flow/Flowsource.h"

class TFlowCalculator;

// Outcome of a photon pass.
struct TPhotonPassResult {
    double Count = 0;   // photons, or complete windows
    std::string Error;  // the pass's failure, empty when it ran
};

// Photons of the channels inside [begin, end], by a "Flow events count"
// pass of the calculator (its characteristics are replaced); the total
// truncated to an integer. `progress` (may be empty) gets the reader's
// percentages for the duration of the pass. No calculator or no reader: 0.
TPhotonPassResult CountPhotons(TFlowCalculator* calculator, double begin, double end, const std::vector<int>& channels,
                               const std::function<void(int)>& progress);
// Complete windows of `width` photons opening every `step` photons of the
// channels inside [begin, end], by a "Flow point to time converter" pass.
TPhotonPassResult CountPhotonWindows(TFlowCalculator* calculator, double begin, double end, int step, int width,
                                     const std::vector<int>& channels, const std::function<void(int)>& progress);

// Routes a reader's progress to `handler` while it lives and gives the
// reader back the handler it had when it ends, also when the pass raises:
// the routed handler refers to the pass's own state, which is gone then.
class TProgressRoute {
public:
    TProgressRoute(TFlowSource& source, TFlowSource::TProgressHandler handler);
    ~TProgressRoute();
    TProgressRoute(const TProgressRoute&) = delete;
    TProgressRoute& operator=(const TProgressRoute&) = delete;

private:
    TFlowSource& Source;
    TFlowSource::TProgressHandler Saved;
};
