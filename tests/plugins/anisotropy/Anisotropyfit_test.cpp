// A whole fit as the program runs it: the anisotropy model from
// build/Lib/Models/Anisotropy.so in the contributions form, the criterion
// from build/Lib/Criter/Kestrin.so (which finds Dampfit.so), the "Ratio"
// constraint from build/Lib/Constraints/, starting values from the Prony
// estimate through the instrument response, and data drawn with multinomial
// noise from a curve convolved here.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/Fluordataset.h"
#include "Messagerecorder.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"

namespace {

const std::string LibRoot = std::string(VELKOR_BUILD_DIR) + "/Lib/";

// Two decays N (a1 e^(-t/phi1) + a2 e^(-t/phi2)) sampled at t = i w and
// convolved with the response by the trapezoid rule with a quarter weight on
// the first response sample, written out point by point.
std::vector<double> ConvolvedTruth(const std::vector<double>& response, double w, double a2, double phi1, double phi2)
{
    const int n = static_cast<int>(response.size());
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[i] = (1 - a2) * std::exp(-i * w / phi1) + a2 * std::exp(-i * w / phi2);
    std::vector<double> out(static_cast<std::size_t>(n));
    out[0] = w * 0.25 * f[0] * response[0];
    for (int k = 1; k < n; ++k) {
        long double sum = 0.5L * (response[0] * f[k] + response[k] * f[0]) + 0.25L * f[k] * response[0];
        for (int i = 1; i < k; ++i) sum += static_cast<long double>(f[i]) * response[k - i];
        out[k] = static_cast<double>(w * sum);
    }
    return out;
}

}  // namespace

TEST(AnisotropyFit, ContributionsWithResponseAndMultinomialNoiseReachTheTruth)
{
    for (const char* library :
         {"Criter/Kestrin.so", "Methods/Dampfit.so", "Constraints/Ratio.so", "Models/Anisotropy.so"})
        if (!std::filesystem::exists(LibRoot + library)) GTEST_SKIP() << "no " << LibRoot + library;

    const int channels = 400;
    const double w = 0.05;
    const double a2 = 0.4, phi1 = 0.6, phi2 = 3.0;
    auto ds = std::make_unique<TFluorDataSet>();
    ds->Name = "anisotropy";
    ds->SetChannelsCount(channels);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(channels - 1);
    ds->SetTimeStep(w);
    ds->SetConvolution(true);
    ds->SetPolarization(false);
    ds->SetBackground(false);
    ds->SetCharacteristic(chAnisotropy);
    ds->AllocateArrays();
    // A Gaussian response of unit area around channel 30.
    std::vector<double> response(channels);
    double area = 0;
    for (int i = 0; i < channels; ++i) area += response[i] = std::exp(-0.5 * std::pow((i - 30) / 4.0, 2));
    for (int i = 0; i < channels; ++i) ds->ScatterCurve[i] = response[i] /= area * w;

    const std::vector<double> truth = ConvolvedTruth(response, w, a2, phi1, phi2);
    const int photons = 2000000;
    std::mt19937 random(11);
    std::discrete_distribution<int> channel(truth.begin(), truth.end());
    for (int k = 0; k < photons; ++k) ds->Experiment[ccTotal][channel(random)] += 1;
    double truthSum = 0;
    for (double v : truth) truthSum += v;

    TMessageRecorder boxes;
    TCriterionsLoader criteria;
    criteria.SetFolder(LibRoot + "Criter/");
    TBaseCriterion* criterion = criteria.CreateObject("MLE Multinomial");
    ASSERT_NE(criterion, nullptr);
    ASSERT_NE(criterion->Method, nullptr);
    TModelsLoader models;
    models.SetFolder(LibRoot + "Models/");
    TTheoreticalModel* model = models.CreateObject("Anisotropy");
    ASSERT_NE(model, nullptr);

    std::vector<TFluorDataSet*> dataSets{ds.get()};
    std::vector<TTheoreticalModel*> fitModels{model};
    std::vector<TParameterBase*> fit;
    criterion->DataSets = &dataSets;
    criterion->SetModels(&fitModels);
    criterion->Method->Parameters = &fit;

    model->SetFluorescenceAnalysis(true);
    // The form and count as a stored container gives them.
    TDBInfoNode stored;
    model->SaveToDataBase(&stored);
    stored.SetValue("ParametersType", "Contributions and Decay times");
    stored.SetValue("FluorExponentsCount", "");
    stored.Fields.Add("PosFluorExponentsCount=2");
    stored.Fields.Add("NegFluorExponentsCount=0");
    stored.Fields.Add("Normalization=Positive");
    stored.SubNode(1)->Clear();
    try {
        model->LoadFromDataBase(&stored);
    } catch (const rtl::Exception&) {
        // No parameter entries stored: the keys alone have taken effect.
    }
    criterion->SetupModel(model);
    model->SetFitActive(true);
    model->AddDataSet(ds.get());
    ASSERT_NE(model->ParameterWithName("a2"), nullptr);
    model->ParameterWithName("N")->SetRightMargin(1e9);

    model->SetInitialValues();
    for (const char* name : {"r_inf", "Delta", "b"}) {
        TParameter* parameter = model->ParameterWithName(name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->SetValue(0);
        parameter->SetFixed(true);
    }
    // The estimate through the response already lands near the truth.
    EXPECT_NEAR(model->ParameterWithName("phi2")->Value, phi2, 0.3 * phi2);

    fit.clear();
    for (int i = 0; i < model->ParameterCount(); ++i) {
        TParameter* parameter = model->Parameter(i);
        if (parameter->Fixed) {
            parameter->SetOptimizationIndex(-1);
            continue;
        }
        fit.push_back(parameter);
        parameter->SetOptimizationIndex(static_cast<int>(fit.size()) - 1);
    }
    ASSERT_EQ(fit.size(), 5u);  // N, a1, phi1, a2, phi2
    std::string reason;
    ASSERT_TRUE(model->ReadyForAnalysis(reason)) << reason;

    criterion->Execute();

    EXPECT_EQ(fit.size(), 5u);
    EXPECT_TRUE(model->Constraints == nullptr || model->Constraints->empty());
    TParameter* a1 = model->ParameterWithName("a1");
    EXPECT_FALSE(a1->Fixed);
    EXPECT_EQ(fit[1], a1);
    EXPECT_NEAR(a1->Value, 1 - model->ParameterWithName("a2")->Value, 1e-12);
    EXPECT_NEAR(model->ParameterWithName("a2")->Value, a2, 0.02);
    EXPECT_NEAR(model->ParameterWithName("phi1")->Value, phi1, 0.03 * phi1);
    EXPECT_NEAR(model->ParameterWithName("phi2")->Value, phi2, 0.03 * phi2);
    // The multinomial fit keeps the counts: N scales the unit curve to them.
    EXPECT_NEAR(model->ParameterWithName("N")->Value, photons / truthSum, 0.01 * photons / truthSum);

    model->RemoveDataSet(ds.get());
    model->SetFitActive(false);
    models.FreeObject(model);
    criteria.FreeObject(criterion);
}
