// A model during a fit: the multinomial normalisation, the check of proposed
// points and the forward-difference derivatives, on the test model plug-in.

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "Modelsupport.h"
#include "SysLib/Conversions.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

double Sum(const double* values, int n)
{
    return std::accumulate(values, values + n, 0.0);
}

// Gives the parameters of the list their optimisation indexes, as the
// method does when it collects the fit's free parameters.
TFitParameterList FitList(std::initializer_list<TParameter*> parameters)
{
    TFitParameterList list(parameters.begin(), parameters.end());
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetOptimizationIndex(static_cast<int>(i));
    return list;
}

}  // namespace

class NormalizationTest : public PluginModelTest {
protected:
    void SetUp() override
    {
        PluginModelTest::SetUp();
        Data = MakeDataSet({.convolution = true, .background = true}, 80, 4, 63);
        const double w = Data->GetTimeStep();
        for (int j = 0; j < 80; ++j) Data->Experiment[ccTotal][j] = 500 * std::exp(-j * w / 1.5) + 50;
        Model->AddDataSet(Data.get());
        // Background and constant make the curve non-additive in A.
        P("Gamma")->SetValue(2);
        P("c")->SetValue(3);
        for (const char* name : {"Delta", "b", "Gamma", "c"}) P(name)->SetFixed(true);
        Model->KeepMultinomialNormalization = true;
        Model->SetFitActive(true);
    }

    double DataSum() { return Sum(Data->Experiment[ccTotal] + 4, 60); }

    std::unique_ptr<TFluorDataSet> Data;
};

TEST_F(NormalizationTest, TheHeldParameterKeepsTheModelsCountsAtTheDatas)
{
    TParameter* a = P("A");
    TParameter* tau = P("tau");
    TParameter* b = P("B");
    TFitParameterList list = FitList({a, tau, b});
    Model->PrepareOptimization(&list);
    ASSERT_EQ(Model->NormalizationParameter, a);
    EXPECT_EQ(list, (TFitParameterList{tau, b}));
    EXPECT_EQ(tau->OptimizationIndex, 0);
    EXPECT_EQ(b->OptimizationIndex, 1);
    EXPECT_EQ(a->OptimizationIndex, -1);
    EXPECT_TRUE(a->Fixed);

    for (double decay : {2.0, 0.7, 5.0}) {
        tau->SetValue(decay);
        b->SetValue(decay);
        Model->CalculateAllCurves();
        EXPECT_NEAR(Sum(Data->ThTotal, 60), DataSum(), 1e-9 * DataSum()) << decay;
    }

    Model->FinishOptimization(&list);
    EXPECT_EQ(list, (TFitParameterList{a, tau, b}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)]->OptimizationIndex, i);
    EXPECT_FALSE(a->Fixed);
    EXPECT_EQ(Model->NormalizationParameter, nullptr);
    EXPECT_EQ(Model->LinearParameters, nullptr);
}

// A baseline the user fixed above the data leaves the amplitude nothing but
// a negative value: the line says which parameter, the value asked for and
// its margins, and what the user can change.
TEST_F(NormalizationTest, ANormalizationOutsideTheMarginsSaysWhatToChange)
{
    P("B")->SetValue(5000);
    P("B")->SetFixed(true);
    TFitParameterList list = FitList({P("A"), P("tau")});
    std::string message;
    try {
        Model->PrepareOptimization(&list);
        ADD_FAILURE() << "prepared";
    } catch (const rtl::Exception& error) {
        message = error.Message();
    }
    Model->FinishOptimization(&list);
    const std::string start = "Cannot keep MLE Multinomial normalization: the counts of the data ask for A = -";
    EXPECT_EQ(message.substr(0, start.size()), start) << message;
    EXPECT_NE(message.find(", outside its margins " + FormatNumber3(0) + " .. " + FormatNumber3(1e9) +
                           "; widen those margins, or change the fixed parameters or the analysed channels"),
              std::string::npos)
        << message;
    EXPECT_EQ(list, (TFitParameterList{P("A"), P("tau")}));
    EXPECT_EQ(P("B")->Value, 5000);
}

// The held value is computed from sums of counts, so it reaches a margin
// only up to rounding: within its rounding tolerance of a margin it is placed
// on the margin, both when the parameter is chosen and when a proposal is
// checked, and the curves give it the margin's value itself, which it keeps
// after the fit (so that every later check finds it inside, and it shows as
// on its margin). Further out it is refused, and the line tells the value
// from the margins even where three decimals would show them the same.
TEST_F(NormalizationTest, AHeldValueWithinItsRoundingOfAMarginIsOnTheMargin)
{
    TParameter* a = P("A");
    TParameter* tau = P("tau");
    P("B")->SetFixed(true);  // only A scales the counts
    TFitParameterList list = FitList({a, tau});
    Model->PrepareOptimization(&list);
    ASSERT_EQ(Model->NormalizationParameter, a);
    const TTheoreticalModel::THeldValue held = Model->HeldNormalizationValue();
    Model->FinishOptimization(&list);
    const double v = held.Value;
    const double tol = held.Tolerance;
    ASSERT_GT(v, 0);
    // Far above the rounding of the sums, far below what shows.
    ASSERT_GT(tol, 1e-12 * v);
    ASSERT_LT(tol, 1e-6 * v);

    struct TCase {
        const char* Where;
        double Left, Right;
        bool Held;
        TMarginSide Side = TMarginSide::None;
    };
    const TCase cases[] = {
        {"on the left margin", v, 2 * v, true, TMarginSide::Minimum},
        {"on the right margin", v / 2, v, true, TMarginSide::Maximum},
        {"below the left margin by half the tolerance", v + tol / 2, 2 * v, true, TMarginSide::Minimum},
        {"above the right margin by half the tolerance", v / 2, v - tol / 2, true, TMarginSide::Maximum},
        {"inside, half the tolerance from the left margin", v - tol / 2, 2 * v, true},
        {"below the left margin by twice the tolerance", v + 2 * tol, 2 * v, false},
        {"above the right margin by twice the tolerance", v / 2, v - 2 * tol, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        a->SetLeftMargin(c.Left);
        a->SetRightMargin(c.Right);
        const double placed = c.Side == TMarginSide::Minimum ? c.Left : c.Side == TMarginSide::Maximum ? c.Right : v;
        list = FitList({a, tau});
        std::string message;
        try {
            Model->PrepareOptimization(&list);
        } catch (const rtl::Exception& error) {
            message = error.Message();
        }
        if (c.Held) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(Model->NormalizationParameter, a);
            // The point the fit starts from passes the check.
            bool flags[] = {true};
            const double values[] = {tau->Value};
            Model->CheckParameters(flags, values);
            EXPECT_TRUE(flags[0]);
            Model->CalculateAllCurves();
            EXPECT_EQ(a->Value, placed);
        } else {
            const std::string start = "Cannot keep MLE Multinomial normalization: the counts of the data ask for A = ";
            const std::string between = ", outside its margins ";
            const std::string end = "; widen those margins, or change the fixed parameters or the analysed channels";
            ASSERT_EQ(message.rfind(start, 0), 0u) << message;
            const std::size_t margins = message.find(between);
            const std::size_t dots = message.find(" .. ", margins);
            const std::size_t semicolon = message.find(';', dots);
            ASSERT_NE(semicolon, std::string::npos) << message;
            EXPECT_EQ(message.substr(semicolon), end);
            const std::string value = message.substr(start.size(), margins - start.size());
            const std::string left = message.substr(margins + between.size(), dots - margins - between.size());
            const std::string right = message.substr(dots + 4, semicolon - dots - 4);
            // Each text reads back to its own number exactly.
            EXPECT_EQ(rtl::StrToFloat(value), v) << message;
            EXPECT_EQ(rtl::StrToFloat(left), c.Left) << message;
            EXPECT_EQ(rtl::StrToFloat(right), c.Right) << message;
        }
        Model->FinishOptimization(&list);
        if (c.Held) {
            EXPECT_EQ(a->Value, placed);
            EXPECT_EQ(a->OnMargin(), c.Side);
        }
    }
}

TEST_F(NormalizationTest, WithoutTheFlagOrASuitableParameterNothingIsHeld)
{
    TFitParameterList list = FitList({P("A"), P("tau"), P("B")});
    Model->KeepMultinomialNormalization = false;
    Model->PrepareOptimization(&list);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(Model->NormalizationParameter, nullptr);
    Model->FinishOptimization(&list);
    EXPECT_EQ(list.size(), 3u);

    Model->KeepMultinomialNormalization = true;
    P("A")->SetFixed(true);
    P("B")->SetFixed(true);
    list = FitList({P("tau")});
    try {
        Model->PrepareOptimization(&list);
        ADD_FAILURE() << "prepared";
    } catch (const rtl::Exception& error) {
        EXPECT_EQ(error.Message(),
                  "Cannot keep MLE Multinomial normalization: the parameters that scale the "
                  "model's counts (A, B) are all fixed; clear Fixed on one of them");
    }
    Model->FinishOptimization(&list);
    EXPECT_EQ(list, (TFitParameterList{P("tau")}));
    EXPECT_EQ(Model->SavedParameterValues, nullptr);
}

TEST_F(PluginModelTest, ScalingTheOtherLinearParametersByANegativeFactorFindsTheNormalization)
{
    // Plain curve A exp(-t/tau) + B + c over 50 points, c = 5 fixed. B is
    // negative with margins [-2, 0]; the data need fewer counts than A = 0
    // gives, so A alone cannot carry them and B must grow more negative: the
    // factor bounds come from dividing by B's negative counts.
    auto ds = MakeDataSet({}, 50);
    Model->AddDataSet(ds.get());
    P("c")->SetValue(5);
    P("c")->SetFixed(true);
    P("B")->SetLeftMargin(-2);
    P("B")->SetRightMargin(0);
    P("B")->SetValue(-1);
    const double s = 250 - 1.5 * 50;  // counts of c, less 1.5 of B's unit
    for (int j = 0; j < 50; ++j) ds->Experiment[ccTotal][j] = s / 50;
    Model->KeepMultinomialNormalization = true;
    Model->SetFitActive(true);
    TFitParameterList list = FitList({P("A"), P("tau"), P("B")});
    Model->PrepareOptimization(&list);
    ASSERT_EQ(Model->NormalizationParameter, P("A"));
    EXPECT_DOUBLE_EQ(P("B")->Value, -1.75);  // the middle of the factors 1.5 .. 2
    Model->CalculateAllCurves();
    EXPECT_NEAR(Sum(ds->ThTotal, 50), s, 1e-9 * s);
    EXPECT_GE(P("A")->Value, 0.0);
    Model->FinishOptimization(&list);
}

TEST_F(NormalizationTest, CheckParametersOnlyClearsFlags)
{
    TFitParameterList list = FitList({P("A"), P("tau"), P("B")});
    bool flags[3] = {true, false, true};
    const double values[3] = {-1, 3, std::numeric_limits<double>::quiet_NaN()};
    Model->CheckParameters(flags, values);
    EXPECT_FALSE(flags[0]);  // below its margin
    EXPECT_FALSE(flags[1]);  // cleared before, stays cleared
    EXPECT_FALSE(flags[2]);  // not a number
    bool inside[3] = {true, true, true};
    const double good[3] = {10, 3, 1};
    Model->CheckParameters(inside, good);
    EXPECT_TRUE(inside[0] && inside[1] && inside[2]);
}

TEST_F(PluginModelTest, DerivativesAreForwardDifferencesLaidOutPerDataSet)
{
    auto first = MakeDataSet({.convolution = true}, 100);
    auto second = MakeDataSet({}, 60, 10, 59);
    Model->AddDataSet(first.get());
    Model->AddDataSet(second.get());
    for (const char* name : {"b", "c", "B"}) P(name)->SetFixed(true);
    P("tau")->SetValue(4);
    Model->SetFitActive(true);
    Model->AssignDerivativeIndexes();
    EXPECT_EQ(Model->TotalPoints, 150);
    Model->CalculateAllCurves();
    Model->CalculateDerivatives(1);

    const double w = 0.05;
    auto row = [&](const char* name) { return Model->Derivatives + P(name)->GetDerivativeIndex(Model) * 150; };
    // Rows in parameter order: Delta, A, tau.
    EXPECT_EQ(P("Delta")->GetDerivativeIndex(Model), 0);
    EXPECT_EQ(P("tau")->GetDerivativeIndex(Model), 2);

    // A enters linearly: its derivative is the convolved unit decay, then the
    // plain one.
    auto convolve = [&](std::vector<double> f, const double* h) {
        ConvolveWithIrf(f.data(), h, static_cast<int>(f.size()), 0, w);
        return f;
    };
    std::vector<double> unit(100);
    for (int i = 0; i < 100; ++i) unit[static_cast<std::size_t>(i)] = std::exp(-i * w / 4);
    const std::vector<double> convolvedUnit = convolve(unit, first->ScatterCurve);
    for (int i = 0; i < 100; ++i) ASSERT_NEAR(row("A")[i], convolvedUnit[static_cast<std::size_t>(i)], 1e-9) << i;
    for (int i = 0; i < 50; ++i) ASSERT_NEAR(row("A")[100 + i], std::exp(-i * w / 4), 1e-9) << i;

    // tau: the step is 0.05 x 4 = 0.2.
    for (int i = 0; i < 50; ++i) {
        const double expected = 1000 * (std::exp(-i * w / 4.2) - std::exp(-i * w / 4)) / 0.2;
        ASSERT_NEAR(row("tau")[100 + i], expected, 1e-7 * std::max(1.0, std::fabs(expected))) << i;
    }
    // Delta at 0 with margins -10 .. 10: the step is 1 channel.
    std::vector<double> decay(100), shifted(100, 0.0);
    for (int i = 0; i < 100; ++i) decay[static_cast<std::size_t>(i)] = 1000 * unit[static_cast<std::size_t>(i)];
    for (int j = 1; j < 100; ++j) shifted[static_cast<std::size_t>(j)] = first->ScatterCurve[j - 1];
    const std::vector<double> base = convolve(decay, first->ScatterCurve);
    const std::vector<double> moved = convolve(decay, shifted.data());
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(row("Delta")[i], moved[static_cast<std::size_t>(i)] - base[static_cast<std::size_t>(i)], 1e-9) << i;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(row("Delta")[100 + i], 0.0) << i;

    Model->FreeDerivativeIndexes();
    EXPECT_EQ(Model->Derivatives, nullptr);
    EXPECT_EQ(Model->TotalPoints, 0);
}

TEST_F(PluginModelTest, AnAnisotropyFitDoublesThePointsAndAddsTheAnisotropyRows)
{
    auto first = MakeDataSet({.polarization = true}, 100);
    auto second = MakeDataSet({.polarization = true}, 50);
    Model->AddDataSet(first.get());
    Model->AddDataSet(second.get());
    Model->SetAnisotropyAnalysis(true);
    Model->SetAnisotropyFit(true);
    for (const char* name : {"c_par", "c_perp", "B"}) P(name)->SetFixed(true);
    Model->SetFitActive(true);
    Model->AssignDerivativeIndexes();
    EXPECT_EQ(Model->TotalPoints, 300);
    EXPECT_EQ(Model->AnisotropyParameter(1)->GetDerivativeIndex(Model), 3);
    Model->CalculateAllCurves();
    Model->CalculateDerivatives(1);
    // r0 enters the parallel curve as 2/3 I(t) e^(-t/theta) and the
    // perpendicular as -1/3 I(t) e^(-t/theta) / G.
    const double* r0 = Model->Derivatives + Model->AnisotropyParameter(0)->GetDerivativeIndex(Model) * 300;
    for (int i = 0; i < 100; ++i) {
        const double shape = 1000 * std::exp(-i * 0.05 / 2) * std::exp(-i * 0.05);
        ASSERT_NEAR(r0[i], 2 * shape / 3, 1e-7) << i;
        ASSERT_NEAR(r0[100 + i], -shape / 3, 1e-7) << i;
    }
    Model->FreeDerivativeIndexes();
}

TEST_F(PluginModelTest, AFailingOrUnusableStepLeavesTheModelAsItWas)
{
    auto ds = MakeDataSet({}, 30);
    Model->AddDataSet(ds.get());
    for (const char* name : {"c", "A", "B"}) P(name)->SetFixed(true);
    Model->SetFitActive(true);
    Model->AssignDerivativeIndexes();
    Model->CalculateAllCurves();
    double* curve = ds->ThTotal;
    const std::vector<double> before(curve, curve + 30);

    // The model refuses tau + step.
    auto* model = static_cast<TFrameTestModel*>(Model);
    model->FailAbove = 2.05;
    EXPECT_THROW(Model->CalculateDerivatives(1), rtl::Exception);
    EXPECT_EQ(P("tau")->Value, 2);
    EXPECT_EQ(ds->ThTotal, curve);
    EXPECT_EQ(std::vector<double>(curve, curve + 30), before);
    model->FailAbove = 1e300;

    // Steps that cannot move the value: a NaN value, a margin span too wide
    // for a double.
    const struct {
        double value, left, right;
    } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 0.01, 100}, {0, -1.7e308, 1.7e308}};
    for (const auto& c : cases) {
        TParameter* tau = P("tau");
        tau->SetLeftMargin(c.left);
        tau->SetRightMargin(c.right);
        tau->Value = c.value;
        try {
            Model->CalculateDerivatives(1);
            ADD_FAILURE() << "derivative of " << c.value;
        } catch (const rtl::Exception& error) {
            EXPECT_NE(error.Message().find("Cannot compute the derivative for the parameter \"tau\""),
                      std::string::npos)
                << error.Message();
        }
    }
    EXPECT_THROW(Model->CalculateDerivatives(2), rtl::Exception);
    Model->FreeDerivativeIndexes();
}
