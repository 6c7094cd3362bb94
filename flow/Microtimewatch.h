#pragma once
// How the micro times of a pass's photons lie against the channels its
// decays hold. A decay lists the board's last micro-time channel first, so
// a photon lies `depth` = (board channels - 1 - micro time) channels into
// it, and a decay of N points binning B channels holds the depths below
// N x B. A measurement imported with too few channels for its board (256 of
// 4096) leaves most photons beyond them: the curves come out empty and
// nothing else says why.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "flow/Flowsource.h"

struct TMicroTimeWatch {
    // Micro-time channels the decays hold, counted from the board's last
    // one; 0 watches nothing.
    int HeldChannels = 0;
    // Photons whose micro time lies within the board's channels (no decay
    // takes the others, whatever its size).
    uint64_t Photons = 0;
    // Of them, those beyond the held channels.
    uint64_t Outside = 0;
    // The largest depth of a photon beyond the held channels; -1 without.
    int DeepestOutside = -1;

    // Starts a new count for decays holding `heldChannels` channels.
    void Start(int heldChannels)
    {
        *this = TMicroTimeWatch{};
        HeldChannels = heldChannels;
    }
    void Stop() { HeldChannels = 0; }
    bool Watching() const { return HeldChannels > 0; }

    // One batch of a pass over a board with `boardChannels` micro-time
    // channels: a loop of compares, nothing allocated or called per photon.
    void Count(const TFlowEvent* events, std::size_t count, int boardChannels)
    {
        const int top = boardChannels - 1;
        uint64_t photons = 0;
        uint64_t outside = 0;
        int deepest = DeepestOutside;
        for (std::size_t i = 0; i < count; ++i) {
            const int micro = events[i].MicroTime;
            const int depth = top - micro;
            const bool onBoard = micro >= 0 && depth >= 0;
            const bool beyond = onBoard && depth >= HeldChannels;
            photons += onBoard;
            outside += beyond;
            deepest = beyond ? std::max(deepest, depth) : deepest;
        }
        Photons += photons;
        Outside += outside;
        DeepestOutside = deepest;
    }
};
