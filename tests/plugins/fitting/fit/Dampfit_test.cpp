// The damped least-squares method driven by a scripted criterion: the
// criterion's values come from a script, so the damping schedule, the
// stopping rules, Stop and the clean-up after failures can be followed step
// by step on a real model with a real data set.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "plugins/fitting/Dampfit.h"
#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "Failingallocation.h"
#include "Fitfixture.h"
#include "rtl/Exceptions.h"
#include "rtl/Messagebox.h"

namespace {

// Answers First to the first evaluation of a run and the script's next value
// to every trial point; records the damping each trial was made with.
class TScriptCriterion : public TBaseCriterion {
public:
    std::string Type = "Scripted";
    double First = 100;
    std::function<double(int trial)> Script;
    TDampfitMethod* Dampfit = nullptr;
    std::vector<long double> Lambdas;
    int StateTwoCalls = 0;

    std::string GetType() const override { return Type; }
    void CalculateDataSetCriterion(TFluorDataSet*, double values[3]) override
    {
        double v = First;
        if (State == csMethodRunning) {
            ++StateTwoCalls;
            Lambdas.push_back(Dampfit->CurrentLambda);
            v = Script(static_cast<int>(Lambdas.size()));
        }
        values[0] = v;
        Value += v;  // the counts stay below 1: the value is the raw sum
    }
    int GetDegreesOfFreedom(int) override { return 10; }
    long double GetCIQuantile(int) override { return 1; }
};

class DampfitTest : public ::testing::Test {
protected:
    void SetUp() override { Prepare(std::make_unique<TStretchedModel>()); }
    void Prepare(std::unique_ptr<TStretchedModel> model)
    {
        rtl::SetDecimalSeparator('.');
        Model = std::move(model);
        Data = MakeDecay(128, 0, 127, 0);
        for (int j = 0; j < 128; ++j) Data->Experiment[ccTotal][j] = 10 + 1000 * std::exp(-j * 0.05);
        Model->SetFluorescenceAnalysis(true);
        Model->SetFitActive(true);
        Model->AddDataSet(Data.get());
        Model->ParameterWithName("c")->SetFixed(true);
        Models = {Model.get()};
        DataSets = {Data.get()};
        BuildFitList(Model.get(), Fit, false);
        Criterion.DataSets = &DataSets;
        Criterion.SetModels(&Models);
        Criterion.Dampfit = &Method;
        Criterion.Method = &Method;
        Method.Models = &Models;
        Method.Parameters = &Fit;
        Method.SetCriterion(&Criterion);
    }
    void TearDown() override
    {
        Criterion.Method = nullptr;
        if (Model && Data) Model->RemoveDataSet(Data.get());
    }
    std::vector<double> Values() const
    {
        std::vector<double> v;
        for (TParameterBase* p : Fit) v.push_back(p->Value);
        return v;
    }

    std::unique_ptr<TStretchedModel> Model;
    std::unique_ptr<TFluorDataSet> Data;
    std::vector<TTheoreticalModel*> Models;
    std::vector<TFluorDataSet*> DataSets;
    std::vector<TParameterBase*> Fit;
    TDampfitMethod Method;
    TScriptCriterion Criterion;
};

struct TScheduleCase {
    const char* name;
    std::function<double(int)> script;
    int stopAt;                        // the trial that sets Stop (0: none)
    int trials;                        // trial evaluations of the run
    std::vector<long double> lambdas;  // damping of the first trials
    double first = 100;                // the value at the start
};

TEST_F(DampfitTest, FollowsTheDampingScheduleAndItsStoppingRules)
{
    const long double l = 0.001;  // the setting as stored in a double
    const std::vector<TScheduleCase> cases = {
        // Every trial worse: thirteen increases by 10 pass 1e10 only in
        // extended precision (a double would land on exactly 1e10).
        {"rejections",
         [](int) { return 200.0; },
         0,
         13,
         {l, l * 10, l * 100, l * 1000, l * 1e4, l * 1e5, l * 1e6, l * 1e7, l * 1e8, l * 1e9, l * 1e10, l * 1e11,
          l * 1e12}},
        // A first small change resets the damping, a second one ends the run.
        {"small changes", [](int t) { return t == 1   ? 99.9995
                                             : t == 2 ? 50.0
                                                      : 49.9999; }, 0, 3, {l, l, l / 10}},
        // An equal value is a rejection and a first small change: the
        // damping restarts, and thirteen rejections from there end the run.
        {"equal value", [](int t) { return t == 1 ? 100.0 : 200.0; }, 0, 14, {l, l, l * 10}},
        // The restart goes back to the setting, not one step down from the
        // damping the rejections raised.
        {"small change at a raised damping",
         [](int t) {
             return t == 1 ? 200.0 : t == 2 ? 100.0 : t == 3 ? 50.0 : 49.9999;
         },
         0,
         4,
         {l, l * 10, l, l / 10}},
        // Refused trials a hair above the current value whose steps promised
        // far more (a step across the bottom of a valley: the start is far
        // from the data) are no small changes: the damping rises until a
        // step is accepted, and two small accepted changes end the run.
        {"refused near-equal values",
         [](int t) {
             switch (t) {
             case 1: return 50.0;
             case 2:
             case 3: return 50.0001;
             case 4: return 49.0;
             case 5: return 48.9999;
             default: return 48.9998;
             }
         },
         0,
         6,
         {l, l / 10, l, l * 10, l, l}},
        // A value of 0, or one that is not a number, ends the run.
        {"zero", [](int) { return 0.0; }, 0, 1, {l}},
        {"not a number", [](int) { return std::nan(""); }, 0, 1, {l}},
        // A trial that leaves no degree of freedom has no value: it is
        // refused, as a worse one is, and the run goes on from its point.
        {"no degree of freedom",
         [](int t) -> double {
             if (t == 1) throw ENoDegreesOfFreedom(TBaseCriterion::NoDegreesOfFreedom);
             return t == 2 ? 50.0 : 200.0;
         },
         0,
         15,
         {l, l * 10, l}},
        // Stop ends the run between iterations.
        {"stop", [](int t) { return 100.0 - t; }, 2, 2, {l, l / 10}},
        // Negative values: a change of 1 in 100 is no small change whatever
        // the sign; the two of 1 in a million after it are.
        {"negative values",
         [](int t) { return t == 1 ? -101.0 : -102.0 - 0.0001 * (t - 2); },
         0,
         4,
         {l, l / 10, l / 100, l},
         -100},
    };
    double x = 0.001;
    for (int i = 0; i < 13; ++i) x *= 10;
    EXPECT_FALSE(x > 1e10) << "double precision alone would already pass the maximum";

    for (const TScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Criterion.Lambdas.clear();
        Criterion.StateTwoCalls = 0;
        Criterion.First = c.first;
        Criterion.Script = [&](int t) {
            if (t == c.stopAt) Method.StopFlag = true;
            return c.script(t);
        };
        Criterion.Execute();
        // Each trial once, then the accepted point once more at the end.
        EXPECT_EQ(Criterion.StateTwoCalls, c.trials + 1);
        for (std::size_t i = 0; i < c.lambdas.size(); ++i)
            EXPECT_NEAR(static_cast<double>(Criterion.Lambdas.at(i) / c.lambdas[i]), 1.0, 1e-15) << i;
        EXPECT_EQ(Model->Derivatives, nullptr);
    }
}

TEST_F(DampfitTest, RejectedTrialsLeaveTheStartingPointAndAcceptedOnesMoveIt)
{
    const std::vector<double> start = Values();
    Criterion.Script = [](int) { return 200.0; };
    Criterion.Execute();
    EXPECT_EQ(Values(), start);
    EXPECT_GT(Method.CurrentLambda, static_cast<long double>(Method.LambdaMaximum));

    // Accept the first trial only: the parameters end at that trial point.
    std::vector<double> accepted;
    Criterion.Lambdas.clear();
    Criterion.Script = [&](int t) {
        if (t == 1) accepted = Values();
        return t == 1 ? 50.0 : 200.0;
    };
    Criterion.Execute();
    EXPECT_EQ(Values(), accepted);
    EXPECT_NE(Values(), start);
}

// Refuses every proposed value of one parameter.
class TRefusingConstraint : public TBaseConstraint {
public:
    int Index = 0;
    std::string GetType() const override { return "Refusing"; }
    void Check(bool flags[], const double[]) override { flags[Index] = false; }
    int ExecuteConfigDlg() override { return rtl::mrCancel; }
};

// A trial point in which a check put a coordinate back is not the step the
// method computed: its small change says nothing of how near the optimum the
// fit is. Counted, it ended a fit where a constraint or the held
// normalisation stopped it, the refused coordinate short of its optimum.
// Here every trial is cut short and gains 1e-6 of the value once: the run
// ends by the damping (one accepted trial, fourteen rejections), not after
// two trials by two small changes.
TEST_F(DampfitTest, TrialsTheChecksCutShortAreNoSmallChanges)
{
    TRefusingConstraint refusing;
    refusing.Index = 2;  // a2
    ASSERT_NE(Model->Constraints, nullptr);
    Model->Constraints->push_back(&refusing);
    const double a2 = Fit[2]->Value;
    Criterion.Script = [](int) { return 99.9999; };
    Criterion.Execute();
    Model->Constraints->pop_back();

    EXPECT_EQ(Criterion.StateTwoCalls, 15 + 1);
    EXPECT_EQ(Fit[2]->Value, a2);
    EXPECT_GT(Method.CurrentLambda, static_cast<long double>(Method.LambdaMaximum));
}

TEST_F(DampfitTest, FailuresEndTheRunWithTheirMessageAndReleaseEverything)
{
    // The criterion raises on the third trial: the message passes, the
    // parameters hold the last accepted point, the derivative rows are gone.
    std::vector<double> accepted;
    Criterion.Script = [&](int t) {
        if (t == 3) throw rtl::Exception("criterion gave up");
        if (t == 2) accepted = Values();
        return 100.0 - t;
    };
    try {
        Criterion.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "criterion gave up");
    }
    EXPECT_EQ(Values(), accepted);
    EXPECT_EQ(Model->Derivatives, nullptr);
    EXPECT_TRUE(Method.A.empty() && Method.PairLists.empty() && Method.CurrentPoint.empty());
}

// Derivatives that fail, or that vanish for one parameter.
class TDerivativeModel : public TStretchedModel {
public:
    bool Raise = false;
    std::string Flat;
    void CalculateDerivative(TFluorDataSet* ds, double* out, int index) override
    {
        if (Raise) throw rtl::Exception("no derivative");
        TStretchedModel::CalculateDerivative(ds, out, index);
        if (Parameter(index)->Name == Flat) std::fill(out, out + ds->AnalysedChannelsCount, 0.0);
    }
};

TEST_F(DampfitTest, AFailedStartAndASingularSystemAreReportedAndCleanedUp)
{
    TearDown();
    auto owned = std::make_unique<TDerivativeModel>();
    TDerivativeModel* model = owned.get();
    Prepare(std::move(owned));
    const std::vector<double> start = Values();
    Criterion.Script = [](int t) { return 100.0 - t; };

    model->Raise = true;
    try {
        Criterion.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "no derivative");
    }
    EXPECT_EQ(Values(), start);
    EXPECT_EQ(model->Derivatives, nullptr);
    EXPECT_EQ(model->TotalPoints, 0);
    EXPECT_EQ(Criterion.StateTwoCalls, 0);

    // A parameter without any effect on the curve, also while another one
    // starts on its margin.
    model->Raise = false;
    model->Flat = "a3";
    for (const bool onMargin : {false, true}) {
        if (onMargin) model->ParameterWithName("a2")->SetValue(model->ParameterWithName("a2")->LeftMargin);
        try {
            Criterion.Execute();
            ADD_FAILURE() << "no exception" << (onMargin ? " with a2 on its margin" : "");
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), "Error while solving equation system");
        }
        EXPECT_EQ(model->Derivatives, nullptr);
    }
}

// An amplitude of 0 leaves the rate and the stretch of its decay without
// effect at that point only: they wait while the amplitude moves, and the
// fit goes on to move them too.
TEST_F(DampfitTest, ParametersIdleOnlyAtTheStartWaitForTheOthers)
{
    Model->ParameterWithName("a1")->SetValue(0);
    const double a2 = Fit[2]->Value, a3 = Fit[3]->Value;
    Criterion.Script = [](int t) { return 100.0 - t; };
    EXPECT_NO_THROW(Criterion.Execute());
    EXPECT_NE(Fit[1]->Value, 0.0);
    EXPECT_NE(Fit[2]->Value, a2);
    EXPECT_NE(Fit[3]->Value, a3);
}

// Standard errors need the inverse of the curvature matrix: a parameter the
// curve does not depend on at the optimum makes it singular. The library's
// reason follows the method's own words, and the run is cleaned up before
// the error leaves.
TEST_F(DampfitTest, ASingularCurvatureMatrixHasNoStandardErrors)
{
    TearDown();
    auto owned = std::make_unique<TDerivativeModel>();
    TDerivativeModel* model = owned.get();
    Prepare(std::move(owned));
    Method.CIAnalysis = true;
    for (TParameterBase* p : Fit) p->SetNeedsCIAnalysis(true);
    // The first trial reaches 0, which ends the fit; `flat` loses the
    // dependence on a3 there.
    std::string flat;
    Criterion.Script = [&](int) {
        model->Flat = flat;
        return 0.0;
    };

    // A regular matrix first: every parameter gets its deviations.
    Criterion.Execute();
    for (TParameterBase* p : Fit) EXPECT_NE(p->RightDeviation, "-") << p->GetName();

    flat = "a3";
    try {
        Criterion.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Error while inverting Dampfit matrix: Matrix determinant is zero.");
    }
    EXPECT_EQ(model->Derivatives, nullptr);
    EXPECT_EQ(model->TotalPoints, 0);
    EXPECT_TRUE(Method.A.empty() && Method.PairLists.empty() && Method.CurrentPoint.empty());
}

// With one fitted parameter the inverse of the curvature matrix is
// 1/A[0][0]: a1's bounds lie sqrt(value / A[0][0]) (quantile 1) either side
// of it, A[0][0] the sum of y (df/da1)^2 / f^2 of the multinomial builder,
// written out here for the model's start.
TEST_F(DampfitTest, ASingleParameterHasTheInverseOfItsCurvatureAsItsVariance)
{
    for (const char* name : {"bg", "a2", "a3"}) Model->ParameterWithName(name)->SetFixed(true);
    BuildFitList(Model.get(), Fit, true);
    ASSERT_EQ(Fit.size(), 1u);
    Method.CIAnalysis = true;
    // Every trial refused: the fit ends at its start with the value 100.
    Criterion.Script = [](int) { return 200.0; };
    Criterion.Execute();

    long double curvature = 0;
    for (int i = 0; i < 128; ++i) {
        const double d = std::exp(-0.5 * i * 0.05);  // a2 = 0.5, a3 = 1
        const double f = 1 + 1000 * d;               // bg = 1, a1 = 1000
        curvature += Data->Experiment[ccTotal][i] * d * d / (f * f);
    }
    const double deviation = static_cast<double>(std::sqrt(100 / curvature));
    ASSERT_LT(deviation, 1000.0);  // small enough for both bounds
    EXPECT_NEAR(rtl::StrToFloat(Fit[0]->RightDeviation) - 1000, deviation, 1e-9 * deviation);
    EXPECT_NEAR(1000 - rtl::StrToFloat(Fit[0]->LeftDeviation), deviation, 1e-9 * deviation);
}

// Memory is no property of the data: a run whose allocation fails, any one
// of them in turn (the solver's row index and the inverse's among them),
// ends for memory with the run cleaned up, never as a failed solve ("Error
// while solving equation system") or a singular matrix.
TEST_F(DampfitTest, MemoryThatRunsOutEndsTheRunForMemoryAndNeverAsAFailedSolve)
{
    Method.CIAnalysis = true;
    for (TParameterBase* p : Fit) p->SetNeedsCIAnalysis(true);
    Criterion.Script = [](int t) { return 100.0 - t; };
    const std::vector<double> start = Values();
    int failures = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        for (std::size_t i = 0; i < Fit.size(); ++i) Fit[i]->SetValue(start[i]);
        Criterion.Lambdas.clear();
        std::string outcome = "whole";
        FailAllocationAfter(skipped, TFailingThreads::Arming);
        try {
            Criterion.Execute();
        } catch (const std::bad_alloc&) {
            outcome = "memory";
        } catch (const std::exception& e) {
            outcome = "";
            outcome += e.what();
        }
        const bool happened = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        if (!happened) {
            EXPECT_EQ(outcome, "whole");
            break;
        }
        ++failures;
        EXPECT_EQ(outcome, "memory");
        EXPECT_EQ(Model->Derivatives, nullptr);
        EXPECT_TRUE(Method.A.empty() && Method.PairLists.empty() && Method.CurrentPoint.empty());
        EXPECT_FALSE(Method.ValidFlags);
        if (HasFailure()) break;
    }
    EXPECT_GT(failures, 20);
}

TEST(DampfitSettings, StoreLoadServedCriteriaAndBuilders)
{
    rtl::SetDecimalSeparator('.');
    TDampfitMethod method;
    method.CIAnalysis = true;
    method.Lambda = 0.002;
    method.LambdaMaximum = 1e12;
    TDBInfoNode node;
    method.SaveToDataBase(&node);
    EXPECT_EQ(node.Fields.Text(),
              "CIAnalysis=True\r\nSpeedFactor=1\r\nLambda=0.002\r\nLambdaIncrease=10\r\nLambdaDecrease=10\r\n"
              "LambdaMaximum=1000000000000\r\nSmallestChi2Change=1E-5\r\nSmallestParameterChange=1E-7\r\n");
    TDampfitMethod loaded;
    loaded.LoadFromDataBase(&node);
    EXPECT_TRUE(loaded.CIAnalysis);
    EXPECT_DOUBLE_EQ(loaded.Lambda, 0.002);
    EXPECT_DOUBLE_EQ(loaded.LambdaMaximum, 1e12);
    node.SetValue("SmallestParameterChange", "");
    TDampfitMethod refused;
    EXPECT_THROW(refused.LoadFromDataBase(&node), rtl::Exception);
    EXPECT_DOUBLE_EQ(refused.Lambda, 0.001);
    EXPECT_FALSE(refused.CIAnalysis);

    rtl::TStringList served;
    method.GetServedCriterions(&served);
    EXPECT_EQ(served.CommaText(), "Varnet,Lunex,Kestrin");
    EXPECT_EQ(method.GetType(), "Dampfit");
    EXPECT_EQ(method.GetMaxNeededDerivativeOrder(), 1);

    TScriptCriterion criterion;
    const struct {
        const char* type;
        TDampfitMethod::TBuilder builder;
    } rows[] = {{"Varnet", &TDampfitMethod::Chi2GenerateDampfitMatrix},
                {"MLE Poissonian", &TDampfitMethod::MLEPoissonianGenerateDampfitMatrix},
                {"MLE Multinomial", &TDampfitMethod::MLEMultinomialGenerateDampfitMatrix},
                {"anything", &TDampfitMethod::MLEMultinomialGenerateDampfitMatrix}};
    for (const auto& row : rows) {
        criterion.Type = row.type;
        method.SetCriterion(nullptr);
        method.SetCriterion(&criterion);
        EXPECT_TRUE(method.Builder == row.builder) << row.type;
    }
}

}  // namespace
