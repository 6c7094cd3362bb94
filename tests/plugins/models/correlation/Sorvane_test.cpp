// The stretched-exponential autocorrelation model: its fixed parameter set,
// the read-only AutoInit, the curve at the data set's lag times, the guess,
// storage, and fits through the real criterion and method plug-ins.

#include <gtest/gtest.h>

#include <cmath>

#include "Corrsupport.h"
#include "framework/Dbinfonode.h"
#include "Messagerecorder.h"
#include "framework/Property.h"
#include "plugins/models/Sorvane.h"
#include "rtl/Exceptions.h"

using namespace corrtest;

namespace {

class SorvaneTest : public ::testing::Test {
protected:
    // Each test starts from a fresh model with fluorescence analysis switched on, which is what
    // gives it the parameter set the tests below look up by name.
    void SetUp() override { Model.SetFluorescenceAnalysis(true); }
    TParameter* P(const char* name) { return Model.ParameterWithName(name); }
    TSorvaneModel Model;
};

}  // namespace

TEST_F(SorvaneTest, ParametersPropertiesAndCapabilities)
{
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "a1", "a2", "a3"}));
    struct Row {
        const char* name;
        double value, left, right;
        bool fixed;
    } rows[] = {
        {"bg", 1, 0, 10, true}, {"a1", 1, 0, 1.7e308, false}, {"a2", 1, 0, 1.7e308, false}, {"a3", 0.5, 0, 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(P(row.name)->Value, row.value);
        EXPECT_EQ(P(row.name)->LeftMargin, row.left);
        EXPECT_EQ(P(row.name)->RightMargin, row.right);
        EXPECT_EQ(P(row.name)->Fixed, row.fixed);
    }
    // AutoInit exists but is read-only and false, so the user cannot switch the guess's behaviour.
    TProperty* autoInit = Model.PropertyWithName("AutoInit");
    ASSERT_NE(autoInit, nullptr);
    EXPECT_EQ(autoInit->GetValue(), "false");
    EXPECT_TRUE(autoInit->ReadOnly());
    EXPECT_FALSE(Model.AutoInit);
    EXPECT_EQ(Model.GetType(), "Sorvane");
    EXPECT_TRUE(Model.IsAutocorrelationModel());
    EXPECT_FALSE(Model.IsFCSModel() || Model.IsFluorescenceModel() || Model.IsAnisotropyModel() || Model.IsIATDModel());
    EXPECT_EQ(Model.GetModelCode(), 1);
    // Only bg and a1 are reported as linear, in that order.
    TTypifiedList<TParameter> linear;
    Model.GetLinearParameters(&linear);
    ASSERT_EQ(linear.Count(), 2);
    EXPECT_EQ(linear.Item(0), P("bg"));
    EXPECT_EQ(linear.Item(1), P("a1"));

    // Off and on again: a fresh set, no duplicates.
    Model.SetFluorescenceAnalysis(false);
    Model.SetFluorescenceAnalysis(true);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"bg", "a1", "a2", "a3"}));
}

TEST_F(SorvaneTest, CurveAtTheLagTimes)
{
    auto ds = MakeCorrelationData(LogLags(60, 1e-6, 2.0));
    // With 60 lags and analysis starting at channel 3, the curve covers channels 3 … 59, which is
    // 57 points.
    ds->SetStartChannelForAnalysis(3);
    Model.AddDataSet(ds.get());
    struct Case {
        double bg, a1, a2, a3;
    } cases[] = {{1, 0.8, 55, 0.6}, {1.2, 2, 1e3, 1}, {0.5, 0.3, 7, 0.25}};
    for (const Case& c : cases) {
        P("bg")->SetValue(c.bg);
        P("a1")->SetValue(c.a1);
        P("a2")->SetValue(c.a2);
        P("a3")->SetValue(c.a3);
        const std::vector<double> curve = Curve(Model, *ds);
        ASSERT_EQ(curve.size(), 57u);
        for (int j = 0; j < 57; ++j) {
            // Curve index j corresponds to lag Time[3 + j], the first analysed channel plus j.
            const double t = ds->Time[3 + j];
            // (a2 t)^a3 through its logarithm; a3 = 1 is the plain decay.
            const double expected = c.a3 == 1 ? c.bg + c.a1 * std::exp(-c.a2 * t)
                                              : c.bg + c.a1 * std::exp(-std::exp(c.a3 * std::log(c.a2 * t)));
            // The tolerance is relative to the value, 1e-12 of it.
            EXPECT_NEAR(curve[static_cast<std::size_t>(j)], expected, 1e-12 * std::fabs(expected)) << j;
        }
    }
    // At t = 0 the curve is bg + a1.
    ds->Time[3] = 0;
    P("a3")->SetValue(0.5);
    EXPECT_DOUBLE_EQ(Curve(Model, *ds)[0], P("bg")->Value + P("a1")->Value);
    Model.RemoveDataSet(ds.get());
}

TEST_F(SorvaneTest, GuessAveragesTheDataSetsAndCopesWithShortWindows)
{
    // No data set: nothing to guess from, nothing changes (and no division
    // by zero data sets).
    P("a2")->SetValue(3);
    // With no data sets, SetInitialValues leaves a2 at 3.
    Model.SetInitialValues();
    EXPECT_EQ(P("a2")->Value, 3);

    // The lag before the last analysed one: 0.01 s and 0.1 s give 55.
    auto first = MakeCorrelationData({1e-3, 1e-2, 5e-2}, "first");
    // Each set has lags {1e-3, x, 5x}. The lag before the last one is 0.01 for the first set and
    // 0.1 for the second, whose reciprocals are 100 and 10, with mean 55.
    auto second = MakeCorrelationData({1e-3, 1e-1, 5e-1}, "second");
    Model.AddDataSet(first.get());
    Model.AddDataSet(second.get());
    P("a1")->SetValue(7);
    P("a3")->SetValue(0.9);
    Model.SetInitialValues();
    EXPECT_DOUBLE_EQ(P("a2")->Value, 55);
    // The guess also puts a1, a3 and bg back to 1, 0.5 and 1, overriding the 7 and 0.9 set above.
    EXPECT_EQ(P("a1")->Value, 1);
    EXPECT_EQ(P("a3")->Value, 0.5);
    EXPECT_EQ(P("bg")->Value, 1);

    // A lag of 0 contributes 1; a one-point window reads its only point.
    first->Time[1] = 0;
    // The second set's window becomes channel 1 alone, so its lag is 0.1 and its contribution is
    // 10. The first set now gives 1 for its zero lag, so the mean is (1 + 10) / 2.
    second->SetEndChannelForAnalysis(1);
    second->SetStartChannelForAnalysis(1);
    Model.SetInitialValues();
    EXPECT_DOUBLE_EQ(P("a2")->Value, (1 + 10) / 2.0);
    Model.RemoveDataSet(first.get());
    Model.RemoveDataSet(second.get());
}

TEST_F(SorvaneTest, SaveAndLoadRoundTrip)
{
    P("a1")->SetValue(0.25);
    P("a2")->SetValue(123);
    // Storage keeps margins as well as values; the fixed flag of bg is checked on the copy too.
    P("a3")->SetRightMargin(0.9);
    TDBInfoNode node;
    Model.SaveToDataBase(&node);
    TSorvaneModel copy;
    copy.SetFluorescenceAnalysis(true);
    copy.LoadFromDataBase(&node);
    EXPECT_EQ(Names(copy), Names(Model));
    EXPECT_EQ(copy.ParameterWithName("a1")->Value, 0.25);
    EXPECT_EQ(copy.ParameterWithName("a2")->Value, 123);
    EXPECT_EQ(copy.ParameterWithName("a3")->RightMargin, 0.9);
    EXPECT_TRUE(copy.ParameterWithName("bg")->Fixed);
}

TEST(SorvaneFit, RecoversTheParametersThroughThePlugins)
{
    // This test needs the criterion and method plug-ins and is skipped without them.
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    TMessageRecorder boxes;
    TFitRig rig;
    ASSERT_TRUE(rig.Open());
    TModelsLoader models;
    models.SetFolder(LibRoot + "Models/");
    // The model comes from the plug-in loader, as the program makes it, and must go back through
    // models.FreeObject.
    TTheoreticalModel* model = models.CreateObject("Sorvane");
    ASSERT_NE(model, nullptr);
    model->SetFluorescenceAnalysis(true);

    auto ds = MakeCorrelationData(LogLags(150, 1e-6, 1.0));
    const double a1 = 0.8, a2 = 250, a3 = 0.7;
    FillCurve(
        *ds, [&](double t) { return 1 + a1 * std::exp(-std::pow(a2 * t, a3)); }, 0.002);
    rig.Attach(model, ds.get());
    model->SetInitialValues();
    rig.BuildFitList(model);
    // The fit list holds a1, a2 and a3, since bg is fixed.
    ASSERT_EQ(rig.Fit.size(), 3u);
    rig.Criterion->Execute();
    EXPECT_NEAR(model->ParameterWithName("a1")->Value, a1, 0.02 * a1);
    EXPECT_NEAR(model->ParameterWithName("a2")->Value, a2, 0.05 * a2);
    EXPECT_NEAR(model->ParameterWithName("a3")->Value, a3, 0.03);
    // After the fit, the list has the same three entries and a1 is still free.
    EXPECT_EQ(rig.Fit.size(), 3u);
    EXPECT_FALSE(model->ParameterWithName("a1")->Fixed);
    rig.Detach(model, ds.get());
    models.FreeObject(model);
}

TEST(SorvaneFit, FailedPreparationLeavesTheModelAsItWas)
{
    if (!TFitRig::PluginsBuilt()) GTEST_SKIP() << "fitting plug-ins not built";
    TMessageRecorder boxes;
    TFitRig rig;
    ASSERT_TRUE(rig.Open());
    TSorvaneModel model;
    model.SetFluorescenceAnalysis(true);
    auto ds = MakeCorrelationData(LogLags(50, 1e-6, 1.0));
    FillCurve(*ds, [](double t) { return 1 + 0.5 * std::exp(-std::sqrt(100 * t)); });
    rig.Attach(&model, ds.get());
    // No free linear parameter: the multinomial normalization cannot be kept.
    model.ParameterWithName("a1")->SetFixed(true);
    rig.BuildFitList(&model);
    // The snapshot taken before Execute must equal the one taken after the exception, so a refused
    // preparation changes neither the parameters nor the fit list.
    const TModelState before = StateOf(model, rig.Fit);
    EXPECT_THROW(rig.Criterion->Execute(), rtl::Exception);
    EXPECT_EQ(StateOf(model, rig.Fit), before);
    rig.Detach(&model, ds.get());
}
