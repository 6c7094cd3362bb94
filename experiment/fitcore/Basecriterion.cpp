// The criterion's evaluation, its method and its stored results. The
// residual pass lives with the constructor in Basecriterionresiduals.cpp.

#include "experiment/fitcore/Basecriterion.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "experiment/fitcore/Basemethod.h"
#include "SysLib/Conversions.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Numbertext.h"
#include "rtl/Scopeguard.h"

TMethodsLoader* CriterionMethodsLoader = nullptr;

// ---------------------------------------------------------------- method

void TBaseCriterion::SetMethod(const std::string& type)
{
    TFitParameterList* parameters = Method ? Method->Parameters : nullptr;
    FreeMethod();
    if (CriterionMethodsLoader == nullptr) {
        ShowMissingLibraryError(type);
        return;
    }
    Method = CriterionMethodsLoader->CreateObject(type);
    if (Method == nullptr) return;
    Method->Models = Models;
    Method->SetCriterion(this);
    Method->Parameters = parameters;
}

void TBaseCriterion::FreeMethod()
{
    if (Method == nullptr) return;
    if (CriterionMethodsLoader == nullptr) {
        Method = nullptr;
        return;
    }
    CriterionMethodsLoader->FreeObject(Method);
    Method = nullptr;
}

// ---------------------------------------------------------------- evaluation

TTheoreticalModel* TBaseCriterion::ModelOfDataSet(const TFluorDataSet* dataSet) const
{
    // Attaching links a data set and its model both ways, and the experiment
    // puts a container's model and data set into the criterion's lists
    // together, so a data set's model is the one of ours that holds it.
    if (!Models || !dataSet) return nullptr;
    for (TTheoreticalModel* model : *Models) {
        if (!model) continue;
        const auto& attached = model->DataSets;
        if (std::find(attached.begin(), attached.end(), dataSet) != attached.end()) return model;
    }
    return nullptr;
}

void TBaseCriterion::Calculate()
{
    Value = ParallelValue = PerpendicularValue = 0;
    ValueCount = ParallelCount = PerpendicularCount = -1;
    CalculateResiduals();

    const bool outsideFit = State == csIdle || State == csFinishing;
    if (outsideFit) ResultLines.Clear();
    if (DataSets) {
        for (TFluorDataSet* dataSet : *DataSets) {
            TTheoreticalModel* model = ModelOfDataSet(dataSet);
            if (!model) continue;
            CalculateDataSetCriterion(dataSet, LastValues);
            if (!outsideFit) continue;
            const std::string type = GetType();
            if (model->AnisotropyFit) {
                ResultLines.AddObject(type + " total: " + FormatNumber3(LastValues[0]), dataSet);
                ResultLines.AddObject(type + " parallel: " + FormatNumber3(LastValues[1]), dataSet);
                ResultLines.AddObject(type + " perpendicular: " + FormatNumber3(LastValues[2]), dataSet);
            } else {
                ResultLines.AddObject(type + ": " + FormatNumber3(LastValues[0]), dataSet);
            }
        }
    }

    // While the method runs it compares its points by the value per degree
    // of freedom of the parameters it moves; the fit's result is the value
    // per degree of freedom of every parameter the fit determined, the one
    // a model holds for the counts too (also while the model still holds
    // it, as when the method evaluates its result).
    const int fitted = outsideFit ? FittedParameterCount()
                                  : (Method && Method->Parameters ? static_cast<int>(Method->Parameters->size()) : 0);
    ValueCount -= fitted;
    ParallelCount -= fitted;
    PerpendicularCount -= fitted;
    if (ValueCount > 0) Value /= ValueCount;
    if (ParallelCount > 0) ParallelValue /= ParallelCount;
    if (PerpendicularCount > 0) PerpendicularValue /= PerpendicularCount;

    if (outsideFit) Update();
}

int TBaseCriterion::FittedParameterCount() const
{
    if (RunParameterCount >= 0) return RunParameterCount;
    int fitted = Method && Method->Parameters ? static_cast<int>(Method->Parameters->size()) : 0;
    // A parameter a model holds out of the method's list for the counts is
    // fitted all the same, and goes back into the list when the fit ends.
    if (Models)
        for (const TTheoreticalModel* model : *Models)
            if (model && model->NormalizationParameter != nullptr && model->NormalizationPosition >= 0) ++fitted;
    return fitted;
}

int TBaseCriterion::FreeParameterCountOf(TTheoreticalModel* model)
{
    int count = 0;
    for (int i = 0; i < model->ParameterCount(); ++i)
        if (!model->Parameter(i)->Fixed) ++count;
    if (model->AnisotropyFit)
        for (int i = 0; i < model->AnisotropyParameterCount(); ++i)
            if (!model->AnisotropyParameter(i)->Fixed) ++count;
    return count;
}

int TBaseCriterion::FittedParameterCountOf(TTheoreticalModel* model) const
{
    if (!model) return 0;
    for (const auto& [noted, count] : RunModelParameterCounts)
        if (noted == model) return count;
    int count = FreeParameterCountOf(model);
    // Outside a run nothing is held, unless a model was prepared by hand.
    if (model->NormalizationParameter != nullptr && model->NormalizationParameter->Fixed) ++count;
    return count;
}

void TBaseCriterion::NoteRunParameterCounts()
{
    ForgetRunParameterCounts();
    if (Models) {
        RunModelParameterCounts.reserve(Models->size());
        for (TTheoreticalModel* model : *Models)
            if (model) RunModelParameterCounts.emplace_back(model, FittedParameterCountOf(model));
    }
    RunParameterCount = FittedParameterCount();
}

void TBaseCriterion::ForgetRunParameterCounts() noexcept
{
    RunParameterCount = -1;
    RunModelParameterCounts.clear();
}

void TBaseCriterion::CalculateResult()
{
    // The curves of the result are those of its parameters, the held one at
    // its value, as the models draw them once the fit is over; not the
    // combination of the two curves the value came from, which agrees with
    // them only to rounding.
    std::vector<std::pair<TTheoreticalModel*, bool>> combining;
    if (Models)
        for (TTheoreticalModel* model : *Models)
            if (model) combining.emplace_back(model, model->CombineHeldCurvesOn);
    // The state and the models' setting go back however the evaluation ends.
    const rtl::TScopeGuard restore([this, state = State, &combining]() noexcept {
        State = state;
        for (const auto& [model, on] : combining) model->CombineHeldCurvesOn = on;
    });
    for (const auto& entry : combining) entry.first->CombineHeldCurvesOn = false;
    State = csFinishing;
    Calculate();
}

// ---------------------------------------------------------------- storage

std::vector<int> TBaseCriterion::ResultLinesOf(const TFluorDataSet* dataSet) const
{
    std::vector<int> lines;
    for (int i = 0; i < ResultLines.Count(); ++i)
        if (ResultLines.Objects(i) == dataSet) lines.push_back(i);
    return lines;
}

void TBaseCriterion::SaveResultsToDataBase(TFluorDataSet* dataSet, TDBInfoNode* node)
{
    TDBInfoNode* nodes[3];
    for (TDBInfoNode*& sub : nodes) sub = node->Add();
    node->Add();
    if (Modified || !DataSets || !dataSet) return;
    if (std::find(DataSets->begin(), DataSets->end(), dataSet) == DataSets->end()) return;
    if (!ModelOfDataSet(dataSet)) return;
    // The lines carry their data set, so a data set without a model before
    // this one cannot shift it onto another data set's line.
    const std::vector<int> lines = ResultLinesOf(dataSet);
    for (std::size_t k = 0; k < lines.size() && k < 3; ++k) {
        const std::string& line = ResultLines.Strings(lines[k]);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        nodes[k]->Fields.Add(line.substr(0, colon) + "=" + rtl::Trim(line.substr(colon + 1)));
    }
}

void TBaseCriterion::LoadResultsFromDataBase(int, TDBInfoNode* node)
{
    if (!node) return;
    for (int k = 0; k < 3; ++k) {
        const TDBInfoNode* sub = node->SubNode(k);
        if (!sub) continue;
        for (int i = 0; i < sub->Fields.Count(); ++i)
            ResultLines.Add(sub->Fields.Names(i) + ": " + sub->Fields.ValueFromIndex(i));
    }
}

namespace {

// The value as its display text shows it: what the user saw is what is kept.
double AtDisplayPrecision(double x)
{
    double shown = x;
    // A text that is no number (not a finite value) keeps the value itself.
    return rtl::TryStrToFloat(FormatNumber3(x), shown) ? shown : x;
}

}  // namespace

void TBaseCriterion::SaveToDataBase(TDBInfoNode* node)
{
    TBaseObject::SaveToDataBase(node);
    const std::string type = GetType();
    node->Fields.Add("Class=Criterion");
    node->Fields.Add("CIProbability=" + FloatToPointText(CIProbability));
    node->Fields.Add(type + "=" + FloatToPointText(AtDisplayPrecision(Value)));
    node->Fields.Add(type + "Parallel=" + FloatToPointText(AtDisplayPrecision(ParallelValue)));
    node->Fields.Add(type + "Perpendicular=" + FloatToPointText(AtDisplayPrecision(PerpendicularValue)));
}

void TBaseCriterion::LoadFromDataBase(TDBInfoNode* node)
{
    const std::string type = GetType();
    const double probability = PointTextToFloat(node->Value("CIProbability"));
    const double value = PointTextToFloat(node->Value(type));
    const double parallel = PointTextToFloat(node->Value(type + "Parallel"));
    const double perpendicular = PointTextToFloat(node->Value(type + "Perpendicular"));
    CIProbability = probability;
    Value = value;
    ParallelValue = parallel;
    PerpendicularValue = perpendicular;
    TBaseObject::LoadFromDataBase(node);
}
