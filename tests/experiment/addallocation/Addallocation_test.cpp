// Adding a data unit to a kind, or a container to a unit, with each of its
// allocations made to fail in turn: a failed add leaves the kind's units,
// their places, the name index, what the observers were told, the
// containers, the kind's models and the loader's objects as they were, and
// the next add makes exactly one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "Buildlib.h"
#include "Failingallocation.h"
#include "Tempfolder.h"
#include "Unitlistmirror.h"
#include "experiment/Analysisdescriptor.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/fitcore/Dllloader.h"
#include "rtl/Dynlib.h"

namespace {

using TUnits = std::vector<const TDataUnit*>;

TUnits UnitsOf(const TExperiment& experiment, AnalysisKind kind)
{
    TUnits units;
    for (int i = 0; i < experiment.GetDataUnitsCount(kind); ++i) units.push_back(experiment.GetDataUnit(kind, i));
    return units;
}

// Every unit is found at its place and by its name, and every list shows
// the kind's units in their order.
void ExpectWhole(const TExperiment& experiment, AnalysisKind kind, const std::vector<const TUnitListMirror*>& lists)
{
    const TUnits units = UnitsOf(experiment, kind);
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(experiment.IndexOfDataUnit(kind, units[i]), static_cast<int>(i));
        EXPECT_EQ(experiment.FindDataUnit(kind, units[i]->Name), units[i]) << units[i]->Name;
    }
    for (const TUnitListMirror* list : lists) EXPECT_EQ(list->Units, units);
}

// Runs `add` with allocation `skipped` failing; whether it raised, and in
// `failed` whether that allocation came.
template <typename TAdd>
bool AddFailing(int skipped, bool& failed, TAdd&& add)
{
    bool raised = false;
    FailAllocationAfter(skipped, TFailingThreads::Arming);
    try {
        add();
    } catch (const std::bad_alloc&) {
        raised = true;
    }
    failed = !AllocationFailureArmed();
    FailAllocationAfter(-1);
    return raised;
}

// Each round starts from a new experiment, so that the lists and indexes
// that grow with the first unit grow, and can fail, in every round.
TEST(AddAllocation, AFailedUnitAddLeavesTheKindAsItWasAndTheRetryMakesOne)
{
    struct TCase {
        const char* what;
        std::vector<std::string> before;
        std::string added;
    };
    const TCase cases[] = {
        {"the initial unit of an empty kind", {}, InitialDataUnitName},
        {"a sliding unit after others", {InitialDataUnitName, "DataSet_0.25", "DataSet_0.5"}, "DataSet_0.75"},
    };
    constexpr AnalysisKind kind = AnalysisKind::Autocorrelation;
    for (const TCase& c : cases) {
        int failures = 0;
        for (int skipped = 0;; ++skipped) {
            SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(skipped) + " fails");
            TExperiment experiment;
            // Two lists: when the second cannot take the unit, the first is
            // told it went again.
            TUnitListMirror first;
            TUnitListMirror second;
            experiment.AddObserver(&first);
            experiment.AddObserver(&second);
            for (const std::string& name : c.before) experiment.AddDataUnit(kind, name);
            const TUnits before = UnitsOf(experiment, kind);

            bool failed = false;
            const bool raised = AddFailing(skipped, failed, [&] { experiment.AddDataUnit(kind, c.added); });
            EXPECT_TRUE(failed || !raised);
            if (raised) {
                EXPECT_EQ(UnitsOf(experiment, kind), before);
                EXPECT_EQ(experiment.FindDataUnit(kind, c.added), nullptr);
            }
            ExpectWhole(experiment, kind, {&first, &second});

            // Whether the failed add raised or got by without the memory it
            // asked for, the kind now gets exactly one unit of the name.
            TDataUnit* unit = experiment.AddDataUnit(kind, c.added);
            EXPECT_EQ(experiment.AddDataUnit(kind, c.added), unit);
            EXPECT_EQ(experiment.GetDataUnitsCount(kind), static_cast<int>(before.size()) + 1);
            EXPECT_EQ(UnitsOf(experiment, kind).back(), unit);
            ExpectWhole(experiment, kind, {&first, &second});
            experiment.RemoveObserver(&first);
            experiment.RemoveObserver(&second);
            if (::testing::Test::HasFailure()) return;
            if (!failed) break;
            ++failures;
        }
        // At least the observers' copy, the unit, its place and its entry in
        // the name index (which the add gets by without).
        EXPECT_GE(failures, 4) << c.what;
    }
}

// A library tree holding the build's Anisotropy model alone: a loader over
// it is made in a moment, so that every round has a loader of its own.
class TAnisotropyTree {
public:
    TAnisotropyTree()
    {
        std::filesystem::create_directories(Folder.File("Lib/Models"));
        std::filesystem::create_directories(Folder.File("Lib/Criter"));
        std::filesystem::create_symlink(BuildLib + "Models/Anisotropy.so", Folder.File("Lib/Models/Anisotropy.so"));
    }
    std::string Root() const { return Folder.File("Lib/"); }
    std::string Library() const { return Folder.File("Lib/Models/Anisotropy.so"); }

private:
    TTempFolder Folder;
};

// The program's loader, which loads a library for each object and unloads
// it with the last, so that every model made here runs the library's
// start-up too.
struct TRoundLoader {
    TDllLoader Loader;
    explicit TRoundLoader(const std::string& root) : Loader(root) { DllLoader = &Loader; }
    ~TRoundLoader() { DllLoader = nullptr; }
};

struct TContainersState {
    std::vector<std::string> names;
    std::vector<const TDataContainer*> containers;
    std::vector<std::string> modelNames;
    std::vector<const TTheoreticalModel*> models;
    int liveObjects = 0;
    bool libraryLoaded = false;
    bool operator==(const TContainersState&) const = default;
};

void PrintTo(const TContainersState& state, std::ostream* out)
{
    *out << "containers {";
    for (const std::string& name : state.names) *out << ' ' << name;
    *out << " }, model lines {";
    for (std::size_t i = 0; i < state.modelNames.size(); ++i)
        *out << ' ' << state.modelNames[i] << (state.models[i] != nullptr ? "" : " (none)");
    *out << " }, " << state.liveObjects << " models made, library " << (state.libraryLoaded ? "loaded" : "unloaded");
}

TContainersState StateOf(const TDataUnit& unit, const TAnalysisDescriptor& descriptor, const std::string& library)
{
    TContainersState state;
    for (int i = 0; i < unit.GetContainersCount(); ++i) {
        state.names.push_back(unit.GetContainerName(i));
        state.containers.push_back(unit.GetContainer(i));
    }
    for (const TAnalysisDescriptor::TModelLine& line : descriptor.ModelLines()) {
        state.modelNames.push_back(line.Name);
        state.models.push_back(line.Model);
    }
    state.liveObjects = DllLoader->Models->LiveObjectsCount();
    state.libraryLoaded = rtl::IsLibraryLoaded(library);
    return state;
}

// A container of the initial unit gets the kind's model, made through the
// plug-in (its library's start-up, the model, its parameters, the loader's
// record of it); one of a sliding unit gets none. Each round starts from a
// new loader and experiment.
TEST(AddAllocation, AFailedContainerAddLeavesTheUnitAndTheModelsAsTheyWere)
{
    if (!HasPlugin("Models/Anisotropy.so")) GTEST_SKIP() << "Waits for the Anisotropy model plug-in";
    struct TCase {
        const char* what;
        std::string unit;
        std::vector<std::string> before;
        std::string added;
    };
    const TCase cases[] = {
        {"the first container of the initial unit", InitialDataUnitName, {}, "Total"},
        {"a second container of the initial unit", InitialDataUnitName, {"Total"}, "Channel1"},
        {"a container of a sliding unit", "DataSet_0.5", {"Total"}, "Channel1"},
    };
    constexpr AnalysisKind kind = AnalysisKind::Anisotropy;
    const TAnisotropyTree tree;
    for (const TCase& c : cases) {
        int failures = 0;
        for (int skipped = 0;; ++skipped) {
            SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(skipped) + " fails");
            TRoundLoader loader(tree.Root());
            TExperiment experiment;
            experiment.SetModelName(kind, "Anisotropy");
            const TAnalysisDescriptor& descriptor = *experiment.GetDescriptor(kind);
            // The initial unit's containers are there for the sliding unit too.
            TDataUnit* initial = experiment.AddDataUnit(kind, InitialDataUnitName);
            TDataUnit* unit = experiment.AddDataUnit(kind, c.unit);
            for (const std::string& name : c.before) {
                initial->AddContainer(name);
                unit->AddContainer(name);
            }
            const bool initialUnit = unit == initial;
            const TContainersState before = StateOf(*unit, descriptor, tree.Library());

            bool failed = false;
            const bool raised = AddFailing(skipped, failed, [&] { unit->AddContainer(c.added); });
            EXPECT_TRUE(failed || !raised);
            if (raised) {
                EXPECT_EQ(StateOf(*unit, descriptor, tree.Library()), before);
                EXPECT_EQ(unit->FindContainer(c.added), nullptr);
            }

            TDataContainer* container = unit->AddContainer(c.added);
            EXPECT_EQ(unit->AddContainer(c.added), container);
            EXPECT_EQ(unit->GetContainersCount(), static_cast<int>(before.names.size()) + 1);
            EXPECT_EQ(unit->GetContainer(unit->GetContainersCount() - 1), container);
            ASSERT_NE(container->DataSet, nullptr);
            const int models = initialUnit ? unit->GetContainersCount() : before.liveObjects;
            EXPECT_EQ(descriptor.ModelLines().size(), static_cast<std::size_t>(models));
            EXPECT_EQ(DllLoader->Models->LiveObjectsCount(), models);
            if (initialUnit) {
                EXPECT_NE(descriptor.GetModel(c.added), nullptr);
            }
            // Deleting it gives the model and its library's load back.
            unit->DeleteContainer(c.added);
            EXPECT_EQ(StateOf(*unit, descriptor, tree.Library()), before);
            if (::testing::Test::HasFailure()) return;
            if (!failed) break;
            ++failures;
        }
        // The model plug-in's own allocations are among them.
        EXPECT_GE(failures, c.unit == InitialDataUnitName ? 20 : 3) << c.what;
    }
}

}  // namespace
