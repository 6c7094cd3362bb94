#pragma once
// The damped least-squares method ("Dampfit"): from the models' first
// derivatives it builds a curvature matrix A and a gradient b suited to the
// criterion, solves (A with its diagonal times 1 + λ) · step = b, accepts a
// trial point only when it lowers the criterion, and adapts λ. A step that
// passes a parameter's margin goes part of the way to it; a second one in a
// row puts the parameter on it, where it is held while the gradient points
// outwards (an active bound), so a fit whose optimum lies on a margin ends
// there in a few iterations and one that merely overshoots stays inside.
// After a fit the diagonal of A⁻¹ gives the squared standard errors.

#include <string>
#include <vector>

#include "experiment/fitcore/Basemethod.h"

class TFluorDataSet;
class TParameter;
class TTheoreticalModel;

// A cursor over one model's share of a parameter pair: the model's
// derivative rows of both parameters and, curve by curve, the model curve,
// the measured curve and the weights those rows run along. The model's
// global point space is its derivative layout: per attached data set its
// total curve, or with an anisotropy fit its parallel then its perpendicular
// curve, P points each.
class TDerivativeInfo {
public:
    virtual ~TDerivativeInfo() = default;

    const double* FirstDerivative = nullptr;
    const double* SecondDerivative = nullptr;
    TTheoreticalModel* Model = nullptr;
    TFluorDataSet* DataSet = nullptr;
    int DataSetIndex = 0;
    int FirstPoint = 0;
    int LastPoint = -1;
    const double* TheoryCurve = nullptr;
    // Positioned at the analysis start.
    const double* DataCurve = nullptr;
    const double* WeightCurve = nullptr;
    // Whether the current curve is the perpendicular one.
    bool Perpendicular = false;
    // Points of the current curve before its data set's criterion start: the
    // criterion does not use them, so neither do the builders.
    int Skipped = 0;

    // Both derivative rows of the model; the first curve of data set 0.
    void Init(TTheoreticalModel* model, TParameter* first, TParameter* second);
    // Moves to the curve holding global point l.
    void Seek(int l);
    double Theory(int l)
    {
        Seek(l);
        return TheoryCurve ? TheoryCurve[l - FirstPoint] : 0.0;
    }
    double Data(int l)
    {
        Seek(l);
        return DataCurve ? DataCurve[l - FirstPoint] : 0.0;
    }
    double Weight(int l)
    {
        Seek(l);
        return WeightCurve ? WeightCurve[l - FirstPoint] : 0.0;
    }
    void NextCurve();
    void PreviousCurve();

private:
    // Points the curves of the current position.
    void SelectCurve();
};

class TDampfitMethod : public TBaseMethod {
public:
    using TBuilder = void (TDampfitMethod::*)();

    TDampfitMethod() = default;
    ~TDampfitMethod() override;

    // --- Fields, in layout order ---
    int SecondChance = 0;
    double SpeedFactor = 1.0;
    double Lambda = 0.001;
    double LambdaIncrease = 10;
    double LambdaDecrease = 10;
    double LambdaMaximum = 1e10;
    // The damping of the running fit, in extended precision: thirteen
    // increases by 10 from the stored 0.001 (slightly above a thousandth as
    // a double) must pass 1e10, which double precision would only reach.
    long double CurrentLambda = 0;
    double SmallestChi2Change = 1e-5;
    double SmallestParameterChange = 1e-7;
    // n x n row-major, n the number of fitted parameters.
    std::vector<double> A;
    std::vector<double> B;
    std::vector<double> Step;
    std::vector<double> DampedA;
    std::vector<double> DampedB;
    std::vector<double> CurrentPoint;
    std::vector<double> TrialPoint;
    // The last trial point as the method proposed it, before the models'
    // checks.
    std::vector<double> ProposedPoint;
    // Per parameter: held on its margin for the step being made.
    std::vector<char> Held;
    // Per parameter, the margin (-1 left, +1 right, 0 none) the last
    // accepted step went towards and stopped short of; the same for the
    // trial being made.
    std::vector<signed char> Pushed;
    std::vector<signed char> TrialPushed;
    // Per parameter: it had curvature at a point built in this run.
    std::vector<char> Effective;
    // One list per parameter pair (j, k), j <= k, in the order (0,0), (0,1)
    // ... (0,n-1), (1,1) ...
    std::vector<std::vector<TDerivativeInfo>> PairLists;
    double CurrentValue = 0;
    // The trial value before a run's first trial and of a trial the
    // criterion gave no value for: above every value, so never accepted.
    static constexpr double NoTrialValue = 1.7e308;
    double TrialValue = NoTrialValue;
    TBuilder Builder = nullptr;
    // The models' checks left the last trial point as the method proposed
    // it.
    bool TrialAsProposed = true;
    // The decrease of the criterion that the curvature matrix and the
    // gradient at the current point promised for the last trial step was
    // within SmallPromiseFactor times SmallestChi2Change of the current
    // value: the derivatives see nothing lower worth a step.
    bool TrialStepSmall = false;
    static constexpr double SmallPromiseFactor = 2;
    // How far towards a margin a step that passes it goes.
    static constexpr double MarginStepFraction = 0.9;

    std::string GetType() const override { return "Dampfit"; }
    void GetServedCriterions(rtl::TStringList* list) override;
    int GetMaxNeededDerivativeOrder() override { return 1; }
    // The base's "CIAnalysis=", then the seven settings ('.' decimal).
    void SaveToDataBase(TDBInfoNode* node) override;
    // Every key is read before anything changes; a missing or unreadable one
    // raises rtl::EConvertError.
    void LoadFromDataBase(TDBInfoNode* node) override;
    void InitMethod() override;
    bool MethodIteration() override;
    // Writes the accepted point back and frees the run's arrays; safe after
    // an InitMethod that failed half-way.
    void FinishMethod() override;
    bool CanFinish() override;
    void GetStandardErrors() override;
    // The criterion's type chooses the builder: "Varnet" chi-square, "MLE
    // Poissonian" Poisson likelihood, anything else multinomial likelihood.
    void AfterSetCriterion() override;

    void PrepareDerivativesInfo();
    void AddDerivativesInfo(std::vector<TDerivativeInfo>& list, TParameterBase* first, TParameterBase* second);
    void DeleteDerivativesInfo();

    void Chi2GenerateDampfitMatrix();
    void MLEPoissonianGenerateDampfitMatrix();
    void MLEMultinomialGenerateDampfitMatrix();

    int Size() const { return static_cast<int>(CurrentPoint.size()); }

private:
    // Zeroes A and b, lets every model compute its derivatives, sums the
    // point terms of every pair list, mirrors A.
    template <typename Term>
    void Build(Term term);
    // Solves the damped system for Step, the held parameters' steps 0;
    // false when the solver fails.
    bool SolveDampedSystem();
    // The parameters on a margin whose gradient points outwards are held.
    void HoldParametersOnMargins();
    // Step with the active bounds held; raises "Error while solving equation
    // system" when a parameter has no effect on the curve.
    void SolveForStep();
    // Whether parameter `idle` (no curvature at the current point) had an
    // effect earlier in the run or has one a derivative step away.
    bool HasEffectNearby(int idle);
    // Marks the parameters with curvature at the point just built.
    void NoteEffects();
    // The trial point from the step, kept inside the margins.
    void ProposeTrialPoint();
    // The decrease of the criterion's sum (the value times its degrees of
    // freedom) that the quadratic model at the current point predicts for
    // the proposed trial point: b·δ - δ·Aδ/2, twice that for the sum.
    double PredictedDecrease() const;
    // The models' checks on the trial point, then its criterion value into
    // TrialValue (and the lowest values seen).
    void EvaluateTrialPoint();
    // The last trial is a small change of the criterion: it changed the
    // value by at most SmallestChi2Change of it, and either lowered it, left
    // it as it was, or (refused) was a step that promised no more than
    // about that (TrialStepSmall). A refused step that promised more crossed
    // the valley and is no small change.
    bool SmallChange() const;
    // Every array of the run freed, every model's derivative rows released.
    void ReleaseRun();
    // The models hold derivative rows of this run.
    bool RunPrepared = false;
    // InitMethod ran to its end: the current point is the run's.
    bool InitComplete = false;
};
