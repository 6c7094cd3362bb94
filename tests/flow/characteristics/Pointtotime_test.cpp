/*
 * Checks the point-to-time converter. Within its time intervals, it cuts the selected channel's
 * photons into windows of WindowWidth photons, opening one at the interval start and then at every
 * WindowStep-th photon. Each completed window is reported with its begin and end times. Each test
 * builds a pass with a 1 s macro-time unit, adds intervals and photons, runs it, and reads the
 * windows back by index below GetWindowsCount. Bad settings fail in BeforeCalculate and leave no
 * windows.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Memorysource.h"
#include "flow/Pointtotime.h"

namespace {

using TWindows = std::vector<std::pair<double, double>>;

// Macro-time unit 1 s, so photon times read as seconds. Channel 0 selected.
struct TConverterPass : TPass {
    TConverterPass(int width, int step)
        : TPass(1.0), Kind(Add<TFlowPointToTimeConverter>("Flow point to time converter"))
    {
        Kind.WindowWidth = width;
        Kind.WindowStep = step;
        Kind.SelectChannel(0, true);
    }
    // Collects (begin, end) of every completed window in index order.
    TWindows Windows() const
    {
        TWindows result;
        for (int i = 0; i < Kind.GetWindowsCount(); ++i)
            result.emplace_back(Kind.GetWindowBegin(i), Kind.GetWindowEnd(i));
        return result;
    }
    TFlowPointToTimeConverter& Kind;
};

}  // namespace

TEST(PointToTimeConverter, WindowsByWidthAndStep)
{
    struct TCase {
        int width, step, photons;
        TWindows expected;
    };
    // One interval from T0 = 0.5; photon i at time i.
    const TCase cases[] = {
        {2, 1, 4, {{0.5, 2}, {1, 2}, {2, 3}, {3, 4}}},
        {3, 3, 12, {{0.5, 3}, {3, 5}, {6, 8}, {9, 11}}},
        // A window that is full when it opens completes at once.
        {1, 1, 3, {{0.5, 1}, {1, 1}, {2, 2}, {3, 3}}},
        {1, 2, 4, {{0.5, 1}, {2, 2}, {4, 4}}},
    };
    // A trace for width 2, step 1: the window from 0.5 closes at photon 2 once it holds photons 1
    // and 2. Photon 1 opens a window closed by photon 2, and so on. The window opened at photon 4
    // never fills, so it is not listed.
    for (const TCase& c : cases) {
        TConverterPass pass(c.width, c.step);
        pass.Kind.AddInterval(0.5, 100.0);
        for (int i = 1; i <= c.photons; ++i) pass.Source.Add(0, i);
        pass.Source.Add(1, 2.5);  // not selected
        pass.Run();
        ASSERT_EQ(pass.Kind.Error.State, 0);
        EXPECT_EQ(pass.Windows(), c.expected) << "width " << c.width << " step " << c.step;
    }
}

TEST(PointToTimeConverter, WidthOneKeepsUpWithLongStreams)
{
    TConverterPass pass(1, 1);
    pass.Kind.AddInterval(0.0, 1e9);
    for (int i = 1; i <= 200000; ++i) pass.Source.Add(0, i);
    pass.Run();
    // One window runs from the interval start, plus one opened by each photon, and each completes
    // at once because the width is 1.
    ASSERT_EQ(pass.Kind.GetWindowsCount(), 200001);
    EXPECT_EQ(pass.Kind.GetWindowBegin(200000), 200000.0);
}

TEST(PointToTimeConverter, IntervalsAreWalkedOneAtATime)
{
    TConverterPass pass(3, 2);
    pass.Kind.AddInterval(0.0, 10.0);
    pass.Kind.AddInterval(20.0, 30.0);
    pass.Kind.AddInterval(40.0, 50.0);
    pass.Source.Add(0, 1);
    pass.Source.Add(0, 2);   // opens a window
    pass.Source.Add(0, 3);   // completes [0, 3]
    pass.Source.Add(0, 45);  // in the interval after next: ignored
    pass.Source.Add(0, 21);  // moves to [20, 30], drops the window opened at 2, not counted
    pass.Source.Add(0, 22);
    pass.Source.Add(0, 23);
    pass.Source.Add(0, 24);  // completes [20, 24]
    pass.Run();
    // Only the window from 0 (photons 1–3) and the one from the second interval's start (photons
    // 22–24) complete, so index 2 is out of range.
    EXPECT_EQ(pass.Windows(), (TWindows{{0, 3}, {20, 24}}));
    EXPECT_THROW(pass.Kind.GetWindowBegin(2), rtl::EListError);
}

TEST(PointToTimeConverter, BadSettingsFail)
{
    struct TCase {
        int width, step;
        bool interval;
        const char* message;
    };
    // The step is checked before the width, so with both at 0 the step message comes.
    const TCase cases[] = {
        {0, 0, true, "WindowStep must be >=1."},
        {0, 1, true, "WindowWidth must be >=1."},
        {1, 1, false, "No time interval is selected."},
    };
    for (const TCase& c : cases) {
        TConverterPass pass(c.width, c.step);
        if (c.interval) pass.Kind.AddInterval(0.0, 10.0);
        pass.Source.Add(0, 1);
        pass.Run();
        EXPECT_EQ(pass.Kind.Error.State, 2);
        EXPECT_EQ(pass.Kind.Error.Message, c.message);
        EXPECT_EQ(pass.Kind.Error.Place, "TFlowPointToTimeConverter::BeforeCalculate");
        EXPECT_EQ(pass.Kind.GetWindowsCount(), 0);
    }

    // A failing pass after a good one leaves none of the earlier windows.
    TConverterPass pass(1, 1);
    pass.Kind.AddInterval(0.0, 10.0);
    pass.Source.Add(0, 1);
    pass.Run();
    // One photon at width 1 gives the window from 0 and the one opened at that photon.
    ASSERT_EQ(pass.Kind.GetWindowsCount(), 2);
    pass.Kind.WindowStep = 0;
    pass.Run();
    EXPECT_EQ(pass.Kind.Error.Message, "WindowStep must be >=1.");
    // The failing run drops the two windows of the earlier run.
    EXPECT_EQ(pass.Kind.GetWindowsCount(), 0);
}
