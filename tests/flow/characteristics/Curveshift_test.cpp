/*
 * Checks that ShiftCurve moves a four-value curve by whole and fractional channels and fills the
 * positions it empties with zeros. It must never write outside the range it is given. The cases
 * show how fractional shifts behave: with a shift of 1.5, entry 2 is the mean of the inputs 1 and
 * 2 positions back, (2 + 1) / 2 = 1.5. Entry 1 is 0 because one of its sources lies before the
 * start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "flow/Curveshift.h"

namespace {

struct TShiftCase {
    double shift;
    std::vector<double> expected;
};

// Runs ShiftCurve on [1, 2, 3, 4] inside a larger buffer whose guard values
// must survive.
std::vector<double> Shifted(double shift)
{
    // The guard values sit one place past each end, so any write outside the four values changes
    // one of them.
    constexpr double guard = -99.0;
    std::vector<double> buffer = {guard, 1, 2, 3, 4, guard};
    ShiftCurve(buffer.data() + 1, shift, 4);
    EXPECT_EQ(buffer.front(), guard) << "shift " << shift;
    EXPECT_EQ(buffer.back(), guard) << "shift " << shift;
    return {buffer.begin() + 1, buffer.end() - 1};
}

}  // namespace

TEST(ShiftCurve, MovesWholeAndFractionalChannels)
{
    const TShiftCase cases[] = {
        {0.0, {1, 2, 3, 4}},       {1.0, {0, 1, 2, 3}},        {-1.0, {2, 3, 4, 0}},
        {0.5, {0, 1.5, 2.5, 3.5}}, {-0.5, {1.5, 2.5, 3.5, 0}}, {1.5, {0, 0, 1.5, 2.5}},
        {-1.5, {2.5, 3.5, 0, 0}},  {3.0, {0, 0, 0, 1}},        {-3.0, {4, 0, 0, 0}},
    };
    for (const TShiftCase& c : cases) {
        const std::vector<double> result = Shifted(c.shift);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(result[i], c.expected[i]) << "shift " << c.shift << " at " << i;
    }
}

TEST(ShiftCurve, ShiftsBeyondTheArrayLeaveZerosAndNeverWriteOutside)
{
    const double inf = std::numeric_limits<double>::infinity();
    // From 3.5 up, every output has at least one source outside the four values, so the whole
    // curve becomes zeros. This also holds for huge and infinite shifts.
    for (double shift : {3.5, -3.5, 4.0, -4.0, 10.25, -10.25, 1e300, -1e300, inf, -inf}) {
        const std::vector<double> result = Shifted(shift);
        for (double value : result) EXPECT_EQ(value, 0.0) << "shift " << shift;
    }
    // A NaN shift leaves the curve as it was, while both infinities zero it.
    const std::vector<double> unchanged = Shifted(std::nan(""));
    EXPECT_EQ(unchanged, (std::vector<double>{1, 2, 3, 4}));
}
