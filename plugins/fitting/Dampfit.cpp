#include "plugins/fitting/Dampfit.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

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
    SecondChance = 0;
    TrialAsProposed = true;
    CurrentLambda = Lambda;
    for (std::size_t i = 0; i < n; ++i) CurrentPoint[i] = (*Parameters)[i]->Value;
    CurrentValue = Criterion->Value;
    TrialValue = 1.7e308;
    // From here on the models hold derivative storage that FinishMethod must
    // give back, also when a later step fails.
    RunPrepared = true;
    if (Models)
        for (TTheoreticalModel* model : *Models)
            if (model) model->AssignDerivativeIndexes();
    PrepareDerivativesInfo();
    if (!Builder) AfterSetCriterion();
    (this->*Builder)();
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
    try {
        return SolveEquationSystemByGauss(DampedA.data(), DampedB.data(), Step.data(), n);
    } catch (const std::exception&) {
        return false;
    }
}

bool TDampfitMethod::MethodIteration()
{
    const int n = Size();
    if (TrialValue < CurrentValue) CurrentValue = TrialValue;
    // A parameter on one of its margins whose step would leave it stays there
    // for this step (an active bound): the others are solved for without it,
    // so their step is the best one with it held, not one that counts on a
    // move the margin forbids. Holding one can turn the step of another at
    // its margin outwards, hence the repetition (each round holds one more).
    std::fill(Held.begin(), Held.end(), 0);
    bool onMargin = false;
    for (int i = 0; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const TParameterBase* parameter = (*Parameters)[u];
        if (CurrentPoint[u] == parameter->LeftMargin || CurrentPoint[u] == parameter->RightMargin) onMargin = true;
    }
    for (int round = 0; round <= n; ++round) {
        if (!SolveDampedSystem()) {
            // On a margin a model can lose its dependence on another
            // parameter (a decay time of 0 leaves its amplitude idle): such a
            // parameter has no step to take and stays where it is. Anywhere
            // else an idle parameter is a fault of the fit.
            bool idle = false;
            if (onMargin)
                for (int i = 0; i < n; ++i)
                    if (Held[static_cast<std::size_t>(i)] == 0 && A[static_cast<std::size_t>(i) * n + i] == 0) {
                        Held[static_cast<std::size_t>(i)] = 1;
                        idle = true;
                    }
            if (!idle || !SolveDampedSystem()) throw rtl::Exception("Error while solving equation system");
        }
        bool more = false;
        for (int i = 0; i < n; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            if (Held[u] != 0) continue;
            const TParameterBase* parameter = (*Parameters)[u];
            if ((CurrentPoint[u] <= parameter->LeftMargin && Step[u] < 0) ||
                (CurrentPoint[u] >= parameter->RightMargin && Step[u] > 0)) {
                Held[u] = 1;
                more = true;
            }
        }
        if (!more) break;
    }
    // A coordinate whose step passes a margin stops on it: it is held there
    // from the next step on while the optimum lies beyond it.
    bool stopped = false;
    for (int i = 0; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const TParameterBase* parameter = (*Parameters)[u];
        double x = CurrentPoint[u] + Step[u];
        if (Held[u] == 0 && parameter->IsInMargins(CurrentPoint[u])) {
            if (x < parameter->LeftMargin) x = parameter->LeftMargin, stopped = true;
            if (x > parameter->RightMargin) x = parameter->RightMargin, stopped = true;
        }
        TrialPoint[u] = x;
    }
    ProposedPoint = TrialPoint;
    TrialValue = CalculatePointCriterionValue(CurrentPoint.data(), TrialPoint.data());
    TrialAsProposed = !stopped && TrialPoint == ProposedPoint;
    if (TrialValue < CurrentValue) {
        (this->*Builder)();
        CurrentLambda = CurrentLambda / LambdaDecrease;
        std::swap(CurrentPoint, TrialPoint);
    } else {
        CurrentLambda = CurrentLambda * LambdaIncrease;
    }
    return true;
}

bool TDampfitMethod::CanFinish()
{
    bool finish = false;
    if (CurrentLambda > LambdaMaximum) {
        finish = true;
    } else if (TrialValue == 0 || CurrentValue == 0 || std::isnan(TrialValue) || std::isnan(CurrentValue)) {
        finish = true;
    } else if (TrialAsProposed && std::fabs(CurrentValue - TrialValue) / std::fabs(TrialValue) <= SmallestChi2Change) {
        // A trial point that is not the step the method computed (a
        // coordinate stopped on a margin, or put back by the models' checks:
        // a constraint, the held normalisation parameter's margins) says
        // nothing of how near the optimum the fit is. Counted as a small
        // change it ended fits where the checks stopped them, short of an
        // optimum on a margin. A margin stops a coordinate once: from then on
        // it is held there and the steps of the others are judged; a check
        // that refuses keeps refusing until the damping has shortened the
        // step enough.
        // Relative to the magnitude: a negative trial value must not turn
        // every change into a "small" one.
        if (SecondChance != 0) {
            finish = true;
        } else {
            SecondChance = 1;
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
    try {
        InitMethod();
    } catch (...) {
        FinishMethod();
        throw;
    }
    const int n = Size();
    LibErrorState.Code = 0;
    const TMatrix inverse = Invert(TMatrix(A.data(), n, n));
    if (LibErrorState.Code != 0) {
        const std::string message = "Error while inverting Dampfit matrix: " + LibErrorStateMessage(false, true);
        FinishMethod();
        throw rtl::Exception(message);
    }
    for (int i = 0; i < n; ++i) {
        TParameterBase* parameter = (*Parameters)[static_cast<std::size_t>(i)];
        if (!parameter->NeedsCIAnalysis) continue;
        parameter->LeftDeviation = rtl::FloatToStr(-inverse.At(i, i));
        parameter->RightDeviation = rtl::FloatToStr(inverse.At(i, i));
    }
    FinishMethod();
}
