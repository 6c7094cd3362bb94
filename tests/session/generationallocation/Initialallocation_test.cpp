// Generate > Initial with one allocation made to fail, then the same
// generation again, over every allocation of the generation in turn: for an
// anisotropy unit and for autocorrelation and crosscorrelation units, with
// the build's own plug-ins loaded as the program loads them, so that the
// kind's models are made for the containers and make their guesses. No
// failure crashes or is counted twice, and every run after one leaves
// exactly one initial unit with the curves of a run without failure. A
// sliding generation is swept the same way, at every seventh allocation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Buildlib.h"
#include "Failingallocation.h"
#include "Generationfixture.h"
#include "Unitlistmirror.h"
#include "experiment/Dataunit.h"
#include "experiment/Guessloop.h"

namespace {

using TUnits = std::vector<const TDataUnit*>;

// Every curve of a unit's data sets, bit for bit.
struct TCurves {
    std::vector<std::string> containers;
    std::vector<std::vector<std::uint64_t>> arrays;
    bool operator==(const TCurves&) const = default;
};

void AddArray(TCurves& curves, const double* values, int count)
{
    std::vector<std::uint64_t> bits;
    if (values != nullptr) {
        bits.resize(static_cast<std::size_t>(count));
        std::memcpy(bits.data(), values, bits.size() * sizeof(double));
    }
    curves.arrays.push_back(std::move(bits));
}

TCurves CurvesOf(const TDataUnit& unit)
{
    TCurves curves;
    for (int i = 0; i < unit.GetContainersCount(); ++i) {
        curves.containers.push_back(unit.GetContainerName(i));
        const TFluorDataSet& ds = *unit.GetContainer(i)->DataSet;
        const int count = ds.GetChannelsCount();
        AddArray(curves, ds.Time, count);
        for (const double* values : ds.Experiment) AddArray(curves, values, count);
        for (const double* values : ds.Weights) AddArray(curves, values, count);
    }
    return curves;
}

// The measured curves alone (the time and the experiment arrays of every
// container), without the weights an analysis adds to them.
TCurves MeasuredCurvesOf(const TCurves& curves)
{
    TCurves measured;
    measured.containers = curves.containers;
    const std::size_t perContainer = curves.containers.empty() ? 0 : curves.arrays.size() / curves.containers.size();
    for (std::size_t i = 0; i < curves.arrays.size(); ++i)
        if (perContainer == 0 || i % perContainer < 5) measured.arrays.push_back(curves.arrays[i]);
    return measured;
}
TCurves MeasuredCurvesOf(const TDataUnit& unit)
{
    return MeasuredCurvesOf(CurvesOf(unit));
}

class InitialGenerationAllocation : public GenerationFixture {
protected:
    // The program's loader over the build's Lib/: a library is opened once.
    std::unique_ptr<TDllLoader> MakeLoader() override { return std::make_unique<TDllLoader>(BuildLib, true); }

    void SetUp() override
    {
        GenerationFixture::SetUp();
        // The models the options offer first for each kind, as at the
        // program's start.
        Options = std::make_unique<TOptionsInfo>(DllLoader);
        Selection.Initial = {0.1, 0.6};
        Experiment->AddObserver(&List);
    }
    void TearDown() override
    {
        Experiment->RemoveObserver(&List);
        GenerationFixture::TearDown();
    }

    bool PluginsBuilt() const
    {
        for (const char* plugin :
             {"Criter/Kestrin.so", "Methods/Dampfit.so", "Models/Anisotropy.so", "Models/Mirrel.so"})
            if (!HasPlugin(plugin)) return false;
        return true;
    }

    struct TRun {
        TGenerationOutcome Outcome;
        // The failure left the driver, for the command to show.
        bool Escaped = false;
        // The allocation asked to fail did fail.
        bool Failed = false;
    };

    // Generate > Initial as the window runs it: the builder loads the
    // descriptions and places the unit's list item, the guesses follow;
    // with allocation `failing` of the generation failing (none for -1).
    TRun GenerateInitial(AnalysisKind kind, int failing = -1) { return GenerateUnits(kind, true, failing); }
    // Generate > Sliding the same way.
    TRun GenerateSliding(AnalysisKind kind, int failing = -1) { return GenerateUnits(kind, false, failing); }
    TRun GenerateUnits(AnalysisKind kind, bool initial, int failing)
    {
        Services.Lines.clear();
        Services.Calls.clear();
        TGenerationHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return Services.AddProgressMessage(text, line); };
        hooks.ProcessMessages = [] {};
        hooks.UnitsDeleted = [this](AnalysisKind, int from) {
            Items.resize(std::min(Items.size(), static_cast<std::size_t>(from)));
        };
        hooks.GenerateGuesses = [this](AnalysisKind k, const TUnitPredicate& filter) {
            TGuessHooks guesses;
            guesses.Write = [this](const std::string& text, int line) {
                return Services.AddProgressMessage(text, line);
            };
            GenerateGuessesForAnalysisType(*Experiment, k, filter, guesses);
        };
        const TUnitBuilder builder = KindUnitBuilder(kind, Sources(), [this, kind](TDataUnit& unit) {
            const auto index = static_cast<std::size_t>(Experiment->IndexOfDataUnit(kind, &unit));
            if (index < Items.size())
                Items[index] = &unit;
            else
                Items.push_back(&unit);
        });
        TGenerationDriver driver(*Experiment, Info, *Options, Selection, StopRequested, hooks);
        TRun run;
        FailAllocationAfter(failing);
        try {
            run.Outcome =
                initial ? driver.GenerateInitialUnit(kind, builder) : driver.GenerateSlidingUnits(kind, builder);
        } catch (const std::bad_alloc&) {
            // The command's own guard shows it.
            run.Escaped = true;
        }
        run.Failed = failing >= 0 && !AllocationFailureArmed();
        FailAllocationAfter(-1);
        return run;
    }

    TUnits Units(AnalysisKind kind) const
    {
        TUnits units;
        for (int i = 0; i < Experiment->GetDataUnitsCount(kind); ++i) units.push_back(Experiment->GetDataUnit(kind, i));
        return units;
    }

    // What disagrees between the experiment's units, its look-ups and the
    // list, and between the models made and those the kind holds; empty
    // when nothing. Also more than one unit is one too many.
    std::string Disagreements(AnalysisKind kind, bool initialOnly = true) const
    {
        std::string faults;
        const TUnits units = Units(kind);
        if (initialOnly && units.size() > 1) faults += std::to_string(units.size()) + " units; ";
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (Experiment->IndexOfDataUnit(kind, units[i]) != static_cast<int>(i))
                faults += "unit " + std::to_string(i) + " is not at its place; ";
            if (Experiment->FindDataUnit(kind, units[i]->Name) != units[i])
                faults += "unit " + std::to_string(i) + " is not found by its name; ";
        }
        if (List.Units != units) faults += "the list shows " + std::to_string(List.Units.size()) + " units; ";
        const int models = static_cast<int>(Experiment->GetDescriptor(kind)->ModelLines().size());
        if (DllLoader->Models->LiveObjectsCount() != models)
            faults += std::to_string(DllLoader->Models->LiveObjectsCount()) + " models made for " +
                      std::to_string(models) + " lines; ";
        return faults;
    }

    // One failure at each allocation of Generate > Initial in turn, each
    // followed by the same generation without failure.
    void Sweep(AnalysisKind kind, std::initializer_list<const char*> names)
    {
        Generate(kind, names);
        Experiment->SetModelName(kind, Options->GetAnalysisModel(AnalysisTypeName(kind)));
        ASSERT_NE(Experiment->GetModelName(kind), "");

        const TGenerationOutcome clean = GenerateInitial(kind).Outcome;
        ASSERT_EQ(clean.Error, "");
        ASSERT_TRUE(clean.GuessesRun);
        ASSERT_EQ(UnitNames(kind), std::vector<std::string>{InitialDataUnitName});
        const TCurves expected = CurvesOf(*Experiment->GetDataUnit(kind, 0));
        ASSERT_EQ(expected.containers.size(), names.size());
        const std::string noMemory = "Not enough memory to create the initial data unit.";
        // The one allocation that names the initial unit can fail too.
        const std::string noMemoryAtAll = "Not enough memory to create the data units.";
        // A guess that fails leaves the unit whole and says so.
        const std::string noMemoryForGuesses = NoMemoryForGuessesText;
        int guessFailures = 0;

        int failures = 0;
        for (int skipped = 0;; ++skipped) {
            SCOPED_TRACE(AnalysisTypeName(kind) + ", allocation " + std::to_string(skipped) + " fails");
            // As in a new session: the unit, its containers and their
            // models are made anew.
            Experiment->DeleteDataUnits(kind, 0);
            Items.clear();
            // Both on a thread of their own, whose first pass sets up what a
            // thread keeps between passes (the correlator's scratch) with
            // this failure too; the retry is the next pass on that thread.
            TRun failing;
            std::string leftByFailure;
            bool wholeAfterFailure = false;
            TRun again;
            std::thread([&] {
                failing = GenerateInitial(kind, skipped);
                leftByFailure = Disagreements(kind);
                const TDataUnit* unit =
                    Experiment->GetDataUnitsCount(kind) == 1 ? Experiment->GetDataUnit(kind, 0) : nullptr;
                wholeAfterFailure =
                    unit != nullptr && !unit->CurvesMissing && MeasuredCurvesOf(*unit) == MeasuredCurvesOf(expected);
                again = GenerateInitial(kind);
            }).join();
            const bool failed = failing.Failed;
            // A failure says what ran out; nothing is made twice.
            const std::string& error = failing.Outcome.Error;
            // The pass that ran out says what it computed, in its own words.
            const bool passWords = error.rfind("Not enough memory to compute ", 0) == 0 &&
                                   error.find(" from the photon file. ") != std::string::npos;
            EXPECT_TRUE(error.empty() || error == noMemory || error == noMemoryForGuesses || passWords ||
                        (skipped == 0 && error == noMemoryAtAll))
                << error;
            // The guesses' failure is theirs: the unit stands whole, with
            // the curves of a run without failure.
            if (error == noMemoryForGuesses) {
                ++guessFailures;
                EXPECT_TRUE(wholeAfterFailure);
            }
            // And the unit's own failure leaves it marked.
            if (error == noMemory) {
                EXPECT_FALSE(wholeAfterFailure);
            }
            EXPECT_FALSE(failing.Escaped);
            EXPECT_EQ(leftByFailure, "");
            const TGenerationOutcome& retry = again.Outcome;
            EXPECT_FALSE(again.Escaped);
            EXPECT_EQ(retry.Error, "");
            EXPECT_EQ(Experiment->GetGenerationError(), "");
            EXPECT_TRUE(retry.GuessesRun);
            ASSERT_EQ(UnitNames(kind), std::vector<std::string>{InitialDataUnitName});
            const TDataUnit* unit = Experiment->GetDataUnit(kind, 0);
            EXPECT_EQ(Items, TUnits{unit});
            EXPECT_EQ(Disagreements(kind), "");
            EXPECT_EQ(Experiment->GetDescriptor(kind)->ModelLines().size(), names.size());
            for (const char* name : names) EXPECT_NE(Experiment->GetModel(kind, name), nullptr) << name;
            EXPECT_TRUE(CurvesOf(*unit) == expected) << "the curves differ from those of a run without failure";
            if (::testing::Test::HasFailure()) return;
            if (!failed) break;
            ++failures;
        }
        std::printf("%s: %d failing runs, %d in the guesses\n", AnalysisTypeName(kind).c_str(), failures,
                    guessFailures);
        EXPECT_GT(failures, 50);
    }

    TUnitListMirror List;
    // The kind's list items, placed as the window places them.
    TUnits Items;
};

TEST_F(InitialGenerationAllocation, AnisotropyUnit)
{
    if (!PluginsBuilt()) GTEST_SKIP() << "Waits for the criterion, method and model plug-ins";
    Sweep(AnalysisKind::Anisotropy, {"Total"});
}

TEST_F(InitialGenerationAllocation, AutocorrelationUnit)
{
    if (!PluginsBuilt()) GTEST_SKIP() << "Waits for the criterion, method and model plug-ins";
    Sweep(AnalysisKind::Autocorrelation, {"Total", "Channel1"});
}

TEST_F(InitialGenerationAllocation, CrosscorrelationUnit)
{
    if (!PluginsBuilt()) GTEST_SKIP() << "Waits for the criterion, method and model plug-ins";
    Sweep(AnalysisKind::Crosscorrelation, {"Total"});
}

// Generate > Sliding of ten windows with one allocation made to fail, every
// seventh in turn, then the same generation again: a failure before the
// curves were whole leaves no sliding unit (nothing to fit zeros in, and
// their memory free for the retry), and every retry makes the units and
// curves of a run without failure.
TEST_F(InitialGenerationAllocation, SlidingAutocorrelationUnits)
{
    if (!PluginsBuilt()) GTEST_SKIP() << "Waits for the criterion, method and model plug-ins";
    const AnalysisKind kind = AnalysisKind::Autocorrelation;
    Generate(kind, {"Total"});
    Experiment->SetModelName(kind, Options->GetAnalysisModel(AnalysisTypeName(kind)));
    ASSERT_EQ(GenerateInitial(kind).Outcome.Error, "");
    Selection.Sliding = {0.0, 1.0};
    Options->SlidingUnitsType = 0;
    Options->SlidingStep = 0.1;
    Options->SlidingWindowWidth = 0.1;
    const TGenerationOutcome clean = GenerateSliding(kind).Outcome;
    ASSERT_EQ(clean.Error, "");
    const std::vector<std::string> names = UnitNames(kind);
    ASSERT_EQ(names.size(), 11u);
    std::vector<TCurves> expected;
    for (const TDataUnit* unit : Units(kind)) expected.push_back(CurvesOf(*unit));

    int failures = 0;
    for (int skipped = 0;; skipped += 7) {
        SCOPED_TRACE("allocation " + std::to_string(skipped) + " fails");
        const TRun failing = GenerateSliding(kind, skipped);
        EXPECT_FALSE(failing.Escaped);
        if (failing.Failed && !failing.Outcome.GuessesRun) {
            // The failure came before the guesses: the curves were not whole.
            const std::vector<std::string> left = UnitNames(kind);
            EXPECT_TRUE(left.size() == 1 || left == names) << left.size();
        }
        EXPECT_EQ(Disagreements(kind, false), "");
        const TRun again = GenerateSliding(kind);
        EXPECT_FALSE(again.Escaped);
        EXPECT_EQ(again.Outcome.Error, "");
        ASSERT_EQ(UnitNames(kind), names);
        const TUnits units = Units(kind);
        for (std::size_t i = 0; i < units.size(); ++i)
            EXPECT_TRUE(CurvesOf(*units[i]) == expected[i]) << names[i] << ": the curves differ from a clean run's";
        if (::testing::Test::HasFailure()) return;
        if (!failing.Failed) break;
        ++failures;
    }
    std::printf("Sliding autocorrelation: %d failing runs\n", failures);
    EXPECT_GT(failures, 20);
}

}  // namespace
