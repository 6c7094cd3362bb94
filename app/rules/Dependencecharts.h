#pragma once
// The parameter-dependence curves of the sliding data units: one point per
// sliding unit, at the mid-time of its window, with the value of a fitted
// parameter. The curves belong to the options record (one
// TParameterDependencies per container name of a kind, one TParameterCurve
// per parameter); these routines create, fill, clear and mark them. No Qt:
// the window hands in the chart of a kind as a TCurveChart, shows errors and
// decides when to call.
//
// Every window of a listed sliding unit has its point: the fitted value of
// an analysed container, a gap (NaN, drawn as a break in the line) for one
// that is not, so a stretch of windows that could not be fitted never looks
// like data. A curve's Containers list is kept aligned with its line series:
// entry i is the container of point i. Containers are only compared by
// address, never read through the list, so an entry whose container is gone
// does no harm beyond matching; the lists are emptied together with the
// series.

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"

class TCurveChart;
class TDataContainer;
class TDataUnit;
class TExperiment;
class TOptionsInfo;

// The kinds with a dependence chart, in the order the charts are rebuilt.
inline constexpr std::array<AnalysisKind, 4> DependenceRebuildOrder = {
    AnalysisKind::Fluorescence, AnalysisKind::Autocorrelation, AnalysisKind::Crosscorrelation, AnalysisKind::IATD};
bool HasDependenceChart(AnalysisKind kind);

// The x of a container's point: the middle of the first sample interval of
// its data set. False when the data set has no such interval.
bool ContainerMidTime(const TDataContainer& container, double& x);

// Recreates the curves of the kind from the models of its initial unit: one
// dependence per container name the initial unit has a model for, one curve
// per parameter of that model, on `chart`; then shows the default curves.
// Kinds without a chart: nothing.
void BuildDependenceSeries(TExperiment& experiment, TOptionsInfo& options, AnalysisKind kind, TCurveChart* chart);

// The y of a window without a fitted value.
inline constexpr double Gap = std::numeric_limits<double>::quiet_NaN();

// Adds the points of the unit's containers and moves those already there to
// the current values: the fitted value of an analysed container, a gap for
// one that is not.
void AddUnitToDependenceChart(TOptionsInfo& options, AnalysisKind kind, const TDataUnit& unit);

// Empties every curve of the kind, then adds these units (those of the list
// items after the initial one, each once) in order.
void RebuildDependenceCurves(TOptionsInfo& options, AnalysisKind kind, const std::vector<const TDataUnit*>& units);
// The same for the units of these names; names without a unit are passed
// over, and a name given twice adds its unit once.
void RebuildDependenceCurves(TExperiment& experiment, TOptionsInfo& options, AnalysisKind kind,
                             const std::vector<std::string>& unitNames);

// Empties the markers of the kind and marks the points of the unit's
// analysed containers (none for a gap, for a unit that has no points, e.g.
// the initial unit, or for null).
void MarkUnitPoints(TOptionsInfo& options, AnalysisKind kind, const TDataUnit* unit);
