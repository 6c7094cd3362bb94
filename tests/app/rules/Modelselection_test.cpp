// Handing the options' model choices to the experiment, with a stand-in
// experiment that records what it is told.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "app/Modelselection.h"
#include "dialogs/Optionsinfo.h"

namespace {

struct TFakeExperiment {
    std::map<int, std::string> Models;
    std::map<int, int> Units;
    std::vector<std::pair<int, std::string>> SetCalls;

    std::string GetModelName(int kind) const
    {
        auto at = Models.find(kind);
        return at == Models.end() ? std::string() : at->second;
    }
    void SetModelName(int kind, const std::string& name)
    {
        SetCalls.emplace_back(kind, name);
        Models[kind] = name;
    }
    int GetDataUnitsCount(int kind) const
    {
        auto at = Units.find(kind);
        return at == Units.end() ? 0 : at->second;
    }
};

// Options naming model "M<kind>" for every kind.
void ChooseModels(TOptionsInfo& options, const std::string& prefix)
{
    for (int kind = 1; kind <= 7; ++kind)
        options.SetAnalysisModel(AnalysisTypeName(kind), prefix + std::to_string(kind));
}

}  // namespace

TEST(ApplyModelSelection, SetsEveryKindInTheFixedOrder)
{
    TOptionsInfo options(nullptr);
    ChooseModels(options, "M");
    TFakeExperiment experiment;
    std::vector<int> rebuilt;
    ApplyModelSelection(experiment, options, [&](int kind) { rebuilt.push_back(kind); });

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
    for (int kind = 1; kind <= 7; ++kind) {
        experiment.Models[kind] = "Old" + std::to_string(kind);
        experiment.Units[kind] = 3;
    }
    // Every kind gets a new model; kind 3 keeps its own; kind 6 has no units.
    ChooseModels(options, "New");
    options.SetAnalysisModel("Autocorrelation", "Old3");
    experiment.Units[6] = 0;

    std::vector<int> rebuilt;
    ApplyModelSelection(experiment, options, [&](int kind) { rebuilt.push_back(kind); });
    // Anisotropy, FCS and FCCS have no dependence charts; the order is 1, 3, 6, 5.
    EXPECT_EQ(rebuilt, (std::vector<int>{1, 5}));
    EXPECT_EQ(experiment.GetModelName(2), "New2");
    EXPECT_EQ(experiment.GetModelName(3), "Old3");
}

TEST(ApplyModelSelection, SameChoicesRebuildNothing)
{
    TOptionsInfo options(nullptr);
    ChooseModels(options, "M");
    TFakeExperiment experiment;
    for (int kind = 1; kind <= 7; ++kind) experiment.Units[kind] = 2;
    ApplyModelSelection(experiment, options, {});
    int rebuilds = 0;
    ApplyModelSelection(experiment, options, [&](int) { ++rebuilds; });
    EXPECT_EQ(rebuilds, 0);
}
