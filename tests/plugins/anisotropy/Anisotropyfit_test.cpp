// A whole fit as the program runs it: the anisotropy model from
// build/Lib/Models/Anisotropy.so in the contributions form, the criterion
// from build/Lib/Criter/Kestrin.so (which finds Dampfit.so), the "Ratio"
// constraint from build/Lib/Constraints/, starting values from the Prony
// estimate through the instrument response, and data drawn with multinomial
// noise from a curve convolved here; and a two-term fit whose held amplitude
// is checked against the normalisation computed here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/Fluordataset.h"
#include "Messagerecorder.h"
#include "Multinomialvalue.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"

namespace {

const std::string LibRoot = std::string(VELKOR_BUILD_DIR) + "/Lib/";

// A e^(-t/tau) at t = i w convolved with the response by the trapezoid rule with a
// quarter weight on the first response sample, written out point by point in
// extended precision.
std::vector<long double> ConvolvedTerm(const std::vector<double>& response, double w, double a, double tau)
{
    const int n = static_cast<int>(response.size());
    std::vector<long double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[i] = a * std::exp(-static_cast<long double>(i) * w / tau);
    std::vector<long double> out(static_cast<std::size_t>(n));
    out[0] = w * 0.25L * f[0] * response[0];
    for (int k = 1; k < n; ++k) {
        long double sum = 0.5L * (response[0] * f[k] + response[k] * f[0]) + 0.25L * f[k] * response[0];
        for (int i = 1; i < k; ++i) sum += f[i] * response[k - i];
        out[k] = w * sum;
    }
    return out;
}

// Two decays N (a1 e^(-t/phi1) + a2 e^(-t/phi2)) convolved the same way.
std::vector<double> ConvolvedTruth(const std::vector<double>& response, double w, double a2, double phi1, double phi2)
{
    const std::vector<long double> first = ConvolvedTerm(response, w, 1 - a2, phi1);
    const std::vector<long double> second = ConvolvedTerm(response, w, a2, phi2);
    std::vector<double> out(first.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(first[i] + second[i]);
    return out;
}

// The criterion from Kestrin.so and the Anisotropy model from
// Anisotropy.so, set up over one data set as the program sets up a fit, the
// model's stored form changed by `edit` before it is loaded again; freed
// through their loaders at the end.
struct TRealFit {
    TCriterionsLoader Criteria;
    TModelsLoader Models;
    TBaseCriterion* Criterion = nullptr;
    TTheoreticalModel* Model = nullptr;
    TFluorDataSet* DataSet = nullptr;
    std::vector<TFluorDataSet*> DataSets;
    std::vector<TTheoreticalModel*> FitModels;
    std::vector<TParameterBase*> Fit;

    // False, with the failure recorded, when a plug-in does not load.
    bool Open(TFluorDataSet& dataSet, const std::function<void(TDBInfoNode&)>& edit)
    {
        Criteria.SetFolder(LibRoot + "Criter/");
        Criterion = Criteria.CreateObject("MLE Multinomial");
        EXPECT_NE(Criterion, nullptr);
        if (Criterion == nullptr || Criterion->Method == nullptr) return false;
        Models.SetFolder(LibRoot + "Models/");
        Model = Models.CreateObject("Anisotropy");
        EXPECT_NE(Model, nullptr);
        if (Model == nullptr) return false;
        DataSet = &dataSet;
        DataSets = {DataSet};
        FitModels = {Model};
        Criterion->DataSets = &DataSets;
        Criterion->SetModels(&FitModels);
        Criterion->Method->Parameters = &Fit;
        Model->SetFluorescenceAnalysis(true);
        TDBInfoNode stored;
        Model->SaveToDataBase(&stored);
        edit(stored);
        stored.SubNode(1)->Clear();
        try {
            Model->LoadFromDataBase(&stored);
        } catch (const rtl::Exception&) {
            // No parameter entries stored: the keys alone have taken effect.
        }
        Criterion->SetupModel(Model);
        Model->SetFitActive(true);
        Model->AddDataSet(DataSet);
        return true;
    }

    ~TRealFit()
    {
        if (Model != nullptr) {
            if (DataSet != nullptr) Model->RemoveDataSet(DataSet);
            Model->SetFitActive(false);
            Models.FreeObject(Model);
        }
        if (Criterion != nullptr) Criteria.FreeObject(Criterion);
    }
};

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
    TRealFit run;
    // The form and count as a stored container gives them.
    ASSERT_TRUE(run.Open(*ds, [](TDBInfoNode& stored) {
        stored.SetValue("ParametersType", "Contributions and Decay times");
        stored.SetValue("FluorExponentsCount", "");
        stored.Fields.Add("PosFluorExponentsCount=2");
        stored.Fields.Add("NegFluorExponentsCount=0");
        stored.Fields.Add("Normalization=Positive");
    }));
    TTheoreticalModel* model = run.Model;
    TBaseCriterion* criterion = run.Criterion;
    std::vector<TParameterBase*>& fit = run.Fit;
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

    // The value it ends with is 2 S / (m - 1 - n): S = Σ y ln(y/f) over the
    // m channels where the counts y and the fitted curve f are both above 0,
    // n the five parameters the fit determined, a1 among them, which the
    // model holds out of the method's list while the method runs.
    const double expected = MultinomialValuePerDegree(*ds, 5);
    EXPECT_NEAR(criterion->Value, expected, 1e-9 * expected);
}

// The held amplitude is computed from the curve's sums at 0 and at 1 of it,
// whose difference cancels when the other terms outweigh the held one. A fit
// of the size where that was said to lower the criterion by up to 1.7e-4 (two
// terms with a response, the constant c near 57, r1 near 3.5e5 held, 932,236
// counts, the other terms four times the held one's counts): the held value
// is the exact one (sums in extended precision) to 1e-9, the criterion the
// exactly normalised one to 1e-7 (measured: 1.4e-10 and 1.2e-8).
TEST(AnisotropyFit, TheHeldAmplitudeKeepsTheCountsWhenTheOtherTermsOutweighIt)
{
    for (const char* library : {"Criter/Kestrin.so", "Methods/Dampfit.so", "Models/Anisotropy.so"})
        if (!std::filesystem::exists(LibRoot + library)) GTEST_SKIP() << "no " << LibRoot + library;

    const int channels = 4096;
    const double w = 50.0 / channels;
    const double r1 = 3.5e5, phi1 = 0.002, phi2 = 3.0, c = 57;
    const int photons = 932236;
    auto ds = std::make_unique<TFluorDataSet>();
    ds->Name = "decay";
    ds->SetChannelsCount(channels);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(channels - 1);
    ds->SetTimeStep(w);
    ds->SetConvolution(true);
    ds->SetPolarization(false);
    ds->SetBackground(false);
    ds->SetCharacteristic(chDecay);  // a decay has the constant c
    ds->AllocateArrays();
    std::vector<double> response(channels);
    double area = 0;
    for (int i = 0; i < channels; ++i) area += response[i] = std::exp(-0.5 * std::pow((i - 300) / 8.0, 2));
    for (int i = 0; i < channels; ++i) ds->ScatterCurve[i] = response[i] /= area * w;
    {
        const std::vector<long double> h1 = ConvolvedTerm(response, w, 1, phi1);
        const std::vector<long double> h2 = ConvolvedTerm(response, w, 1, phi2);
        long double s1 = 0, s2 = 0;
        for (int i = 0; i < channels; ++i) s1 += h1[i], s2 += h2[i];
        const long double r2 = (photons - c * channels - r1 * s1) / s2;
        std::vector<double> truth(channels);
        for (int i = 0; i < channels; ++i) truth[i] = static_cast<double>(c + r1 * h1[i] + r2 * h2[i]);
        std::mt19937 random(5);
        std::discrete_distribution<int> channel(truth.begin(), truth.end());
        for (int k = 0; k < photons; ++k) ds->Experiment[ccTotal][channel(random)] += 1;
    }

    TMessageRecorder boxes;
    TRealFit run;
    ASSERT_TRUE(run.Open(*ds, [](TDBInfoNode& stored) { stored.SetValue("FluorExponentsCount", "2"); }));
    TTheoreticalModel* model = run.Model;
    TBaseCriterion* criterion = run.Criterion;
    std::vector<TParameterBase*>& fit = run.Fit;
    for (const char* name : {"r_inf", "Delta", "b"}) {
        ASSERT_NE(model->ParameterWithName(name), nullptr) << name;
        model->ParameterWithName(name)->SetValue(0);
        model->ParameterWithName(name)->SetFixed(true);
    }
    ASSERT_NE(model->ParameterWithName("r2"), nullptr);
    ASSERT_NE(model->ParameterWithName("c"), nullptr);
    // Started near the truth; the amplitudes' margins opened for counts.
    const std::vector<std::pair<const char*, double>> start = {
        {"r1", 1.1 * r1}, {"phi1", 1.1 * phi1}, {"r2", 1900}, {"phi2", 0.9 * phi2}, {"c", 1.1 * c}};
    for (const auto& [name, value] : start) {
        model->ParameterWithName(name)->SetRightMargin(1e9);
        model->ParameterWithName(name)->SetValue(value);
    }
    for (int i = 0; i < model->ParameterCount(); ++i) {
        TParameter* parameter = model->Parameter(i);
        parameter->SetOptimizationIndex(parameter->Fixed ? -1 : static_cast<int>(fit.size()));
        if (!parameter->Fixed) fit.push_back(parameter);
    }
    ASSERT_EQ(fit.size(), 5u);  // c, r1, phi1, r2, phi2; r1 holds the counts

    criterion->Execute();

    auto value = [&](const char* name) { return model->ParameterWithName(name)->Value; };
    EXPECT_NEAR(value("c"), c, 0.02 * c);
    const std::vector<long double> held = ConvolvedTerm(response, w, 1, value("phi1"));
    const std::vector<long double> other = ConvolvedTerm(response, w, value("r2"), value("phi2"));
    const double* y = ds->Experiment[ccTotal];
    long double s = 0, heldSum = 0, otherSum = 0;
    for (int i = 0; i < channels; ++i) {
        s += y[i];
        heldSum += held[i];
        otherSum += other[i] + value("c");
    }
    EXPECT_EQ(s, photons);
    EXPECT_GT(otherSum, 4 * value("r1") * heldSum);
    const long double exact = (s - otherSum) / heldSum;
    EXPECT_NEAR(value("r1"), static_cast<double>(exact), static_cast<double>(1e-9 * exact));
    EXPECT_NEAR(value("r1"), r1, 0.05 * r1);

    long double deviance = 0;
    int used = 0;
    for (int i = 0; i < channels; ++i) {
        // The model's curve is this one at its own r1: only the
        // normalisation differs.
        const long double fitted = other[i] + value("c") + value("r1") * held[i];
        EXPECT_NEAR(ds->ThTotal[i], static_cast<double>(fitted), static_cast<double>(1e-12 * fitted)) << i;
        const long double f = other[i] + value("c") + exact * held[i];
        if (y[i] > 0 && f > 0) deviance += y[i] * std::log(y[i] / f), ++used;
    }
    const double normalised = static_cast<double>(2 * deviance / (used - 1 - static_cast<int>(fit.size())));
    EXPECT_NEAR(criterion->Value, normalised, 1e-7 * normalised);
}
