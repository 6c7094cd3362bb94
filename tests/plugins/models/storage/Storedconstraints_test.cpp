// Stored model settings that hold constraints of an analysis the loading
// model has switched off, in every model plug-in: the plug-ins come from
// build/Lib/Models/ through the model loader and make their "Ratio"
// constraints from build/Lib/Constraints/, as in the program. Nothing may be
// left behind when the model is freed (the sanitizer build checks for
// leaks), and the next save must carry the stored constraints.

#include <gtest/gtest.h>

#include <string>

#include "Buildlib.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"
#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"

namespace {

// The node and everything below it as text, for comparing whole subtrees.
std::string Dump(const TDBInfoNode& node, const std::string& indent = "")
{
    std::string text;
    for (int i = 0; i < node.Fields.Count(); ++i) text += indent + node.Fields.Strings(i) + "\n";
    for (int i = 0; i < node.SubNodeCount(); ++i)
        text += indent + "{\n" + Dump(*node.SubNode(i), indent + "  ") + indent + "}\n";
    return text;
}

// Appends a stored "Ratio" constraint of that analysis, laid out as the
// model and the constraint write it. Its list names parameters no model has:
// a constraint made from it and saved again would have dropped them.
void AddStoredRatio(TDBInfoNode* constraints, const char* analysis, const char* list1)
{
    TDBInfoNode* child = constraints->Add();
    TDBInfoNode* settings = child->Add();
    child->Fields.Add("Type=Ratio");
    child->Fields.Add(std::string("AnalysisType=") + analysis);
    child->Fields.Add("Name=");
    settings->Fields.Add("Modified=False");
    settings->Fields.Add("Formula=(Sum(List1) - Sum(List2))/(Sum(List3) - Sum(List4))");
    settings->Fields.Add("Operation=MoreThan");
    settings->Fields.Add("RightSideValue=0.25");
    settings->Fields.Add(std::string("List1=") + list1);
    for (const char* key : {"List2=", "List3=", "List4="}) settings->Fields.Add(key);
}

}  // namespace

TEST(StoredConstraints, OfASwitchedOffAnalysisComeBackInTheNextSaveAndLeaveNothingBehind)
{
    if (!HasPlugin("Constraints/Ratio.so")) GTEST_SKIP() << "Ratio.so not built";
    struct TCase {
        const char* type;
        bool fluorescence;  // of the loading model; its anisotropy analysis is off
    } cases[] = {{"Anisotropy", false}, {"Anisotropy", true}, {"Mirrel", false},        {"Mirrel", true},
                 {"Sorvane", false},    {"Sorvane", true},    {"Triplet-State", false}, {"Triplet-State", true}};
    TModelsLoader models;
    models.SetFolder(BuildLib + "Models/");
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.fluorescence ? ", fluorescence on" : ", both analyses off"));
        // Settings saved with both analyses on, and a constraint for each.
        TTheoreticalModel* writer = models.CreateObject(c.type);
        ASSERT_NE(writer, nullptr);
        writer->SetFluorescenceAnalysis(true);
        writer->SetAnisotropyAnalysis(true);
        TDBInfoNode stored;
        writer->SaveToDataBase(&stored);
        models.FreeObject(writer);
        TDBInfoNode* storedConstraints = stored.SubNode(2);
        ASSERT_NE(storedConstraints, nullptr);
        AddStoredRatio(storedConstraints, "Fluorescence", "x1\r\nx2\r\n");
        AddStoredRatio(storedConstraints, "Anisotropy", "beta9\r\n");

        TTheoreticalModel* model = models.CreateObject(c.type);
        ASSERT_NE(model, nullptr);
        model->SetFluorescenceAnalysis(c.fluorescence);
        model->LoadFromDataBase(&stored);
        // Only a switched-on analysis has constraints.
        EXPECT_EQ(model->AnisotropyConstraints, nullptr);
        if (c.fluorescence) {
            ASSERT_NE(model->Constraints, nullptr);
            ASSERT_EQ(model->Constraints->size(), 1u);
            EXPECT_EQ(model->Constraint(0)->Parameters, model->Parameters);
        } else {
            EXPECT_EQ(model->Constraints, nullptr);
        }

        TDBInfoNode saved;
        model->SaveToDataBase(&saved);
        const TDBInfoNode* constraints = saved.SubNode(2);
        ASSERT_NE(constraints, nullptr);
        ASSERT_EQ(constraints->SubNodeCount(), 2);
        // The stored node of an analysis that is off comes back unchanged;
        // that of the live constraint is what the constraint writes.
        if (!c.fluorescence) {
            EXPECT_EQ(Dump(*constraints->SubNode(0)), Dump(*storedConstraints->SubNode(0)));
        }
        EXPECT_EQ(constraints->SubNode(0)->Value("AnalysisType"), "Fluorescence");
        EXPECT_EQ(Dump(*constraints->SubNode(1)), Dump(*storedConstraints->SubNode(1)));

        // Once the analysis is on, its own (new) constraints are what a save writes.
        model->SetAnisotropyAnalysis(true);
        model->SetFluorescenceAnalysis(true);
        TDBInfoNode afresh;
        model->SaveToDataBase(&afresh);
        EXPECT_EQ(afresh.SubNode(2)->SubNodeCount(), c.fluorescence ? 1 : 0);
        models.FreeObject(model);
    }
}
