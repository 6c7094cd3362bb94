// The triplet-state FCS model: parameter structure for every component count
// and triplet setting, the curve against a direct evaluation, starting values
// with and without the FCS starting-value fit, the fit-time hold of F1, the
// "Ratio" constraint and the reciprocal N, storage, and whole fits through
// the real criterion, method and constraint plug-ins.

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/Baseconstraint.h"
#include "Corrsupport.h"
#include "framework/Dbinfonode.h"
#include "Librariesmapped.h"
#include "Messagerecorder.h"
#include "Multinomialvalue.h"
#include "framework/Property.h"
#include "Tempfolder.h"
#include "plugins/models/Tolvar.h"
#include "rtl/Dynlib.h"
#include "rtl/Exceptions.h"

using namespace corrtest;

namespace {

// The model function written out: bg + A trip(t) Σ F_k / ((1 + t/T_k) √(1 + t/(a² T_k))).
double Fcs(double t, double bg, double A, double a, const std::vector<double>& F, const std::vector<double>& T,
           bool triplet, double ftrip, double ttrip)
{
    long double sum = 0;
    for (std::size_t k = 0; k < F.size(); ++k) sum += F[k] / ((1 + t / T[k]) * std::sqrt(1 + t / (a * a * T[k])));
    const long double trip = triplet ? 1 + ftrip * std::exp(-t / ttrip) / (1 - ftrip) : 1;
    return static_cast<double>(bg + A * trip * sum);
}

class TolvarTest : public ::testing::Test {
protected:
    void SetUp() override { Model.SetFluorescenceAnalysis(true); }
    TParameter* P(const std::string& name) { return Model.ParameterWithName(name); }
    TTTripletCorrSpectrModel Model;
};

}  // namespace

// ---------------------------------------------------------------- structure

TEST_F(TolvarTest, ParameterTableOfANewModel)
{
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "N", "a", "F1", "T1", "Ftrip", "Ttrip"}));
    struct Row {
        const char* name;
        double value, left, right;
        bool fixed;
    } rows[] = {{"bg", 1, 0, 10, true},         {"N", 1, 0.001, 100, false},  {"a", 5, 0.5, 20, false},
                {"F1", 1, 0, 1, false},         {"T1", 0.1, 1e-6, 10, false}, {"Ftrip", 0.1, 0, 1, false},
                {"Ttrip", 0.01, 1e-9, 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(P(row.name), nullptr);
        EXPECT_DOUBLE_EQ(P(row.name)->Value, row.value);
        EXPECT_EQ(P(row.name)->LeftMargin, row.left);
        EXPECT_EQ(P(row.name)->RightMargin, row.right);
        EXPECT_EQ(P(row.name)->Fixed, row.fixed);
    }
    EXPECT_EQ(Model.GetType(), "Triplet-State");
    EXPECT_TRUE(Model.IsFCSModel());
    EXPECT_FALSE(Model.IsAutocorrelationModel() || Model.IsFluorescenceModel() || Model.IsIATDModel());
    EXPECT_EQ(Model.GetModelCode(), 0);
    ASSERT_NE(Model.PropertyWithName("Has Triplet"), nullptr);
    EXPECT_EQ(Model.PropertyWithName("Has Triplet")->GetValue(), "true");
    ASSERT_NE(Model.PropertyWithName("AutoInit"), nullptr);
    auto* count = dynamic_cast<TIntProperty*>(Model.PropertyWithName("ComponentsCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), "1");
    TTypifiedList<TParameter> linear;
    Model.GetLinearParameters(&linear);
    ASSERT_EQ(linear.Count(), 2);
    EXPECT_EQ(linear.Item(0), P("bg"));
    EXPECT_EQ(linear.Item(1), P("N"));
}

TEST_F(TolvarTest, ComponentsAndTripletChanges)
{
    Model.PropertyWithName("ComponentsCount")->SetValue("3");
    EXPECT_EQ(Names(Model),
              (std::vector<std::string>{"bg", "N", "a", "F1", "T1", "F2", "T2", "F3", "T3", "Ftrip", "Ttrip"}));
    for (const char* f : {"F1", "F2", "F3"}) EXPECT_DOUBLE_EQ(P(f)->Value, 1.0 / 3) << f;
    EXPECT_DOUBLE_EQ(P("T2")->Value, 1);
    EXPECT_EQ(P("T2")->RightMargin, 1e3);
    EXPECT_DOUBLE_EQ(P("T3")->Value, 10);
    EXPECT_EQ(P("T3")->RightMargin, 1e5);

    P("F1")->SetValue(0.6);
    P("F2")->SetValue(0.3);
    Model.SetComponentsCount(2);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "N", "a", "F1", "T1", "F2", "T2", "Ftrip", "Ttrip"}));
    EXPECT_EQ(P("F1")->Value, 0.6);
    EXPECT_EQ(P("F2")->Value, 0.3);

    Model.PropertyWithName("Has Triplet")->SetValue("false");
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "N", "a", "F1", "T1", "F2", "T2"}));
    Model.SetHasTriplet(false);
    EXPECT_EQ(Model.ParameterCount(), 7);
    Model.SetComponentsCount(3);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "N", "a", "F1", "T1", "F2", "T2", "F3", "T3"}));
    Model.SetHasTriplet(true);
    EXPECT_EQ(Names(Model),
              (std::vector<std::string>{"bg", "N", "a", "F1", "T1", "F2", "T2", "F3", "T3", "Ftrip", "Ttrip"}));
    EXPECT_EQ(P("Ftrip")->Value, 0.1);
    EXPECT_EQ(P("Ttrip")->Value, 0.01);

    // Counts outside 1 … 5 are clamped: F1 never goes.
    Model.SetComponentsCount(0);
    EXPECT_EQ(Model.ComponentsCount, 1);
    EXPECT_NE(P("F1"), nullptr);
    Model.SetComponentsCount(9);
    EXPECT_EQ(Model.ComponentsCount, 5);
    EXPECT_NE(P("T5"), nullptr);
    EXPECT_EQ(P("T5")->RightMargin, 1e9);

    // A triplet switched off while the analysis is off is not made later.
    Model.SetFluorescenceAnalysis(false);
    Model.SetHasTriplet(false);
    Model.SetFluorescenceAnalysis(true);
    EXPECT_EQ(Model.ParameterCount(), 3 + 10);
    EXPECT_EQ(P("Ftrip"), nullptr);
}

TEST_F(TolvarTest, StorageRoundTripAndBadCounts)
{
    Model.SetComponentsCount(3);
    P("T2")->SetValue(2.5);
    P("F3")->SetValue(0.2);
    TDBInfoNode node;
    Model.SaveToDataBase(&node);
    EXPECT_EQ(node.Value("ComponentsCount"), "3");

    TTTripletCorrSpectrModel copy;
    copy.SetFluorescenceAnalysis(true);
    copy.LoadFromDataBase(&node);
    EXPECT_EQ(copy.ComponentsCount, 3);
    EXPECT_EQ(Names(copy), Names(Model));
    EXPECT_EQ(copy.ParameterWithName("T2")->Value, 2.5);
    EXPECT_EQ(copy.ParameterWithName("F3")->Value, 0.2);

    // Out of range: clamped; missing: the conversion error, nothing applied.
    node.SetValue("ComponentsCount", "-4");
    TTTripletCorrSpectrModel clamped;
    clamped.SetFluorescenceAnalysis(true);
    try {
        clamped.LoadFromDataBase(&node);
    } catch (const rtl::Exception&) {
        // The stored parameters belong to three components.
    }
    EXPECT_EQ(clamped.ComponentsCount, 1);
    EXPECT_NE(clamped.ParameterWithName("F1"), nullptr);
    node.SetValue("ComponentsCount", "");
    TTTripletCorrSpectrModel missing;
    missing.SetFluorescenceAnalysis(true);
    EXPECT_THROW(missing.LoadFromDataBase(&node), rtl::EConvertError);
    EXPECT_EQ(missing.ParameterCount(), 7);
}

// ---------------------------------------------------------------- curve

TEST_F(TolvarTest, CurveEqualsTheFormulaWithAndWithoutTriplet)
{
    auto ds = MakeCorrelationData(LogLags(120, 1e-7, 1.0));
    ds->SetStartChannelForAnalysis(5);
    Model.AddDataSet(ds.get());
    Model.SetComponentsCount(2);
    P("bg")->SetValue(1.01);
    P("N")->SetValue(2.5);
    P("a")->SetValue(4.2);
    P("F1")->SetValue(0.65);
    P("T1")->SetValue(3e-5);
    P("F2")->SetValue(0.35);
    P("T2")->SetValue(4e-3);
    P("Ftrip")->SetValue(0.2);
    P("Ttrip")->SetValue(2e-6);
    const std::vector<double> F{0.65, 0.35}, T{3e-5, 4e-3};
    for (bool triplet : {true, false}) {
        Model.SetHasTriplet(triplet);
        if (triplet) {
            P("Ftrip")->SetValue(0.2);
            P("Ttrip")->SetValue(2e-6);
        }
        const std::vector<double> curve = Curve(Model, *ds);
        ASSERT_EQ(curve.size(), 115u);
        for (int j = 0; j < 115; ++j) {
            const double expected = Fcs(ds->Time[5 + j], 1.01, 1 / 2.5, 4.2, F, T, triplet, 0.2, 2e-6);
            EXPECT_NEAR(curve[static_cast<std::size_t>(j)], expected, 1e-12 * expected) << j << " triplet " << triplet;
        }
    }
    // In a multinomial fit N holds the amplitude itself.
    Model.InFit = true;
    Model.KeepMultinomialNormalization = true;
    const std::vector<double> curve = Curve(Model, *ds);
    EXPECT_NEAR(curve[10], Fcs(ds->Time[15], 1.01, 2.5, 4.2, F, T, false, 0, 1), 1e-12 * curve[10]);
    Model.InFit = false;
    Model.RemoveDataSet(ds.get());
}

// ---------------------------------------------------------------- starting values

TEST_F(TolvarTest, DefaultsWithoutAutoInit)
{
    auto ds = MakeCorrelationData(LogLags(50, 1e-6, 1.0));
    Model.AddDataSet(ds.get());
    Model.SetComponentsCount(2);
    Model.PropertyWithName("AutoInit")->SetValue("false");
    for (int i = 1; i < Model.ParameterCount(); ++i) Model.Parameter(i)->SetValue(0.5);
    Model.SetInitialValues();
    const std::pair<const char*, double> expected[] = {{"bg", 1},    {"N", 1},       {"a", 5},
                                                       {"F1", 0.5},  {"T1", 1e-4},   {"F2", 0.5},
                                                       {"T2", 1e-3}, {"Ftrip", 0.1}, {"Ttrip", 1e-5}};
    for (const auto& [name, value] : expected) EXPECT_DOUBLE_EQ(P(name)->Value, value) << name;
    Model.RemoveDataSet(ds.get());
}

TEST_F(TolvarTest, AutoInitFitsTheFirstDataSetOrKeepsTheDefaults)
{
    auto ds = MakeCorrelationData(LogLags(120, 1e-6, 1.0));
    Model.AddDataSet(ds.get());
    Model.SetComponentsCount(2);
    const std::vector<double> F{0.6, 0.4}, T{5e-5, 5e-3};
    FillCurve(
        *ds, [&](double t) { return Fcs(t, 1, 1 / 2.0, 5, F, T, true, 0.15, 3e-6); }, 0.002);
    Model.SetInitialValues();
    EXPECT_NEAR(P("N")->Value, 2, 0.05 * 2);
    EXPECT_NEAR(P("F1")->Value, 0.6, 0.05);
    EXPECT_NEAR(P("T1")->Value, 5e-5, 0.15 * 5e-5);
    EXPECT_NEAR(P("T2")->Value, 5e-3, 0.15 * 5e-3);
    EXPECT_NEAR(P("Ftrip")->Value, 0.15, 0.05);
    EXPECT_NEAR(P("F1")->Value + P("F2")->Value, 1, 1e-12);

    // A flat curve gives the pre-fit a singular system: the defaults stay,
    // finite and inside the margins. So does a window of one point.
    for (int i = 0; i < ds->GetChannelsCount(); ++i) ds->Experiment[ccTotal][i] = 1;
    Model.SetInitialValues();
    EXPECT_DOUBLE_EQ(P("N")->Value, 1);
    EXPECT_DOUBLE_EQ(P("T2")->Value, 1e-3);
    EXPECT_DOUBLE_EQ(P("Ttrip")->Value, 1e-5);
    ds->SetEndChannelForAnalysis(0);
    FillCurve(*ds, [&](double t) { return Fcs(t, 1, 1 / 2.0, 5, F, T, true, 0.15, 3e-6); });
    Model.SetInitialValues();
    EXPECT_DOUBLE_EQ(P("N")->Value, 1);
    for (int i = 0; i < Model.ParameterCount(); ++i) {
        const TParameter* p = Model.Parameter(i);
        EXPECT_TRUE(std::isfinite(p->Value) && p->IsInMargins(p->Value)) << p->Name;
    }
    Model.RemoveDataSet(ds.get());
}

// ---------------------------------------------------------------- fit preparation

TEST_F(TolvarTest, PreparationHoldsF1AndInvertsNUnderTheMultinomialFlag)
{
    TConstraintFolder constraints(LibRoot + "Constraints/");
    if (GlobalConstraintsLoader->IndexOfType("Ratio") < 0) GTEST_SKIP() << "Ratio.so not built";
    auto ds = MakeCorrelationData(LogLags(40, 1e-6, 1.0));
    FillCurve(*ds, [](double t) { return 1 + 0.5 / (1 + t / 1e-3); });
    Model.AddDataSet(ds.get());
    P("N")->SetValue(2);
    P("F1")->SetValue(0.3);
    Model.KeepMultinomialNormalization = true;
    TFitParameterList fit;
    for (int i = 0; i < Model.ParameterCount(); ++i) {
        TParameter* p = Model.Parameter(i);
        p->SetOptimizationIndex(p->Fixed ? -1 : static_cast<int>(fit.size()));
        if (!p->Fixed) fit.push_back(p);
    }
    const TFitParameterList before = fit;

    Model.PrepareOptimization(&fit);
    EXPECT_TRUE(Model.InFit);
    EXPECT_DOUBLE_EQ(P("N")->Value, 0.5);
    EXPECT_DOUBLE_EQ(P("N")->LeftMargin, 0.01);
    EXPECT_DOUBLE_EQ(P("N")->RightMargin, 1000);
    ASSERT_NE(Model.RatioConstraint, nullptr);
    EXPECT_EQ(Model.HeldFraction, P("F1"));
    EXPECT_TRUE(P("F1")->Fixed);
    EXPECT_EQ(std::find(fit.begin(), fit.end(), P("F1")), fit.end());
    for (std::size_t i = 0; i < fit.size(); ++i) EXPECT_EQ(fit[i]->OptimizationIndex, static_cast<int>(i));
    // One component: the constraint names nothing, and F1 becomes exactly 1.
    TDBInfoNode saved;
    saved.Add();
    Model.RatioConstraint->SaveToDataBase(&saved);
    EXPECT_EQ(saved.SubNode(0)->Value("Operation"), "LessThan");
    EXPECT_EQ(saved.SubNode(0)->Value("List1"), "");
    Curve(Model, *ds);
    EXPECT_EQ(P("F1")->Value, 1.0);

    Model.FinishOptimization(&fit);
    EXPECT_FALSE(Model.InFit);
    EXPECT_EQ(fit, before);
    EXPECT_FALSE(P("F1")->Fixed);
    EXPECT_EQ(P("F1")->OptimizationIndex, 2);
    EXPECT_EQ(P("N")->LeftMargin, 0.001);
    EXPECT_EQ(P("N")->RightMargin, 100);
    EXPECT_EQ(Model.RatioConstraint, nullptr);
    EXPECT_TRUE(Model.Constraints->empty());
    Model.RemoveDataSet(ds.get());
}

TEST_F(TolvarTest, AFixedF1IsNotHeld)
{
    TConstraintFolder constraints(LibRoot + "Constraints/");
    if (GlobalConstraintsLoader->IndexOfType("Ratio") < 0) GTEST_SKIP() << "Ratio.so not built";
    Model.SetComponentsCount(2);
    P("F1")->SetFixed(true);
    P("F1")->SetValue(0.4);
    TFitParameterList fit;
    for (int i = 0; i < Model.ParameterCount(); ++i) {
        TParameter* p = Model.Parameter(i);
        p->SetOptimizationIndex(p->Fixed ? -1 : static_cast<int>(fit.size()));
        if (!p->Fixed) fit.push_back(p);
    }
    const TFitParameterList before = fit;
    Model.PrepareOptimization(&fit);
    EXPECT_EQ(Model.HeldFraction, nullptr);
    EXPECT_EQ(Model.HeldFractionIndex, -1);
    Model.FinishOptimization(&fit);
    EXPECT_EQ(fit, before);
    EXPECT_TRUE(P("F1")->Fixed);
    EXPECT_EQ(P("F1")->Value, 0.4);
}

// ---------------------------------------------------------------- fits through the plug-ins

namespace {

struct TolvarFitCase {
    const char* name;
    bool triplet;
    double N, a;
    std::vector<double> F, T;  // T in seconds
    double ftrip, ttrip;
    double noise;
    bool perturb;  // start away from the starting-value fit's result
};

// The model as the program makes it: from its plug-in, for fluorescence
// correlation, with `components` components.
TTheoreticalModel* LoadedTripletState(TModelsLoader& models, const std::string& components)
{
    models.SetFolder(LibRoot + "Models/");
    TTheoreticalModel* model = models.CreateObject("Triplet-State");
    if (model == nullptr) return nullptr;
    model->SetFluorescenceAnalysis(true);
    model->PropertyWithName("ComponentsCount")->SetValue(components);
    return model;
}

}  // namespace

TEST(TolvarFit, RecoversTheParametersThroughThePlugins)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    const TolvarFitCase cases[] = {
        {"two components with triplet", true, 2, 5, {0.7, 0.3}, {5e-5, 5e-3}, 0.15, 3e-6, 0.002, false},
        {"three components", false, 1.5, 5, {0.5, 0.3, 0.2}, {2e-5, 1e-3, 5e-2}, 0, 0, 0.001, true},
    };
    for (const TolvarFitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder boxes;
        TFitRig rig;
        ASSERT_TRUE(rig.Open());
        TModelsLoader models;
        const int n = static_cast<int>(c.F.size());
        TTheoreticalModel* model = LoadedTripletState(models, std::to_string(n));
        ASSERT_NE(model, nullptr);
        model->PropertyWithName("Has Triplet")->SetValue(c.triplet ? "true" : "false");

        auto ds = MakeCorrelationData(LogLags(200, 1e-6, 1.0));
        FillCurve(
            *ds, [&](double t) { return Fcs(t, 1, 1 / c.N, c.a, c.F, c.T, c.triplet, c.ftrip, c.ttrip); }, c.noise);
        rig.Attach(model, ds.get());
        model->SetInitialValues();
        model->ParameterWithName("a")->SetValue(c.a);
        model->ParameterWithName("a")->SetFixed(true);
        if (c.perturb)
            for (int k = 1; k <= n; ++k) {
                model->ParameterWithName("F" + std::to_string(k))->SetValue(1.0 / n);
                TParameter* time = model->ParameterWithName("T" + std::to_string(k));
                time->SetValue(time->Value * (k % 2 == 1 ? 1.6 : 0.6));
            }
        rig.BuildFitList(model);
        const std::size_t fitted = rig.Fit.size();

        // F2 + … + Fn stays below 1 at every step the method reports.
        int steps = 0;
        double largest = 0;
        rig.Criterion->Method->OnMessage = [&](const std::string&, int) {
            double others = 0;
            for (int k = 2; k <= n; ++k) others += model->ParameterWithName("F" + std::to_string(k))->Value;
            largest = std::max(largest, others);
            ++steps;
            return 0;
        };
        rig.Criterion->Execute();
        EXPECT_GT(steps, 2);
        EXPECT_LT(largest, 1);

        EXPECT_EQ(rig.Fit.size(), fitted);
        double sum = 0;
        for (int k = 1; k <= n; ++k) {
            const std::string f = "F" + std::to_string(k), t = "T" + std::to_string(k);
            sum += model->ParameterWithName(f)->Value;
            EXPECT_NEAR(model->ParameterWithName(f)->Value, c.F[static_cast<std::size_t>(k - 1)], 0.03) << f;
            EXPECT_NEAR(model->ParameterWithName(t)->Value, c.T[static_cast<std::size_t>(k - 1)],
                        0.1 * c.T[static_cast<std::size_t>(k - 1)])
                << t;
        }
        EXPECT_NEAR(sum, 1, 1e-12);
        EXPECT_FALSE(model->ParameterWithName("F1")->Fixed);
        // N is the physical number again, with its own margins.
        EXPECT_NEAR(model->ParameterWithName("N")->Value, c.N, 0.02 * c.N);
        EXPECT_EQ(model->ParameterWithName("N")->LeftMargin, 0.001);
        EXPECT_EQ(model->ParameterWithName("N")->RightMargin, 100);
        if (c.triplet) {
            EXPECT_NEAR(model->ParameterWithName("Ftrip")->Value, c.ftrip, 0.03);
            EXPECT_NEAR(model->ParameterWithName("Ttrip")->Value, c.ttrip, 0.2 * c.ttrip);
        }
        EXPECT_TRUE(model->Constraints->empty());
        rig.Detach(model, ds.get());
        models.FreeObject(model);
    }
}

// The value a fit ends with is the criterion's sum over its degrees of
// freedom, 2 S / (m - 1 - n): S = Σ y ln(y/f) over the m channels where the
// data y and the fitted curve f are both above 0, and n every parameter the
// fit determined, F1 among them, which the model holds out of the method's
// list while the method runs and gives back when the fit ends. The fit
// follows the program's path: the model's starting values, then the fit.
TEST(TolvarFit, TheFinalValueIsTheSumOverTheDegreesOfFreedomOfEveryFittedParameter)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    for (const int components : {1, 2}) {
        SCOPED_TRACE(components);
        TMessageRecorder boxes;
        TFitRig rig;
        ASSERT_TRUE(rig.Open());
        TModelsLoader models;
        TTheoreticalModel* model = LoadedTripletState(models, std::to_string(components));
        ASSERT_NE(model, nullptr);
        auto ds = MakeCorrelationData(LogLags(120, 1e-6, 1.0));
        FillCurve(
            *ds,
            [](double t) {
                return Fcs(t, 1, 0.5, 5, {0.7, 0.3}, {5e-5, 5e-3}, true, 0.15, 3e-6);
            },
            0.002);
        rig.Attach(model, ds.get());
        model->SetInitialValues();
        rig.BuildFitList(model);
        rig.Criterion->Execute();

        // Every parameter the user left free: N, a, the fractions and times,
        // Ftrip and Ttrip (bg is fixed).
        int n = 0;
        for (int i = 0; i < model->ParameterCount(); ++i)
            if (!model->Parameter(i)->Fixed) ++n;
        ASSERT_EQ(n, 4 + 2 * components);
        ASSERT_EQ(static_cast<int>(rig.Fit.size()), n);
        const double expected = MultinomialValuePerDegree(*ds, n);
        EXPECT_NEAR(rig.Criterion->Value, expected, 1e-9 * std::fabs(expected));
        rig.Detach(model, ds.get());
        models.FreeObject(model);
    }
}

// Five channels leave no degree of freedom to four fitted parameters (N, a,
// F1, T1): the fit is refused at its first evaluation, as at its end, and no
// point is accepted in between only to be refused when F1 is back in the
// fit's list.
TEST(TolvarFit, TooFewChannelsForEveryFittedParameterAreRefusedBeforeAnyStep)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    TMessageRecorder boxes;
    TFitRig rig;
    ASSERT_TRUE(rig.Open());
    TModelsLoader models;
    TTheoreticalModel* model = LoadedTripletState(models, "1");
    ASSERT_NE(model, nullptr);
    model->PropertyWithName("Has Triplet")->SetValue("false");
    auto ds = MakeCorrelationData(LogLags(5, 1e-5, 1e-2));
    FillCurve(*ds, [](double t) { return Fcs(t, 1, 0.5, 5, {1}, {1e-3}, false, 0, 0); });
    rig.Attach(model, ds.get());
    rig.BuildFitList(model);
    ASSERT_EQ(rig.Fit.size(), 4u);
    std::vector<double> start;
    for (const TParameterBase* p : rig.Fit) start.push_back(p->Value);
    std::vector<std::string> lines;
    rig.Criterion->Method->OnMessage = [&lines](const std::string& text, int) {
        lines.push_back(text);
        return static_cast<int>(lines.size()) - 1;
    };
    try {
        rig.Criterion->Execute();
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message().rfind(TBaseCriterion::NoDegreesOfFreedom, 0), 0u) << e.Message();
    }
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    ASSERT_EQ(rig.Fit.size(), 4u);
    // N, held for the counts, takes its value at the first evaluation; the
    // method moved nothing.
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (rig.Fit[i]->Name != "N") {
            EXPECT_EQ(rig.Fit[i]->Value, start[i]) << rig.Fit[i]->Name;
        }
    }
    rig.Detach(model, ds.get());
    models.FreeObject(model);
}

// A single component's fraction F1 is 1 by definition: the model computes
// it from the others, it is not fitted, and nothing lies beyond its margin,
// so the fit does not name it as ended there (Analysis info tinted it as if
// the optimum lay above 1). A fitted parameter held at a margin is named,
// in the fit's line and in the list the window reads.
TEST(TolvarFit, NamesTheFittedParametersEndedOnAMarginAndNotTheSingleFraction)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    TMessageRecorder boxes;
    TFitRig rig;
    ASSERT_TRUE(rig.Open());
    TModelsLoader models;
    TTheoreticalModel* model = LoadedTripletState(models, "1");
    ASSERT_NE(model, nullptr);
    model->PropertyWithName("Has Triplet")->SetValue("false");
    auto ds = MakeCorrelationData(LogLags(200, 1e-6, 1.0));
    FillCurve(
        *ds, [](double t) { return Fcs(t, 1, 0.5, 5, {1.0}, {5e-3}, false, 0, 0); }, 0.001);
    rig.Attach(model, ds.get());
    model->SetInitialValues();
    model->ParameterWithName("a")->SetValue(5);
    model->ParameterWithName("a")->SetFixed(true);
    // The diffusion time may not reach its 5 ms.
    TParameter* time = model->ParameterWithName("T1");
    time->SetValue(1e-3);
    time->SetRightMargin(2e-3);
    rig.BuildFitList(model);
    std::vector<std::string> lines;
    rig.Criterion->Method->OnMessage = [&lines](const std::string& text, int line) {
        if (line < 0 || line >= static_cast<int>(lines.size())) {
            lines.push_back(text);
            return static_cast<int>(lines.size()) - 1;
        }
        lines[static_cast<std::size_t>(line)] = text;
        return line;
    };
    rig.Criterion->Execute();
    rig.Criterion->Method->LastRun().ClosingLines.WriteTo(rig.Criterion->Method->OnMessage);

    const TParameter* fraction = model->ParameterWithName("F1");
    EXPECT_EQ(fraction->Value, 1.0);
    EXPECT_EQ(fraction->OnMargin(), TMarginSide::Maximum);
    EXPECT_FALSE(fraction->Fixed);
    EXPECT_EQ(time->Value, 2e-3);
    EXPECT_EQ(rig.Criterion->Method->LastRun().EndedOnMargin, std::vector<std::string>{"T1"});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ended on a margin: T1 = 2.000E-3 (Maximum)"), lines.end())
        << ::testing::PrintToString(lines);
    rig.Detach(model, ds.get());
    models.FreeObject(model);
}

TEST(TolvarFit, FailedFitsLeaveParametersMarginsAndFitListAsBefore)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    TTempFolder empty;
    struct Case {
        const char* name;
        bool ratioLibrary;
        bool fixN;
    } cases[] = {{"no Ratio library (after N was inverted)", false, false},
                 {"no normalization parameter (before N was inverted)", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder boxes;
        TConstraintFolder constraints(c.ratioLibrary ? LibRoot + "Constraints/" : empty.Path());
        TFitRig rig;
        ASSERT_TRUE(rig.Open());
        TTTripletCorrSpectrModel model;
        model.SetFluorescenceAnalysis(true);
        model.SetComponentsCount(3);
        auto ds = MakeCorrelationData(LogLags(60, 1e-6, 1.0));
        FillCurve(*ds, [](double t) { return 1 + 0.4 / (1 + t / 1e-3); });
        rig.Attach(&model, ds.get());
        model.ParameterWithName("N")->SetValue(3);
        model.ParameterWithName("F1")->SetValue(0.5);
        if (c.fixN) model.ParameterWithName("N")->SetFixed(true);
        rig.BuildFitList(&model);
        const TModelState before = StateOf(model, rig.Fit);
        EXPECT_THROW(rig.Criterion->Execute(), rtl::Exception);
        EXPECT_EQ(StateOf(model, rig.Fit), before);
        EXPECT_FALSE(model.InFit);
        rig.Detach(&model, ds.get());
    }
}

// Keeps Qt's widget library (and what it needs) in the process from the
// start: Ratio.so carries its configuration dialog and with it Qt, and what
// the dynamic linker maps at Ratio.so's first load should be Ratio.so alone.
static const QMetaObject* volatile QtWidgetsInProcess = &QWidget::staticMetaObject;

// Every fit makes and frees a "Ratio" constraint; the model library's
// constraint loader keeps Ratio.so loaded, so only the first fit loads it.
TEST(TolvarFit, TwentyFitsLoadTheRatioLibraryOnce)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    ASSERT_NE(QtWidgetsInProcess, nullptr);
    TMessageRecorder boxes;
    TFitRig rig;
    ASSERT_TRUE(rig.Open());
    TModelsLoader models;
    TTheoreticalModel* model = LoadedTripletState(models, "2");
    ASSERT_NE(model, nullptr);
    auto ds = MakeCorrelationData(LogLags(100, 1e-6, 1.0));
    FillCurve(
        *ds,
        [](double t) {
            return Fcs(t, 1, 0.5, 5, {0.7, 0.3}, {5e-5, 5e-3}, false, 0, 0);
        },
        0.002);
    rig.Attach(model, ds.get());
    model->SetInitialValues();
    rig.BuildFitList(model);
    std::vector<double> start;
    for (int i = 0; i < model->ParameterCount(); ++i) start.push_back(model->Parameter(i)->Value);

    const std::string ratio = LibRoot + "Constraints/Ratio.so";
    const unsigned long long before = LibrariesMapped();
    for (int fit = 0; fit < 20; ++fit) {
        for (int i = 0; i < model->ParameterCount(); ++i)
            model->Parameter(i)->SetValue(start[static_cast<std::size_t>(i)]);
        rig.Criterion->Execute();
        EXPECT_TRUE(rtl::IsLibraryLoaded(ratio)) << fit;
    }
    EXPECT_LE(LibrariesMapped() - before, 1u);
    EXPECT_TRUE(model->Constraints == nullptr || model->Constraints->empty());
    rig.Detach(model, ds.get());
    models.FreeObject(model);
}
