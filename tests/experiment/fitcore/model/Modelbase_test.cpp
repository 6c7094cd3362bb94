// The model as an object: instrument parameters, margins, switches and
// properties, storage.

#include <cmath>
#include <limits>
#include <map>

#include "framework/Baseconstraint.h"
#include "Messagerecorder.h"
#include "Modelsupport.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

struct TMargins {
    double value, left, right;
};

const std::map<std::string, TMargins> InstrumentMargins = {
    {"Delta", {0, -10, 10}},       {"b", {0, 0, 10}},    {"Gamma", {0, 0, 10000}}, {"Gamma_par", {0, 0, 10000}},
    {"Gamma_perp", {0, 0, 10000}}, {"c", {0, 0, 10000}}, {"c_par", {0, 0, 10000}}, {"c_perp", {0, 0, 10000}},
    {"tau_ref", {1, 0, 10000}},
};

// Every line of a node tree, with the tree's shape in the prefixes.
void Flatten(const TDBInfoNode* node, const std::string& path, std::vector<std::string>& lines)
{
    // Fields are written before sub-nodes, each behind the path prefix, and sub-node i adds "i/",
    // so a field of the second child of the first child reads "0/1/..." and two lists differ
    // whenever content or shape differ.
    for (int i = 0; i < node->Fields.Count(); ++i) lines.push_back(path + node->Fields.Strings(i));
    for (int i = 0; i < node->SubNodeCount(); ++i) Flatten(node->SubNode(i), path + std::to_string(i) + "/", lines);
}

// Flattened lines of a saved node, so that the storage test can compare a save and a re-save with
// one equality check.
std::vector<std::string> Lines(const TDBInfoNode& node)
{
    std::vector<std::string> lines;
    Flatten(&node, "", lines);
    return lines;
}

// Gives this test program's copy of the model base the probe constraints.
class TConstraintFolder {
public:
    // Installs a global loader for the probe constraints folder; the destructor deletes and resets
    // it. Tests declare this object before any model so that it outlives them.
    TConstraintFolder()
    {
        GlobalConstraintsLoader = new TConstraintsLoader;
        GlobalConstraintsLoader->SetFolder(PROBE_CONSTRAINTS_FOLDER);
    }
    ~TConstraintFolder()
    {
        delete GlobalConstraintsLoader;
        GlobalConstraintsLoader = nullptr;
    }
};

}  // namespace

// Each case gives the flags of the attached data sets and the instrument parameters expected from
// them. Each expected name must be a key of InstrumentMargins, since at() throws on a missing key.
TEST(InstrumentParameters, FollowTheFlagsOfTheAttachedDataSets)
{
    const struct {
        const char* what;
        std::vector<TDataSetFlags> dataSets;
        std::vector<std::string> names;
    } cases[] = {
        {"nothing attached", {}, {}},
        {"plain decay", {{}}, {"c"}},
        {"convolution", {{.convolution = true}}, {"Delta", "b", "c"}},
        {"convolution and background", {{.convolution = true, .background = true}}, {"Delta", "b", "Gamma", "c"}},
        {"polarised with background",
         {{.polarization = true, .background = true}},
         {"Gamma_par", "Gamma_perp", "c_par", "c_perp"}},
        {"polarised convolution", {{.convolution = true, .polarization = true}}, {"c_par", "c_perp"}},
        {"reference", {{.convolution = true, .reference = true}}, {"Delta", "b", "c", "tau_ref"}},
        {"correlation curve", {{.characteristic = chCorrelation}}, {}},
        {"correlation with background", {{.background = true, .characteristic = chCorrelation}}, {"Gamma"}},
        {"two kinds",
         {{.convolution = true}, {.polarization = true, .background = true}},
         {"Delta", "b", "Gamma_par", "Gamma_perp", "c", "c_par", "c_perp"}},
    };
    // The data sets are declared before the model, so the model, which holds only their raw
    // pointers, is destroyed first.
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<TFluorDataSet>> dataSets;
        TFrameTestModel model;
        model.SetFluorescenceAnalysis(true);
        for (const TDataSetFlags& flags : c.dataSets) {
            dataSets.push_back(MakeDataSet(flags, 16));
            model.AddDataSet(dataSets.back().get());
        }
        std::vector<std::string> expected = c.names;
        // The model's own A, tau and B always follow the instrument parameters, even with no data
        // set attached.
        for (const char* own : {"A", "tau", "B"}) expected.push_back(own);
        EXPECT_EQ(ParameterNames(model), expected) << c.what;
        for (const std::string& name : c.names) {
            const TParameter* p = model.ParameterWithName(name);
            const TMargins& m = InstrumentMargins.at(name);
            EXPECT_EQ(p->Value, m.value) << c.what << " " << name;
            EXPECT_EQ(p->LeftMargin, m.left) << c.what << " " << name;
            EXPECT_EQ(p->RightMargin, m.right) << c.what << " " << name;
        }
    }
}

TEST(InstrumentParameters, ComeAndGoWithTheSwitchesAndTheDataSets)
{
    auto convolved = MakeDataSet({.convolution = true});
    auto reference = MakeDataSet({.convolution = true, .reference = true});
    TFrameTestModel model;
    model.SetFluorescenceAnalysis(true);
    model.AddDataSet(convolved.get());
    model.ParameterWithName("c")->SetValue(7);
    model.ParameterWithName("Delta")->SetValue(3);

    // Turning convolution off keeps c at 7. Turning it back on creates Delta anew at its starting
    // value 0 rather than the earlier 3, and its property is again the first parameter property.
    model.SetUseConvolution(false);
    EXPECT_EQ(ParameterNames(model), (std::vector<std::string>{"c", "A", "tau", "B"}));
    EXPECT_EQ(model.ParameterWithName("c")->Value, 7);
    model.SetUseConvolution(true);
    EXPECT_EQ(ParameterNames(model), (std::vector<std::string>{"Delta", "b", "c", "A", "tau", "B"}));
    EXPECT_EQ(model.ParameterWithName("Delta")->Value, 0);
    EXPECT_EQ(model.ParameterProperty(model.ParameterWithName("Delta")), model.ParameterProperties[0].get());

    model.AddDataSet(reference.get());
    EXPECT_NE(model.ParameterWithName("tau_ref"), nullptr);
    // The first removal gives 0 and takes tau_ref away; a second removal of the same data set
    // gives -1, since it is no longer attached.
    EXPECT_EQ(model.RemoveDataSet(reference.get()), 0);
    EXPECT_EQ(model.ParameterWithName("tau_ref"), nullptr);
    EXPECT_EQ(model.RemoveDataSet(reference.get()), -1);

    // Starting values: the data sets' stored estimates, averaged.
    auto other = MakeDataSet({.convolution = true});
    // The starting Delta averages the stored main shifts of both convolved data sets: (1 + 2) / 2
    // = 1.5.
    convolved->SetMainShift(1);
    other->SetMainShift(2);
    model.AddDataSet(other.get());
    model.SetInitialValues();
    EXPECT_EQ(model.ParameterWithName("Delta")->Value, 1.5);

    // Off deletes parameters and their properties; on creates them anew.
    model.SetFluorescenceAnalysis(false);
    EXPECT_EQ(model.Parameters, nullptr);
    EXPECT_TRUE(model.ParameterProperties.empty());
    EXPECT_TRUE(model.Properties.empty());
    model.SetFluorescenceAnalysis(true);
    EXPECT_EQ(ParameterNames(model), (std::vector<std::string>{"Delta", "b", "c", "A", "tau", "B"}));
    EXPECT_EQ(model.ParameterProperties.size(), 6u);
    ASSERT_EQ(model.Properties.size(), 3u);
    EXPECT_EQ(model.Properties[0]->Name(), "AutoInit");
    EXPECT_EQ(model.Properties[1]->Name(), "Use convolution");
    EXPECT_EQ(model.Properties[2]->Name(), "Use background");
    // The "Use convolution" property acts like SetUseConvolution and removes Delta.
    EXPECT_TRUE(model.Properties[1]->SetValue("false"));
    EXPECT_EQ(model.ParameterWithName("Delta"), nullptr);
}

// Values outside the margins 0..10 are pulled inside rather than onto the edge: 12 gives 9.5 and
// -3 gives 0.5. Values on an edge or inside stay as they are.
TEST(InstrumentParameters, SetValueInsideMarginsKeepsValuesOffTheEdges)
{
    TFrameTestModel model;
    TParameter p;
    p.LeftMargin = 0;
    p.RightMargin = 10;
    const struct {
        double x, expected;
    } cases[] = {{12, 9.5}, {-3, 0.5}, {7, 7}, {10, 10}, {0, 0}};
    for (const auto& c : cases) {
        model.SetValueInsideMargins(&p, c.x);
        EXPECT_EQ(p.Value, c.expected) << c.x;
    }
    // NaN throws and keeps the value 0 left by the last case. A fixed parameter ignores the call
    // entirely.
    EXPECT_THROW(model.SetValueInsideMargins(&p, std::numeric_limits<double>::quiet_NaN()), rtl::Exception);
    EXPECT_EQ(p.Value, 0);
    p.Fixed = true;
    model.SetValueInsideMargins(&p, 12);
    EXPECT_EQ(p.Value, 0);
}

TEST(ModelObject, NamesPropertiesAndAnisotropyParameterProperties)
{
    TFrameTestModel model;
    // The name shows the user-set Name with the type in parentheses only once Name is non-empty.
    // Activating the fit twice registers the model only once.
    EXPECT_EQ(model.GetName(), "Model: Frametest");
    model.Name = "A";
    EXPECT_EQ(model.GetName(), "Model: A (Frametest)");
    model.SetFitActive(true);
    model.SetFitActive(true);
    EXPECT_EQ(model.FitModels.size(), 1u);

    model.SetFluorescenceAnalysis(true);
    auto ds = MakeDataSet({});
    model.AddDataSet(ds.get());
    model.SetAnisotropyAnalysis(true);
    // Without an anisotropy fit the parameter properties are c, A, tau and B only. The two
    // anisotropy properties are appended behind them, with r0 at index 4, along with the
    // AnisAutoInit property.
    ASSERT_EQ(model.AnisotropyParameterCount(), 2);
    // Shown among the parameter properties only during an anisotropy fit,
    // behind the fluorescence parameters.
    EXPECT_EQ(model.ParameterProperties.size(), 4u);
    model.SetAnisotropyFit(true);
    ASSERT_EQ(model.ParameterProperties.size(), 6u);
    EXPECT_EQ(model.ParameterProperties[4]->Name(), "r0");
    EXPECT_NE(model.PropertyWithName("AnisAutoInit"), nullptr);
    model.SetAnisotropyFit(false);
    EXPECT_EQ(model.ParameterProperties.size(), 4u);
    EXPECT_EQ(model.PropertyWithName("AnisAutoInit"), nullptr);
    // A value property is bounded by its parameter's margins and edits it.
    {
        TMessageRecorder messages;
        TParameter* b = model.ParameterWithName("B");
        b->SetRightMargin(10);
        // With the right margin at 10, "10" is accepted and "10.5" is refused. The refusal leaves
        // the value unchanged and shows exactly one message box.
        TDoubleProperty* property = model.ParameterProperty(b);
        ASSERT_NE(property, nullptr);
        EXPECT_TRUE(property->SetValue("10"));
        EXPECT_EQ(b->Value, 10);
        EXPECT_FALSE(property->SetValue("10.5"));
        EXPECT_EQ(b->Value, 10);
        EXPECT_EQ(messages.Boxes.size(), 1u);
        // A parameter in a group makes its property read-only.
        b->InGroup = true;
        EXPECT_TRUE(property->DefaultReadOnlyFunction());
    }
    // Deleting a hidden one deletes its property (the sanitizers watch).
    model.DeleteAnisotropyParameter(0);
    EXPECT_EQ(model.AnisotropyParameterProperties->size(), 1u);
    EXPECT_THROW(model.DeleteParameter(99), rtl::EListError);
}

TEST(ModelStorage, ASavedModelLoadsBackEqualAlsoWithACommaSeparator)
{
    // Each iteration runs with '.' and then ',' as decimal separator, so saved numbers must read
    // back the same under both.
    TConstraintFolder constraints;
    for (char separator : {'.', ','}) {
        rtl::TDecimalSeparatorScope scope(separator);
        auto ds = MakeDataSet({.convolution = true, .reference = true});
        auto copyData = MakeDataSet({.convolution = true, .reference = true});
        TDBInfoNode saved;
        {
            TFrameTestModel model;
            model.SetFluorescenceAnalysis(true);
            model.AddDataSet(ds.get());
            model.CIAnalysis = true;
            model.ParameterWithName("Delta")->SetValue(-2.25);
            model.ParameterWithName("tau_ref")->SetFixed(true);
            model.ParameterWithName("tau")->SetLeftMargin(0.125);
            model.ParameterWithName("A")->SetValue(1234.5);
            model.AddConstraint("ProbeRatio");
            model.SaveToDataBase(&saved);
        }
        EXPECT_EQ(saved.Value("CIAnalysis"), "True");
        EXPECT_EQ(saved.Value("AutoInit"), "True");
        // Three sub-nodes are saved. The second holds the seven parameters Delta, b, c, tau_ref,
        // A, tau and B, and a parameter outside any group saves an empty GroupIndex.
        ASSERT_EQ(saved.SubNodeCount(), 3);
        EXPECT_EQ(saved.SubNode(1)->SubNodeCount(), 7);
        EXPECT_EQ(saved.SubNode(1)->SubNode(0)->Value("GroupIndex"), "");

        TFrameTestModel copy;
        copy.SetFluorescenceAnalysis(true);
        // The copy gets a data set with the same flags, so it has the same parameters before it
        // loads.
        copy.AddDataSet(copyData.get());
        copy.LoadFromDataBase(&saved);
        EXPECT_EQ(copy.ParameterWithName("Delta")->Value, -2.25);
        EXPECT_TRUE(copy.ParameterWithName("tau_ref")->Fixed);
        EXPECT_EQ(copy.ParameterWithName("tau")->LeftMargin, 0.125);
        ASSERT_EQ(copy.Constraints->size(), 1u);
        // The loaded constraint works on the copy's own parameter list, not the one it was saved
        // with.
        EXPECT_EQ(copy.Constraint(0)->Parameters, copy.Parameters);
        TDBInfoNode again;
        copy.SaveToDataBase(&again);
        // Saving the copy again must reproduce the first save line for line, tree shape included.
        EXPECT_EQ(Lines(again), Lines(saved)) << separator;
    }
}

TEST(ModelStorage, UnknownConstraintTypesAndIncompleteNodesAreRefused)
{
    TConstraintFolder constraints;
    TMessageRecorder messages;
    TFrameTestModel model;
    model.SetFluorescenceAnalysis(true);
    // An unknown constraint type throws with the type named, shows one message box and leaves the
    // constraint list empty.
    try {
        model.AddConstraint("Nope");
        ADD_FAILURE() << "added";
    } catch (const rtl::Exception& error) {
        EXPECT_EQ(error.Message(), "Error while adding the constraint of type \"Nope\"");
    }
    EXPECT_EQ(messages.Boxes.size(), 1u);
    EXPECT_TRUE(model.Constraints->empty());

    // A node with fields but no sub-nodes is refused, and CIAnalysis stays false although the
    // node's field says true.
    TDBInfoNode empty;
    empty.Fields.Add("CIAnalysis=true");
    EXPECT_THROW(model.LoadFromDataBase(&empty), rtl::Exception);
    EXPECT_FALSE(model.CIAnalysis);
}
