// The plug-in loaders against real shared libraries: the test plug-ins in
// tests/plugins/ are built into their own library tree and report every
// object they create and free.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "framework/Baseconstraint.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/fitcore/Dllloader.h"
#include "Librariesmapped.h"
#include "Messagerecorder.h"
#include "Probeevents.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Dynlib.h"
#include "rtl/Filepaths.h"

namespace {

// Tests the plug-in loaders against the probe tree under Root. TDllLoader, TModelsLoader,
// TMethodsLoader and TConstraintsLoader scan it, and each test checks the registered names, files
// and codes, which libraries stay mapped, and the create and free events the probes log. The
// fixture clears that shared event log before each test. Its recorder keeps any message boxes the
// loaders raise, so error paths can be checked as text. The rule checked throughout is that a
// library stays loaded only while an object of it lives, unless its loader keeps libraries loaded.
const std::string Root = VELKOR_PROBE_ROOT;

// Copies a string list into a vector, so one EXPECT_EQ compares a whole list and prints both lists
// when they differ.
std::vector<std::string> Lines(const rtl::TStringList& list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    return lines;
}

// Every library of the test tree, plug-in or not.
std::vector<std::string> AllLibraries()
{
    // ListFiles gives bare file names, so each one is joined back onto its kind folder. Files that
    // are not valid plug-ins are listed too, so the unload check covers them.
    std::vector<std::string> paths;
    for (const char* kind : {"Models/", "Criter/", "Methods/", "Constraints/"})
        for (const std::string& name : rtl::ListFiles(Root + kind, "*.so")) paths.push_back(Root + kind + name);
    return paths;
}

class LoaderTest : public ::testing::Test {
protected:
    // The probe log is shared by all tests; clearing it makes every count below start from zero.
    void SetUp() override { ProbeEvents().clear(); }

    TMessageRecorder messages_;
};

TEST_F(LoaderTest, ScanRegistersOnlyCompletePluginsAndUnloadsEverything)
{
    // The constructor scans every kind folder of Root.
    TDllLoader loader(Root);

    // Half.so lacks the free entry; Zalpha.so offers "ALPHA", already taken
    // by Alpha.so (names match without regard to case); .Hidden.so is a
    // hidden file and never probed.
    EXPECT_EQ(Lines(loader.Models->Names), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // Files runs in parallel with Names, one full path per registered model.
    EXPECT_EQ(Lines(loader.Models->Files),
              (std::vector<std::string>{Root + "Models/Alpha.so", Root + "Models/Beta.so", Root + "Models/Gamma.so"}));
    // ModelCodes runs parallel to Names as well.
    EXPECT_EQ(Lines(loader.Models->ModelCodes), (std::vector<std::string>{"11", "12", "13"}));
    // Lonely.so exports only GetCriterionPtr.
    EXPECT_EQ(Lines(loader.Criteria->Names), (std::vector<std::string>{"ProbeCriterion"}));
    EXPECT_EQ(loader.CriterionName(0), "ProbeCriterion");
    // With one criterion, index 1 is out of range, and the lookup throws instead of giving an
    // empty name.
    EXPECT_THROW(loader.CriterionName(1), rtl::EListError);

    // The scan only probes: once it ends, no library of the tree is left mapped, whether or not it
    // was accepted.
    for (const std::string& path : AllLibraries()) EXPECT_FALSE(rtl::IsLibraryLoaded(path)) << path;
    // Every probe was destroyed by the library that made it, the declined
    // duplicate included.
    EXPECT_EQ(ProbeCount("", "create"), 5);
    // Creates and frees balance, and no probe was freed by another library's code.
    EXPECT_EQ(ProbeCount("", "free"), 5);
    EXPECT_EQ(ProbeCount("", "free-foreign"), 0);
    // Zalpha's probe is freed by Zalpha itself even though its name was refused.
    EXPECT_EQ(ProbeCount("Zalpha", "free"), 1);
    // Refused or incomplete plug-ins are skipped silently, without a message box.
    EXPECT_TRUE(messages_.Boxes.empty());
}

TEST_F(LoaderTest, ModelNamesAreAppendedPerAnalysisKind)
{
    TDllLoader loader(Root);
    const std::vector<std::string> all = {"Alpha", "Beta", "Gamma"};
    // Each kind has its own model list; "fcs" in lower case, the empty kind and the
    // cross-correlation kinds all get every model, so this lookup goes by exact kind name.
    const struct {
        const char* kind;
        std::vector<std::string> names;
    } cases[] = {
        {"Fluorescence", {"Alpha"}},
        {"Anisotropy", {"Beta"}},
        {"Autocorrelation", {"Gamma"}},
        {"FCS", {"Gamma"}},
        {"IATD", {"Gamma"}},
        {"Crosscorrelation", all},
        {"FCCS", all},
        {"fcs", all},
        {"", all},
    };
    for (const auto& c : cases) {
        rtl::TStringList names;
        // The line put in first shows that GetModelNames appends to the list and does not clear
        // it.
        names.Add("kept");
        loader.GetModelNames(c.kind, names);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(Lines(names), expected) << c.kind;
    }
}

TEST_F(LoaderTest, EachCreatedModelHoldsOneLoadOfItsLibrary)
{
    TDllLoader loader(Root);
    const std::string path = Root + "Models/Alpha.so";

    // Type lookup ignores letter case, and GetType reports the spelling the library registered.
    TTheoreticalModel* first = loader.CreateModel("aLPHA");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), "Alpha");
    EXPECT_EQ(first->GetName(), "Model: Alpha");
    // A second object of the same type; each object holds its own load of Alpha.so.
    TTheoreticalModel* second = loader.CreateModel("Alpha");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(rtl::IsLibraryLoaded(path));

    // FreeModel takes the pointer by reference and sets it to null.
    loader.FreeModel(first);
    EXPECT_EQ(first, nullptr);
    // The second object still holds a load, so the library stays mapped.
    EXPECT_TRUE(rtl::IsLibraryLoaded(path));
    loader.FreeModel(second);
    // Freeing the last object drops the last load and unmaps the library.
    EXPECT_FALSE(rtl::IsLibraryLoaded(path));
    EXPECT_EQ(ProbeCount("Alpha", "free-foreign"), 0);
    EXPECT_EQ(loader.Models->LiveObjectsCount(), 0);

    // Criteria follow the same rules: lookup ignores case, and freeing the only object unloads its
    // library.
    TBaseCriterion* criterion = loader.CreateCriterion("probecriterion");
    ASSERT_NE(criterion, nullptr);
    EXPECT_TRUE(rtl::IsLibraryLoaded(Root + "Criter/Probe.so"));
    loader.FreeCriterion(criterion);
    EXPECT_FALSE(rtl::IsLibraryLoaded(Root + "Criter/Probe.so"));
}

TEST_F(LoaderTest, UnknownTypeShowsTheErrorAndGivesNull)
{
    TDllLoader loader(Root);
    // An unknown type gives null and one error box naming the type in quotes.
    EXPECT_EQ(loader.CreateModel("Nope"), nullptr);
    ASSERT_EQ(messages_.Boxes.size(), 1u);
    EXPECT_EQ(messages_.Boxes[0].Text, "Cannot find the library for \"Nope\" object");
    EXPECT_EQ(messages_.Boxes[0].Icon, rtl::TMsgIcon::Error);
}

TEST_F(LoaderTest, MissingFolderGivesAnEmptyTable)
{
    // A missing folder throws nothing; it leaves every table empty.
    TDllLoader loader(Root + "NoSuchFolder/");
    for (const char* kind : {"Fluorescence", "Anisotropy", "FCCS"}) {
        rtl::TStringList names;
        loader.GetModelNames(kind, names);
        EXPECT_EQ(names.Count(), 0) << kind;
    }
    EXPECT_EQ(loader.CreateModel("Alpha"), nullptr);
    ASSERT_EQ(messages_.Boxes.size(), 1u);
    EXPECT_EQ(messages_.Boxes[0].Text, "Cannot find the library for \"Alpha\" object");
}

TEST_F(LoaderTest, FreeingNullOrForeignObjects)
{
    TDllLoader loader(Root);
    TTheoreticalModel* none = nullptr;
    // Freeing null does nothing.
    EXPECT_NO_THROW(loader.FreeModel(none));

    // A model made through another loader is not this loader's to free.
    TDllLoader other(Root);
    TTheoreticalModel* foreign = other.CreateModel("Beta");
    ASSERT_NE(foreign, nullptr);
    // The loader refuses an object it did not create: it throws and leaves the pointer as it was.
    EXPECT_THROW(loader.FreeModel(foreign), rtl::Exception);
    EXPECT_NE(foreign, nullptr);
    // Only the loader that made the object can free it, and doing so unloads Beta.so.
    other.FreeModel(foreign);
    EXPECT_FALSE(rtl::IsLibraryLoaded(Root + "Models/Beta.so"));
}

TEST_F(LoaderTest, MethodsThatDoNotServeTheCriterionAreDeclined)
{
    // The method names each CriterionId must yield, in order; Serving is accepted for two
    // different criteria.
    const struct {
        const char* criterionId;
        std::vector<std::string> names;
    } cases[] = {
        {"Kestrin", {"Serving"}},  // served as "kestrin": letter case aside
        {"Other", {"Foreign", "Serving"}},
        {"Nobody", {}},
    };
    for (const auto& c : cases) {
        // A fresh loader for each case, with CriterionId set before SetFolder, the call that
        // scans.
        TMethodsLoader methods;
        methods.CriterionId = c.criterionId;
        methods.SetFolder(Root + "Methods");
        EXPECT_EQ(Lines(methods.Names), c.names) << c.criterionId;
    }
    // A refused method's library is not left mapped.
    EXPECT_FALSE(rtl::IsLibraryLoaded(Root + "Methods/Foreign.so"));
    EXPECT_EQ(ProbeCount("", "free-foreign"), 0);
}

TEST_F(LoaderTest, ConstraintTypesAreFoundByIndex)
{
    TConstraintsLoader constraints;
    constraints.SetFolder(Root + "Constraints/");
    // Lookup ignores case but needs the whole name: "Ratio" alone matches nothing. The 0 is the
    // type's position in Names.
    EXPECT_EQ(constraints.IndexOfType("proberatio"), 0);
    EXPECT_EQ(constraints.IndexOfType("Ratio"), -1);

    TBaseConstraint* constraint = constraints.CreateObject("ProbeRatio");
    ASSERT_NE(constraint, nullptr);
    EXPECT_EQ(constraint->GetType(), "ProbeRatio");
    constraints.FreeObject(constraint);
    EXPECT_EQ(constraint, nullptr);
    // Freeing the only object unloads Bound.so, which supplies ProbeRatio.
    EXPECT_FALSE(rtl::IsLibraryLoaded(Root + "Constraints/Bound.so"));
}

TEST_F(LoaderTest, ALoaderThatKeepsItsLibrariesLoadsEachOnce)
{
    const std::string bound = Root + "Constraints/Bound.so";
    {
        TConstraintsLoader constraints;
        constraints.KeepLibrariesLoaded = true;
        constraints.SetFolder(Root + "Constraints/");
        // Even a keeping loader does not keep what its scan opened.
        EXPECT_FALSE(rtl::IsLibraryLoaded(bound));
        // LibrariesMapped counts mappings, so the difference gives how many loads the loop caused.
        const unsigned long long before = LibrariesMapped();
        for (int fit = 0; fit < 20; ++fit) {
            TBaseConstraint* constraint = constraints.CreateObject("ProbeRatio");
            ASSERT_NE(constraint, nullptr);
            constraints.FreeObject(constraint);
            EXPECT_TRUE(rtl::IsLibraryLoaded(bound)) << fit;
        }
        // Twenty create and free pairs mapped Bound.so only once.
        EXPECT_EQ(LibrariesMapped() - before, 1u);
        EXPECT_EQ(ProbeCount("Bound", "create"), 21);  // the scan's probe and 20 objects
        EXPECT_EQ(ProbeCount("Bound", "free"), 21);
    }
    // The loader's end unloads what it kept.
    EXPECT_FALSE(rtl::IsLibraryLoaded(bound));
}

// A library's start-up sets its plug-in folder without opening anything; the
// first lookup scans it, and a keeping loader keeps the library it found, so
// the object asked for loads nothing more.
TEST_F(LoaderTest, AFolderScannedOnDemandOpensNothingBeforeTheFirstLookup)
{
    const std::string bound = Root + "Constraints/Bound.so";
    {
        TConstraintsLoader constraints;
        constraints.KeepLibrariesLoaded = true;
        const unsigned long long before = LibrariesMapped();
        // Only records the folder: no probe is created and nothing is mapped.
        constraints.SetFolderOnDemand(Root + "Constraints/");
        EXPECT_EQ(ProbeCount("", "create"), 0);
        EXPECT_EQ(LibrariesMapped(), before);

        // The lower-case name still matches; this first lookup runs the scan and then creates the
        // object.
        TBaseConstraint* constraint = constraints.CreateObject("proberatio");
        ASSERT_NE(constraint, nullptr);
        constraints.FreeObject(constraint);
        EXPECT_EQ(LibrariesMapped() - before, 1u);
        EXPECT_TRUE(rtl::IsLibraryLoaded(bound));
        EXPECT_EQ(ProbeCount("Bound", "create"), 2);  // the scan's probe and the object
        // The second lookup finds the type without scanning again.
        EXPECT_EQ(constraints.IndexOfType("ProbeRatio"), 0);
        EXPECT_EQ(ProbeCount("Bound", "create"), 2);  // scanned once
    }
    EXPECT_FALSE(rtl::IsLibraryLoaded(bound));
}

TEST_F(LoaderTest, ScansLeaveTheCurrentFolderAsItWas)
{
    // Taken before any loader exists, so any directory change made by the scans would show below.
    const std::string before = rtl::GetCurrentDir();
    {
        TDllLoader loader(Root);
        TConstraintsLoader constraints;
        constraints.SetFolder(Root + "Constraints/");
        TMethodsLoader methods;
        methods.CriterionId = "Kestrin";
        methods.SetFolder(Root + "Methods/");
        EXPECT_EQ(loader.Models->Names.Count(), 3);
        EXPECT_EQ(constraints.Names.Count(), 1);
        EXPECT_EQ(methods.Names.Count(), 1);
    }
    EXPECT_EQ(rtl::GetCurrentDir(), before);
}

TEST_F(LoaderTest, TheSameFolderIsScannedOnce)
{
    TModelsLoader models;
    std::vector<std::pair<int, int>> progress;
    // Receives the index of each object-giving library and the current length of the list.
    models.OnProgress = [&](TTheoreticalModel*, int index, int count) { progress.emplace_back(index, count); };
    models.SetFolder(Root + "Models/");
    // One call per library that gives an object, with the list as it shrinks:
    // Half.so gives none, Zalpha.so is probed and then declined.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 4}}));
    // The create count before the second SetFolder call, to show that no new probes follow.
    const int created = ProbeCount("", "create");
    // The same folder written without its trailing separator counts as the same, so it is not
    // scanned again.
    models.SetFolder(Root + "Models");
    EXPECT_EQ(ProbeCount("", "create"), created);
    EXPECT_EQ(models.Names.Count(), 3);
}

TEST(LibFolderTest, LibFolderIsBesideTheProgramsFolder)
{
    const struct {
        const char* program;
        const char* folder;
    } cases[] = {
        {"/opt/velkor/bin/Velkor", "/opt/velkor/Lib/"},
        {"/bin/Velkor", "/Lib/"},
        {"/Velkor", "/Lib/"},
    };
    // The folder is "Lib/" beside the program's folder; at the file-system root there is no
    // parent, so both short paths give "/Lib/".
    for (const auto& c : cases) EXPECT_EQ(LibFolderOfExecutable(c.program), c.folder) << c.program;
    // FindLibFolder applies the same rule to the running program.
    EXPECT_EQ(FindLibFolder(), LibFolderOfExecutable(rtl::ExecutableFileName()));
}

}  // namespace
