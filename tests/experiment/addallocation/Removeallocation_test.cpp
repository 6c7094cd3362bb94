// Removing data units with each allocation made to fail in turn: removing
// is what a generation that ran out of memory does to give memory back, so
// it must not need any. The units leave the kind whole and at once, the
// observers are told of each one only after it left, exactly once, and the
// kind takes new units afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "Failingallocation.h"
#include "Unitlistmirror.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"

namespace {

using TUnits = std::vector<const TDataUnit*>;

TUnits UnitsOf(const TExperiment& experiment, AnalysisKind kind)
{
    TUnits units;
    for (int i = 0; i < experiment.GetDataUnitsCount(kind); ++i) units.push_back(experiment.GetDataUnit(kind, i));
    return units;
}

// Keeps what it is told, in room made before the removal, and whether the
// unit had left the kind when it was told.
class TRemovalRecorder : public TExperimentObserver {
public:
    TRemovalRecorder(const TExperiment& experiment, std::size_t room) : Experiment(experiment) { Told.reserve(room); }
    void UnitRemoved(AnalysisKind kind, TDataUnit& unit) override
    {
        if (Experiment.IndexOfDataUnit(kind, &unit) >= 0 || Experiment.FindDataUnit(kind, unit.Name) == &unit)
            ++ToldWhileInKind;
        if (Told.size() < Told.capacity()) Told.push_back(&unit);
    }
    const TExperiment& Experiment;
    TUnits Told;
    int ToldWhileInKind = 0;
};

TEST(RemoveAllocation, RemovingUnitsNeedsNoMemoryAndTellsOnlyWhatLeft)
{
    struct TCase {
        const char* what;
        int slidingUnits;
        // Units removed without failure first, which takes the room a
        // removal of many at once is made in; -1 for none.
        int removedBefore;
        int from;
        // One unit, through DeleteDataUnit.
        bool single;
    };
    const TCase cases[] = {
        {"the sliding units of a long generation", 2000, -1, 1, false},
        {"the surplus after the windows", 2000, -1, 1500, false},
        {"every unit, the initial one too", 2000, -1, 0, false},
        {"the sliding units after a removal that no add followed", 2000, 1500, 1, false},
        {"one unit in the middle", 20, -1, 7, true},
    };
    constexpr AnalysisKind kind = AnalysisKind::Autocorrelation;
    for (const TCase& c : cases) {
        int failures = 0;
        for (int skipped = 0;; ++skipped) {
            SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(skipped) + " fails");
            TExperiment experiment;
            TUnitListMirror list;
            TRemovalRecorder recorder(experiment, static_cast<std::size_t>(c.slidingUnits) + 1);
            experiment.AddObserver(&list);
            experiment.AddObserver(&recorder);
            experiment.AddDataUnit(kind, InitialDataUnitName);
            for (int i = 0; i < c.slidingUnits; ++i) experiment.AddDataUnit(kind, "DataSet_" + std::to_string(i));
            if (c.removedBefore >= 0) experiment.DeleteDataUnits(kind, c.removedBefore);
            recorder.Told.clear();
            const TUnits before = UnitsOf(experiment, kind);
            const std::size_t kept = static_cast<std::size_t>(c.from);
            const TUnits leaving(before.begin() + static_cast<std::ptrdiff_t>(kept),
                                 c.single ? before.begin() + static_cast<std::ptrdiff_t>(kept) + 1 : before.end());
            std::vector<std::string> leavingNames;
            for (const TDataUnit* unit : leaving) leavingNames.push_back(unit->Name);

            bool raised = false;
            FailAllocationAfter(skipped, TFailingThreads::Arming);
            try {
                if (c.single)
                    experiment.DeleteDataUnit(kind, c.from);
                else
                    experiment.DeleteDataUnits(kind, c.from);
            } catch (const std::bad_alloc&) {
                raised = true;
            }
            const bool failed = !AllocationFailureArmed();
            FailAllocationAfter(-1);

            EXPECT_FALSE(raised);
            // Gone whole: the kept units at their places and under their
            // names, the removed ones found by neither.
            TUnits expected(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(kept));
            if (c.single)
                expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(kept) + 1, before.end());
            const TUnits after = UnitsOf(experiment, kind);
            EXPECT_EQ(after, expected);
            for (std::size_t i = 0; i < after.size(); ++i) {
                EXPECT_EQ(experiment.IndexOfDataUnit(kind, after[i]), static_cast<int>(i));
                EXPECT_EQ(experiment.FindDataUnit(kind, after[i]->Name), after[i]);
            }
            for (const std::string& name : leavingNames) EXPECT_EQ(experiment.FindDataUnit(kind, name), nullptr);
            // Told exactly what happened, and only once it had happened.
            EXPECT_EQ(list.Units, after);
            TUnits told = recorder.Told;
            TUnits left = leaving;
            std::sort(told.begin(), told.end());
            std::sort(left.begin(), left.end());
            EXPECT_TRUE(told == left) << recorder.Told.size() << " told of " << leaving.size();
            EXPECT_EQ(recorder.ToldWhileInKind, 0);

            // The kind takes units again, the removed names among them.
            experiment.WaitForFreeing();
            TDataUnit* again = experiment.AddDataUnit(kind, leavingNames.back());
            EXPECT_EQ(experiment.IndexOfDataUnit(kind, again), static_cast<int>(after.size()));
            EXPECT_EQ(experiment.FindDataUnit(kind, leavingNames.back()), again);
            EXPECT_EQ(list.Units.back(), again);
            experiment.RemoveObserver(&list);
            experiment.RemoveObserver(&recorder);
            if (::testing::Test::HasFailure()) return;
            if (!failed) break;
            ++failures;
        }
        std::printf("%s: %d failing runs\n", c.what, failures);
        // What a removal may try is handing its units to the freeing
        // helper (which frees them on the spot when it cannot take them):
        // a few allocations at most, none per unit.
        EXPECT_LE(failures, 4) << c.what;
    }
}

}  // namespace

namespace {

// A kind of `units` sliding units after the initial one, each with a
// container, as a sliding generation leaves them.
void AddUnits(TExperiment& experiment, AnalysisKind kind, int units)
{
    experiment.AddDataUnit(kind, InitialDataUnitName);
    for (int i = 0; i < units; ++i) experiment.AddDataUnit(kind, "DataSet_" + std::to_string(i))->AddContainer("Total");
}

// How many blocks the freeing helper let go of for a removal of the kind's
// units from `from` on: every unit holds some, so a removal that handed
// its units over lets the helper free at least one a unit, and one that
// freed them here none.
int FreedByTheHelper(TExperiment& experiment, AnalysisKind kind, int from)
{
    // What earlier removals handed over is not this one's.
    experiment.WaitForFreeing();
    CountAllocations(TFailingThreads::Others);
    experiment.DeleteDataUnits(kind, from);
    experiment.WaitForFreeing();
    const int frees = CountedFrees();
    FailAllocationAfter(-1);
    return frees;
}

}  // namespace

// Removals one after another with no unit added between (a generation that
// failed, then the next one's surplus, then Clear) each hand their units to
// the freeing helper: each makes the room of the next one again. When there
// is no memory for that room, the next removal frees its units here, as
// one removal always may, and says nothing; the one after it hands over
// again.
TEST(RemoveAllocation, EveryRemovalHandsItsUnitsToTheHelperAndMakesRoomForTheNext)
{
    constexpr AnalysisKind kind = AnalysisKind::Autocorrelation;
    // Three removals of 100 units each, from the end.
    constexpr int Removed = 100;
    const int froms[] = {2 * Removed + 1, Removed + 1, 1};
    {
        SCOPED_TRACE("no failure");
        TExperiment experiment;
        AddUnits(experiment, kind, 3 * Removed);
        for (const int from : froms) {
            EXPECT_GE(FreedByTheHelper(experiment, kind, from), Removed) << "removal from " << from;
            EXPECT_EQ(experiment.GetDataUnitsCount(kind), from);
        }
    }
    // Each allocation of the first removal fails in turn: exactly one of
    // them is the room of the next removal.
    int withoutRoom = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE("allocation " + std::to_string(skipped) + " of the first removal fails");
        TExperiment experiment;
        TUnitListMirror list;
        experiment.AddObserver(&list);
        AddUnits(experiment, kind, 3 * Removed);
        FailAllocationAfter(skipped, TFailingThreads::Arming);
        EXPECT_NO_THROW(experiment.DeleteDataUnits(kind, froms[0]));
        const bool failed = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        const int second = FreedByTheHelper(experiment, kind, froms[1]);
        if (second == 0)
            ++withoutRoom;
        else
            EXPECT_GE(second, Removed);
        EXPECT_GE(FreedByTheHelper(experiment, kind, froms[2]), Removed);
        EXPECT_EQ(experiment.GetDataUnitsCount(kind), 1);
        EXPECT_EQ(list.Units.size(), 1u);
        experiment.RemoveObserver(&list);
        if (::testing::Test::HasFailure() || !failed) break;
    }
    EXPECT_EQ(withoutRoom, 1);
}
