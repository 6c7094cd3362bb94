// Construction, single and sliding analysis through the scripted criterion
// plug-in and the test model plug-ins, and the parameters a sliding window
// starts from.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <type_traits>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Experimentfixture.h"
#include "framework/Analysiskinds.h"
#include "experiment/Fluordataset.h"
#include "Probeevents.h"
#include "rtl/Exceptions.h"
#include "rtl/Memoryfailure.h"

namespace {

// Returns the first model the criterion is wired to, or null when its model list is absent or
// empty. The scripted fits below compare it with a container's model to tell which container is
// being fitted at the moment.
TTheoreticalModel* FirstModel(TBaseCriterion* criterion)
{
    return criterion->Models != nullptr && !criterion->Models->empty() ? criterion->Models->front() : nullptr;
}

using ExperimentConstructionTest = ExperimentFixture;

// Checks the fixed order of the seven descriptor kinds, that the criterion shares the experiment's
// data set, model and parameter lists, that the CI flag reaches the method, the info tree's first
// node, and that the criterion is freed once when the experiment goes.
TEST_F(ExperimentConstructionTest, DescriptorsCriterionAndLists)
{
    using K = AnalysisKind;
    // The kinds come back in this order and no other; a new kind has to be added here in its
    // place.
    EXPECT_EQ(Experiment->DescriptorKinds(),
              (std::vector<AnalysisKind>{K::Fluorescence, K::Anisotropy, K::Autocorrelation, K::Crosscorrelation,
                                         K::IATD, K::FCS, K::FCCS}));
    // Every kind in AllAnalysisKinds has a descriptor, so the lookups in the later tests never see
    // null for a kind that exists.
    for (AnalysisKind kind : AllAnalysisKinds) EXPECT_NE(Experiment->GetDescriptor(kind), nullptr);

    // The first criterion the loader found, wired to the experiment's lists.
    TBaseCriterion* criterion = Experiment->Criterion;
    ASSERT_NE(criterion, nullptr);
    EXPECT_EQ(criterion->GetType(), "Scripted");
    ASSERT_NE(criterion->Method, nullptr);
    EXPECT_EQ(criterion->DataSets, &Experiment->GetDataSetList());
    EXPECT_EQ(criterion->Models, &Experiment->GetModelList());
    EXPECT_EQ(criterion->Method->Models, &Experiment->GetModelList());
    EXPECT_EQ(criterion->Method->Parameters, &Experiment->GetParameterList());
    EXPECT_FALSE(criterion->Method->CIAnalysis);
    // The experiment's flag is forwarded to the method, so after this call the method's CIAnalysis
    // reads true.
    Experiment->SetCIAnalysis(true);
    EXPECT_TRUE(criterion->Method->CIAnalysis);

    TInfoDescriptorNode root;
    Experiment->BuildInfoDescriptor(&root);
    EXPECT_EQ(root.Caption, "Experiment");
    EXPECT_EQ(root.SubNode(0)->Caption, "Criterion");

    // Selecting the same type keeps the criterion; the experiment hands it
    // back when it goes.
    ProbeEvents().clear();
    // The probe events were cleared just before, so any create or free from here on belongs to
    // this selection or to the teardown.
    Experiment->SetCriterion("Scripted");
    EXPECT_EQ(Experiment->Criterion, criterion);
    // The services are disconnected before the experiment is destroyed. The counts after reset
    // then show exactly one free of the Scripted criterion and no create, which proves that
    // choosing the same type made no new one.
    Services.Connect(nullptr);
    Experiment.reset();
    EXPECT_EQ(ProbeCount("Scripted", "free"), 1);
    EXPECT_EQ(ProbeCount("Scripted", "create"), 0);
}

TEST_F(ExperimentConstructionTest, KindsOutsideTheRange)
{
    // A number without a kind never reaches the experiment: the conversion
    // refuses it, and nothing else turns a number into a kind.
    for (int number : {0, 8, 9}) EXPECT_EQ(AnalysisKindFromNumber(number), std::nullopt) << number;
    // Only AnalysisKindFromNumber turns a number into a kind: the static_assert rules out any
    // implicit conversion from int, and 0, 8 and 9 give nullopt.
    static_assert(!std::is_convertible_v<int, AnalysisKind>);

    // Enabling a kind is seen through IsAnalysisTypeEnabled, and ClearEnabledAnalysisTypes turns
    // that kind off again.
    Experiment->EnableAnalysisType(AnalysisKind::FCS, true);
    EXPECT_TRUE(Experiment->IsAnalysisTypeEnabled(AnalysisKind::FCS));
    Experiment->ClearEnabledAnalysisTypes();
    EXPECT_FALSE(Experiment->IsAnalysisTypeEnabled(AnalysisKind::FCS));
}

// The global loader is null here, so the experiment gets no criterion. Selecting a criterion by
// name still leaves it null, and Stop and SetCIAnalysis run without one and raise nothing.
TEST(ExperimentWithoutLoaderTest, HasNoCriterionAndRaisesNothing)
{
    ASSERT_EQ(DllLoader, nullptr);
    TExperiment experiment;
    EXPECT_EQ(experiment.Criterion, nullptr);
    experiment.SetCriterion("Scripted");
    EXPECT_EQ(experiment.Criterion, nullptr);
    experiment.Stop();
    experiment.SetCIAnalysis(true);
}

class BareLibraryTest : public ExperimentFixture {
protected:
    // The fixture is built over VELKOR_BARE_ROOT. The test below shows that no criterion is found
    // under that root.
    BareLibraryTest() : ExperimentFixture(VELKOR_BARE_ROOT) {}
};

TEST_F(BareLibraryTest, WithoutACriterionNothingIsFitted)
{
    EXPECT_EQ(Experiment->Criterion, nullptr);
    Experiment->SetModelName(AnalysisKind::Anisotropy, "Fitmodel");
    TDataUnit* unit = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total"});

    // The analysis still writes its frame and the container's line, then the criterion-absent
    // line. The container stays unanalysed and its data set is left with no model attached.
    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");

    EXPECT_EQ(Services.Lines, (std::vector<std::string>{"Anisotropy analysis", "", "Analyzing DataSet_Initial -> Total",
                                                        "Cannot analyze because criterion is absent", "",
                                                        "Anisotropy analysis is finished.", ""}));
    EXPECT_FALSE(unit->FindContainer("Total")->Analyzed);
    EXPECT_EQ(unit->FindContainer("Total")->DataSet->Model, nullptr);
}

// No library tree at all: no plug-in serves any kind.
class NoPluginsTest : public ExperimentFixture {
protected:
    // The root with "None/" added has no library tree at all, so no model plug-in serves any kind.
    NoPluginsTest() : ExperimentFixture(std::string(VELKOR_BARE_ROOT) + "None/") {}
};

TEST_F(NoPluginsTest, AKindWithoutAModelPluginIsNamed)
{
    // Each kind's name is written into its own "no ... model plug-in is installed" line. The lines
    // are cleared at the start of each pass so that each expectation covers one kind only.
    for (AnalysisKind kind : {AnalysisKind::Fluorescence, AnalysisKind::IATD}) {
        SCOPED_TRACE(AnalysisTypeName(kind));
        Services.Lines.clear();
        AddUnit(kind, "DataSet_Initial", {"Total"});
        Experiment->AnalyzeDataUnit(kind, "DataSet_Initial");
        const std::string name = AnalysisTypeName(kind);
        EXPECT_EQ(Services.Lines,
                  (std::vector<std::string>{
                      name + " analysis", "", "Analyzing DataSet_Initial -> Total",
                      "Cannot analyze because model is absent: no " + name + " model plug-in is installed", "",
                      name + " analysis is finished.", ""}));
    }
}

class AnalysisTest : public ExperimentFixture {
protected:
    // Each analysis test fits Anisotropy with Fitmodel. ScriptedSetup records every model the
    // scripted criterion is set up with, and SingleAnalysisStoresTheFit compares that record with
    // the container's model.
    void SetUp() override
    {
        ExperimentFixture::SetUp();
        Experiment->SetModelName(AnalysisKind::Anisotropy, "Fitmodel");
        ScriptedSetup = [this](TBaseCriterion*, TTheoreticalModel* model) { SetupModels.push_back(model); };
    }
    void ExpectIdle() const
    {
        // After an analysis, including one that failed or was stopped, the experiment's model and
        // data set lists must be empty again.
        EXPECT_TRUE(Experiment->GetModelList().empty());
        EXPECT_TRUE(Experiment->GetDataSetList().empty());
    }
    // Memory runs out once, as the line `where` is written; none: never.
    void RunOutOfMemoryWriting(const char* where)
    {
        // raised is captured by value in a mutable lambda, so each installed handler throws only
        // at the first write of `where`. Later writes of the same text pass through, and a null
        // `where` never throws.
        Services.OnWrite = [where, raised = false](const std::string& text, int) mutable {
            if (where != nullptr && text == where && !raised) {
                raised = true;
                throw std::bad_alloc();
            }
        };
    }

    // Filled by ScriptedSetup, one entry for each model the criterion was set up with.
    std::vector<TTheoreticalModel*> SetupModels;
    // Incremented by the ScriptedExecute hooks, one for each fit that reached the criterion.
    int Fits = 0;
};

TEST_F(AnalysisTest, SingleAnalysisStoresTheFit)
{
    TDataContainer* container = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total"})->FindContainer("Total");
    // The container holds a stored tau1 of 3.0 and a fixed b of 0.5, which the fit has to load
    // into the model.
    Result(container, "tau1", 3.0);
    Result(container, "b", 0.5, true);
    TFluorDataSet* ds = container->DataSet.get();
    TTheoreticalModel* model = Experiment->GetModel(AnalysisKind::Anisotropy, "Total");
    ASSERT_NE(model, nullptr);

    // Runs in place of the criterion's fit and checks the state the experiment set up just before
    // it.
    ScriptedExecute = [&](TBaseCriterion* criterion) {
        ++Fits;
        // The data set is attached, the stored parameters loaded, and only
        // the free ones are fitted.
        ASSERT_EQ(FirstModel(criterion), model);
        ASSERT_EQ(criterion->DataSets->size(), 1u);
        EXPECT_EQ((*criterion->DataSets)[0], ds);
        EXPECT_EQ(ds->Model, model);
        EXPECT_TRUE(model->FitActive);
        const TFitParameterList& fitted = *criterion->Method->Parameters;
        // Seven parameters are free: tau1 is first with optimization index 0, and the fixed b gets
        // -1, so it is not among them. Together with b that makes the eight parameters the
        // container holds afterwards.
        ASSERT_EQ(fitted.size(), 7u);
        EXPECT_EQ(fitted[0]->Name, "tau1");
        EXPECT_EQ(fitted[0]->Value, 3.0);
        EXPECT_EQ(fitted[0]->OptimizationIndex, 0);
        EXPECT_EQ(model->ParameterWithName("b")->OptimizationIndex, -1);
        // The value the fit leaves in the model (2.5) and the criterion value (1.25) are what the
        // container must store afterwards.
        model->ParameterWithName("tau1")->SetValue(2.5);
        criterion->Value = 1.25;
    };

    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");

    EXPECT_EQ(Fits, 1);
    EXPECT_EQ(Services.Lines, (std::vector<std::string>{"Anisotropy analysis", "", "Analyzing DataSet_Initial -> Total",
                                                        "Anisotropy analysis is finished.", ""}));
    EXPECT_TRUE(container->Analyzed);
    EXPECT_EQ(container->CriterionValue, 1.25);
    // Eight parameters are stored: the seven fitted ones plus the fixed b, which keeps its Fixed
    // flag.
    ASSERT_EQ(container->GetParametersCount(), 8);
    EXPECT_EQ(container->FindParameter("tau1")->Value, 2.5);
    EXPECT_TRUE(container->FindParameter("b")->Fixed);
    EXPECT_EQ(container->FindParameter("tau1")->LeftDeviation, "-");
    // After the fit the data set is detached from the model, and the model holds no data sets.
    EXPECT_EQ(ds->Model, nullptr);
    EXPECT_EQ(model->DataSetCount(), 0);
    EXPECT_EQ(SetupModels, std::vector<TTheoreticalModel*>{model});
    // The method's OnMessage handler is set once the fit has run.
    EXPECT_TRUE(static_cast<bool>(Experiment->Criterion->Method->OnMessage));
    ExpectIdle();

    // Everything analysed: the frame alone, no fit.
    Services.Lines.clear();
    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");
    EXPECT_EQ(Fits, 1);
    EXPECT_EQ(Services.Lines,
              (std::vector<std::string>{"Anisotropy analysis", "", "Anisotropy analysis is finished.", ""}));

    // A new model type makes every container of the kind fit again.
    ScriptedExecute = [this](TBaseCriterion*) { ++Fits; };
    // Choosing another model type marks the container not analysed, so the next analysis fits it
    // again and Fits goes to 2.
    Experiment->SetModelName(AnalysisKind::Anisotropy, "Secondmodel");
    EXPECT_FALSE(container->Analyzed);
    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");
    EXPECT_EQ(Fits, 2);
    EXPECT_TRUE(container->Analyzed);
}

// Another model drops every result of the kind: the lists hear of each
// unit; the same model again changes nothing and announces nothing.
TEST_F(AnalysisTest, AnotherModelAnnouncesEveryUnitOfTheKind)
{
    // Records every analysed-state announcement as "<kind> <unit>=1" or "=0", in the order the
    // observers were told.
    struct TRecorder : TExperimentObserver {
        std::vector<std::string> Units;
        void UnitAnalysedChanged(AnalysisKind kind, TDataUnit& unit) override
        {
            Units.push_back(AnalysisTypeName(kind) + " " + unit.Name + (unit.IsAnalyzed() ? "=1" : "=0"));
        }
    } recorder;
    for (const char* name : {"DataSet_Initial", "Window 1"})
        AddUnit(AnalysisKind::Anisotropy, name, {"Total"})->FindContainer("Total")->Analyzed = true;
    AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"})->FindContainer("Total")->Analyzed = true;
    Experiment->AddObserver(&recorder);

    // Fitmodel was already set in SetUp, so setting it again announces nothing and leaves the
    // units analysed.
    Experiment->SetModelName(AnalysisKind::Anisotropy, "Fitmodel");
    EXPECT_TRUE(recorder.Units.empty());
    EXPECT_TRUE(Experiment->GetDataUnit(AnalysisKind::Anisotropy, 1)->IsAnalyzed());
    // The other model announces each Anisotropy unit once, in unit order, as not analysed; the
    // Fluorescence unit keeps its result.
    Experiment->SetModelName(AnalysisKind::Anisotropy, "Secondmodel");
    EXPECT_EQ(recorder.Units, (std::vector<std::string>{"Anisotropy DataSet_Initial=0", "Anisotropy Window 1=0"}));
    EXPECT_TRUE(Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0)->IsAnalyzed());
    Experiment->RemoveObserver(&recorder);
}

TEST_F(AnalysisTest, AFailedFitIsReportedAndTheNextContainerFitted)
{
    struct TCase {
        const char* name;
        std::function<void()> raise;
        std::string message;
        // Memory says nothing of the data: the container keeps the result
        // it had; any other failure keeps the point the fit reached.
        bool keepsOldResult;
    };
    // Two failures that are not memory and two that are. For the memory cases, keepsOldResult says
    // the container keeps the parameters and criterion value it had.
    const std::vector<TCase> cases = {
        {"platform exception", [] { throw rtl::Exception("Fit failed"); }, "Fit failed", false},
        {"standard exception", [] { throw std::runtime_error("Plain failure"); }, "Plain failure", false},
        {"out of memory", [] { throw std::bad_alloc(); }, "Not enough memory to fit DataSet_Initial -> Channel1.",
         true},
        {"out of memory for one curve", [] { throw rtl::ENoMemory("Not enough memory for a curve of 175 channels"); },
         "Not enough memory for a curve of 175 channels", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty kind, so Channel1 begins with no parameters and its
        // default criterion value.
        Experiment->ClearDataUnits(AnalysisKind::Anisotropy);
        Services.Lines.clear();
        TDataUnit* unit = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Channel1", "Channel2"});
        // A new unit: its result is no parameter at all.
        const double oldCriterion = unit->FindContainer("Channel1")->CriterionValue;
        ASSERT_EQ(unit->FindContainer("Channel1")->GetParametersCount(), 0);
        // Every fit sets tau1 to 7 and the criterion value to 9, but only the fit of Channel1's
        // model raises, so Channel2 is still fitted normally.
        ScriptedExecute = [&](TBaseCriterion* criterion) {
            FirstModel(criterion)->ParameterWithName("tau1")->SetValue(7.0);
            criterion->Value = 9.0;
            if (FirstModel(criterion) == Experiment->GetModel(AnalysisKind::Anisotropy, "Channel1")) c.raise();
        };

        Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");

        // The failure's text and a blank line come right after Channel1's line, and the analysis
        // goes on with Channel2 and closes normally.
        EXPECT_EQ(Services.Lines,
                  (std::vector<std::string>{"Anisotropy analysis", "", "Analyzing DataSet_Initial -> Channel1",
                                            c.message, "", "Analyzing DataSet_Initial -> Channel2",
                                            "Anisotropy analysis is finished.", ""}));
        TDataContainer* failed = unit->FindContainer("Channel1");
        EXPECT_FALSE(failed->Analyzed);
        // A failure that is not memory stores the point the fit reached (9.0, tau1 = 7). A memory
        // failure keeps the old value and no parameters.
        EXPECT_EQ(failed->CriterionValue, c.keepsOldResult ? oldCriterion : 9.0);
        if (c.keepsOldResult)
            EXPECT_EQ(failed->GetParametersCount(), 0);
        else
            EXPECT_EQ(failed->FindParameter("tau1")->Value, 7.0);
        EXPECT_EQ(failed->DataSet->Model, nullptr);
        EXPECT_TRUE(unit->FindContainer("Channel2")->Analyzed);
        ExpectIdle();
    }
}

// Memory that runs out around a fit rather than in it (the unit's
// preparation, the analysis's lines, a container's line) is said in the
// fit's words too, never as "std::bad_alloc" in a box: the container being
// fitted names itself and is not analysed, the next one is fitted; without
// a container, the unit is named. Once the fits are stored, the lines that
// close the analysis are left out rather than call them failed.
TEST_F(AnalysisTest, MemoryThatRunsOutAroundAFitIsSaidInTheFitsWords)
{
    // The texts expected in place of a raw bad_alloc: one names the unit and one names the
    // container being fitted.
    const std::string unitText = "Not enough memory to fit DataSet_Initial.";
    const std::string channel1Text = "Not enough memory to fit DataSet_Initial -> Channel1.";
    struct TCase {
        const char* where;  // a line after whose writing memory runs out; none: the preparation
        std::vector<std::string> lines;
        bool analysed[2];  // Channel1, Channel2
    };
    // `where` names the line after whose writing memory runs out. In the first case the
    // preparation itself raises, and nothing of the analysis is written except the unit's text.
    const std::vector<TCase> cases = {
        {nullptr, {unitText, ""}, {false, false}},
        {"Anisotropy analysis", {"Anisotropy analysis", unitText, ""}, {false, false}},
        {"Analyzing DataSet_Initial -> Channel1",
         {"Anisotropy analysis", "", "Analyzing DataSet_Initial -> Channel1", channel1Text, "",
          "Analyzing DataSet_Initial -> Channel2", "Anisotropy analysis is finished.", ""},
         {false, true}},
        {"Anisotropy analysis is finished.",
         {"Anisotropy analysis", "", "Analyzing DataSet_Initial -> Channel1", "Analyzing DataSet_Initial -> Channel2",
          "Anisotropy analysis is finished."},
         {true, true}},
    };
    // Every fit stores 2.0, so a container counts as analysed only when its fit ran to the end.
    ScriptedExecute = [this](TBaseCriterion* criterion) {
        ++Fits;
        criterion->Value = 2.0;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.where != nullptr ? c.where : "the preparation");
        Experiment->ClearDataUnits(AnalysisKind::Anisotropy);
        Services.Lines.clear();
        TDataUnit* unit = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Channel1", "Channel2"});
        RunOutOfMemoryWriting(c.where);
        TExperiment::TUnitPreparation prepare;
        // A preparation is given only in the case without `where`, and there it raises before any
        // line is written.
        if (c.where == nullptr) prepare = [](AnalysisKind, TDataUnit&) { throw std::bad_alloc(); };

        EXPECT_NO_THROW(Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial", prepare));

        // The handler is removed before the comparison so that no later write can throw.
        Services.OnWrite = nullptr;
        EXPECT_EQ(Services.Lines, c.lines);
        for (int i = 0; i < 2; ++i) {
            const TDataContainer* container = unit->GetContainer(i);
            EXPECT_EQ(container->Analyzed, c.analysed[i]) << i;
            EXPECT_EQ(container->DataSet->Model, nullptr);
        }
        // Only the case that ran out at Channel1's line has Channel1 unanalysed with more than
        // three lines (eight). The preparation and title cases, with two and three lines, never
        // reached a container.
        if (!c.analysed[0] && c.lines.size() > 3) {
            EXPECT_EQ(unit->FindContainer("Channel1")->FitFailure, channel1Text);
        }
        // Memory failures are reported only as lines: no message box is shown.
        EXPECT_TRUE(Boxes.Boxes.empty());
        ExpectIdle();
    }
}

TEST_F(AnalysisTest, AModelThatRefusesTheDataSetLeavesTheContainerAlone)
{
    TDataUnit* unit = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Channel1", "Channel2"});
    TDataContainer* refused = unit->FindContainer("Channel2");
    // This data set carries "Refuse=1", and the expected line shows the model refusing it.
    refused->DataSet->ExternalParameters.Add("Refuse=1");
    refused->CriterionValue = 2.0;
    Result(refused, "tau1", 3.0);
    ScriptedExecute = [this](TBaseCriterion* criterion) {
        ++Fits;
        criterion->Value = 5.0;
    };

    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");

    // Only Channel1 reaches the criterion; the refused container is never fitted.
    EXPECT_EQ(Fits, 1);
    EXPECT_TRUE(unit->FindContainer("Channel1")->Analyzed);
    EXPECT_EQ(Services.Lines,
              (std::vector<std::string>{"Anisotropy analysis", "", "Analyzing DataSet_Initial -> Channel1",
                                        "Analyzing DataSet_Initial -> Channel2", "This model refuses the data set", "",
                                        "Anisotropy analysis is finished.", ""}));
    // Neither the previous fit's value nor the model's defaults replace what
    // the container held.
    EXPECT_FALSE(refused->Analyzed);
    // The refused container keeps its own 2.0 and tau1 = 3.0, not Channel1's 5.0 and not the
    // model's defaults.
    EXPECT_EQ(refused->CriterionValue, 2.0);
    ASSERT_EQ(refused->GetParametersCount(), 1);
    EXPECT_EQ(refused->FindParameter("tau1")->Value, 3.0);
    EXPECT_EQ(refused->DataSet->Model, nullptr);
    EXPECT_EQ(Experiment->GetModel(AnalysisKind::Anisotropy, "Channel2")->DataSetCount(), 0);
    ExpectIdle();
}

TEST_F(AnalysisTest, AnExceptionOfNoStandardClassStillLeavesTheListsEmpty)
{
    TDataContainer* container = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total"})->FindContainer("Total");
    // An exception outside the standard classes leaves AnalyzeDataUnit as it is, an int. The
    // experiment's lists and the data set's model are still cleared.
    ScriptedExecute = [](TBaseCriterion*) { throw 42; };
    EXPECT_THROW(Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial"), int);
    EXPECT_FALSE(container->Analyzed);
    EXPECT_EQ(container->DataSet->Model, nullptr);
    EXPECT_EQ(Experiment->GetModel(AnalysisKind::Anisotropy, "Total")->DataSetCount(), 0);
    ExpectIdle();
}

TEST_F(AnalysisTest, AStoppedFitStaysNotAnalysed)
{
    TDataUnit* unit = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Channel1", "Channel2"});
    // The first fit sets tau1 to 4 and stops the experiment, so Channel2 never reaches the
    // criterion.
    ScriptedExecute = [&](TBaseCriterion* criterion) {
        ++Fits;
        FirstModel(criterion)->ParameterWithName("tau1")->SetValue(4.0);
        Experiment->Stop();
    };

    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");

    EXPECT_EQ(Fits, 1);
    TDataContainer* stopped = unit->FindContainer("Channel1");
    // A stopped fit keeps the value it reached but is not marked analysed, and Channel2 has no
    // parameters at all.
    EXPECT_FALSE(stopped->Analyzed);
    EXPECT_EQ(stopped->FindParameter("tau1")->Value, 4.0);
    EXPECT_EQ(unit->FindContainer("Channel2")->GetParametersCount(), 0);
    EXPECT_TRUE(Experiment->Criterion->Method->StopFlag);
    // After "Stopped by user." the analysis writes no closing line.
    EXPECT_EQ(Services.Lines,
              (std::vector<std::string>{"Anisotropy analysis", "", "Analyzing DataSet_Initial -> Channel1",
                                        "Stopped by user.", ""}));
    ExpectIdle();
}

TEST_F(AnalysisTest, MissingModelOrUnit)
{
    // No model name was set for Autocorrelation, so its container reports that the model is
    // absent.
    AddUnit(AnalysisKind::Autocorrelation, "DataSet_Initial", {"Total"});
    Experiment->AnalyzeDataUnit(AnalysisKind::Autocorrelation, "DataSet_Initial");
    // A unit name the kind lacks gives the analysis frame and nothing else.
    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "No such unit");
    EXPECT_EQ(Services.Lines, (std::vector<std::string>{
                                  "Autocorrelation analysis", "", "Analyzing DataSet_Initial -> Total",
                                  "Cannot analyze because model is absent", "", "Autocorrelation analysis is finished.",
                                  "", "Anisotropy analysis", "", "Anisotropy analysis is finished.", ""}));
}

// The criterion base's own run: the models prepare and finish, the method
// runs, and the value belongs to the final parameters.
TEST_F(AnalysisTest, TheBaseCriterionRunsTheMethod)
{
    // No ScriptedExecute is set in this test, so the fit runs the criterion base's own steps over
    // data arrays allocated by AllocateArrays.
    TDataContainer* container = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total"})->FindContainer("Total");
    container->DataSet->AllocateArrays();
    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");
    EXPECT_TRUE(container->Analyzed);
    // One data set of 20 channels: 1 / (20 - 1 - 8 fitted parameters).
    EXPECT_DOUBLE_EQ(container->CriterionValue, 1.0 / 11);
    // The fourth line, after the title, the blank line and the container's line, is the method's
    // running line.
    EXPECT_EQ(Services.Lines[3], "Analysis is running...");
    ExpectIdle();
}

TEST_F(AnalysisTest, InitialModelsByContainer)
{
    AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total", "Channel1"});
    rtl::TStringList list;
    // The stale entry shows that GetInitialModels empties the list before filling it.
    list.Add("stale");
    Experiment->GetInitialModels(AnalysisKind::Anisotropy, list);
    // One name=value pair per container, in container order. Each value is the container's model
    // pointer written as an integer.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Names(0), "Total");
    EXPECT_EQ(rtl::StrToInt64(list.ValueFromIndex(1)),
              static_cast<int64_t>(
                  reinterpret_cast<std::intptr_t>(Experiment->GetModel(AnalysisKind::Anisotropy, "Channel1"))));
    // A kind without units leaves the list empty.
    Experiment->GetInitialModels(AnalysisKind::Autocorrelation, list);
    EXPECT_EQ(list.Count(), 0);
}

class SlidingTest : public AnalysisTest {
protected:
    // Fluorescence and IATD each get Fitmodel, an initial unit and one window, DataSet_1. Each fit
    // only counts itself.
    void SetUp() override
    {
        AnalysisTest::SetUp();
        for (AnalysisKind kind : {AnalysisKind::Fluorescence, AnalysisKind::IATD}) {
            Experiment->SetModelName(kind, "Fitmodel");
            AddUnit(kind, "DataSet_Initial", {"Total"});
            AddUnit(kind, "DataSet_1", {"Total"});
        }
        ScriptedExecute = [this](TBaseCriterion*) { ++Fits; };
    }
    std::vector<std::string> AnalysisLines() const
    {
        // Keeps the written lines without the blank ones, so the expectations show only the
        // messages.
        std::vector<std::string> lines;
        for (const std::string& line : Services.Lines)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
};

TEST_F(SlidingTest, KindsInTheirFixedOrderWithoutTheInitialUnit)
{
    // The kinds are enabled in reverse order but analysed Fluorescence first. Only the window is
    // fitted in each kind: two fits, and the initial unit stays unanalysed.
    Experiment->EnableAnalysisType(AnalysisKind::IATD, true);
    Experiment->EnableAnalysisType(AnalysisKind::Fluorescence, true);
    Experiment->AnalyzeSlidingUnits();
    EXPECT_EQ(AnalysisLines(),
              (std::vector<std::string>{"Fluorescence analysis", "Analyzing DataSet_1 -> Total",
                                        "Fluorescence analysis is finished.", "IATD analysis",
                                        "Analyzing DataSet_1 -> Total", "IATD analysis is finished."}));
    EXPECT_EQ(Fits, 2);
    EXPECT_FALSE(Experiment->FindDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial")->IsAnalyzed());
    EXPECT_TRUE(Experiment->FindDataUnit(AnalysisKind::IATD, "DataSet_1")->IsAnalyzed());
}

TEST_F(SlidingTest, StopEndsEveryKind)
{
    Experiment->EnableAnalysisType(AnalysisKind::Fluorescence, true);
    Experiment->EnableAnalysisType(AnalysisKind::IATD, true);
    // The stop comes in the first fit, Fluorescence's DataSet_1. The pass writes no closing line
    // and never starts IATD.
    ScriptedExecute = [this](TBaseCriterion*) {
        ++Fits;
        Experiment->Stop();
    };
    Experiment->AnalyzeSlidingUnits();
    EXPECT_EQ(Fits, 1);
    EXPECT_EQ(AnalysisLines(),
              (std::vector<std::string>{"Fluorescence analysis", "Analyzing DataSet_1 -> Total", "Stopped by user."}));
}

TEST_F(SlidingTest, AKindWithoutInitialUnitIsSkipped)
{
    // Autocorrelation gets a window but no initial unit. It reports the missing initial unit and
    // closes, and the pass goes on to IATD.
    Experiment->SetModelName(AnalysisKind::Autocorrelation, "Fitmodel");
    AddUnit(AnalysisKind::Autocorrelation, "DataSet_2", {"Total"});
    Experiment->EnableAnalysisType(AnalysisKind::Autocorrelation, true);
    Experiment->EnableAnalysisType(AnalysisKind::IATD, true);
    Experiment->AnalyzeSlidingUnits();
    EXPECT_EQ(AnalysisLines(), (std::vector<std::string>{
                                   "Autocorrelation analysis", "Cannot analyze because initial data unit is absent",
                                   "Autocorrelation analysis is finished.", "IATD analysis",
                                   "Analyzing DataSet_1 -> Total", "IATD analysis is finished."}));
}

// Memory that runs out in a sliding pass's own steps (a window's start, a
// unit's preparation, the pass's lines, a fit's line) ends the pass there:
// one line counts the windows left unfitted, the window whose start could
// not be copied keeps the unit's memory text, and nothing reaches the
// command as an exception. One in the line that closes the fitted pass
// leaves the rest of it out.
TEST_F(SlidingTest, MemoryThatRunsOutInThePassEndsItWithOneLine)
{
    // Written because DataSet_1 gains a Channel9 that the initial unit lacks. Its writing is the
    // first place memory can run out.
    const std::string copyLine =
        "Cannot copy the initial parameters to DataSet_1 -> Channel9: DataSet_Initial has no such container";
    // The count covers the two windows of the pass, DataSet_1 and DataSet_2.
    const std::string bothLeft = TExperiment::SlidingUnfittedText(2);
    struct TCase {
        const char* where;  // a line after whose writing memory runs out; none: DataSet_1's preparation
        std::vector<std::string> lines;
        int fits;
        std::string window9Failure;  // DataSet_1 -> Channel9's FitFailure afterwards
    };
    // Only the case at the closing line fits both windows' Total (two fits). Even there Channel9
    // has no model, so DataSet_1 stays unanalysed in every case.
    const std::vector<TCase> cases = {
        {copyLine.c_str(),
         {"Fluorescence analysis", "", copyLine, bothLeft, ""},
         0,
         "Not enough memory to fit DataSet_1."},
        {"Fluorescence analysis", {"Fluorescence analysis", bothLeft, ""}, 0, ""},
        {nullptr, {bothLeft, ""}, 0, ""},
        {"Analyzing DataSet_1 -> Channel9",
         {"Fluorescence analysis", "", copyLine, "Analyzing DataSet_1 -> Total", "Analyzing DataSet_1 -> Channel9",
          bothLeft, ""},
         1,
         "Not enough memory to fit DataSet_1 -> Channel9."},
        {"Fluorescence analysis is finished.",
         {"Fluorescence analysis", "", copyLine, "Analyzing DataSet_1 -> Total", "Analyzing DataSet_1 -> Channel9",
          "Cannot analyze because model is absent", "", "Analyzing DataSet_2 -> Total",
          "Fluorescence analysis is finished."},
         2,
         ""},
    };
    // DataSet_1 gets Channel9, which the initial unit lacks, and DataSet_2 is added as a second
    // window.
    TDataUnit* window = Experiment->FindDataUnit(AnalysisKind::Fluorescence, "DataSet_1");
    window->AddContainer("Channel9");
    AddUnit(AnalysisKind::Fluorescence, "DataSet_2", {"Total"});
    Experiment->EnableAnalysisType(AnalysisKind::Fluorescence, true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.where != nullptr ? c.where : "the preparation");
        // Every case starts with all windows of the kind to fit again.
        Experiment->MarkNotAnalysed(AnalysisKind::Fluorescence);
        Services.Lines.clear();
        Fits = 0;
        RunOutOfMemoryWriting(c.where);
        TExperiment::TUnitPreparation prepare;
        // Only DataSet_1's preparation raises, so the pass ends before any window is fitted.
        if (c.where == nullptr)
            prepare = [](AnalysisKind, TDataUnit& unit) {
                if (unit.Name == "DataSet_1") throw std::bad_alloc();
            };

        EXPECT_NO_THROW(Experiment->AnalyzeSlidingUnits(prepare));

        Services.OnWrite = nullptr;
        EXPECT_EQ(Services.Lines, c.lines);
        EXPECT_EQ(Fits, c.fits);
        EXPECT_FALSE(window->IsAnalyzed());
        EXPECT_EQ(window->FindContainer("Channel9")->FitFailure, c.window9Failure);
        // DataSet_2 is analysed only when both fits ran, that is, in the case at the closing line.
        EXPECT_EQ(Experiment->FindDataUnit(AnalysisKind::Fluorescence, "DataSet_2")->IsAnalyzed(), c.fits == 2);
        ExpectIdle();
    }
}

// Where the first fit that runs out of memory stands decides how many
// windows the pass's one line counts: that window and every later one,
// also of a later kind, none of them fitted; the windows before it keep
// their fits. Every later fit would fail as well, and none is tried. A
// failure that is not memory is reported for its window and the pass goes
// on.
TEST_F(SlidingTest, TheFirstFitThatRunsOutOfMemoryEndsThePass)
{
    // The two memory failures end the pass; FitFailed is reported and the pass goes on.
    enum class TFailure { NoMemory, NoMemoryForACurve, FitFailed };
    const auto raise = [](TFailure failure) {
        if (failure == TFailure::NoMemory) throw std::bad_alloc();
        if (failure == TFailure::NoMemoryForACurve)
            throw rtl::ENoMemory("Not enough memory for a curve of 175 channels");
        throw rtl::Exception("Fit failed");
    };
    const std::string title = "Fluorescence analysis";
    const auto analysing = [](int window) { return "Analyzing DataSet_" + std::to_string(window) + " -> Total"; };
    struct TCase {
        const char* name;
        int from;  // the first window whose fit raises; every later one raises too
        TFailure failure;
        bool iatd;  // the IATD kind is enabled as well
        std::vector<std::string> lines;
        std::vector<int> analysed;  // the windows (1 .. 4) fitted
        std::string text;           // the FitFailure of window `from`
    };
    // With `from` 2 and IATD enabled, the count is 4: windows 2, 3 and 4 of Fluorescence plus
    // IATD's DataSet_1, which is never started.
    const std::vector<TCase> cases = {
        {"the first window",
         1,
         TFailure::NoMemory,
         false,
         {title, "", analysing(1), TExperiment::SlidingUnfittedText(4), ""},
         {},
         "Not enough memory to fit DataSet_1 -> Total."},
        {"a middle window",
         2,
         TFailure::NoMemory,
         false,
         {title, "", analysing(1), analysing(2), TExperiment::SlidingUnfittedText(3), ""},
         {1},
         "Not enough memory to fit DataSet_2 -> Total."},
        {"the last window",
         4,
         TFailure::NoMemory,
         false,
         {title, "", analysing(1), analysing(2), analysing(3), analysing(4), TExperiment::SlidingUnfittedText(1), ""},
         {1, 2, 3},
         "Not enough memory to fit DataSet_4 -> Total."},
        {"a curve's own words",
         3,
         TFailure::NoMemoryForACurve,
         false,
         {title, "", analysing(1), analysing(2), analysing(3), TExperiment::SlidingUnfittedText(2), ""},
         {1, 2},
         "Not enough memory for a curve of 175 channels"},
        {"a later kind not started",
         2,
         TFailure::NoMemory,
         true,
         {title, "", analysing(1), analysing(2), TExperiment::SlidingUnfittedText(4), ""},
         {1},
         "Not enough memory to fit DataSet_2 -> Total."},
        {"not memory",
         3,
         TFailure::FitFailed,
         false,
         {title, "", analysing(1), analysing(2), analysing(3), "Fit failed", "", analysing(4), "Fit failed", "",
          "Fluorescence analysis is finished.", ""},
         {1, 2},
         "Fit failed"},
    };
    // Windows 2 to 4 join DataSet_1 from SetUp, so Fluorescence has four windows, fitted in order.
    for (int window = 2; window <= 4; ++window)
        AddUnit(AnalysisKind::Fluorescence, "DataSet_" + std::to_string(window), {"Total"});
    const auto unit = [this](int window) {
        return Experiment->FindDataUnit(AnalysisKind::Fluorescence, "DataSet_" + std::to_string(window));
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Experiment->MarkNotAnalysed(AnalysisKind::Fluorescence);
        Experiment->MarkNotAnalysed(AnalysisKind::IATD);
        Experiment->ClearEnabledAnalysisTypes();
        Experiment->EnableAnalysisType(AnalysisKind::Fluorescence, true);
        Experiment->EnableAnalysisType(AnalysisKind::IATD, c.iatd);
        // A negative marker per window, so a window that kept its old result is told apart from
        // one that stored a fit.
        for (int window = 1; window <= 4; ++window) unit(window)->FindContainer("Total")->CriterionValue = -window;
        Services.Lines.clear();
        Fits = 0;
        // Windows are fitted in order, so window n's fit is fit number n and stores 100 + n. Every
        // fit from number `from` on raises.
        ScriptedExecute = [&](TBaseCriterion* criterion) {
            ++Fits;
            criterion->Value = 100 + Fits;
            if (Fits >= c.from) raise(c.failure);
        };

        EXPECT_NO_THROW(Experiment->AnalyzeSlidingUnits());

        EXPECT_EQ(Services.Lines, c.lines);
        for (int window = 1; window <= 4; ++window) {
            SCOPED_TRACE(window);
            const TDataContainer& total = *unit(window)->FindContainer("Total");
            const bool fitted = std::count(c.analysed.begin(), c.analysed.end(), window) > 0;
            EXPECT_EQ(total.Analyzed, fitted);
            // A window left unfitted, and the one whose fit ran out of
            // memory, keep the result they had.
            if (fitted) {
                EXPECT_EQ(total.CriterionValue, 100 + window);
            } else if (c.failure != TFailure::FitFailed) {
                EXPECT_EQ(total.CriterionValue, -window);
            }
        }
        EXPECT_EQ(unit(c.from)->FindContainer("Total")->FitFailure, c.text);
        // In the IATD case the pass ends in Fluorescence, so IATD's window is never fitted.
        EXPECT_FALSE(Experiment->FindDataUnit(AnalysisKind::IATD, "DataSet_1")->IsAnalyzed());
        ExpectIdle();
    }
}

class CopyInitialParametersTest : public ExperimentFixture {
protected:
    void SetUp() override
    {
        ExperimentFixture::SetUp();
        // The initial unit's Total is the source of the copy, and the window DataSet_5.25's Total
        // is its target.
        Initial = AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"});
        Window = AddUnit(AnalysisKind::Fluorescence, "DataSet_5.25", {"Total"});
        Source = Initial->FindContainer("Total");
        Target = Window->FindContainer("Total");
        // The whole selection lasts 10 s, the window 0.5 s.
        AddSampleInterval(*Source->DataSet, 0, 4);
        // The intervals 0–4 and 10–16 make the 10 s selection; the window's single interval is
        // 5–5.5.
        AddSampleInterval(*Source->DataSet, 10, 16);
        AddSampleInterval(*Target->DataSet, 5, 5.5);
        Result(Source, "Gamma", 100);
        Result(Source, "c", 20);
        Result(Source, "Delta", 0.3);
        Result(Source, "b", 0.7);
        // The last two arguments are the left and right margins. The target's tau1 of 4 lies
        // inside [0, 10], and its tau2 of 9 lies outside [1, 5].
        Result(Source, "tau1", 2.0, false, 0, 10);
        Result(Source, "tau2", 3.0, false, 1, 5);
        Result(Source, "shift", 0.1, true, -1, 1);
        Result(Target, "tau1", 4.0, false, 0, 20);
        Result(Target, "tau2", 9.0);
        Result(Target, "shift", 0.5, false, -1, 1);
        // A parameter the source lacks; the copy removes it.
        Result(Target, "old", 1.0);
    }

    TDataUnit* Initial = nullptr;
    TDataUnit* Window = nullptr;
    TDataContainer* Source = nullptr;
    TDataContainer* Target = nullptr;
};

TEST_F(CopyInitialParametersTest, AWindowStartsFromTheInitialFit)
{
    // Amplitudes are scaled by window length over selection length and fixed. A free parameter
    // keeps the window's own value when it lies inside the source's margins, and otherwise takes
    // the source's.
    Experiment->CopyInitialParameters(Initial, Window);

    struct TExpected {
        const char* name;
        double value;
        bool fixed;
    };
    for (const TExpected& e : std::vector<TExpected>{
             {"Gamma", 5.0, true},  // 100 x 0.5 s / 10 s
             {"c", 1.0, true},      // 20 x 0.5 / 10
             {"Delta", 0.3, true},
             {"b", 0.7, true},
             {"tau1", 4.0, false},  // its own value lies inside the margins
             {"tau2", 3.0, false},  // its own value lies outside [1, 5]
             {"shift", 0.1, true},  // fixed in the initial fit
         }) {
        const TParameter* p = Target->FindParameter(e.name);
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_DOUBLE_EQ(p->Value, e.value) << e.name;
        EXPECT_EQ(p->Fixed, e.fixed) << e.name;
    }
    // The margins come from the initial fit: 10, not the target's 20.
    EXPECT_EQ(Target->FindParameter("tau1")->RightMargin, 10);
    EXPECT_EQ(Target->FindParameter("old"), nullptr);
    // Seven parameters, one for each of the source's; "old" is gone.
    EXPECT_EQ(Target->GetParametersCount(), 7);
}

TEST_F(CopyInitialParametersTest, NoLengthToScaleBy)
{
    struct TCase {
        const char* name;
        TDataContainer* emptied;
    };
    // Each case empties the intervals of one side, so there is no length to scale by.
    for (const TCase& c : {TCase{"selection without intervals", Source}, TCase{"window without interval", Target}}) {
        SCOPED_TRACE(c.name);
        c.emptied->DataSet->SampleIntervals.Clear();
        // Gamma is reset to 7.0 and free in each case, so the check shows it was neither scaled
        // nor fixed.
        Result(Target, "Gamma", 7.0);
        Target->FindParameter("Gamma")->Fixed = false;
        Experiment->CopyInitialParameters(Initial, Window);
        const TParameter* gamma = Target->FindParameter("Gamma");
        EXPECT_DOUBLE_EQ(gamma->Value, 7.0);
        EXPECT_FALSE(gamma->Fixed);
        // The rest of the copy still happens.
        EXPECT_TRUE(Target->FindParameter("Delta")->Fixed);
        // The interval is put back, so the next case empties only its own side.
        AddSampleInterval(*c.emptied->DataSet, 0, 10);
    }
}

TEST_F(CopyInitialParametersTest, AContainerTheInitialUnitLacks)
{
    // Channel9 has no container of that name in the initial unit, so its tau1 of 6 stays and one
    // line reports the missing container.
    TDataContainer* other = Window->AddContainer("Channel9");
    Result(other, "tau1", 6.0);
    Experiment->CopyInitialParameters(Initial, Window);
    EXPECT_EQ(other->FindParameter("tau1")->Value, 6.0);
    EXPECT_EQ(Services.Lines, (std::vector<std::string>{
                                  "Cannot copy the initial parameters to DataSet_5.25 -> Channel9: DataSet_Initial "
                                  "has no such container"}));
    // Only a fluorescence window scales and fixes the amplitudes.
    TDataUnit* anisotropyInitial = AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total"});
    TDataUnit* anisotropyWindow = AddUnit(AnalysisKind::Anisotropy, "DataSet_1", {"Total"});
    Result(anisotropyInitial->FindContainer("Total"), "Gamma", 100);
    // For an Anisotropy window, Gamma is copied but not fixed.
    Experiment->CopyInitialParameters(anisotropyInitial, anisotropyWindow);
    EXPECT_FALSE(anisotropyWindow->FindContainer("Total")->FindParameter("Gamma")->Fixed);
}

}  // namespace
