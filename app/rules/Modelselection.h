#pragma once
// Hands the model chosen in the options for every analysis kind to the
// experiment. The kinds with parameter-dependence charts (fluorescence,
// autocorrelation, crosscorrelation, IATD) redraw them when their units got
// another model, since the old curves belong to the old model's parameters.
//
// A template over the experiment so that the rule is tested with a small
// stand-in; the program uses it with TExperiment.

#include <array>
#include <functional>
#include <string>

#include "framework/Analysiskinds.h"
#include "session/Optionsinfo.h"

// The order in which the kinds are set, and the kinds with dependence charts.
inline constexpr std::array<AnalysisKind, 7> ModelSelectionOrder = {AnalysisKind::Fluorescence,
                                                                    AnalysisKind::Anisotropy,
                                                                    AnalysisKind::Autocorrelation,
                                                                    AnalysisKind::Crosscorrelation,
                                                                    AnalysisKind::IATD,
                                                                    AnalysisKind::FCS,
                                                                    AnalysisKind::FCCS};
inline constexpr std::array<AnalysisKind, 4> DependenceChartKinds = {
    AnalysisKind::Fluorescence, AnalysisKind::Autocorrelation, AnalysisKind::Crosscorrelation, AnalysisKind::IATD};

// `rebuild` (kind) rebuilds the kind's dependence series and resets its chart.
template <class TExperimentLike>
void ApplyModelSelection(TExperimentLike& experiment, const TOptionsInfo& options,
                         const std::function<void(AnalysisKind kind)>& rebuild)
{
    std::array<std::string, DependenceChartKinds.size()> before;
    for (size_t i = 0; i < DependenceChartKinds.size(); ++i)
        before[i] = experiment.GetModelName(DependenceChartKinds[i]);

    for (AnalysisKind kind : ModelSelectionOrder)
        experiment.SetModelName(kind, options.GetAnalysisModel(AnalysisTypeName(kind)));

    for (size_t i = 0; i < DependenceChartKinds.size(); ++i) {
        const AnalysisKind kind = DependenceChartKinds[i];
        if (experiment.GetDataUnitsCount(kind) > 0 && experiment.GetModelName(kind) != before[i] && rebuild)
            rebuild(kind);
    }
}
