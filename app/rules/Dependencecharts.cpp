#include "app/rules/Dependencecharts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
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
    const TValuesList<double>* interval = ds->SampleIntervals.Item(0);
    if (interval == nullptr || interval->Count() < 2) return false;
    x = (interval->Value(0) + interval->Value(1)) * 0.5;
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

// Calls visit(curve, container, y) for every point the unit's containers
// have on the kind's curves. A window without a fitted value keeps its
// place as a gap (y is Gap), so that the line does not join its neighbours
// across it; also one a stopped pass never reached, which has no parameters
// yet.
template <typename TVisit>
void VisitUnitPoints(TOptionsInfo& options, AnalysisKind kind, const TDataUnit& unit, TVisit&& visit)
{
    for (int c = 0; c < unit.GetContainersCount(); ++c) {
        TDataContainer* container = unit.GetContainer(c);
        TParameterDependencies* dependencies = options.FindDependencies(kind, unit.GetContainerName(c));
        if (container == nullptr || dependencies == nullptr) continue;
        const bool fitted = container->Analyzed;
        for (TParameterCurve* curve : dependencies->Curves) {
            if (!curve->LineSeries) continue;
            const TParameter* parameter = fitted ? container->FindParameter(curve->ParameterName) : nullptr;
            if (fitted && parameter == nullptr) continue;
            visit(*curve, container, fitted ? parameter->Value : Gap);
        }
    }
}

}  // namespace

void AddUnitToDependenceChart(TOptionsInfo& options, AnalysisKind kind, const TDataUnit& unit)
{
    VisitUnitPoints(options, kind, unit, [](TParameterCurve& curve, TDataContainer* container, double y) {
        const int index = IndexOfContainer(curve, container);
        if (index >= 0) {
            // A new value at the same place: the point moves vertically only.
            if (!SameValue(curve.LineSeries->YValue(index), y)) SetPointY(curve, index, y);
        } else {
            double x = 0;
            if (ContainerMidTime(*container, x)) InsertPoint(curve, container, x, y);
        }
    });
}

void RebuildDependenceCurves(TOptionsInfo& options, AnalysisKind kind, const std::vector<const TDataUnit*>& units)
{
    options.ClearDependenceCurves(kind);
    // Each curve's points are gathered first and handed to its series in
    // one step, in the order one insertion at a time gives (x ascending,
    // equal x in the order they came): tens of thousands of sliding units,
    // each point inserted and announced to the chart alone, took a good part
    // of a second.
    struct TGathered {
        TParameterCurve* Curve;
        std::vector<double> X, Y;
        std::vector<TDataContainer*> Containers;
        bool Ascending = true;
    };
    std::vector<TGathered> gathered;
    // Every unit visits the curves in the same order: the next curve is
    // nearly always the one after the last.
    std::size_t next = 0;
    auto slotOf = [&](TParameterCurve& curve) -> TGathered& {
        if (next < gathered.size() && gathered[next].Curve == &curve) return gathered[next++];
        for (std::size_t i = 0; i < gathered.size(); ++i)
            if (gathered[i].Curve == &curve) {
                next = i + 1;
                return gathered[i];
            }
        gathered.push_back({&curve, {}, {}, {}});
        TGathered& added = gathered.back();
        // A curve has a point for nearly every unit.
        added.X.reserve(units.size());
        added.Y.reserve(units.size());
        added.Containers.reserve(units.size());
        next = gathered.size();
        return added;
    };
    for (const TDataUnit* unit : units) {
        if (unit == nullptr) continue;
        VisitUnitPoints(options, kind, *unit, [&](TParameterCurve& curve, TDataContainer* container, double y) {
            double x = 0;
            if (!ContainerMidTime(*container, x)) return;
            TGathered& g = slotOf(curve);
            if (!g.X.empty() && x < g.X.back()) g.Ascending = false;
            g.X.push_back(x);
            g.Y.push_back(y);
            g.Containers.push_back(container);
        });
    }
    for (TGathered& g : gathered) {
        if (!g.Ascending) {
            // Sliding windows come in time order; other units are put in it.
            std::vector<std::size_t> order(g.X.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&g](std::size_t a, std::size_t b) { return g.X[a] < g.X[b]; });
            TGathered sorted{g.Curve, {}, {}, {}};
            for (std::size_t i : order) {
                sorted.X.push_back(g.X[i]);
                sorted.Y.push_back(g.Y[i]);
                sorted.Containers.push_back(g.Containers[i]);
            }
            g = std::move(sorted);
        }
        g.Curve->Containers = std::move(g.Containers);
        g.Curve->LineSeries->SetPoints(std::move(g.X), std::move(g.Y));
    }
}

void RebuildDependenceCurves(TExperiment& experiment, TOptionsInfo& options, AnalysisKind kind,
                             const std::vector<std::string>& unitNames)
{
    std::vector<const TDataUnit*> units;
    std::unordered_set<const TDataUnit*> added;
    for (const std::string& name : unitNames)
        if (const TDataUnit* unit = experiment.FindDataUnit(kind, name); unit != nullptr && added.insert(unit).second)
            units.push_back(unit);
    RebuildDependenceCurves(options, kind, units);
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
