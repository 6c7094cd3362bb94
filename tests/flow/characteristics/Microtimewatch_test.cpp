// The calculator's watch of the micro times: over a pass it counts the
// photons on the board's channels and those beyond the channels a decay
// holds (counted from the board's last channel), across batches, and only
// while it watches. Checked against the decay of the same pass: a photon
// beyond the held channels is one the decay leaves out.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flow/Flowdecay.h"
#include "Memorysource.h"

namespace {

TEST(MicroTimeWatch, CountsThePhotonsBeyondTheHeldChannelsOfAPass)
{
    struct TCase {
        int held;
        uint64_t outside;
        int deepest;
    };
    // Board of 256 channels; depth = 255 - micro time.
    const std::vector<int> micro = {255, 250, 200, 128, 127, 64, 0, 300, -1, 256, 3};
    const TCase cases[] = {
        {256, 0, -1},   // every photon on the board is held
        {200, 2, 255},  // micro times 0 and 3
        {129, 3, 255},  // and 64
        {56, 5, 255},   // and 127, 128; 200 (depth 55) is held
        {1, 7, 255},    // only the last channel is held
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.held);
        TPass pass;
        for (std::size_t i = 0; i < micro.size(); ++i) pass.Source.Add(0, static_cast<double>(i), micro[i]);
        pass.Source.Batch = 4;
        auto& decay = pass.Add<TTeskFluorescenceDecay>("Tesk fluorescence decay");
        std::vector<double> curve(static_cast<std::size_t>(c.held), 0.0);
        decay.Y = curve.data();
        decay.PointsCount = c.held;
        decay.SelectChannel(0, true);
        decay.AddInterval(0, 1);
        pass.Calculator.MicroTimes.Start(c.held);
        pass.Run();
        ASSERT_EQ(pass.Calculator.FailureMessage(), "");
        const TMicroTimeWatch& watch = pass.Calculator.MicroTimes;
        // 300, -1 and 256 lie on no channel of the board.
        EXPECT_EQ(watch.Photons, 8u);
        EXPECT_EQ(watch.Outside, c.outside);
        EXPECT_EQ(watch.DeepestOutside, c.deepest);
        // The decay holds the others.
        double held = 0;
        for (double value : curve) held += value;
        EXPECT_EQ(held, static_cast<double>(watch.Photons - watch.Outside));
    }
}

TEST(MicroTimeWatch, CountsOnlyWhileItWatches)
{
    TPass pass;
    for (int i = 0; i < 20; ++i) pass.Source.Add(0, i, 10);
    pass.Add<TTeskFluorescenceDecay>("Tesk fluorescence decay");
    pass.Run();
    EXPECT_EQ(pass.Calculator.MicroTimes.Photons, 0u);

    pass.Calculator.MicroTimes.Start(16);
    pass.Run();
    pass.Calculator.MicroTimes.Stop();
    EXPECT_EQ(pass.Calculator.MicroTimes.Photons, 20u);
    EXPECT_EQ(pass.Calculator.MicroTimes.Outside, 20u);
    EXPECT_EQ(pass.Calculator.MicroTimes.DeepestOutside, 245);
    // A pass after the watch stopped leaves its count as it was.
    pass.Run();
    EXPECT_EQ(pass.Calculator.MicroTimes.Photons, 20u);
    // A new watch starts from nothing.
    pass.Calculator.MicroTimes.Start(256);
    pass.Run();
    EXPECT_EQ(pass.Calculator.MicroTimes.Photons, 20u);
    EXPECT_EQ(pass.Calculator.MicroTimes.Outside, 0u);
    EXPECT_EQ(pass.Calculator.MicroTimes.DeepestOutside, -1);
}

}  // namespace
