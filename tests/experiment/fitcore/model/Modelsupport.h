#pragma once
// Shared set-up of the model-base tests: data sets with given flags and the
// test model, either linked in or loaded from its plug-in.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "experiment/Fluordataset.h"
#include "Frametestmodel.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "framework/Parameters.h"
#include "experiment/fitcore/Thmodel.h"

struct TDataSetFlags {
    bool convolution = false;
    bool polarization = false;
    bool background = false;
    bool reference = false;
    std::uint8_t characteristic = chDecay;
};

// A data set of `channels` binned channels, window start..end, with every
// array the flags call for allocated and filled with positive random values.
inline std::unique_ptr<TFluorDataSet> MakeDataSet(const TDataSetFlags& flags, int channels = 64, int start = 0,
                                                  int end = -1, unsigned seed = 1)
{
    auto ds = std::make_unique<TFluorDataSet>();
    ds->Name = "ds";
    ds->SetChannelsCount(channels);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(end < 0 ? channels - 1 : end);
    ds->SetStartChannelForAnalysis(start);
    ds->SetTimeStep(0.05);
    ds->SetConvolution(flags.convolution);
    ds->SetPolarization(flags.polarization);
    ds->SetBackground(flags.background);
    ds->SetIsReference(flags.reference);
    ds->SetCharacteristic(flags.characteristic);
    ds->AllocateArrays();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.1, 1.0);
    for (double* curve : {ds->ScatterCurve, ds->SecondScatterCurve, ds->ThirdScatterCurve, ds->BackgroundCurve,
                          ds->BackgroundPerpendicular, ds->Experiment[ccTotal], ds->Experiment[ccAnisotropy]})
        if (curve != nullptr)
            for (int j = 0; j < channels; ++j) curve[j] = value(random);
    return ds;
}

inline std::vector<std::string> ParameterNames(TTheoreticalModel& model)
{
    std::vector<std::string> names;
    for (int i = 0; i < model.ParameterCount(); ++i) names.push_back(model.Parameter(i)->Name);
    return names;
}

// The test model loaded from its plug-in through the program's model loader,
// with fluorescence analysis on.
class PluginModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loader_.SetFolder(FRAMETEST_FOLDER);
        Model = loader_.CreateObject("Frametest");
        ASSERT_NE(Model, nullptr);
        Model->SetFluorescenceAnalysis(true);
    }
    void TearDown() override
    {
        if (Model != nullptr) loader_.FreeObject(Model);
    }

    TParameter* P(const char* name) { return Model->ParameterWithName(name); }

    TTheoreticalModel* Model = nullptr;

private:
    TModelsLoader loader_;
};
