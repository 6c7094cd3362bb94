#pragma once
// A fit small enough to follow by hand: a criterion that is a parabola in the
// fitted parameters, a pattern-search method that minimises it only through
// the method base, and a model whose range check a test can script. The
// criterion is evaluated through its real Calculate over one data set
// attached to the model.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

class TScriptedModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return "Scripted"; }
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 0; }
    void GetLinearParameters(TTypifiedList<TParameter>*) override {}

    // Clears the flag of every proposed value it refuses.
    std::function<bool(int index, double value)> Refuses;
    void CheckParameters(bool flags[], const double values[]) override
    {
        ++Checks;
        if (!Refuses || !FitParameters) return;
        for (std::size_t i = 0; i < FitParameters->size(); ++i)
            if (Refuses(static_cast<int>(i), values[i])) flags[i] = false;
    }
    const std::vector<TParameterBase*>* FitParameters = nullptr;
    int Checks = 0;
};

// chi0 + sum of weight * (value - centre)^2 over the watched parameters;
// the parallel and perpendicular values are a third and two thirds of it.
class TParabolaCriterion : public TBaseCriterion {
public:
    struct TTerm {
        TParameterBase* parameter;
        double centre;
        double weight;
    };
    std::vector<TTerm> Terms;
    double Chi0 = 1;
    int Dof = 50;
    long double Quantile = 1;
    // Raises "Criterion failed" when it answers true.
    std::function<bool()> Fails;
    // Runs at every evaluation; may raise what a test wants raised.
    std::function<void()> Raise;
    int Evaluations = 0;

    std::string GetType() const override { return "Parabola"; }
    void CalculateDataSetCriterion(TFluorDataSet*, double values[3]) override
    {
        ++Evaluations;
        if (Fails && Fails()) throw rtl::Exception("Criterion failed");
        if (Raise) Raise();
        double v = Chi0;
        for (const TTerm& t : Terms) v += t.weight * (t.parameter->Value - t.centre) * (t.parameter->Value - t.centre);
        values[0] = v;
        values[1] = v / 3;
        values[2] = 2 * v / 3;
        Value += values[0];
        ParallelValue += values[1];
        PerpendicularValue += values[2];
    }
    int GetDegreesOfFreedom(int) override { return Dof; }
    long double GetCIQuantile(int) override { return Quantile; }
    // The parabola reads no curves: the model's curves are never computed.
    void CalculateResiduals() override {}
};

// Pattern search: each coordinate tries a step up and down and keeps what
// lowers the criterion; the step halves when nothing does.
class TPatternMethod : public TBaseMethod {
public:
    std::vector<double> Point;
    double Current = 0;
    double Step = 0.5;
    double SmallestStep = 1e-10;
    int Iterations = 0;
    int Inits = 0;
    int Finishes = 0;
    // Iteration (counted from 1 in a run) that raises, or that sets Stop.
    int FailAt = 0;
    int StopAt = 0;
    // Diagonal of the inverse curvature matrix for GetStandardErrors.
    std::vector<double> Variances;
    // Run at every iteration and in GetStandardErrors; may raise.
    std::function<void()> IterationRaise;
    std::function<void()> StandardErrorsRaise;

    std::string GetType() const override { return "Pattern"; }
    void GetServedCriterions(rtl::TStringList* list) override { list->Add("Parabola"); }
    int GetMaxNeededDerivativeOrder() override { return 0; }

    void InitMethod() override
    {
        TBaseMethod::InitMethod();
        ++Inits;
        Iterations = 0;
        Step = 0.5;
        Point.clear();
        for (TParameterBase* p : *Parameters) Point.push_back(p->Value);
        Current = Criterion->Value;
    }
    bool MethodIteration() override
    {
        ++Iterations;
        if (Iterations == FailAt) throw rtl::Exception("Iteration failed");
        if (IterationRaise) IterationRaise();
        if (Iterations == StopAt) StopFlag = true;
        bool improved = false;
        for (std::size_t i = 0; i < Point.size(); ++i)
            for (double direction : {1.0, -1.0}) {
                std::vector<double> trial = Point;
                trial[i] += direction * Step;
                const double v = CalculatePointCriterionValue(Point.data(), trial.data());
                if (v < Current) {
                    Current = v;
                    Point = trial;
                    improved = true;
                    break;
                }
            }
        if (!improved) Step /= 2;
        return true;
    }
    bool CanFinish() override { return TBaseMethod::CanFinish() || Step < SmallestStep; }
    void FinishMethod() override
    {
        ++Finishes;
        if (!Point.empty()) CalculatePointCriterionValue(Point.data(), Point.data());
        TBaseMethod::FinishMethod();
    }
    void GetStandardErrors() override
    {
        if (StandardErrorsRaise) StandardErrorsRaise();
        for (std::size_t i = 0; i < Parameters->size(); ++i) {
            TParameterBase* p = (*Parameters)[i];
            // NaN stands for an element the subclass leaves alone.
            if (!p->NeedsCIAnalysis || std::isnan(Variances[i])) continue;
            p->LeftDeviation = rtl::FloatToStr(-Variances[i]);
            p->RightDeviation = rtl::FloatToStr(Variances[i]);
        }
    }
};

// Every line the method writes: appends add a line, rewrites replace one and
// are logged.
struct TProgressLog {
    std::vector<std::string> Lines;
    std::vector<int> Rewrites;
    TMessageEvent Sink()
    {
        return [this](const std::string& text, int line) {
            if (line < 0) {
                Lines.push_back(text);
                return static_cast<int>(Lines.size()) - 1;
            }
            Lines.at(static_cast<std::size_t>(line)) = text;
            Rewrites.push_back(line);
            return line;
        };
    }
};

class MethodFixture : public ::testing::Test {
protected:
    TFluorDataSet DataSet;
    TScriptedModel Model;
    TParameter A;
    TParameter B;
    std::vector<TFluorDataSet*> DataSets{&DataSet};
    std::vector<TTheoreticalModel*> Models{&Model};
    std::vector<TParameterBase*> Fit{&A, &B};
    TParabolaCriterion Criterion;
    TPatternMethod Method;
    TProgressLog Log;

    void SetUp() override
    {
        rtl::SetDecimalSeparator('.');
        Model.DataSets.push_back(&DataSet);
        Model.FitParameters = &Fit;
        Setup(A, "A", 0, 3.0, 0, 10);
        Setup(B, "B", 1, -1.0, -10, 10);
        Criterion.DataSets = &DataSets;
        Criterion.Models = &Models;
        Criterion.Method = &Method;
        Criterion.Terms = {{&A, 2.0, 1.0}, {&B, 1.0, 4.0}};
        Method.Models = &Models;
        Method.Parameters = &Fit;
        Method.SetCriterion(&Criterion);
        Method.OnMessage = Log.Sink();
    }
    void TearDown() override
    {
        // The data set was never linked back to the model.
        Model.DataSets.clear();
    }
    static void Setup(TParameter& p, const std::string& name, int index, double value, double left, double right)
    {
        p.Name = name;
        p.SetOptimizationIndex(index);
        p.SetLeftMargin(left);
        p.SetRightMargin(right);
        p.SetValue(value);
    }
    // What the criterion does around the method: a first evaluation, the
    // run; then what the run's owner does once it kept the result: the
    // closing lines of the run's record written.
    void RunFit()
    {
        Criterion.State = TBaseCriterion::csFirstEvaluation;
        Criterion.Calculate();
        Criterion.State = TBaseCriterion::csMethodRunning;
        Method.Execute();
        Criterion.State = TBaseCriterion::csIdle;
        WriteClosingLines();
    }
    void WriteClosingLines() { Method.LastRun().ClosingLines.WriteTo(Method.OnMessage); }
    int IndexOfLine(const std::string& text) const
    {
        for (std::size_t i = 0; i < Log.Lines.size(); ++i)
            if (Log.Lines[i] == text) return static_cast<int>(i);
        return -1;
    }
};
