// The whole road through the real plug-ins: a synthetic SPC measurement,
// generation of the units, and a fit through the criterion, the damped
// least-squares method and the model plug-ins from the build's own Lib/.
// These wait for the plug-ins they need; each says which.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "Anisotropymeasurement.h"
#include "experiment/fitcore/Basecriterion.h"
#include "Buildlib.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Experiment.h"
#include "Experimentfixture.h"
#include "experiment/Fluordataset.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "Tempfolder.h"

namespace {

// The program's loader over the build's Lib/ for one test, gone again
// however the test ends.
struct TBuildLoader {
    TDllLoader Loader{BuildLib};
    TBuildLoader() { DllLoader = &Loader; }
    ~TBuildLoader() { DllLoader = nullptr; }
};

// The program's experiment over one measurement file, with one unit of
// `kind` ("DataSet_Initial", one container "Total") for `model`.
struct TFileRun {
    THeadlessServices services;
    TExperiment experiment;
    TTeskFlowSource reader;
    TDataContainer* container = nullptr;

    TFileRun(const std::string& file, AnalysisKind kind, const char* model)
    {
        services.Connect(&experiment);
        reader.SetFileNames(file);
        experiment.SampleCalculator->SetFlowSource(&reader);
        experiment.SetModelName(kind, model);
        container = experiment.AddDataUnit(kind, "DataSet_Initial")->AddContainer("Total");
    }

    // The unit's model, given its starting values as the main window does
    // after a generation; null without one.
    TTheoreticalModel* StartModel(AnalysisKind kind)
    {
        TTheoreticalModel* model = experiment.GetModel(kind, "Total");
        if (model == nullptr) return nullptr;
        experiment.AttachContainer(model, container);
        model->SetInitialValues();
        experiment.DetachContainer(model, container);
        return model;
    }
};

// The experiment of the program: the criterion plug-in found first is the
// multinomial one, and it comes with its method.
TEST(EndToEndTest, ConstructionSelectsTheMultinomialCriterion)
{
    if (!HasPlugin("Criter/Kestrin.so") || !HasPlugin("Methods/Dampfit.so"))
        GTEST_SKIP() << "Waits for the Kestrin criterion and the Dampfit method plug-ins";
    TBuildLoader loader;
    {
        TExperiment experiment;
        ASSERT_NE(experiment.Criterion, nullptr);
        EXPECT_EQ(experiment.Criterion->GetType(), "MLE Multinomial");
        ASSERT_NE(experiment.Criterion->Method, nullptr);
        EXPECT_EQ(experiment.Criterion->Method->GetType(), "Dampfit");
    }
}

// An anisotropy unit generated from a measurement with a known anisotropy
// decay, given its starting values by the model as the main window does
// after a generation, and fitted through Kestrin, Dampfit and the Anisotropy
// model: r0 and the rotational correlation time come back, with the
// criterion value and the residuals stored.
//
// The instrument response plays no part: an anisotropy unit is built from
// the sample stream alone. The lifetime is not among the results either: no
// model plug-in fits the total decay yet (the Anisotropy model serves
// anisotropy units only); HeadlessRoadTest recovers it with a scripted fit.
TEST(EndToEndTest, AnisotropyDecayThroughTheRealPlugins)
{
    if (!HasPlugin("Criter/Kestrin.so") || !HasPlugin("Methods/Dampfit.so") || !HasPlugin("Models/Anisotropy.so"))
        GTEST_SKIP() << "Waits for the Kestrin criterion, the Dampfit method and the Anisotropy model plug-ins";

    using anisotropymeasurement::R0;
    using anisotropymeasurement::Rotation;
    TTempFolder folder;
    anisotropymeasurement::Write(folder.File("anisotropy.spc"));

    rtl::SetDecimalSeparator('.');
    TBuildLoader loader;
    {
        TFileRun run(folder.File("anisotropy.spc"), AnalysisKind::Anisotropy, "Anisotropy");
        auto& [services, experiment, reader, container] = run;
        TFluorDataSet& ds = *container->DataSet;
        anisotropymeasurement::SetUpDataSet(ds);

        experiment.GenerateDataUnits(AnalysisKind::Anisotropy, services.InitialPredicate());
        ASSERT_EQ(experiment.GetGenerationError(), "");
        ASSERT_NE(run.StartModel(AnalysisKind::Anisotropy), nullptr);

        experiment.AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");

        EXPECT_TRUE(container->Analyzed);
        ASSERT_NE(container->FindParameter("r1"), nullptr);
        EXPECT_NEAR(container->FindParameter("r1")->Value, R0, 0.02 * R0);
        EXPECT_NEAR(container->FindParameter("phi1")->Value, Rotation, 0.03 * Rotation);
        EXPECT_NEAR(container->FindParameter("r_inf")->Value, 0, 0.005);
        EXPECT_TRUE(std::isfinite(container->CriterionValue));
        EXPECT_GT(container->CriterionValue, 0);
        EXPECT_LT(container->CriterionValue, 0.01);
        double largest = 0;
        for (int i = 0; i < ds.AnalysedChannelsCount; ++i) largest = std::max(largest, std::abs(ds.RTotal[i]));
        EXPECT_GT(largest, 0);
        EXPECT_FALSE(std::isnan(largest));
        EXPECT_EQ(services.Lines.back(), "");
        EXPECT_EQ(services.Lines[services.Lines.size() - 2], "Anisotropy analysis is finished.");
        EXPECT_EQ(ds.Model, nullptr);
        services.Connect(nullptr);
    }
}

// The same road for an autocorrelation unit and a correlation model: the
// photons of a blinking emitter (on and off with the same rate k, emitting
// at rate R while on) have the normalised intensity correlation
// G(t) = 1 + e^(-2kt), a single exponential term of the Mirrel model with
// p1 = 1 and tau1 = 1/(2k) on bg = 1. The unit is correlated on a linear
// grid, given its starting values by the model (the Prony estimate), and
// fitted through Kestrin, Dampfit and Mirrel.
TEST(EndToEndTest, AutocorrelationThroughTheRealPlugins)
{
    if (!HasPlugin("Criter/Kestrin.so") || !HasPlugin("Methods/Dampfit.so") || !HasPlugin("Models/Mirrel.so"))
        GTEST_SKIP() << "Waits for the Kestrin criterion, the Dampfit method and the Mirrel model plug-ins";

    constexpr double Clock = 5e-8;      // s per macro-time unit of the file
    constexpr double Switching = 1000;  // k, 1/s
    constexpr double Emission = 40000;  // R, 1/s while on
    constexpr double Duration = 20;     // s
    constexpr double CorrelationTime = 1 / (2 * Switching);
    constexpr double LagStep = 5e-5;  // s
    constexpr int Lags = 100;
    TTempFolder folder;
    TSpcWriter writer(TSpcLayout::Tesk);
    std::mt19937_64 random(17);
    std::exponential_distribution<double> stay(Switching), gap(Emission);
    bool on = true;
    for (double t = 0; t < Duration;) {
        const double end = t + stay(random);
        if (on)
            for (double p = t + gap(random); p < end && p < Duration; p += gap(random))
                writer.PhotonAt(0, static_cast<uint64_t>(std::llround(p / Clock)), 100);
        t = end;
        on = !on;
    }
    writer.Save(folder.File("blinking.spc"));

    rtl::SetDecimalSeparator('.');
    TBuildLoader loader;
    {
        TFileRun run(folder.File("blinking.spc"), AnalysisKind::Autocorrelation, "Mirrel");
        auto& [services, experiment, reader, container] = run;
        TFluorDataSet& ds = *container->DataSet;
        ds.SetCharacteristic(chCorrelation);
        ds.SetBackground(false);
        ds.SetChannelsCount(Lags);
        ds.SetTimeStep(LagStep);
        ds.SetEndChannelForAnalysis(Lags - 1);
        // Lag 0 carries the photons' own shot noise: the fit starts at the
        // first lag.
        ds.SetStartChannelForAnalysis(1);
        ds.ACFNormalize = true;
        ds.LogarithmicXScale = false;
        ds.SampleChannels.Add(0);
        auto* interval = new TValuesList<double>;
        interval->Add(0.0);
        interval->Add(1e9);
        ds.SampleIntervals.Add(interval);
        ds.AllocateArrays();

        experiment.GenerateDataUnits(AnalysisKind::Autocorrelation, services.InitialPredicate());
        ASSERT_EQ(experiment.GetGenerationError(), "");
        EXPECT_NEAR(ds.Time[10], 10 * LagStep, 1e-12);
        EXPECT_NEAR(ds.Experiment[ccTotal][1], 1 + std::exp(-LagStep / CorrelationTime), 0.05);

        TTheoreticalModel* model = run.StartModel(AnalysisKind::Autocorrelation);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetType(), "Mirrel");

        experiment.AnalyzeDataUnit(AnalysisKind::Autocorrelation, "DataSet_Initial");

        EXPECT_TRUE(container->Analyzed);
        ASSERT_NE(container->FindParameter("tau1"), nullptr);
        EXPECT_NEAR(container->FindParameter("tau1")->Value, CorrelationTime, 0.05 * CorrelationTime);
        EXPECT_NEAR(container->FindParameter("p1")->Value, 1, 0.05);
        EXPECT_EQ(container->FindParameter("bg")->Value, 1);
        EXPECT_TRUE(std::isfinite(container->CriterionValue));
        EXPECT_GE(container->CriterionValue, 0);
        EXPECT_EQ(ds.Model, nullptr);
        EXPECT_EQ(services.Lines.back(), "");
        EXPECT_EQ(services.Lines[services.Lines.size() - 2], "Autocorrelation analysis is finished.");
        services.Connect(nullptr);
    }
}

// The same road with the test plug-ins standing in for the fitting ones:
// a measurement with a known anisotropy decay is written as an SPC file,
// the initial anisotropy unit is generated from it, and the scripted
// criterion fits it by straight lines through the logarithms of the curves
// it is handed. The known lifetime, rotational correlation time and r0 must
// come back in the container's stored parameters.
class HeadlessRoadTest : public ExperimentFixture {};

// Slope and intercept of the least-squares line through (x, y).
void Line(const std::vector<double>& x, const std::vector<double>& y, double& slope, double& intercept)
{
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    intercept = (sy - slope * sx) / n;
}

TEST_F(HeadlessRoadTest, AnisotropyDecayFromPhotonsToStoredParameters)
{
    // Times in ns: micro-time channel 255 - p holds point p, at p ns (the
    // reader's channel width); the parallel and perpendicular intensities
    // follow exp(-t/tau) (1 + 2 r(t)) and exp(-t/tau) (1 - r(t)).
    using anisotropymeasurement::Lifetime;
    using anisotropymeasurement::Points;
    using anisotropymeasurement::R0;
    using anisotropymeasurement::Rotation;
    TTempFolder folder;
    anisotropymeasurement::Write(folder.File("anisotropy.spc"));
    TTeskFlowSource reader;
    reader.SetFileNames(folder.File("anisotropy.spc"));
    Experiment->SampleCalculator->SetFlowSource(&reader);

    Experiment->SetModelName(AnalysisKind::Anisotropy, "Fitmodel");
    TDataContainer* container =
        Experiment->AddDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial")->AddContainer("Total");
    TFluorDataSet& ds = *container->DataSet;
    ds.SetChannelsCount(Points);
    ds.SetEndChannelForAnalysis(Points - 1);
    ds.SampleChannels.Add(0);
    ds.SampleChannels.Add(1);
    AddSampleInterval(ds, 0, 1e9);
    ds.AllocateArrays();

    Experiment->GenerateDataUnits(AnalysisKind::Anisotropy, Services.InitialPredicate());
    ASSERT_EQ(Experiment->GetGenerationError(), "");

    ScriptedExecute = [&](TBaseCriterion* criterion) {
        const TFluorDataSet& fitted = *criterion->DataSets->front();
        TTheoreticalModel& model = *criterion->Models->front();
        // r(t) where it stands well above the counting noise.
        std::vector<double> t, lnR;
        for (int p = 0; p < 25; ++p) {
            t.push_back(fitted.Time[p]);
            lnR.push_back(std::log(fitted.Experiment[ccTotal][p]));
        }
        double slope = 0, intercept = 0;
        Line(t, lnR, slope, intercept);
        model.ParameterWithName("theta")->SetValue(-1 / slope);
        model.ParameterWithName("r0")->SetValue(std::exp(intercept));
        criterion->Value = 1;
    };
    Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");

    ASSERT_TRUE(container->Analyzed);
    EXPECT_NEAR(container->FindParameter("theta")->Value, Rotation, 0.01 * Rotation);
    EXPECT_NEAR(container->FindParameter("r0")->Value, R0, 0.01 * R0);

    // The lifetime lies in the total decay, which a fluorescence unit over
    // the same photons gives.
    Experiment->SetModelName(AnalysisKind::Fluorescence, "Fitmodel");
    TDataContainer* total =
        Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial")->AddContainer("Total");
    TFluorDataSet& decay = *total->DataSet;
    decay.SetChannelsCount(Points);
    decay.SetEndChannelForAnalysis(Points - 1);
    decay.SampleChannels.Add(0);
    decay.SampleChannels.Add(1);
    decay.SetBackground(false);
    AddSampleInterval(decay, 0, 1e9);
    decay.AllocateArrays();
    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, Services.InitialPredicate());
    ASSERT_EQ(Experiment->GetGenerationError(), "");
    ScriptedExecute = [&](TBaseCriterion* criterion) {
        const TFluorDataSet& fitted = *criterion->DataSets->front();
        std::vector<double> t, lnI;
        for (int p = 0; p < 100; ++p) {
            t.push_back(fitted.Time[p]);
            lnI.push_back(std::log(fitted.Experiment[ccTotal][p]));
        }
        double slope = 0, intercept = 0;
        Line(t, lnI, slope, intercept);
        criterion->Models->front()->ParameterWithName("tau")->SetValue(-1 / slope);
    };
    Experiment->AnalyzeDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial");
    ASSERT_TRUE(total->Analyzed);
    EXPECT_NEAR(total->FindParameter("tau")->Value, Lifetime, 0.01 * Lifetime);
}

}  // namespace
