// Fits whose analysis window does not start at channel 0, and whose
// criterion starts above the window start, as the program runs them: the
// anisotropy model from build/Lib/Models/Anisotropy.so, the criterion from
// build/Lib/Criter/Kestrin.so (which finds Dampfit.so), starting values from
// the model's own estimate. The data are photon counts drawn with
// multinomial noise from a decay written out here; channels below the
// criterion start carry a scatter spike that the model cannot describe, so
// only a fit that leaves those channels wholly out reaches the truth.

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr int Channels = 256;
constexpr double Step = 0.1;      // time units per channel
constexpr double Lifetime = 2.5;  // time units (25 channels)
constexpr double Level = 0.004;   // a flat level under the decay, relative to its start
constexpr int Photons = 400000;

struct TWindowCase {
    int start;      // first analysed channel
    int criterion;  // first channel the criterion compares
    bool level;     // a flat level in the data, fitted by "r_inf"
    unsigned seed;
    bool convolved = false;  // the decay seen through an instrument response
};

constexpr double ResponsePeak = 30;  // channel
constexpr double ResponseWidth = 3;  // channels

double Response(int channel)
{
    return std::exp(-0.5 * std::pow((channel - ResponsePeak) / ResponseWidth, 2));
}

std::string Describe(const TWindowCase& c)
{
    return "window " + std::to_string(c.start) + ", criterion " + std::to_string(c.criterion) +
           (c.level ? ", with level" : "") + (c.convolved ? ", convolved" : "");
}

// The expected counts per channel: a decay from channel 0 on (plus the flat
// level), and between the window start and the criterion start a spike four
// times the decay's height.
// Convolved, the decay starts at the window start and is seen through the
// response, by the trapezoid rule with a quarter weight on the first
// response sample, written out point by point; nothing before the window.
std::vector<double> Truth(const TWindowCase& c)
{
    std::vector<double> f(Channels);
    for (int i = 0; i < Channels; ++i) f[i] = std::exp(-i * Step / Lifetime) + (c.level ? Level : 0.0);
    if (c.convolved) {
        const int n = Channels - c.start;
        std::vector<double> decay(f.begin(), f.begin() + n);
        std::fill(f.begin(), f.end(), 0.0);
        auto h = [&](int k) { return Response(c.start + k); };
        f[c.start] = Step * 0.25 * decay[0] * h(0);
        for (int k = 1; k < n; ++k) {
            long double sum = 0.5L * (h(0) * decay[k] + h(k) * decay[0]) + 0.25L * decay[k] * h(0);
            for (int i = 1; i < k; ++i) sum += static_cast<long double>(decay[i]) * h(k - i);
            f[c.start + k] = static_cast<double>(Step * sum);
        }
    }
    const double spike = 4 * *std::max_element(f.begin(), f.end());
    for (int i = c.start; i < c.criterion; ++i) f[i] += spike;
    return f;
}

// Confidence limits of a fitted parameter: finite numbers on either side of
// its value.
void ExpectInterval(const TParameter* parameter)
{
    ASSERT_NE(parameter->LeftDeviation, "-") << parameter->Name;
    ASSERT_NE(parameter->RightDeviation, "-") << parameter->Name;
    const double left = std::stod(parameter->LeftDeviation);
    const double right = std::stod(parameter->RightDeviation);
    EXPECT_TRUE(std::isfinite(left) && std::isfinite(right)) << parameter->Name;
    EXPECT_LT(left, parameter->Value) << parameter->Name;
    EXPECT_GT(right, parameter->Value) << parameter->Name;
}

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* library : {"Criter/Kestrin.so", "Methods/Dampfit.so", "Models/Anisotropy.so"})
            if (!std::filesystem::exists(LibRoot + library)) GTEST_SKIP() << "no " << LibRoot + library;
        criteria_.SetFolder(LibRoot + "Criter/");
        Criterion = criteria_.CreateObject("MLE Multinomial");
        ASSERT_NE(Criterion, nullptr);
        ASSERT_NE(Criterion->Method, nullptr);
        models_.SetFolder(LibRoot + "Models/");
        Model = models_.CreateObject("Anisotropy");
        ASSERT_NE(Model, nullptr);
    }
    void TearDown() override
    {
        if (Model != nullptr) {
            if (Data) Model->RemoveDataSet(Data.get());
            Model->SetFitActive(false);
            models_.FreeObject(Model);
        }
        if (Criterion != nullptr) criteria_.FreeObject(Criterion);
    }
    // The data set under the model and the criterion, as the experiment
    // hands them over for a fit.
    void Attach()
    {
        DataSets = {Data.get()};
        FitModels = {Model};
        Criterion->DataSets = &DataSets;
        Criterion->SetModels(&FitModels);
        Criterion->Method->Parameters = &Fit;
        Criterion->Method->CIAnalysis = true;
        Model->SetFluorescenceAnalysis(true);
        Criterion->SetupModel(Model);
        Model->SetFitActive(true);
        Model->AddDataSet(Data.get());
    }
    // The unfixed parameters in model order, with intervals asked for.
    void BuildFitList()
    {
        Fit.clear();
        for (int i = 0; i < Model->ParameterCount(); ++i) {
            TParameter* parameter = Model->Parameter(i);
            parameter->SetOptimizationIndex(-1);
            if (parameter->Fixed) continue;
            parameter->LeftDeviation = "-";
            parameter->RightDeviation = "-";
            parameter->SetNeedsCIAnalysis(true);
            Fit.push_back(parameter);
            parameter->SetOptimizationIndex(static_cast<int>(Fit.size()) - 1);
        }
    }
    TParameter* P(const char* name)
    {
        TParameter* parameter = Model->ParameterWithName(name);
        EXPECT_NE(parameter, nullptr) << name;
        return parameter;
    }

    TMessageRecorder Boxes;
    std::unique_ptr<TFluorDataSet> Data;
    TBaseCriterion* Criterion = nullptr;
    TTheoreticalModel* Model = nullptr;
    std::vector<TFluorDataSet*> DataSets;
    std::vector<TTheoreticalModel*> FitModels;
    std::vector<TParameterBase*> Fit;

private:
    TCriterionsLoader criteria_;
    TModelsLoader models_;
};

class WindowFitDecayTest : public WindowFitTest, public ::testing::WithParamInterface<TWindowCase> {};

TEST_P(WindowFitDecayTest, KeepsTheDevianceNonNegativeAndReachesTheTruth)
{
    const TWindowCase c = GetParam();
    SCOPED_TRACE(Describe(c));
    Data = std::make_unique<TFluorDataSet>();
    Data->Name = "decay";
    Data->SetChannelsCount(Channels);
    Data->SetTimeStep(Step);
    Data->SetConvolution(c.convolved);
    Data->SetPolarization(false);
    Data->SetBackground(false);
    Data->SetCharacteristic(chDecay);
    Data->SetStartChannelForAnalysis(0);
    Data->SetEndChannelForAnalysis(Channels - 1);
    Data->SetStartChannelForAnalysis(c.start);
    Data->SetCriterionStartChannel(c.criterion);
    Data->AllocateArrays();
    if (c.convolved)
        for (int i = 0; i < Channels; ++i) Data->ScatterCurve[i] = Response(i);
    const std::vector<double> truth = Truth(c);
    std::mt19937 random(c.seed);
    std::discrete_distribution<int> channel(truth.begin(), truth.end());
    for (int k = 0; k < Photons; ++k) Data->Experiment[ccTotal][channel(random)] += 1;

    Attach();
    P("r1")->SetRightMargin(1e9);
    P("r_inf")->SetRightMargin(1e9);
    Model->SetInitialValues();
    for (int i = 0; i < Model->ParameterCount(); ++i) {
        TParameter* parameter = Model->Parameter(i);
        const bool fitted =
            parameter->Name == "r1" || parameter->Name == "phi1" || (c.level && parameter->Name == "r_inf");
        if (!fitted) {
            parameter->SetValue(0);
            parameter->SetFixed(true);
        }
    }
    BuildFitList();
    ASSERT_EQ(Fit.size(), c.level ? 3u : 2u);

    Criterion->Execute();

    // The expected counts per unit of the truth, so the decay's height at the
    // window start (the model's time starts there) and the level in counts.
    double all = 0;
    for (double v : truth) all += v;
    const double height = Photons * (c.convolved ? 1.0 : std::exp(-c.start * Step / Lifetime)) / all;
    const double level = Photons * Level / all;
    EXPECT_GE(Criterion->Value, 0.0);
    // 400000 photons: the lifetime and height to within 2 %; a fitted level
    // trades off against both when the criterion starts late, so 3 % and 4 %
    // then, and the level itself to within 10 %.
    EXPECT_NEAR(P("phi1")->Value, Lifetime, (c.level ? 0.03 : 0.02) * Lifetime);
    EXPECT_NEAR(P("r1")->Value, height, (c.level ? 0.04 : 0.02) * height);
    if (c.level) {
        EXPECT_NEAR(P("r_inf")->Value, level, 0.1 * level);
    }
    ExpectInterval(P("phi1"));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowFitDecayTest,
                         ::testing::Values(TWindowCase{0, 0, false, 1}, TWindowCase{5, 5, false, 2},
                                           TWindowCase{20, 20, false, 3}, TWindowCase{0, 6, false, 4},
                                           TWindowCase{5, 12, false, 5}, TWindowCase{20, 30, false, 6},
                                           TWindowCase{5, 5, true, 7}, TWindowCase{20, 30, true, 8},
                                           TWindowCase{0, 0, false, 9, true}, TWindowCase{5, 36, false, 10, true},
                                           TWindowCase{20, 25, false, 11, true}));

// An anisotropy curve, r(t) = (I_par - I_perp) / (I_par + 2 I_perp) of
// rounded photon counts, fitted by r1 e^(-t/phi1) + r_inf: first over
// channels 0..60 from the model's own estimate, then over 5..60 and again
// over 0..60, each from the values the previous fit left, as the program
// refits after the window was dragged. The tail of the curve is small and
// noisy; a model that turns negative there drops those channels from the
// deviance, which then falls below 0 with a far too slow decay.
TEST_F(WindowFitTest, AnAnisotropyCurveRefittedOverMovedWindowsKeepsItsDecay)
{
    constexpr double R0 = 0.35, Rotation = 10, Decay = 20;
    Data = std::make_unique<TFluorDataSet>();
    Data->Name = "anisotropy";
    Data->SetChannelsCount(Channels);
    Data->SetTimeStep(1.0);
    Data->SetBackground(false);
    Data->SetCharacteristic(chAnisotropy);
    Data->SetStartChannelForAnalysis(0);
    Data->SetEndChannelForAnalysis(60);
    Data->AllocateArrays();
    for (int p = 0; p < Channels; ++p) {
        const double r = R0 * std::exp(-p / Rotation);
        const double intensity = 4000 * std::exp(-p / Decay);
        const double parallel = std::round(intensity * (1 + 2 * r));
        const double perpendicular = std::round(intensity * (1 - r));
        Data->Experiment[ccTotal][p] = (parallel - perpendicular) / (parallel + 2 * perpendicular);
    }
    Attach();
    Model->SetInitialValues();
    for (int start : {0, 5, 0}) {
        SCOPED_TRACE("window start " + std::to_string(start));
        Data->SetStartChannelForAnalysis(start);
        Data->UpdateArrays();  // the window's curves, reallocated for its length
        BuildFitList();
        ASSERT_EQ(Fit.size(), 3u);  // r_inf, r1, phi1

        Criterion->Execute();

        EXPECT_GE(Criterion->Value, 0.0);
        EXPECT_NEAR(P("phi1")->Value, Rotation, 0.01 * Rotation);
        const double height = R0 * std::exp(-start / Rotation);
        EXPECT_NEAR(P("r1")->Value, height, 0.01 * height);
        EXPECT_NEAR(P("r_inf")->Value, 0.0, 0.001);
        ExpectInterval(P("phi1"));
    }
}

}  // namespace
