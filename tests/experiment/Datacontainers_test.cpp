// Containers, data units and the model instances of an analysis kind, with
// models made by the test plug-ins (see tests/plugins/).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/Analysisdescriptor.h"
#include "experiment/Dataunit.h"
#include "experiment/Fluordataset.h"
#include "framework/Infodescriptor.h"
#include "experiment/fitcore/Dllloader.h"
#include "Messagerecorder.h"
#include "Probeevents.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Dynlib.h"
#include "rtl/Exceptions.h"

namespace {

const std::string Root = VELKOR_PROBE_ROOT;
const std::string AlphaLibrary = Root + "Models/Alpha.so";

TEST(DataContainerTest, ResultParameters)
{
    TDataContainer container;
    EXPECT_FALSE(container.Analyzed);
    ASSERT_NE(container.DataSet, nullptr);
    container.AddParameter()->Name = "Tau1";
    container.AddParameter()->Name = "Tau2";
    EXPECT_EQ(container.FindParameter("Tau2"), container.GetParameter(1));
    EXPECT_EQ(container.FindParameter("tau2"), nullptr);
    EXPECT_EQ(container.GetParameter(2), nullptr);
    EXPECT_EQ(container.GetParameter(-1), nullptr);
    container.DeleteParameter(0);
    EXPECT_EQ(container.GetParameter(0)->Name, "Tau2");
    container.DeleteParameter(5);
    container.ClearParameters();
    EXPECT_EQ(container.GetParametersCount(), 0);
}

TEST(DataUnitTest, ContainersByNameWithOneEventEach)
{
    std::vector<std::string> events;
    TDataUnit unit;
    unit.OnContainerAdded = [&](const std::string& name) { events.push_back("+" + name); };
    unit.OnContainerDeleted = [&](const std::string& name) { events.push_back("-" + name); };
    EXPECT_TRUE(unit.IsAnalyzed());

    TDataContainer* total = unit.AddContainer("Total");
    EXPECT_EQ(unit.AddContainer("TOTAL"), total);
    unit.AddContainer("Channel1");
    EXPECT_EQ(unit.FindContainer("total"), total);
    EXPECT_EQ(unit.FindContainer("Channel2"), nullptr);
    EXPECT_EQ(unit.GetContainerName(1), "Channel1");
    EXPECT_THROW(unit.GetContainerName(2), rtl::EListError);

    total->Analyzed = true;
    EXPECT_FALSE(unit.IsAnalyzed());
    unit.FindContainer("Channel1")->Analyzed = true;
    EXPECT_TRUE(unit.IsAnalyzed());

    unit.DeleteContainer("total");
    unit.DeleteContainer("Total");
    unit.DeleteContainers();
    EXPECT_EQ(events, (std::vector<std::string>{"+Total", "+Channel1", "-Total", "-Channel1"}));
}

// A unit whose data set or result parameter is linked to an object outside
// it, or shown in an info tree, is reached from outside.
TEST(DataUnitTest, StandsAloneUnlessReachedFromOutside)
{
    TDataUnit unit;
    TDataContainer* container = unit.AddContainer("Total");
    TParameter* parameter = container->AddParameter();
    EXPECT_TRUE(unit.StandsAlone());
    TFluorDataSet outside;
    container->DataSet->AddInvalidateLink(&outside);
    EXPECT_FALSE(unit.StandsAlone());
    container->DataSet->RemoveInvalidateLink(&outside);
    parameter->AddUpdateLink(&outside);
    EXPECT_FALSE(unit.StandsAlone());
    parameter->RemoveUpdateLink(&outside);
    TInfoDescriptorNode node;
    container->DataSet->TBaseObject::BuildInfoDescriptor(&node);
    EXPECT_FALSE(unit.StandsAlone());
    unit.OnContainerDeleted = [](const std::string&) {};
    container->DataSet->InfoDescriptorDestroying(&node);
    EXPECT_FALSE(unit.StandsAlone());
    unit.OnContainerDeleted = nullptr;
    EXPECT_TRUE(unit.StandsAlone());
}

class DescriptorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProbeEvents().clear();
        loader_ = std::make_unique<TDllLoader>(Root);
        DllLoader = loader_.get();
        ProbeEvents().clear();  // the scan's probes are not the descriptor's
    }
    void TearDown() override
    {
        DllLoader = nullptr;
        loader_.reset();
    }

    TMessageRecorder messages_;

private:
    std::unique_ptr<TDllLoader> loader_;
};

TEST_F(DescriptorTest, InitialContainersOwnOneModelEach)
{
    {
        TAnalysisDescriptor kind;
        kind.SetModelName("Alpha");
        TDataUnit* initial = kind.AddDataUnit("DataSet_Initial");
        TDataUnit* sliding = kind.AddDataUnit("Window 1");
        EXPECT_EQ(kind.AddDataUnit("DataSet_Initial"), initial);
        EXPECT_EQ(kind.IndexOfDataUnit(sliding), 1);

        initial->AddContainer("Total");
        initial->AddContainer("Total");
        sliding->AddContainer("Total");
        EXPECT_EQ(ProbeCount("Alpha", "create"), 1);
        TTheoreticalModel* model = kind.GetModel("total");
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->FluorescenceAnalysis);
        EXPECT_TRUE(rtl::IsLibraryLoaded(AlphaLibrary));

        // A sliding unit's container uses the model of its name; deleting
        // the unit while attached leaves the model no dangling data set.
        // Reached by the model (or, the initial unit, reaching the models),
        // a unit does not stand alone: no other thread may free it.
        EXPECT_TRUE(sliding->StandsAlone());
        EXPECT_FALSE(initial->StandsAlone());
        model->AddDataSet(sliding->FindContainer("Total")->DataSet.get());
        EXPECT_FALSE(sliding->StandsAlone());
        kind.DeleteDataUnit(1);
        EXPECT_EQ(model->DataSetCount(), 0);

        initial->AddContainer("Channel1");
        EXPECT_EQ(ProbeCount("Alpha", "create"), 2);
        initial->DeleteContainer("Total");
        EXPECT_EQ(ProbeCount("Alpha", "free"), 1);
        EXPECT_EQ(kind.GetModel("Total"), nullptr);
    }
    // The descriptor handed the last model back.
    EXPECT_EQ(ProbeCount("Alpha", "free"), 2);
    EXPECT_EQ(ProbeCount("", "free-foreign"), 0);
    EXPECT_FALSE(rtl::IsLibraryLoaded(AlphaLibrary));
    EXPECT_TRUE(messages_.Boxes.empty());
}

TEST_F(DescriptorTest, ChangingTheModelReplacesEveryInstance)
{
    TAnalysisDescriptor kind;
    TDataUnit* initial = kind.AddDataUnit("DataSet_Initial");
    TDataUnit* sliding = kind.AddDataUnit("Window 1");
    // Added while no model is chosen.
    initial->AddContainer("Channel1");
    initial->AddContainer("Channel2");
    sliding->AddContainer("Channel1")->Analyzed = true;
    EXPECT_EQ(kind.GetModel("Channel1"), nullptr);

    kind.SetModelName("Alpha");
    EXPECT_EQ(ProbeCount("Alpha", "create"), 2);
    ASSERT_NE(kind.GetModel("Channel1"), nullptr);
    ASSERT_NE(kind.GetModel("Channel2"), nullptr);
    EXPECT_FALSE(sliding->FindContainer("Channel1")->Analyzed);

    // The same name changes nothing, not even the analysed flags.
    sliding->FindContainer("Channel1")->Analyzed = true;
    TTheoreticalModel* before = kind.GetModel("Channel1");
    kind.SetModelName("Alpha");
    EXPECT_EQ(kind.GetModel("Channel1"), before);
    EXPECT_TRUE(sliding->FindContainer("Channel1")->Analyzed);

    kind.SetModelName("Beta");
    EXPECT_EQ(ProbeCount("Alpha", "free"), 2);
    EXPECT_EQ(ProbeCount("Beta", "create"), 2);
    EXPECT_EQ(kind.GetModel("Channel2")->GetType(), "Beta");
    EXPECT_FALSE(sliding->FindContainer("Channel1")->Analyzed);

    kind.SetModelName("");
    EXPECT_EQ(ProbeCount("Beta", "free"), 2);
    EXPECT_TRUE(kind.ModelLines().empty());
    EXPECT_FALSE(rtl::IsLibraryLoaded(Root + "Models/Beta.so"));
}

TEST_F(DescriptorTest, AnUnknownModelLeavesTheContainerWithoutOne)
{
    TAnalysisDescriptor kind;
    kind.SetModelName("Nope");
    TDataUnit* initial = kind.AddDataUnit("DataSet_Initial");
    initial->AddContainer("Total");
    EXPECT_EQ(kind.GetModel("Total"), nullptr);
    ASSERT_EQ(messages_.Boxes.size(), 1u);
    EXPECT_EQ(messages_.Boxes[0].Text, "Cannot find the library for \"Nope\" object");

    // Choosing a model that exists fills the container's line.
    kind.SetModelName("Gamma");
    EXPECT_NE(kind.GetModel("Total"), nullptr);
    EXPECT_EQ(kind.ModelLines().size(), 1u);
}

TEST_F(DescriptorTest, AModelNameThatFailedWithoutALoaderCanBeChosenAgain)
{
    TAnalysisDescriptor kind;
    TDataUnit* initial = kind.AddDataUnit("DataSet_Initial");
    initial->AddContainer("Total");
    initial->AddContainer("Channel1")->Analyzed = true;

    TDllLoader* loader = DllLoader;
    DllLoader = nullptr;
    EXPECT_THROW(kind.SetModelName("Alpha"), rtl::Exception);
    EXPECT_EQ(kind.GetModelName(), "");
    EXPECT_TRUE(kind.ModelLines().empty());
    EXPECT_TRUE(initial->FindContainer("Channel1")->Analyzed);

    // Once the loader exists the same name is really tried again.
    DllLoader = loader;
    kind.SetModelName("Alpha");
    EXPECT_EQ(kind.GetModelName(), "Alpha");
    EXPECT_NE(kind.GetModel("Total"), nullptr);
    EXPECT_NE(kind.GetModel("Channel1"), nullptr);
    EXPECT_EQ(ProbeCount("Alpha", "create"), 2);
    EXPECT_FALSE(initial->FindContainer("Channel1")->Analyzed);
}

TEST_F(DescriptorTest, AContainerWhoseModelFailedCanBeAddedAgain)
{
    TAnalysisDescriptor kind;
    kind.SetModelName("Alpha");
    TDataUnit* initial = kind.AddDataUnit("DataSet_Initial");

    TDllLoader* loader = DllLoader;
    DllLoader = nullptr;
    EXPECT_THROW(initial->AddContainer("Total"), rtl::Exception);
    EXPECT_EQ(initial->FindContainer("Total"), nullptr);
    EXPECT_EQ(initial->GetContainersCount(), 0);

    DllLoader = loader;
    ASSERT_NE(initial->AddContainer("Total"), nullptr);
    EXPECT_NE(kind.GetModel("Total"), nullptr);
    EXPECT_EQ(ProbeCount("Alpha", "create"), 1);
}

// Models whose parameters cannot be made: every one made is handed back, and
// the kind keeps what it had.
class FailingModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loader_ = std::make_unique<TDllLoader>(VELKOR_FAILING_ROOT);
        DllLoader = loader_.get();
        ProbeEvents().clear();
    }
    void TearDown() override
    {
        DllLoader = nullptr;
        loader_.reset();
    }

    TMessageRecorder messages_;

private:
    std::unique_ptr<TDllLoader> loader_;
};

TEST_F(FailingModelTest, SetModelNameKeepsTheOldModelsAndFreesTheNewOnes)
{
    TAnalysisDescriptor kind;
    TDataUnit* initial = kind.AddDataUnit("DataSet_Initial");
    initial->AddContainer("Total");
    initial->AddContainer("Channel1");
    kind.SetModelName("Steady");
    TTheoreticalModel* steady = kind.GetModel("Total");
    ASSERT_NE(steady, nullptr);
    initial->FindContainer("Total")->Analyzed = true;

    EXPECT_THROW(kind.SetModelName("Failing"), rtl::Exception);
    EXPECT_EQ(kind.GetModelName(), "Steady");
    EXPECT_EQ(kind.GetModel("Total"), steady);
    EXPECT_EQ(kind.ModelLines().size(), 2u);
    EXPECT_TRUE(initial->FindContainer("Total")->Analyzed);
    EXPECT_GE(ProbeCount("Failing", "create"), 1);
    EXPECT_EQ(ProbeCount("Failing", "free"), ProbeCount("Failing", "create"));
    EXPECT_EQ(ProbeCount("Steady", "free"), 0);

    // A later change still replaces the kept models.
    kind.SetModelName("");
    EXPECT_EQ(ProbeCount("Steady", "free"), 2);
}

TEST_F(FailingModelTest, AContainerWhoseModelFailsIsNotKept)
{
    {
        TAnalysisDescriptor kind;
        kind.SetModelName("Failing");
        TDataUnit* initial = kind.AddDataUnit("DataSet_Initial");
        EXPECT_THROW(initial->AddContainer("Total"), rtl::Exception);
        EXPECT_EQ(initial->GetContainersCount(), 0);
        EXPECT_EQ(ProbeCount("Failing", "create"), 1);
        EXPECT_EQ(ProbeCount("Failing", "free"), 1);
        EXPECT_TRUE(kind.ModelLines().empty());

        kind.SetModelName("Steady");
        initial->AddContainer("Total");
        EXPECT_NE(kind.GetModel("Total"), nullptr);
    }
    EXPECT_EQ(ProbeCount("Steady", "free"), ProbeCount("Steady", "create"));
    EXPECT_EQ(ProbeCount("", "free-foreign"), 0);
    EXPECT_TRUE(messages_.Boxes.empty());
}

TEST_F(DescriptorTest, UnitsByIndex)
{
    TAnalysisDescriptor kind;
    kind.AddDataUnit("A");
    kind.AddDataUnit("B");
    EXPECT_EQ(kind.GetDataUnit(1)->Name, "B");
    EXPECT_EQ(kind.FindDataUnit("b"), nullptr);
    EXPECT_THROW(kind.GetDataUnit(2), rtl::EListError);
    EXPECT_THROW(kind.DeleteDataUnit(-1), rtl::EListError);
    kind.ClearDataUnits();
    EXPECT_EQ(kind.GetDataUnitsCount(), 0);
}

// Names and places stay right through renames, deletions in the middle and
// at the end, a name given to two units and a name changed behind the
// descriptor's back: each look-up agrees with a walk over the list.
TEST_F(DescriptorTest, LookUpsAgreeWithTheListThroughEveryChange)
{
    TAnalysisDescriptor kind;
    auto walk = [&kind](const std::string& name) -> TDataUnit* {
        for (int i = 0; i < kind.GetDataUnitsCount(); ++i)
            if (kind.GetDataUnit(i)->Name == name) return kind.GetDataUnit(i);
        return nullptr;
    };
    auto agree = [&](const char* step) {
        for (int i = 0; i < kind.GetDataUnitsCount(); ++i) {
            EXPECT_EQ(kind.IndexOfDataUnit(kind.GetDataUnit(i)), i) << step;
            EXPECT_EQ(kind.FindDataUnit(kind.GetDataUnit(i)->Name), walk(kind.GetDataUnit(i)->Name)) << step;
        }
        for (const char* name : {"U0", "U1", "U2", "U3", "U4", "X", "Y"})
            EXPECT_EQ(kind.FindDataUnit(name), walk(name)) << step << " " << name;
    };
    for (int i = 0; i < 5; ++i) kind.AddDataUnit("U" + std::to_string(i));
    TDataUnit* third = kind.GetDataUnit(2);
    agree("added");
    EXPECT_EQ(kind.AddDataUnit("U3"), kind.GetDataUnit(3));
    kind.RenameDataUnit(1, "X");
    agree("renamed");
    kind.DeleteDataUnit(0);
    EXPECT_EQ(kind.IndexOfDataUnit(third), 1);
    agree("deleted the first");
    kind.DeleteDataUnit(kind.GetDataUnitsCount() - 1);
    agree("deleted the last");
    // Two units of one name: the first is found, then the other once the
    // first gives the name up.
    kind.RenameDataUnit(2, "X");
    agree("two of a name");
    kind.RenameDataUnit(0, "Y");
    agree("one of the name again");
    // Renamed without the descriptor (as a window may show a unit under a
    // name it no longer has): the old name finds nothing, then the new one
    // finds the unit.
    kind.GetDataUnit(1)->Name = "U4";
    EXPECT_EQ(kind.FindDataUnit("U2"), nullptr);
    agree("renamed behind its back");
    // A tail taken in one step: more units than stay, then fewer.
    for (int i = 0; i < 4; ++i) kind.AddDataUnit("T" + std::to_string(i));
    EXPECT_EQ(kind.TakeDataUnits(2).size(), 5u);
    agree("took most");
    kind.AddDataUnit("T0");
    EXPECT_EQ(kind.TakeDataUnits(2).size(), 1u);
    agree("took the last");
    EXPECT_TRUE(kind.TakeDataUnits(2).empty());
    EXPECT_THROW(kind.TakeDataUnits(-1), rtl::EListError);
    TDataUnit foreign;
    EXPECT_EQ(kind.IndexOfDataUnit(&foreign), -1);
    kind.ClearDataUnits();
    EXPECT_EQ(kind.FindDataUnit("Y"), nullptr);
    EXPECT_EQ(kind.IndexOfDataUnit(third), -1);
}

}  // namespace
