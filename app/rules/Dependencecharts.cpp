#include "app/rules/Dependencecharts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "framework/Analysiskinds.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "session/Optionsinfo.h"
#include "rtl/Numbertext.h"

namespace {

int IndexOfContainer(const TParameterCurve& curve, const TDataContainer* container)
{
    const auto it = std::find(curve.Containers.begin(), curve.Containers.end(), container);
    return it == curve.Containers.end() ? -1 : static_cast<int>(it - curve.Containers.begin());
}

// Puts the point into the line series (which keeps x ascending) and its
// container at the same index.
void InsertPoint(TParameterCurve& curve, TDataContainer* container, double x, double y)
{
    int index = curve.LineSeries->AddXY(x, y);
    index = std::clamp(index, 0, static_cast<int>(curve.Containers.size()));
    curve.Containers.insert(curve.Containers.begin() + index, container);
}

// A new y for point `index`; its x and its place stay. The series can only
// add and delete, so the points from there on go back in their order.
void SetPointY(TParameterCurve& curve, int index, double y)
{
    TCurveSeries& series = *curve.LineSeries;
    std::vector<double> xs, ys;
    for (int i = index; i < series.Count(); ++i) {
        xs.push_back(series.XValue(i));
        ys.push_back(i == index ? y : series.YValue(i));
    }
    while (series.Count() > index) series.Delete(series.Count() - 1);
    for (size_t i = 0; i < xs.size(); ++i) series.AddXY(xs[i], ys[i]);
}

// Equal values, or two gaps.
bool SameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

bool HasDependenceChart(AnalysisKind kind)
{
    return kind == AnalysisKind::Fluorescence || kind == AnalysisKind::Autocorrelation || kind == AnalysisKind::IATD ||
           kind == AnalysisKind::Crosscorrelation;
}

bool ContainerMidTime(const TDataContainer& container, double& x)
{
    const TFluorDataSet* ds = container.DataSet.get();
    if (ds == nullptr || ds->SampleIntervals.Count() < 1) return false;
    TValuesList<double> interval;
    ds->GetSampleInterval(0, interval);
    if (interval.Count() < 2) return false;
    x = (interval.Value(0) + interval.Value(1)) * 0.5;
    return true;
}

void BuildDependenceSeries(TExperiment& experiment, TOptionsInfo& options, AnalysisKind kind, TCurveChart* chart)
{
    if (!HasDependenceChart(kind)) return;
    options.ClearDependencies(kind);
    rtl::TStringList models;
    experiment.GetInitialModels(kind, models);
    TDataUnit* initial = experiment.FindDataUnit(kind, InitialDataUnitName);
    for (int i = 0; i < models.Count(); ++i) {
        const std::string name = models.Names(i);
        TParameterDependencies* dependencies = options.AddDependencies(kind, name);
        // The line holds the model's address; the experiment answers the same
        // model by name, which needs no trust in the text.
        TTheoreticalModel* model = experiment.GetModel(kind, name);
        TDataContainer* container = initial != nullptr ? initial->FindContainer(name) : nullptr;
        if (dependencies == nullptr || model == nullptr || container == nullptr) continue;
        // The model's parameter set can depend on the data it describes.
        try {
            experiment.AttachContainer(model, container);
            for (int p = 0; p < model->ParameterCount(); ++p) dependencies->AddCurve(model->Parameter(p)->Name, chart);
        } catch (...) {
            // Let the data set go without storing what may be half-loaded.
            if (container->DataSet->Model == model) model->RemoveDataSet(container->DataSet.get());
            throw;
        }
        experiment.DetachContainer(model, container);
    }
    if (kind == AnalysisKind::IATD) {
        for (const char* text : {"Nc", "Nl", "Nc/Nl"}) options.ShowDefaultCurves(kind, text);
    } else {
        options.ShowDefaultCurves(kind, "tau");
    }
}

namespace {

// `placed`: the unit's containers may have points on the curves already,
// which are looked for and moved; without, every point is new.
void AddUnitPoints(TOptionsInfo& options, AnalysisKind kind, const TDataUnit& unit, bool placed)
{
    for (int c = 0; c < unit.GetContainersCount(); ++c) {
        const std::string name = unit.GetContainerName(c);
        TDataContainer* container = unit.FindContainer(name);
        TParameterDependencies* dependencies = options.FindDependencies(kind, name);
        if (container == nullptr || dependencies == nullptr) continue;
        for (TParameterCurve* curve : dependencies->Curves) {
            if (!curve->LineSeries) continue;
            // A window without a fitted value keeps its place as a gap, so
            // that the line does not join its neighbours across it; also one
            // a stopped pass never reached, which has no parameters yet.
            const TParameter* parameter = container->FindParameter(curve->ParameterName);
            const bool fitted = container->Analyzed;
            if (fitted && parameter == nullptr) continue;
            const double y = fitted ? parameter->Value : Gap;
            const int index = placed ? IndexOfContainer(*curve, container) : -1;
            if (index >= 0) {
                // A new value at the same place: the point moves vertically
                // only.
                if (!SameValue(curve->LineSeries->YValue(index), y)) SetPointY(*curve, index, y);
            } else {
                double x = 0;
                if (ContainerMidTime(*container, x)) InsertPoint(*curve, container, x, y);
            }
        }
    }
}

}  // namespace

void AddUnitToDependenceChart(TOptionsInfo& options, AnalysisKind kind, const TDataUnit& unit)
{
    AddUnitPoints(options, kind, unit, true);
}

void RebuildDependenceCurves(TExperiment& experiment, TOptionsInfo& options, AnalysisKind kind,
                             const std::vector<std::string>& unitNames)
{
    options.ClearDependenceCurves(kind);
    // The curves start empty: a unit's points need no search among the
    // others' (tens of thousands of sliding units). A name given twice adds
    // its unit once.
    std::unordered_set<const TDataUnit*> added;
    for (const std::string& name : unitNames)
        if (const TDataUnit* unit = experiment.FindDataUnit(kind, name); unit != nullptr && added.insert(unit).second)
            AddUnitPoints(options, kind, *unit, false);
}

void MarkUnitPoints(TOptionsInfo& options, AnalysisKind kind, const TDataUnit* unit)
{
    options.ClearDependenceMarkers(kind);
    if (unit == nullptr) return;
    for (int c = 0; c < unit->GetContainersCount(); ++c) {
        const std::string name = unit->GetContainerName(c);
        const TDataContainer* container = unit->FindContainer(name);
        TParameterDependencies* dependencies = options.FindDependencies(kind, name);
        if (container == nullptr || dependencies == nullptr || !container->Analyzed) continue;
        for (TParameterCurve* curve : dependencies->Curves) {
            if (!curve->LineSeries || !curve->MarkerSeries) continue;
            const int index = IndexOfContainer(*curve, container);
            if (index < 0 || index >= curve->LineSeries->Count()) continue;
            curve->MarkerSeries->AddXY(curve->LineSeries->XValue(index), curve->LineSeries->YValue(index));
        }
    }
}
