// A sliding generation that made every window and then could not set up the
// pass of their curves (no memory for a characteristic of a unit, or for a
// line of the pass) says that, not that the units were not made: each
// allocation from "done" to the pass's first line fails in turn. The pass
// leaves no characteristic behind, the units go, and the same generation
// runs whole afterwards. Headless, over the real builders and a synthetic
// SPC file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Failingallocation.h"
#include "Generationfixture.h"

namespace {

using TTexts = std::vector<std::string>;

class CurvePassSetUp : public GenerationFixture {
protected:
    static constexpr AnalysisKind Kind = AnalysisKind::Fluorescence;

    void SetUp() override
    {
        GenerationFixture::SetUp();
        GenerateThreeFluorescenceWindows();
    }
    // Every run writes its lines into lists as new, so that it allocates
    // for them as the clean run did.
    void ForgetLines()
    {
        Services.Lines = {};
        Services.Calls = {};
    }
    void TearDown() override
    {
        FailAllocationAfter(-1);
        Services.OnWrite = nullptr;
        GenerationFixture::TearDown();
    }
};

}  // namespace

TEST_F(CurvePassSetUp, AFailureInSettingUpThePassSaysSoAndLeavesNoCharacteristic)
{
    const TUnitBuilder builder = KindUnitBuilder(Kind, Sources());
    ASSERT_EQ(Driver().GenerateInitialUnit(Kind, builder).Error, "");
    const std::string passLine = "Sample loading progress:";
    // The clean run counts the allocations of the set-up: from the line
    // after the windows to the pass's own first line.
    int setUp = -1;
    ForgetLines();
    Services.OnWrite = [&](const std::string& text, int) {
        if (text == "done")
            CountAllocations(TFailingThreads::Arming);
        else if (text == passLine && setUp < 0)
            setUp = CountedAllocations();
    };
    ASSERT_EQ(Driver().GenerateSlidingUnits(Kind, builder).Error, "");
    FailAllocationAfter(-1);
    const TTexts names = UnitNames(Kind);
    ASSERT_EQ(names.size(), 4u);
    ASSERT_GT(setUp, 0);

    // The allocations of the set-up, then the pass's first.
    for (int skipped = 0; skipped <= setUp; ++skipped) {
        SCOPED_TRACE("allocation " + std::to_string(skipped) + " after the windows fails");
        ForgetLines();
        Errors.clear();
        bool armed = false;
        Services.OnWrite = [&](const std::string& text, int) {
            if (text != "done" || armed) return;
            armed = true;
            FailAllocationAfter(skipped, TFailingThreads::Arming);
        };
        const TGenerationOutcome outcome = Driver().GenerateSlidingUnits(Kind, builder);
        const bool failed = armed && !AllocationFailureArmed();
        FailAllocationAfter(-1);
        Services.OnWrite = nullptr;
        ASSERT_TRUE(failed);

        EXPECT_EQ(UnitNames(Kind), TTexts{InitialDataUnitName});
        EXPECT_EQ(outcome.UnitsRemoved, 3);
        // Nothing of the pass is left pointing into the removed units.
        EXPECT_EQ(Experiment->SampleCalculator->GetCharacteristicsCount(), 0);
        ASSERT_FALSE(Services.Lines.empty());
        if (skipped < setUp) {
            EXPECT_FALSE(outcome.PassEnded);
            EXPECT_EQ(Services.Lines.back(), FailedCurvePassText(3));
            EXPECT_EQ(Errors, TTexts{NoMemoryForSlidingText(3)});
        } else {
            // In the pass, which holds its failure: the curves of part of
            // the stream.
            EXPECT_TRUE(outcome.PassEnded);
            EXPECT_EQ(Services.Lines.back(), FailedSlidingText(3));
        }
        EXPECT_FALSE(Wrote(FailedWindowsText(3)));

        EXPECT_EQ(Driver().GenerateSlidingUnits(Kind, builder).Error, "");
        EXPECT_EQ(UnitNames(Kind), names);
        if (::testing::Test::HasFailure()) return;
    }
}
