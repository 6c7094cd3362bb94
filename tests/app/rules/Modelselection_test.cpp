// Handing the options' model choices to the experiment, with a stand-in
// experiment that records what it is told.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "app/rules/Modelselection.h"
#include "session/Optionsinfo.h"

namespace {

// Stands in for the experiment with plain maps keyed by kind number: Models holds each kind's
// model name, Units its count of data units, and SetCalls every SetModelName call in the order it
// came.
struct TFakeExperiment {
    std::map<int, std::string> Models;
    std::map<int, int> Units;
    std::vector<std::pair<int, std::string>> SetCalls;

    // Returns an empty string for a kind with no model recorded.
    std::string GetModelName(AnalysisKind kind) const
    {
        auto at = Models.find(AnalysisKindNumber(kind));
        return at == Models.end() ? std::string() : at->second;
    }
    void SetModelName(AnalysisKind kind, const std::string& name)
    {
        SetCalls.emplace_back(AnalysisKindNumber(kind), name);
        Models[AnalysisKindNumber(kind)] = name;
    }
    // A kind absent from Units holds zero units, which the first test relies on when it expects no
    // rebuild.
    int GetDataUnitsCount(AnalysisKind kind) const
    {
        auto at = Units.find(AnalysisKindNumber(kind));
        return at == Units.end() ? 0 : at->second;
    }
};

// Options naming model "M<kind>" for every kind.
void ChooseModels(TOptionsInfo& options, const std::string& prefix)
{
    // Each kind is set under its type name, so prefix "M" gives kind 3 the model "M3".
    for (AnalysisKind kind : AllAnalysisKinds)
        options.SetAnalysisModel(AnalysisTypeName(kind), prefix + std::to_string(AnalysisKindNumber(kind)));
}

}  // namespace

TEST(ApplyModelSelection, SetsEveryKindInTheFixedOrder)
{
    TOptionsInfo options(nullptr);
    ChooseModels(options, "M");
    TFakeExperiment experiment;
    std::vector<int> rebuilt;
    ApplyModelSelection(experiment, options, [&](AnalysisKind kind) { rebuilt.push_back(AnalysisKindNumber(kind)); });

    // Kinds 4 to 6 are set in reverse, 6, 5, 4, between kinds 3 and 7; the test pins this order
    // exactly.
    const std::vector<std::pair<int, std::string>> expected = {{1, "M1"}, {2, "M2"}, {3, "M3"}, {6, "M6"},
                                                               {5, "M5"}, {4, "M4"}, {7, "M7"}};
    EXPECT_EQ(experiment.SetCalls, expected);
    // No kind holds units: nothing to redraw.
    EXPECT_TRUE(rebuilt.empty());
}

TEST(ApplyModelSelection, RebuildsOnlyChartedKindsWithUnitsWhoseModelChanged)
{
    TOptionsInfo options(nullptr);
    ChooseModels(options, "Old");
    TFakeExperiment experiment;
    for (AnalysisKind kind : AllAnalysisKinds) {
        experiment.Models[AnalysisKindNumber(kind)] = "Old" + std::to_string(AnalysisKindNumber(kind));
        experiment.Units[AnalysisKindNumber(kind)] = 3;
    }
    // Every kind gets a new model; kind 3 keeps its own; kind 6 has no units.
    ChooseModels(options, "New");
    options.SetAnalysisModel("Autocorrelation", "Old3");
    experiment.Units[6] = 0;

    std::vector<int> rebuilt;
    ApplyModelSelection(experiment, options, [&](AnalysisKind kind) { rebuilt.push_back(AnalysisKindNumber(kind)); });
    // Anisotropy, FCS and FCCS have no dependence charts; the order is 1, 3, 6, 5.
    EXPECT_EQ(rebuilt, (std::vector<int>{1, 5}));
    // A kind without a chart still gets its new model; only the rebuild is skipped.
    EXPECT_EQ(experiment.GetModelName(AnalysisKind::Anisotropy), "New2");
    EXPECT_EQ(experiment.GetModelName(AnalysisKind::Autocorrelation), "Old3");
}

TEST(ApplyModelSelection, SameChoicesRebuildNothing)
{
    TOptionsInfo options(nullptr);
    ChooseModels(options, "M");
    TFakeExperiment experiment;
    for (AnalysisKind kind : AllAnalysisKinds) experiment.Units[AnalysisKindNumber(kind)] = 2;
    // The first call brings the experiment into line with the options, so the second sees no model
    // change in any kind although each kind has two units.
    ApplyModelSelection(experiment, options, {});
    int rebuilds = 0;
    ApplyModelSelection(experiment, options, [&](AnalysisKind) { ++rebuilds; });
    EXPECT_EQ(rebuilds, 0);
}
