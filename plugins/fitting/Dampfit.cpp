#include "plugins/fitting/Dampfit.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "SysLib/Conversions.h"
#include "framework/Dbinfonode.h"
#include "SysLib/Errors.h"
#include "experiment/Fluordataset.h"
#include "plugins/fitting/Matrix.h"
#include "experiment/fitcore/Modelcurves.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

// ---------------------------------------------------------------- cursor

void TDerivativeInfo::Init(TTheoreticalModel* model, TParameter* first, TParameter* second)
{
    Model = model;
    const std::ptrdiff_t row = model->TotalPoints;
    FirstDerivative = model->Derivatives + first->GetDerivativeIndex(model) * row;
    SecondDerivative = model->Derivatives + second->GetDerivativeIndex(model) * row;
    DataSetIndex = 0;
    Perpendicular = false;
    DataSet = model->DataSets.empty() ? nullptr : model->DataSets.front();
    FirstPoint = 0;
    LastPoint = DataSet ? AnalysedPoints(DataSet) - 1 : -1;
    SelectCurve();
}

void TDerivativeInfo::SelectCurve()
{
    TheoryCurve = DataCurve = WeightCurve = nullptr;
    Skipped = 0;
    if (!DataSet) return;
    const bool polarised = Model->AnisotropyFit;
    const int channel = !polarised ? ccTotal : (Perpendicular ? ccPerpendicular : ccParallel);
    TheoryCurve = !polarised ? DataSet->ThTotal : (Perpendicular ? DataSet->ThPerpendicular : DataSet->ThParallel);
    const int s = DataSet->StartChannelForAnalysis;
    DataCurve = DataSet->Experiment[channel] ? DataSet->Experiment[channel] + s : nullptr;
    WeightCurve = DataSet->Weights[channel] ? DataSet->Weights[channel] + s : nullptr;
    const int points = LastPoint - FirstPoint + 1;
    Skipped = std::clamp(DataSet->CriterionStartChannel - s, 0, std::max(points, 0));
}

void TDerivativeInfo::NextCurve()
{
    if (!DataSet) return;
    if (Model->AnisotropyFit && !Perpendicular) {
        Perpendicular = true;
    } else {
        Perpendicular = false;
        DataSetIndex = (DataSetIndex + 1) % static_cast<int>(Model->DataSets.size());
        DataSet = Model->DataSets[static_cast<std::size_t>(DataSetIndex)];
    }
    FirstPoint = LastPoint + 1;
    LastPoint += AnalysedPoints(DataSet);
    SelectCurve();
}

void TDerivativeInfo::PreviousCurve()
{
    if (!DataSet) return;
    if (Model->AnisotropyFit && Perpendicular) {
        Perpendicular = false;
    } else {
        const int count = static_cast<int>(Model->DataSets.size());
        DataSetIndex = (DataSetIndex + count - 1) % count;
        DataSet = Model->DataSets[static_cast<std::size_t>(DataSetIndex)];
        Perpendicular = Model->AnisotropyFit;
    }
    LastPoint = FirstPoint - 1;
    FirstPoint -= AnalysedPoints(DataSet);
    SelectCurve();
}

void TDerivativeInfo::Seek(int l)
{
    if (!DataSet || Model->TotalPoints <= 0) return;
    // Every curve moved over is at least empty; a model whose curves are all
    // empty has no point to find, so the walk is bounded by its curve count.
    const int curves = static_cast<int>(Model->DataSets.size()) * (Model->AnisotropyFit ? 2 : 1);
    for (int moves = 0; l < FirstPoint && moves <= curves + Model->TotalPoints; ++moves) PreviousCurve();
    for (int moves = 0; l > LastPoint && moves <= curves + Model->TotalPoints; ++moves) NextCurve();
}

// ---------------------------------------------------------------- method

TDampfitMethod::~TDampfitMethod()
{
    // A method destroyed during a run (its library unloaded) still gives the
    // models their derivative storage back.
    if (RunPrepared || !PairLists.empty()) ReleaseRun();
}

void TDampfitMethod::GetServedCriterions(rtl::TStringList* list)
{
    list->Add("Varnet");
    list->Add("Lunex");
    list->Add("Kestrin");
}

void TDampfitMethod::AfterSetCriterion()
{
    const std::string type = Criterion ? Criterion->GetType() : std::string();
    if (type == "Varnet")
        Builder = &TDampfitMethod::Chi2GenerateDampfitMatrix;
    else if (type == "MLE Poissonian")
        Builder = &TDampfitMethod::MLEPoissonianGenerateDampfitMatrix;
    else
        Builder = &TDampfitMethod::MLEMultinomialGenerateDampfitMatrix;
}

void TDampfitMethod::SaveToDataBase(TDBInfoNode* node)
{
    TBaseMethod::SaveToDataBase(node);
    node->Fields.Add("SpeedFactor=" + FloatToPointText(SpeedFactor));
    node->Fields.Add("Lambda=" + FloatToPointText(Lambda));
    node->Fields.Add("LambdaIncrease=" + FloatToPointText(LambdaIncrease));
    node->Fields.Add("LambdaDecrease=" + FloatToPointText(LambdaDecrease));
    node->Fields.Add("LambdaMaximum=" + FloatToPointText(LambdaMaximum));
    node->Fields.Add("SmallestChi2Change=" + FloatToPointText(SmallestChi2Change));
    node->Fields.Add("SmallestParameterChange=" + FloatToPointText(SmallestParameterChange));
}

void TDampfitMethod::LoadFromDataBase(TDBInfoNode* node)
{
    const double speed = PointTextToFloat(node->Value("SpeedFactor"));
    const double lambda = PointTextToFloat(node->Value("Lambda"));
    const double increase = PointTextToFloat(node->Value("LambdaIncrease"));
    const double decrease = PointTextToFloat(node->Value("LambdaDecrease"));
    const double maximum = PointTextToFloat(node->Value("LambdaMaximum"));
    const double chi2Change = PointTextToFloat(node->Value("SmallestChi2Change"));
    const double parameterChange = PointTextToFloat(node->Value("SmallestParameterChange"));
    TBaseMethod::LoadFromDataBase(node);
    SpeedFactor = speed;
    Lambda = lambda;
    LambdaIncrease = increase;
    LambdaDecrease = decrease;
    LambdaMaximum = maximum;
    SmallestChi2Change = chi2Change;
    SmallestParameterChange = parameterChange;
}

void TDampfitMethod::InitMethod()
{
    TBaseMethod::InitMethod();
    InitComplete = false;
    const std::size_t n = static_cast<std::size_t>(ParameterCount());
    A.assign(n * n, 0.0);
    DampedA.assign(n * n, 0.0);
    B.assign(n, 0.0);
    DampedB.assign(n, 0.0);
    Step.assign(n, 0.0);
    CurrentPoint.assign(n, 0.0);
    TrialPoint.assign(n, 0.0);
    ProposedPoint.assign(n, 0.0);
    Held.assign(n, 0);
    Pushed.assign(n, 0);
    TrialPushed.assign(n, 0);
    Effective.assign(n, 0);
    SecondChance = 0;
    TrialAsProposed = true;
    TrialStepSmall = false;
    CurrentLambda = Lambda;
    for (std::size_t i = 0; i < n; ++i) CurrentPoint[i] = (*Parameters)[i]->Value;
    CurrentValue = Criterion->Value;
    TrialValue = NoTrialValue;
    // From here on the models hold derivative storage that FinishMethod must
    // give back, also when a later step fails.
    RunPrepared = true;
    if (Models)
        for (TTheoreticalModel* model : *Models)
            if (model) model->AssignDerivativeIndexes();
    PrepareDerivativesInfo();
    if (!Builder) AfterSetCriterion();
    (this->*Builder)();
    NoteEffects();
    InitComplete = true;
}

namespace {

// The single parameters a fit entry stands for: itself, or a group's members.
std::vector<TParameter*> SinglesOf(TParameterBase* parameter)
{
    std::vector<TParameter*> singles;
    if (parameter->Kind == "Group") {
        auto* group = static_cast<TParametersGroup*>(parameter);
        singles.assign(group->Members().begin(), group->Members().end());
    } else {
        singles.push_back(static_cast<TParameter*>(parameter));
    }
    return singles;
}

}  // namespace

void TDampfitMethod::PrepareDerivativesInfo()
{
    DeleteDerivativesInfo();
    const int n = ParameterCount();
    PairLists.resize(static_cast<std::size_t>(n) * (n + 1) / 2);
    std::size_t pair = 0;
    for (int j = 0; j < n; ++j)
        for (int k = j; k < n; ++k) AddDerivativesInfo(PairLists[pair++], (*Parameters)[j], (*Parameters)[k]);
}

void TDampfitMethod::AddDerivativesInfo(std::vector<TDerivativeInfo>& list, TParameterBase* first,
                                        TParameterBase* second)
{
    for (TParameter* p : SinglesOf(first))
        for (TParameter* q : SinglesOf(second)) {
            if (!p->Models || !q->Models) continue;
            for (TTheoreticalModel* model : *p->Models) {
                if (std::find(q->Models->begin(), q->Models->end(), model) == q->Models->end()) continue;
                // Only the models of this fit have derivative rows.
                if (!Models || std::find(Models->begin(), Models->end(), model) == Models->end()) continue;
                list.emplace_back();
                list.back().Init(model, p, q);
            }
        }
}

void TDampfitMethod::DeleteDerivativesInfo()
{
    PairLists.clear();
    PairLists.shrink_to_fit();
}

template <typename Term>
void TDampfitMethod::Build(Term term)
{
    const int n = Size();
    std::fill(A.begin(), A.end(), 0.0);
    std::fill(B.begin(), B.end(), 0.0);
    if (Models)
        for (TTheoreticalModel* model : *Models)
            if (model) model->CalculateDerivatives(1);
    std::size_t pair = 0;
    for (int j = 0; j < n; ++j)
        for (int k = j; k < n; ++k, ++pair) {
            double a = 0;
            double b = 0;
            const bool diagonal = j == k;
            for (const TDerivativeInfo& info : PairLists[pair]) {
                // The global points in order, curve by curve: within a curve
                // the arrays are walked directly.
                TDerivativeInfo cursor = info;
                const int total = cursor.Model->TotalPoints;
                const int curves =
                    static_cast<int>(cursor.Model->DataSets.size()) * (cursor.Model->AnisotropyFit ? 2 : 1);
                for (int c = 0; c < curves && cursor.FirstPoint < total; ++c, cursor.NextCurve()) {
                    if (!cursor.TheoryCurve || !cursor.DataCurve) continue;
                    const int points = std::min(cursor.LastPoint, total - 1) - cursor.FirstPoint + 1;
                    const double* dj = cursor.FirstDerivative + cursor.FirstPoint;
                    const double* dk = cursor.SecondDerivative + cursor.FirstPoint;
                    const double* f = cursor.TheoryCurve;
                    const double* y = cursor.DataCurve;
                    const double* w = cursor.WeightCurve;
                    for (int i = cursor.Skipped; i < points; ++i)
                        term(y[i], f[i], w ? w[i] : 0.0, dj[i], dk[i], diagonal, a, b);
                }
            }
            A[static_cast<std::size_t>(j) * n + k] = a;
            if (diagonal) B[static_cast<std::size_t>(j)] = b;
        }
    for (int j = 0; j < n; ++j)
        for (int k = j + 1; k < n; ++k) A[static_cast<std::size_t>(k) * n + j] = A[static_cast<std::size_t>(j) * n + k];
}

void TDampfitMethod::Chi2GenerateDampfitMatrix()
{
    Build([](double y, double f, double w, double dj, double dk, bool diagonal, double& a, double& b) {
        if (!(w > 0)) return;
        a += dj * dk / w;
        if (diagonal) b += (y - f) * dj / w;
    });
}

void TDampfitMethod::MLEPoissonianGenerateDampfitMatrix()
{
    Build([](double y, double f, double, double dj, double dk, bool diagonal, double& a, double& b) {
        if (f == 0) return;
        a += y * dj * dk / (f * f);
        if (diagonal) b += (y / f - 1) * dj;
    });
}

void TDampfitMethod::MLEMultinomialGenerateDampfitMatrix()
{
    // The channels the multinomial deviance itself sums: measured and model
    // value both positive (a point the criterion ignores would steer the
    // step towards another optimum).
    Build([](double y, double f, double, double dj, double dk, bool diagonal, double& a, double& b) {
        if (!(f > 0) || !(y > 0)) return;
        a += y * dj * dk / (f * f);
        if (diagonal) b += y * dj / f;
    });
}

bool TDampfitMethod::SolveDampedSystem()
{
    const int n = Size();
    DampedA = A;
    DampedB = B;
    for (int i = 0; i < n; ++i) {
        double& element = DampedA[static_cast<std::size_t>(i) * n + i];
        if (Held[static_cast<std::size_t>(i)] != 0) {
            // Out of the system: its row and column say step = 0.
            for (int k = 0; k < n; ++k) {
                DampedA[static_cast<std::size_t>(i) * n + k] = 0;
                DampedA[static_cast<std::size_t>(k) * n + i] = 0;
            }
            element = 1;
            DampedB[static_cast<std::size_t>(i)] = 0;
        } else {
            element = static_cast<double>(element * (1.0L + CurrentLambda));
        }
    }
    bool solved = false;
    try {
        solved = SolveEquationSystemByGauss(DampedA.data(), DampedB.data(), Step.data(), n);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    // The solver's own memory: no singular system, and no fault of the data.
    if (!solved && LibErrorState.Code == mecOutOfMemory) throw std::bad_alloc();
    return solved;
}

namespace {

// Which margin a value stands on: -1 the left, +1 the right, 0 none.
int MarginSideOf(const TParameterBase* parameter, double value)
{
    if (value == parameter->LeftMargin) return -1;
    if (value == parameter->RightMargin) return 1;
    return 0;
}

}  // namespace

void TDampfitMethod::HoldParametersOnMargins()
{
    // A parameter on a margin is held (out of the damped system, step 0)
    // while the gradient points out of the margins: the bound is active
    // there. Where the gradient points back in, the parameter is free to
    // leave the margin like any other.
    const int n = Size();
    for (int i = 0; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const int side = MarginSideOf((*Parameters)[u], CurrentPoint[u]);
        Held[u] = side != 0 && side * B[u] >= 0 ? 1 : 0;
    }
}

void TDampfitMethod::NoteEffects()
{
    const std::size_t n = Effective.size();
    for (std::size_t i = 0; i < n; ++i)
        if (A[i * n + i] != 0) Effective[i] = 1;
}

bool TDampfitMethod::HasEffectNearby(int idle)
{
    // A parameter that had an effect at an earlier point of the run only
    // met a point where the model does not depend on it (an amplitude of 0
    // idles its decay time, a decay time of 0 its amplitude).
    if (Effective[static_cast<std::size_t>(idle)] != 0) return true;
    // Otherwise every other parameter goes one derivative step (inwards on
    // a margin): a parameter without curvature there either has no effect on
    // the curve at all or only lost it at this point.
    const int n = Size();
    std::vector<double> probe(CurrentPoint);
    bool moved = false;
    for (int i = 0; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        if (i == idle) continue;
        const TParameterBase* parameter = (*Parameters)[u];
        const double v = CurrentPoint[u];
        const double h = v != 0 ? 0.05 * std::fabs(v) : 0.05 * (parameter->RightMargin - parameter->LeftMargin);
        probe[u] = v + h <= parameter->RightMargin ? v + h : v - h;
        moved = moved || probe[u] != v;
    }
    if (!moved) return false;
    const std::vector<double> savedA = A, savedB = B;
    const double lowest = CriterionValue, parallel = ParallelValue, perpendicular = PerpendicularValue;
    bool active = false;
    // A probe that cannot be evaluated shows no effect; one that ran out of
    // memory shows nothing at all, and the run ends for memory once it
    // stands where it stood.
    std::exception_ptr noMemory;
    try {
        for (int i = 0; i < n; ++i)
            (*Parameters)[static_cast<std::size_t>(i)]->SetValue(probe[static_cast<std::size_t>(i)]);
        Criterion->Calculate();
        (this->*Builder)();
        active = A[static_cast<std::size_t>(idle) * n + idle] != 0;
    } catch (const std::bad_alloc&) {
        noMemory = std::current_exception();
    } catch (const std::exception&) {
        active = false;
    }
    // The run goes on from its current point: its parameters, curves and
    // lowest values as they were.
    A = savedA;
    B = savedB;
    for (int i = 0; i < n; ++i)
        (*Parameters)[static_cast<std::size_t>(i)]->SetValue(CurrentPoint[static_cast<std::size_t>(i)]);
    Criterion->Calculate();
    CriterionValue = lowest;
    ParallelValue = parallel;
    PerpendicularValue = perpendicular;
    if (noMemory) std::rethrow_exception(noMemory);
    return active;
}

void TDampfitMethod::SolveForStep()
{
    const int n = Size();
    HoldParametersOnMargins();
    // Holding one parameter can turn the step of another on its margin
    // outwards: that one is held too and the rest solved again (each round
    // holds one more, so at most n rounds).
    for (int round = 0; round <= n; ++round) {
        if (!SolveDampedSystem()) {
            // A parameter without curvature makes the system singular. Where
            // the model merely does not depend on it at this point, it has no
            // step to take and stays where it is; one without any effect on
            // the curve is a fault of the fit.
            bool idle = false;
            for (int i = 0; i < n; ++i) {
                const std::size_t u = static_cast<std::size_t>(i);
                if (Held[u] != 0 || A[u * n + u] != 0) continue;
                if (!HasEffectNearby(i)) throw rtl::Exception("Error while solving equation system");
                Held[u] = 1;
                idle = true;
            }
            if (!idle || !SolveDampedSystem()) throw rtl::Exception("Error while solving equation system");
        }
        bool more = false;
        for (int i = 0; i < n; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            if (Held[u] != 0) continue;
            const int side = MarginSideOf((*Parameters)[u], CurrentPoint[u]);
            if (side != 0 && side * Step[u] > 0) {
                Held[u] = 1;
                more = true;
            }
        }
        if (!more) break;
    }
}

void TDampfitMethod::ProposeTrialPoint()
{
    // A step that passes a margin goes part of the way to it and stays
    // inside: a margin may be a point where the model degenerates (a decay
    // time of 0 leaves its amplitude idle and its own derivative flat), and
    // a fit put there could never leave it. Only when the accepted step
    // before already went towards the same margin does the parameter reach
    // it; from there on it is held while the gradient points outwards.
    const int n = Size();
    for (int i = 0; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const TParameterBase* parameter = (*Parameters)[u];
        const double x = CurrentPoint[u];
        double t = x + Step[u];
        int side = 0;
        if (Held[u] == 0 && parameter->IsInMargins(x)) {
            if (t < parameter->LeftMargin) side = -1;
            if (t > parameter->RightMargin) side = 1;
        }
        if (side != 0) {
            const double margin = side < 0 ? parameter->LeftMargin : parameter->RightMargin;
            t = Pushed[u] == side ? margin : x + MarginStepFraction * (margin - x);
        }
        TrialPoint[u] = t;
        TrialPushed[u] = static_cast<signed char>(side);
    }
}

void TDampfitMethod::EvaluateTrialPoint()
{
    // As CalculatePointCriterionValue, but a trial that the models' checks
    // put back on the current point in every coordinate (a step into an
    // inadmissible model) is not evaluated again: its value is the current
    // one. The parameters take the point's values all the same.
    CheckParametersRange(CurrentPoint.data(), TrialPoint.data());
    const int n = Size();
    for (int i = 0; i < n; ++i)
        (*Parameters)[static_cast<std::size_t>(i)]->SetValue(TrialPoint[static_cast<std::size_t>(i)]);
    if (TrialPoint == CurrentPoint) {
        TrialValue = CurrentValue;
        return;
    }
    try {
        Criterion->Calculate();
    } catch (const ENoDegreesOfFreedom&) {
        // A model that leaves too few channels to compare has no value to
        // rank it by: the step is refused like one the checks refuse.
        TrialValue = NoTrialValue;
        return;
    }
    TrialValue = Criterion->Value;
    if (TrialValue < CriterionValue) {
        CriterionValue = TrialValue;
        if (IsAnisotropyFit()) {
            ParallelValue = Criterion->ParallelValue;
            PerpendicularValue = Criterion->PerpendicularValue;
        }
    }
}

double TDampfitMethod::PredictedDecrease() const
{
    // Every builder's b is minus half the gradient of the criterion's sum
    // and its A half the sum's curvature (Gauss-Newton), so the quadratic
    // model of the sum falls by 2 (b·δ - δ·Aδ/2) along the step δ.
    const std::size_t n = CurrentPoint.size();
    long double linear = 0, quadratic = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const long double dj = static_cast<long double>(TrialPoint[j]) - CurrentPoint[j];
        linear += dj * B[j];
        long double row = 0;
        for (std::size_t k = 0; k < n; ++k)
            row += static_cast<long double>(A[j * n + k]) * (static_cast<long double>(TrialPoint[k]) - CurrentPoint[k]);
        quadratic += dj * row;
    }
    return static_cast<double>(2 * (linear - quadratic / 2));
}

bool TDampfitMethod::MethodIteration()
{
    if (TrialValue < CurrentValue) CurrentValue = TrialValue;
    SolveForStep();
    ProposeTrialPoint();
    ProposedPoint = TrialPoint;
    const double predicted = PredictedDecrease();
    EvaluateTrialPoint();
    // Only a trial the models' checks left as proposed tells how near the
    // optimum the fit is: one they put back (a constraint, the normalisation
    // parameter's margins) is a step the method did not take.
    TrialAsProposed = TrialPoint == ProposedPoint;
    // The value is the sum over its degrees of freedom (the bare sum where
    // none is left): the promised decrease is compared with the sum.
    const int divisor = Criterion->ValueCount > 0 ? Criterion->ValueCount : 1;
    TrialStepSmall =
        TrialValue != NoTrialValue &&
        predicted <= SmallPromiseFactor * SmallestChi2Change * std::fabs(CurrentValue) * static_cast<double>(divisor);
    if (TrialValue < CurrentValue) {
        (this->*Builder)();
        NoteEffects();
        CurrentLambda = CurrentLambda / LambdaDecrease;
        std::swap(CurrentPoint, TrialPoint);
        Pushed = TrialPushed;
    } else {
        CurrentLambda = CurrentLambda * LambdaIncrease;
    }
    return true;
}

bool TDampfitMethod::SmallChange() const
{
    if (TrialValue == NoTrialValue) return false;
    // The change is relative to the magnitude: a negative trial value must
    // not turn every change into a "small" one.
    const bool small = std::fabs(CurrentValue - TrialValue) / std::fabs(TrialValue) <= SmallestChi2Change;
    // An accepted trial that lowered the criterion by no more than the
    // tolerance shows it levelling out; a refused one at the current value
    // changed nothing.
    if (TrialValue <= CurrentValue) return small;
    // A refused trial near the current value may lie across the valley from
    // it: a full step made too long by the curvature the first derivatives
    // give, which promised much more than it found. Counted, it ended fits
    // beside the bottom (a decay time 12 % off); not counted, it raises the
    // damping and the shorter step goes down. A refused step that also
    // promised no more than about the tolerance is the other kind: the fit
    // stands where its derivatives see nothing lower, and raising the
    // damping to its maximum would only make shorter steps that promise
    // less still.
    return small && TrialStepSmall;
}

bool TDampfitMethod::CanFinish()
{
    bool finish = false;
    if (CurrentLambda > LambdaMaximum) {
        finish = true;
    } else if (TrialValue == 0 || CurrentValue == 0 || std::isnan(TrialValue) || std::isnan(CurrentValue)) {
        finish = true;
    } else if (TrialAsProposed && SmallChange()) {
        if (SecondChance != 0) {
            finish = true;
        } else {
            SecondChance = 1;
            // The damping starts again, so that a long step may show a lower
            // point further off before the run is taken as converged. A
            // refused trial gets here only when its step promised no more
            // than the tolerance (SmallChange), so a step across the valley
            // is not met again at the restarted damping.
            CurrentLambda = Lambda;
        }
    }
    const bool base = TBaseMethod::CanFinish();
    return base || finish;
}

void TDampfitMethod::ReleaseRun()
{
    DeleteDerivativesInfo();
    if (RunPrepared && Models)
        for (TTheoreticalModel* model : *Models)
            if (model) model->FreeDerivativeIndexes();
    RunPrepared = false;
    for (std::vector<double>* array : {&A, &DampedA, &B, &DampedB, &Step, &CurrentPoint, &TrialPoint, &ProposedPoint})
        std::vector<double>().swap(*array);
    std::vector<char>().swap(Held);
    std::vector<signed char>().swap(Pushed);
    std::vector<signed char>().swap(TrialPushed);
    std::vector<char>().swap(Effective);
}

void TDampfitMethod::FinishMethod()
{
    // The accepted point goes back into the parameters only after a complete
    // InitMethod; after a failed one the parameters never left their values.
    const bool complete = InitComplete && Size() == ParameterCount();
    InitComplete = false;
    try {
        if (complete) {
            CalculatePointCriterionValue(CurrentPoint.data(), CurrentPoint.data());
            for (int i = 0; i < Size(); ++i)
                (*Parameters)[static_cast<std::size_t>(i)]->SetValue(CurrentPoint[static_cast<std::size_t>(i)]);
        }
    } catch (...) {
        ReleaseRun();
        TBaseMethod::FinishMethod();
        throw;
    }
    ReleaseRun();
    TBaseMethod::FinishMethod();
}

void TDampfitMethod::GetStandardErrors()
{
    // The run's arrays and the models' derivative rows are given back on
    // every way out, memory that runs out among them.
    try {
        InitMethod();
        const int n = Size();
        LibErrorState.Code = 0;
        const TMatrix inverse = Invert(TMatrix(A.data(), n, n));
        // Without memory for the inverse there are no standard errors, but the
        // matrix is not singular: a memory failure, not the inversion's message.
        if (LibErrorState.Code == mecOutOfMemory) throw std::bad_alloc();
        if (LibErrorState.Code != 0)
            throw rtl::Exception("Error while inverting Dampfit matrix: " + LibErrorStateMessage(false, true));
        for (int i = 0; i < n; ++i) {
            TParameterBase* parameter = (*Parameters)[static_cast<std::size_t>(i)];
            if (!parameter->NeedsCIAnalysis) continue;
            parameter->LeftDeviation = rtl::FloatToStr(-inverse.At(i, i));
            parameter->RightDeviation = rtl::FloatToStr(inverse.At(i, i));
        }
    } catch (...) {
        FinishMethod();
        throw;
    }
    FinishMethod();
}
