// The multi-exponential autocorrelation model: parameter sets of the five
// forms as stored descriptions give them, the curve of every form at the
// data set's lag times against a direct evaluation, starting values, stored
// keys (checked before any is applied), and fits through the real criterion,
// method and "Ratio" plug-ins, also failing ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Corrsupport.h"
#include "framework/Dbinfonode.h"
#include "Messagerecorder.h"
#include "plugins/models/Mirrel.h"
#include "framework/Property.h"
#include "Tempfolder.h"
#include "rtl/Exceptions.h"

using namespace corrtest;

namespace {

// Describe blanks each of these keys in the saved description before it adds the caller's lines. A
// form is therefore set only by the lines passed in, and a key left out stays empty, which the
// broken cases below rely on.
const char* const TermKeys[] = {"ParametersType", "FluorExponentsCount", "PosFluorExponentsCount",
                                "NegFluorExponentsCount", "Normalization"};

// The model's own description with its term keys replaced by `lines`.
void Describe(TTheoreticalModel& model, TDBInfoNode& node, const std::vector<std::string>& lines)
{
    // Saving first gives a complete description of the current model, so the only things that
    // differ from it are the term keys.
    model.SaveToDataBase(&node);
    for (const char* key : TermKeys) node.SetValue(key, "");
    for (const std::string& line : lines) node.Fields.Add(line);
}

// A stored description of the given form and counts, as a container keeps it
// (no parameter entries: the keys alone take effect).
void LoadForm(TTheoreticalModel& model, const std::string& type, int n, int m = 0,
              const std::string& normalization = "Positive")
{
    std::vector<std::string> lines{"ParametersType=" + type};
    // Only the Contributions form takes separate positive and negative counts and a normalization.
    // Every other form, including an unknown type text, takes the single FluorExponentsCount.
    if (type == "Contributions and Decay times") {
        lines.push_back("PosFluorExponentsCount=" + std::to_string(n));
        lines.push_back("NegFluorExponentsCount=" + std::to_string(m));
        lines.push_back("Normalization=" + normalization);
    } else {
        lines.push_back("FluorExponentsCount=" + std::to_string(n));
    }
    TDBInfoNode node;
    Describe(model, node, lines);
    // Clearing this sub-node leaves the description with no parameter entries. The load then
    // builds the parameter set from the keys alone, as the comment above says.
    node.SubNode(1)->Clear();
    // Loading with no parameter entries throws rtl::EListError after the keys have been applied.
    // The catch treats that as a completed load. Any other exception still reaches the test.
    try {
        model.LoadFromDataBase(&node);
    } catch (const rtl::EListError&) {
        // No parameter entries stored: the keys alone have taken effect.
    }
}

// Keyed by name, so two models compare equal on values even where their parameter order differs.
// Order is checked separately through Names.
std::map<std::string, double> ValuesOf(TTheoreticalModel& model)
{
    std::map<std::string, double> values;
    for (int i = 0; i < model.ParameterCount(); ++i) values[model.Parameter(i)->Name] = model.Parameter(i)->Value;
    return values;
}

class MirrelTest : public ::testing::Test {
protected:
    // Every test on the fixture model starts with fluorescence analysis on. The fit tests switch
    // it on for their own models in the same way.
    void SetUp() override { Model.SetFluorescenceAnalysis(true); }
    // Returns null when the current form has no parameter of that name. The set lambda and the a1
    // checks below depend on that.
    TParameter* P(const std::string& name) { return Model.ParameterWithName(name); }
    TMirrelModel Model;
};

}  // namespace

// ---------------------------------------------------------------- structure

TEST_F(MirrelTest, NewModelAndTermCounts)
{
    // A new model has one term plus a background fixed at 1.
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "p1", "tau1"}));
    EXPECT_TRUE(P("bg")->Fixed);
    EXPECT_EQ(P("bg")->Value, 1);
    EXPECT_EQ(P("bg")->RightMargin, 10);
    EXPECT_EQ(P("p1")->RightMargin, 10);
    EXPECT_EQ(P("tau1")->RightMargin, 10);
    ASSERT_NE(Model.PropertyWithName("ExponentsCount"), nullptr);
    EXPECT_EQ(Model.PropertyWithName("NegFluorExponentsCount"), nullptr);
    EXPECT_EQ(Model.GetType(), "Mirrel");
    EXPECT_TRUE(Model.IsAutocorrelationModel());
    EXPECT_FALSE(Model.IsFCSModel() || Model.IsFluorescenceModel() || Model.IsAnisotropyModel());
    EXPECT_EQ(Model.GetModelCode(), 1);

    // Each added term gets an amplitude with margin 10 and a decay time whose right margin is 100
    // times the one before it: 10, 1000, 100000.
    Model.PropertyWithName("ExponentsCount")->SetValue("3");
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "p1", "tau1", "p2", "tau2", "p3", "tau3"}));
    EXPECT_EQ(P("p2")->RightMargin, 10);
    EXPECT_EQ(P("tau2")->RightMargin, 1000);
    EXPECT_EQ(P("tau3")->RightMargin, 100000);
}

// Each case gives the parameter names in order and the list GetLinearParameters returns for that
// form. An unknown type text builds the Arrhenius set.
TEST_F(MirrelTest, TheFiveFormsFromStoredDescriptions)
{
    struct Case {
        std::string type;
        int n, m;
        std::string normalization;
        std::vector<std::string> names;
        std::vector<std::string> linear;
    } cases[] = {
        {"Amplitudes and Decay times", 2, 0, "", {"bg", "p1", "tau1", "p2", "tau2"}, {"bg", "p1", "p2"}},
        {"Ratio and Decay times", 2, 0, "", {"bg", "N", "tau1", "r1", "tau2"}, {"bg", "N", "r1"}},
        {"Stern Vollmer", 2, 0, "", {"bg", "N", "tau0_1", "kq1", "r1", "tau0_2", "kq2"}, {"bg", "N", "r1"}},
        {"Arrhenius", 2, 0, "", {"bg", "N", "tau0_1", "A1", "E1", "r1", "tau0_2", "A2", "E2"}, {"bg", "N", "r1"}},
        {"Some other text", 1, 0, "", {"bg", "N", "tau0_1", "A1", "E1"}, {"bg", "N"}},
        {"Contributions and Decay times", 2, 0, "Positive", {"bg", "N", "a1", "tau1", "a2", "tau2"}, {"bg", "N", "a2"}},
        {"Contributions and Decay times",
         2,
         2,
         "Negative",
         {"bg", "p1", "tau1", "p2", "tau2", "N_n", "a_n1", "tau_n1", "a_n2", "tau_n2"},
         {"bg", "p1", "p2"}},
        {"Contributions and Decay times",
         2,
         1,
         "Positive",
         {"bg", "N", "a1", "tau1", "a2", "tau2", "p_n1", "tau_n1"},
         {"bg", "N", "a2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.normalization);
        TMirrelModel model;
        model.SetFluorescenceAnalysis(true);
        LoadForm(model, c.type, c.n, c.m, c.normalization.empty() ? "Positive" : c.normalization);
        EXPECT_EQ(Names(model), c.names);
        // An unknown type reads back as "Arrhenius". A missing type, by contrast, is rejected in
        // the next test.
        const std::string text = c.type == "Some other text" ? "Arrhenius" : c.type;
        EXPECT_EQ(model.GetParametersTypeText(), text);
        // The first parameter of every term, whatever the term's width.
        TTypifiedList<TParameter> linear;
        model.GetLinearParameters(&linear);
        std::vector<std::string> names;
        for (TParameter* p : linear) names.push_back(p->Name);
        EXPECT_EQ(names, c.linear);
        // The description saved again reads back to the same set.
        TDBInfoNode node;
        // The saved node now holds parameter entries. The copy's load therefore has to reproduce
        // the values as well as the names.
        model.SaveToDataBase(&node);
        EXPECT_EQ(node.Value("ParametersType"), text);
        TMirrelModel copy;
        copy.SetFluorescenceAnalysis(true);
        copy.LoadFromDataBase(&node);
        EXPECT_EQ(Names(copy), c.names);
        EXPECT_EQ(ValuesOf(copy), ValuesOf(model));
    }
}

// Each broken description must throw and leave the two-term Ratio form untouched. The keys must be
// validated as a whole before any one of them changes the model. The failures are a missing type,
// a missing count, a non-numeric count, a count of 0, a missing negative count and a negative
// count.
TEST_F(MirrelTest, AStoredDescriptionIsCheckedBeforeAnyKeyApplies)
{
    Model.SetFluorescenceAnalysis(true);
    LoadForm(Model, "Ratio and Decay times", 2);
    const std::vector<std::string> before = Names(Model);
    const std::vector<std::vector<std::string>> broken = {
        {"FluorExponentsCount=3"},                                               // no type: not Arrhenius
        {"ParametersType=Stern Vollmer"},                                        // no count
        {"ParametersType=Stern Vollmer", "FluorExponentsCount=two"},             // not a number
        {"ParametersType=Amplitudes and Decay times", "FluorExponentsCount=0"},  // outside 1 … 10
        {"ParametersType=Contributions and Decay times", "PosFluorExponentsCount=2"},
        {"ParametersType=Contributions and Decay times", "PosFluorExponentsCount=2", "NegFluorExponentsCount=-1"},
    };
    for (const auto& lines : broken) {
        TDBInfoNode node;
        Describe(Model, node, lines);
        // The first line is streamed only to identify the failing case.
        EXPECT_THROW(Model.LoadFromDataBase(&node), rtl::Exception) << lines.front();
        EXPECT_EQ(Names(Model), before) << lines.front();
        EXPECT_EQ(Model.ParametersType, ptRatio);
        EXPECT_EQ(Model.FluorExponentsCount, 2);
    }
}

// ---------------------------------------------------------------- curves

namespace {

// The amplitude is the already-combined prefactor of the term, for example N·r1 in the Ratio form.
struct Term {
    double amplitude, tau;
};

// bg + Σ A e^(-t/τ) at every analysed lag of the data set.
void ExpectCurve(TMirrelModel& model, TFluorDataSet& ds, double bg, const std::vector<Term>& terms)
{
    // Curve holds only the analysed points. Point j therefore belongs to lag Start + j, not to lag
    // j.
    const std::vector<double> curve = Curve(model, ds);
    const int s = ds.StartChannelForAnalysis;
    for (std::size_t j = 0; j < curve.size(); ++j) {
        const double t = ds.Time[s + static_cast<int>(j)];
        // Summed in long double. The tolerance is 1e-12 relative plus 1e-15 absolute, so points
        // where the sum nears zero still compare.
        long double expected = bg;
        for (const Term& term : terms) expected += term.amplitude * std::exp(-t / term.tau);
        EXPECT_NEAR(curve[j], static_cast<double>(expected), 1e-12 * std::fabs(static_cast<double>(expected)) + 1e-15)
            << "point " << j;
    }
}

}  // namespace

TEST_F(MirrelTest, CurvesOfEveryFormAtTheLagTimes)
{
    // Starting the window at channel 4 checks that the model applies the window offset. The
    // concentration of 0.5 and temperature of 300 feed the Stern Vollmer and Arrhenius forms.
    auto ds = MakeCorrelationData(LogLags(80, 1e-6, 1.0));
    ds->SetStartChannelForAnalysis(4);
    ds->ExternalParameters.Add("Concentration=0.5");
    ds->ExternalParameters.Add("Temperature=300");
    Model.AddDataSet(ds.get());
    // Asserts that each name exists in the current form. Parameters not named keep their earlier
    // values, so the later bg of 1.02 depends on bg surviving each LoadForm.
    auto set = [&](const std::map<std::string, double>& values) {
        for (const auto& [name, value] : values) {
            ASSERT_NE(P(name), nullptr) << name;
            P(name)->SetValue(value);
        }
    };

    // Plain amplitudes; one term with a plain decay.
    LoadForm(Model, "Amplitudes and Decay times", 2);
    set({{"bg", 1.02}, {"p1", 0.6}, {"tau1", 2e-4}, {"p2", 0.3}, {"tau2", 3e-2}});
    ExpectCurve(Model, *ds, 1.02, {{0.6, 2e-4}, {0.3, 3e-2}});

    LoadForm(Model, "Ratio and Decay times", 2);
    set({{"N", 0.8}, {"tau1", 1e-4}, {"r1", 0.25}, {"tau2", 5e-3}});
    // The second amplitude is N·r1 = 0.8·0.25 = 0.2.
    ExpectCurve(Model, *ds, 1.02, {{0.8, 1e-4}, {0.8 * 0.25, 5e-3}});

    LoadForm(Model, "Stern Vollmer", 2);
    set({{"N", 0.7}, {"r1", 0.5}, {"tau0_1", 1e-3}, {"kq1", 800}, {"tau0_2", 1e-2}, {"kq2", 30}});
    // τ = 1/(1/τ0 + c·kq) with c = 0.5. For example, 1/(1000 + 400) ≈ 7.14e-4 and 1/(100 + 15) ≈
    // 8.7e-3. The amplitudes are N = 0.7 and N·r1 = 0.35.
    ExpectCurve(Model, *ds, 1.02, {{0.7, 1 / (1 / 1e-3 + 0.5 * 800)}, {0.35, 1 / (1 / 1e-2 + 0.5 * 30)}});

    LoadForm(Model, "Arrhenius", 2);
    set({{"N", 0.7},
         {"r1", 0.5},
         {"tau0_1", 1e-3},
         {"A1", 5e3},
         {"E1", 1e6},
         {"tau0_2", 1e-2},
         {"A2", 20},
         {"E2", 2e5}});
    // τ = 1/(A·exp(−E/(8316.96·T)) + 1/τ0), with T = 300 taken from the data set's external
    // parameters.
    ExpectCurve(Model, *ds, 1.02,
                {{0.7, 1 / (5e3 * std::exp(-1e6 / (8316.96 * 300)) + 1 / 1e-3)},
                 {0.35, 1 / (20 * std::exp(-2e5 / (8316.96 * 300)) + 1 / 1e-2)}});

    // Contributions, with every normalization of two negative terms.
    LoadForm(Model, "Contributions and Decay times", 2, 2, "Positive");
    set({{"N", 0.9},
         {"a2", 0.3},
         {"tau1", 1e-4},
         {"tau2", 1e-2},
         {"p_n1", -0.1},
         {"tau_n1", 2e-6},
         {"p_n2", -0.05},
         {"tau_n2", 5e-6}});
    // Positive normalization splits N by fractions that sum to 1, so a1 = 1 − 0.3 = 0.7, giving
    // 0.63 and 0.27. The negative amplitudes p_n are used as they stand.
    ExpectCurve(Model, *ds, 1.02, {{0.9 * 0.7, 1e-4}, {0.9 * 0.3, 1e-2}, {-0.1, 2e-6}, {-0.05, 5e-6}});

    LoadForm(Model, "Contributions and Decay times", 2, 2, "Negative");
    set({{"p1", 0.5},
         {"p2", 0.2},
         {"tau1", 1e-4},
         {"tau2", 1e-2},
         {"N_n", 0.2},
         {"a_n2", -0.4},
         {"tau_n1", 2e-6},
         {"tau_n2", 5e-6}});
    // The positive amplitudes are used as they stand. The negative fractions sum to −1: a_n1 acts
    // as −1 − (−0.4) = −0.6. That gives −0.12 and −0.08, a total of −N_n = −0.2.
    ExpectCurve(Model, *ds, 1.02, {{0.5, 1e-4}, {0.2, 1e-2}, {-0.2 * 0.6, 2e-6}, {0.2 * -0.4, 5e-6}});

    LoadForm(Model, "Contributions and Decay times", 2, 2, "Positive and Negative");
    // The negative total is held as its ratio to the positive one.
    const std::string ratio = Model.NegativeTerms.front()->Name;
    set({{"N", 0.9},
         {"a2", 0.3},
         {"tau1", 1e-4},
         {"tau2", 1e-2},
         {ratio, 0.25},
         {"a_n2", -0.4},
         {"tau_n1", 2e-6},
         {"tau_n2", 5e-6}});
    // The negative total is ratio·N = 0.25·0.9 = 0.225. It is split as in the Negative case into
    // −0.225·0.6 and 0.225·−0.4.
    ExpectCurve(Model, *ds, 1.02,
                {{0.9 * 0.7, 1e-4}, {0.9 * 0.3, 1e-2}, {-0.25 * 0.9 * 0.6, 2e-6}, {0.25 * 0.9 * -0.4, 5e-6}});
    // The model was given a raw pointer to ds. It is detached here, before ds is destroyed at the
    // end of the body.
    Model.RemoveDataSet(ds.get());
}

TEST_F(MirrelTest, ReadinessMessages)
{
    // An empty folder gives the constraint loader nothing to find, so "Ratio" cannot be created.
    // The data set has no external parameters either.
    TTempFolder empty;
    auto ds = MakeCorrelationData(LogLags(20, 1e-6, 1.0));
    Model.AddDataSet(ds.get());
    struct Case {
        const char* type;
        int m;
        const char* normalization;
        std::function<void(TMirrelModel&)> change;
        std::string message;  // empty: ready
    } cases[] = {
        {"Stern Vollmer", 0, "Positive", nullptr,
         "Data set \"acf\" does not contain necessary external parameter \"Concentration\"."},
        {"Arrhenius", 0, "Positive", nullptr,
         "Data set \"acf\" does not contain necessary external parameter \"Temperature\"."},
        {"Contributions and Decay times", 0, "Positive", nullptr,
         "Required constraint \"Ratio\" can not be created. Corresponding dll was not found."},
        {"Contributions and Decay times", 2, "Negative", nullptr,
         "Required constraint \"Ratio\" can not be created. Corresponding dll was not found."},
        {"Amplitudes and Decay times", 0, "Positive", nullptr, ""},
    };
    // The library folder set up below is destroyed first, which restores this empty-folder loader.
    // This one is destroyed last and restores the loader that was in place before the test. The
    // two must nest in that order.
    TConstraintFolder constraints(empty.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LoadForm(Model, c.type, 2, c.m, c.normalization);
        std::string reason;
        EXPECT_EQ(Model.ReadyForAnalysis(reason), c.message.empty());
        EXPECT_EQ(reason, c.message);
    }
    // With the library: the held fraction may not be fixed.
    TConstraintFolder library(LibRoot + "Constraints/");
    // The check is skipped when the built library folder has no "Ratio" constraint.
    if (GlobalConstraintsLoader->IndexOfType("Ratio") >= 0) {
        LoadForm(Model, "Contributions and Decay times", 2);
        // Fixing a1 is refused because a1 is held by the constraint.
        P("a1")->SetFixed(true);
        std::string reason;
        EXPECT_FALSE(Model.ReadyForAnalysis(reason));
        EXPECT_EQ(reason, "Parameter \"a1\" is an artifact parameter. It cannot be fixed.");
    }
    Model.RemoveDataSet(ds.get());
}

// ---------------------------------------------------------------- starting values

TEST_F(MirrelTest, GuessesWithoutAutoInit)
{
    // With AutoInit off, the decay times are spread on a log scale instead of being estimated from
    // the curve.
    Model.PropertyWithName("AutoInit")->SetValue("false");
    Model.SetFluorExponentsCount(2);
    // No data set: nothing to average (no division by zero).
    P("tau1")->SetValue(3);
    // With no data set the guess is skipped, so tau1 keeps the 3 it was given.
    Model.SetInitialValues();
    EXPECT_EQ(P("tau1")->Value, 3);

    // Time step 1 µs, the lag before the last analysed one at 1 s.
    auto ds = MakeCorrelationData({1e-6, 1e-3, 1.0, 2.0});
    Model.AddDataSet(ds.get());
    Model.SetInitialValues();
    EXPECT_NEAR(P("tau1")->Value, 1e-4, 1e-16);
    EXPECT_NEAR(P("tau2")->Value, 1e-2, 1e-14);
    EXPECT_EQ(P("p1")->Value, 1);
    EXPECT_EQ(P("p2")->Value, 1);

    // A window of one point or a lag of 0 gives no logarithm: decay times 1.
    ds->Time[2] = 0;
    Model.SetInitialValues();
    EXPECT_EQ(P("tau1")->Value, 1);
    EXPECT_EQ(P("tau2")->Value, 1);
    Model.RemoveDataSet(ds.get());
}

TEST_F(MirrelTest, AutoInitTakesThePronyEstimate)
{
    Model.SetFluorExponentsCount(2);
    // The 400 lags are evenly spaced at 2e-5, and the time step matches that spacing, because the
    // estimate assumes index times. Shifting the curve by the first lag makes the amplitudes at
    // index 0 exactly 0.6 and 0.3.
    std::vector<double> lags(400);
    for (int i = 0; i < 400; ++i) lags[static_cast<std::size_t>(i)] = (i + 1) * 2e-5;
    auto ds = MakeCorrelationData(lags);
    ds->SetTimeStep(2e-5);
    // The estimate works on index times i·Δ from the first analysed lag.
    FillCurve(*ds,
              [](double t) { return 1 + 0.6 * std::exp(-(t - 2e-5) / 2e-4) + 0.3 * std::exp(-(t - 2e-5) / 3e-3); });
    Model.AddDataSet(ds.get());
    Model.SetInitialValues();
    std::vector<std::pair<double, double>> terms{{P("p1")->Value, P("tau1")->Value},
                                                 {P("p2")->Value, P("tau2")->Value}};
    // Sorted by decay time, because the test does not rely on the order in which the estimate
    // returns its terms.
    std::sort(terms.begin(), terms.end(), [](auto& x, auto& y) { return x.second < y.second; });
    EXPECT_NEAR(terms[0].second, 2e-4, 0.05 * 2e-4);
    EXPECT_NEAR(terms[1].second, 3e-3, 0.05 * 3e-3);
    EXPECT_NEAR(terms[0].first, 0.6, 0.03);
    EXPECT_NEAR(terms[1].first, 0.3, 0.03);
    Model.RemoveDataSet(ds.get());
}

// ---------------------------------------------------------------- fits

TEST(MirrelFit, RecoversTheParametersThroughThePlugins)
{
    // Skips rather than fails when the criterion, method or Ratio library has not been built.
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    struct Case {
        const char* type;
        const char* amplitude2;  // the second term's first parameter and its true value
        double value2;
    } cases[] = {{"Amplitudes and Decay times", "p2", 0.3}, {"Contributions and Decay times", "a2", 0.3 / 0.9}};
    // The guesses start at about 1e-4 and 1e-2.
    const double tau1 = 3e-4, tau2 = 4e-2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TMessageRecorder boxes;
        TFitRig rig;
        ASSERT_TRUE(rig.Open());
        TModelsLoader models;
        models.SetFolder(LibRoot + "Models/");
        // The model comes from the models plug-in loader, so the fit runs entirely through built
        // plug-ins. It is freed through the same loader.
        TTheoreticalModel* model = models.CreateObject("Mirrel");
        ASSERT_NE(model, nullptr);
        model->SetFluorescenceAnalysis(true);
        LoadForm(*model, c.type, 2);
        // With AutoInit off, the fit starts from the log-spaced guesses, well away from the true
        // decay times.
        model->PropertyWithName("AutoInit")->SetValue("false");

        auto ds = MakeCorrelationData(LogLags(150, 1e-6, 1.0));
        FillCurve(
            *ds, [&](double t) { return 1 + 0.6 * std::exp(-t / tau1) + 0.3 * std::exp(-t / tau2); }, 0.002);
        rig.Attach(model, ds.get());
        model->SetInitialValues();
        rig.BuildFitList(model);
        // A copy of the list, so the test can check that Execute leaves the fit list's entries and
        // their order unchanged.
        const std::vector<TParameterBase*> fit = rig.Fit;
        rig.Criterion->Execute();

        EXPECT_EQ(rig.Fit, fit);
        EXPECT_NEAR(model->ParameterWithName("tau1")->Value, tau1, 0.03 * tau1);
        EXPECT_NEAR(model->ParameterWithName("tau2")->Value, tau2, 0.03 * tau2);
        EXPECT_NEAR(model->ParameterWithName(c.amplitude2)->Value, c.value2, 0.02);
        if (TParameter* a1 = model->ParameterWithName("a1")) {
            EXPECT_FALSE(a1->Fixed);
            EXPECT_NEAR(a1->Value, 1 - model->ParameterWithName("a2")->Value, 1e-12);
            EXPECT_NEAR(model->ParameterWithName("N")->Value, 0.9, 0.02);
        } else {
            EXPECT_NEAR(model->ParameterWithName("p1")->Value, 0.6, 0.02);
        }
        EXPECT_TRUE(model->Constraints->empty());
        rig.Detach(model, ds.get());
        models.FreeObject(model);
    }
}

TEST(MirrelFit, FailedFitsLeaveParametersMarginsAndFitListAsBefore)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    TTempFolder empty;
    struct Case {
        const char* name;
        const char* type;
        int m;
        const char* normalization;
        bool ratioLibrary;
    } cases[] = {
        {"no Ratio library, positive side", "Contributions and Decay times", 0, "Positive", false},
        {"no Ratio library, negative side", "Contributions and Decay times", 2, "Positive and Negative", false},
        {"no normalization parameter", "Amplitudes and Decay times", 0, "Positive", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder boxes;
        // Built before the rig in each pass, so it outlives the rig, and the loader is restored
        // after the criterion has been freed.
        TConstraintFolder constraints(c.ratioLibrary ? LibRoot + "Constraints/" : empty.Path());
        TFitRig rig;
        ASSERT_TRUE(rig.Open());
        TMirrelModel model;
        model.SetFluorescenceAnalysis(true);
        LoadForm(model, c.type, 2, c.m, c.normalization);
        auto ds = MakeCorrelationData(LogLags(60, 1e-6, 1.0));
        FillCurve(*ds, [](double t) { return 1 + 0.5 * std::exp(-t / 1e-3); });
        rig.Attach(&model, ds.get());
        // a1 is set away from 1 − a2. A failed fit that had already applied the Ratio constraint
        // would move it and break the equality check.
        if (TParameter* a1 = model.ParameterWithName("a1")) a1->SetValue(0.2);  // not 1 - a2
        // Fixing p1 and p2 makes this case fail even though the Ratio library is present.
        if (c.ratioLibrary)
            for (const char* name : {"p1", "p2"}) model.ParameterWithName(name)->SetFixed(true);
        rig.BuildFitList(&model);
        // The snapshot takes each parameter's value, margins, fixed flag and optimization index,
        // plus the fit list and the number of constraints.
        const TModelState before = StateOf(model, rig.Fit);
        EXPECT_THROW(rig.Criterion->Execute(), rtl::Exception);
        EXPECT_EQ(StateOf(model, rig.Fit), before);
        // A failed fit must also leave no artifact position set.
        EXPECT_EQ(model.PositiveArtifactPosition, -1);
        EXPECT_EQ(model.NegativeArtifactPosition, -1);
        rig.Detach(&model, ds.get());
    }
}
