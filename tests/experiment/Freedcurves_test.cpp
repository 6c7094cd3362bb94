// A data set whose curves were freed (its unit's generation was stopped or
// failed) keeps none: a model attached meanwhile is lent arrays that go
// again when it leaves, and only a new description's Refresh gives it
// curves to keep.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Testmodel.h"
#include "experiment/Fluordataset.h"

namespace {

// The names of the arrays the data set holds.
std::vector<std::string> Held(const TFluorDataSet& ds)
{
    const std::pair<const char*, const double*> arrays[] = {
        {"Time", ds.Time},
        {"Total", ds.Experiment[ccTotal]},
        {"Parallel", ds.Experiment[ccParallel]},
        {"Perpendicular", ds.Experiment[ccPerpendicular]},
        {"Anisotropy", ds.Experiment[ccAnisotropy]},
        {"Weights", ds.Weights[ccTotal]},
        {"WeightsParallel", ds.Weights[ccParallel]},
        {"Scatter", ds.ScatterCurve},
        {"SecondScatter", ds.SecondScatterCurve},
        {"ThirdScatter", ds.ThirdScatterCurve},
        {"Background", ds.BackgroundCurve},
        {"BackgroundPerpendicular", ds.BackgroundPerpendicular},
        {"ThTotal", ds.ThTotal},
        {"ThAnisotropy", ds.ThAnisotropy},
        {"RTotal", ds.RTotal},
        {"CTotal", ds.CTotal},
        {"CPerpendicular", ds.CPerpendicular},
    };
    std::vector<std::string> held;
    for (const auto& [name, values] : arrays)
        if (values != nullptr) held.emplace_back(name);
    return held;
}

std::vector<std::string> Measured()
{
    return {"Time", "Total", "Scatter", "Background"};
}

}  // namespace

TEST(FreedCurvesTest, AFreedDataSetLendsArraysToAModelAndKeepsNoneUntilRefreshed)
{
    TFluorDataSet ds;
    ds.SetPolarization(true);
    ds.SetConvolution(true);
    ds.SetChannelsCount(64);
    ds.AllocateArrays();
    ASSERT_EQ(Held(ds).size(), 17u);
    ds.Experiment[ccTotal][3] = 5;

    ds.FreeCurves();
    EXPECT_TRUE(ds.CurvesFreed());
    EXPECT_EQ(Held(ds), std::vector<std::string>{});

    // A model that attaches writes the model's arrays and reads the
    // measured ones: they are there, zero-filled, while it stays.
    TTestModel model;
    model.AddDataSet(&ds);
    EXPECT_EQ(Held(ds).size(), 17u);
    EXPECT_EQ(ds.Experiment[ccTotal][3], 0);
    // Freed under the model, its own arrays stay until it leaves.
    ds.FreeCurves();
    EXPECT_EQ(Held(ds), (std::vector<std::string>{"ThTotal", "ThAnisotropy", "RTotal", "CTotal", "CPerpendicular"}));
    model.AddDataSet(&ds);
    model.RemoveDataSet(&ds);
    EXPECT_EQ(ds.Model, nullptr);
    EXPECT_EQ(Held(ds), std::vector<std::string>{});

    // A new description's curves are kept.
    ds.Refresh();
    EXPECT_FALSE(ds.CurvesFreed());
    EXPECT_EQ(Held(ds), Measured());
    model.AddDataSet(&ds);
    model.RemoveDataSet(&ds);
    EXPECT_EQ(Held(ds).size(), 17u);
}
