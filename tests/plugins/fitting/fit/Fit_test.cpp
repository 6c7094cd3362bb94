// Whole fits as the program runs them: the criterion from
// build/Lib/Criter/Kestrin.so (which finds Dampfit.so itself), the test
// models from their own plug-ins, data with multinomial noise. The optimum
// is checked against a Nelder-Mead minimiser of the same objective written
// out here, the confidence intervals against the curvature matrix and the
// Student-t quantile computed here.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "framework/Baseconstraint.h"
#include "SysLib/Conversions.h"
#include "framework/Dbinfonode.h"
#include "Fitfixture.h"
#include "Messagerecorder.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "rtl/Dynlib.h"

namespace {

const std::string LibRoot = std::string(VELKOR_BUILD_DIR) + "/Lib/";

class PluginFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl::SetDecimalSeparator('.');
        criteria_.SetFolder(LibRoot + "Criter/");
        models_.SetFolder(FIT_MODELS_FOLDER);
        Criterion = criteria_.CreateObject("MLE Multinomial");
        ASSERT_NE(Criterion, nullptr);
        ASSERT_NE(Criterion->Method, nullptr) << "the criterion did not find Dampfit.so";
        Criterion->DataSets = &DataSets;
        Criterion->SetModels(&Models);
        Criterion->Method->Parameters = &Fit;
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

    // The experiment's steps for one container.
    void Attach(const std::string& type)
    {
        Model = models_.CreateObject(type);
        ASSERT_NE(Model, nullptr);
        Model->SetFluorescenceAnalysis(true);
        Models.push_back(Model);
        Criterion->SetupModel(Model);
        Model->SetFitActive(true);
        DataSets.push_back(Data.get());
        Model->AddDataSet(Data.get());
    }
    TParameter* P(const char* name) { return Model->ParameterWithName(name); }

    TBaseCriterion* Criterion = nullptr;
    TTheoreticalModel* Model = nullptr;
    std::unique_ptr<TFluorDataSet> Data;
    std::vector<TFluorDataSet*> DataSets;
    std::vector<TTheoreticalModel*> Models;
    std::vector<TParameterBase*> Fit;
    TMessageRecorder Boxes;

private:
    TCriterionsLoader criteria_;
    TModelsLoader models_;
};

TEST_F(PluginFitTest, TheCriterionComesWithItsMethodFromTheMethodFolder)
{
    EXPECT_EQ(Criterion->GetType(), "MLE Multinomial");
    EXPECT_EQ(Criterion->GetName(), "Target criterion: MLE Multinomial");
    EXPECT_EQ(Criterion->Method->GetType(), "Dampfit");
    EXPECT_EQ(Criterion->Method->Criterion, Criterion);
    EXPECT_EQ(Criterion->Method->Models, &Models);
    EXPECT_FALSE(Criterion->Modified);
    EXPECT_TRUE(rtl::IsLibraryLoaded(LibRoot + "Methods/Dampfit.so"));
    EXPECT_TRUE(Boxes.Boxes.empty());
}

class TWatcher : public TBaseObject {
public:
    std::string GetName() const override { return "watcher"; }
};

// The library's own entries: criteria still alive when it is unloaded go
// with it, and with them their methods and the method library.
TEST(CriterionLibrary, UnloadingDestroysTheCriteriaStillAliveAndReleasesTheirMethods)
{
    const std::string kestrin = LibRoot + "Criter/Kestrin.so";
    const std::string dampfit = LibRoot + "Methods/Dampfit.so";
    ASSERT_FALSE(rtl::IsLibraryLoaded(kestrin));
    rtl::TLibHandle library = rtl::LoadLibrary(kestrin);
    ASSERT_NE(library, nullptr) << rtl::LastLibraryError();
    auto create = reinterpret_cast<TBaseCriterion* (*)()>(rtl::GetProcAddress(library, "GetCriterionPtr"));
    auto destroy = reinterpret_cast<int (*)(TBaseCriterion*)>(rtl::GetProcAddress(library, "FreeCriterionPtr"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    // Only the two entries are exported.
    EXPECT_EQ(rtl::GetProcAddress(library, "_ZN14TBaseCriterion9CalculateEv"), nullptr);

    TWatcher watcher;
    TBaseCriterion* kept = create();
    TBaseCriterion* returned = create();
    ASSERT_NE(kept->Method, nullptr);
    watcher.AddInvalidateLink(kept);
    watcher.AddInvalidateLink(returned);
    EXPECT_TRUE(rtl::IsLibraryLoaded(dampfit));
    EXPECT_EQ(destroy(returned), 1);
    EXPECT_EQ(watcher.InvalidateLinks().size(), 1u);
    EXPECT_EQ(destroy(returned), 0);
    EXPECT_EQ(destroy(nullptr), 0);

    rtl::FreeLibrary(library);
    EXPECT_FALSE(rtl::IsLibraryLoaded(kestrin));
    EXPECT_FALSE(rtl::IsLibraryLoaded(dampfit));
    EXPECT_TRUE(watcher.InvalidateLinks().empty());
}

struct TStretchedCase {
    int criterionOffset;  // criterion start above the window start
    unsigned seed;
};

class StretchedFitTest : public PluginFitTest, public ::testing::WithParamInterface<TStretchedCase> {};

TEST_P(StretchedFitTest, ReachesTheOptimumOfAnIndependentMinimiserWithItsConfidenceIntervals)
{
    const TStretchedCase c = GetParam();
    const int start = 16;
    const int points = 1000;
    Data = MakeDecay(1024, start, start + points - 1, start + c.criterionOffset);
    // A slow decay over most of the window (a2 0.05, a3 1.4) on a background
    // of about ten counts, 200000 photons. The criterion's channels then
    // carry most of the shape: the optimum with a later criterion start is
    // still an interior one although the held a1 keeps the whole window's
    // counts.
    std::vector<double> truth(points);
    for (int i = 0; i < points; ++i) truth[i] = 0.02 + std::exp(-std::pow(0.05 * i * 0.05, 1.4));
    DrawMultinomial(*Data, truth, 200000, c.seed);
    Attach("Stretched");
    P("bg")->SetValue(1);
    P("a1")->SetValue(1000);
    P("a2")->SetValue(0.5);
    P("a3")->SetValue(1.0);
    // The instrument constant stays out: bg is the model's own background.
    P("c")->SetValue(0);
    P("c")->SetFixed(true);
    BuildFitList(Model, Fit, true);
    ASSERT_EQ(Fit.size(), 4u);  // bg, a1, a2, a3; the instrument constant is fixed
    Criterion->Method->CIAnalysis = true;
    // Stop on a smaller relative change than the default 1e-5: the optimum
    // lies in a long shallow valley (a2 and a3 trade off), and the comparison
    // is with a minimiser run to its end.
    TDBInfoNode settings;
    Criterion->Method->SaveToDataBase(&settings);
    settings.SetValue("SmallestChi2Change", "1e-10");
    Criterion->Method->LoadFromDataBase(&settings);

    Criterion->Execute();

    EXPECT_EQ(Fit.size(), 4u);  // the held normalisation parameter is back
    EXPECT_FALSE(P("a1")->Fixed);
    TStretchedReference ref;
    ref.y.assign(Data->Experiment[ccTotal] + start, Data->Experiment[ccTotal] + start + points);
    ref.offset = c.criterionOffset;
    double best = 0;
    const std::vector<double> optimum = reference::Minimise(
        [&](const std::vector<double>& p) { return ref.Objective(p); }, {10, 0.05, 1.4}, {1, 0.005, 0.1}, best);
    // The final evaluation runs after the models finished: the held a1 is
    // back in the fit list, so the deviance is shared among one more fitted
    // parameter than during the fit.
    int used = 0;
    ref.Objective(optimum, &used);
    const double bestFinal = best * (used - 4) / (used - 1 - static_cast<int>(Fit.size()));
    EXPECT_NEAR(Criterion->Value / bestFinal, 1.0, 1e-4);
    EXPECT_LE(Criterion->Value, bestFinal + 1e-4 * std::fabs(bestFinal));
    EXPECT_NEAR(P("bg")->Value / optimum[0], 1.0, 1e-3);
    EXPECT_NEAR(P("a2")->Value / optimum[1], 1.0, 1e-3);
    EXPECT_NEAR(P("a3")->Value / optimum[2], 1.0, 1e-3);
    EXPECT_NEAR(P("a1")->Value / ref.HeldA1(optimum[0], optimum[1], optimum[2]), 1.0, 1e-3);
    ASSERT_EQ(Criterion->ResultLines.Count(), 1);
    EXPECT_EQ(Criterion->GetResultLine(0), "MLE Multinomial: " + FormatNumber3(Criterion->Value));

    // Confidence intervals: v -/+ sqrt(C_ii chi2_min) q with C the inverse of
    // sum y d_j d_k / f^2 over the criterion channels (derivatives here by
    // central differences of the written-out curve, a1 held), q the two-sided
    // t quantile at 0.67 for used channels - 3 - 1 degrees of freedom.
    const std::vector<double> v = {P("bg")->Value, P("a2")->Value, P("a3")->Value};
    const std::vector<double> f = ref.Curve(v[0], v[1], v[2]);
    std::vector<std::vector<double>> d(3);
    for (std::size_t j = 0; j < 3; ++j) {
        const double h = 1e-5 * v[j];
        std::vector<double> up = v, down = v;
        up[j] += h;
        down[j] -= h;
        const std::vector<double> fu = ref.Curve(up[0], up[1], up[2]);
        const std::vector<double> fd = ref.Curve(down[0], down[1], down[2]);
        for (int i = 0; i < points; ++i) d[j].push_back((fu[i] - fd[i]) / (2 * h));
    }
    std::vector<double> curvature(9, 0.0);
    used = 0;
    for (int i = c.criterionOffset; i < points; ++i) {
        if (!(ref.y[i] > 0 && f[i] > 0)) continue;
        ++used;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) curvature[j * 3 + k] += ref.y[i] * d[j][i] * d[k][i] / (f[i] * f[i]);
    }
    const std::vector<double> inverse = reference::Inverse(curvature, 3);
    const double q = reference::StudentQuantile(used - 3 - 1, 0.67);
    const double chi2 = ref.Objective(v);
    const char* names[3] = {"bg", "a2", "a3"};
    if (!(chi2 > 0)) {
        // Normalised over the whole window but compared only from the
        // criterion start, the model can move counts out of the skipped
        // channels and drive the deviance below 0: there is no interval then.
        for (const char* name : names) EXPECT_EQ(P(name)->LeftDeviation, "-") << name;
        return;
    }
    for (int j = 0; j < 3; ++j) {
        const double deviation = std::sqrt(inverse[j * 3 + j] * chi2) * q;
        TParameter* p = P(names[j]);
        ASSERT_NE(p->LeftDeviation, "-") << names[j];
        ASSERT_NE(p->RightDeviation, "-") << names[j];
        EXPECT_NEAR(rtl::StrToFloat(p->LeftDeviation), v[j] - deviation, 1e-4 * deviation) << names[j];
        EXPECT_NEAR(rtl::StrToFloat(p->RightDeviation), v[j] + deviation, 1e-4 * deviation) << names[j];
    }
}

INSTANTIATE_TEST_SUITE_P(CriterionStart, StretchedFitTest,
                         ::testing::Values(TStretchedCase{0, 7}, TStretchedCase{3, 11}, TStretchedCase{20, 13}));

// The held normalisation parameter is out of the fit's list while the method
// runs and counted as fitted again afterwards: on a short window that
// changes the value per degree of freedom in its third digit. The final
// value line says the value the fit keeps.
TEST_F(PluginFitTest, TheFinalValueLineSaysTheKeptValue)
{
    const int points = 30;
    Data = MakeDecay(points, 0, points - 1, 0);
    std::vector<double> truth(points);
    for (int i = 0; i < points; ++i) truth[i] = 0.05 + std::exp(-0.1 * i);
    DrawMultinomial(*Data, truth, 3000, 9);
    Attach("Stretched");
    P("bg")->SetValue(1);
    P("a1")->SetValue(100);
    P("a2")->SetValue(1);
    P("a3")->SetValue(1);
    P("c")->SetValue(0);
    P("c")->SetFixed(true);
    BuildFitList(Model, Fit, false);
    std::vector<std::string> lines;
    Criterion->Method->OnMessage = [&lines](const std::string& text, int line) {
        if (line < 0) {
            lines.push_back(text);
            return static_cast<int>(lines.size()) - 1;
        }
        lines[static_cast<std::size_t>(line)] = text;
        return line;
    };

    Criterion->Execute();
    Criterion->Method->LastRun().ClosingLines.WriteTo(Criterion->Method->OnMessage);

    const std::string final = "MLE Multinomial final value: ";
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&final](const std::string& text) { return text.rfind(final, 0) == 0; });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(*line, final + FormatNumber3(Criterion->Value));
    EXPECT_EQ(Criterion->Method->CriterionValue, Criterion->Value);
}

// A fit started where an earlier one ended finds no lower point: its trial
// steps promise less than the tolerance of the criterion and are refused.
// Each such refusal is a small change, so the second one ends the run; the
// damping does not have to pass its maximum first (thirteen refusals from
// its start), and the fit stays where it was.
TEST_F(PluginFitTest, AFitStartedAtItsOptimumEndsAfterTwoSmallChanges)
{
    const int points = 200;
    Data = MakeDecay(points, 0, points - 1, 0);
    std::vector<double> truth(points);
    for (int i = 0; i < points; ++i) truth[i] = 0.05 + std::exp(-std::pow(0.02 * i, 1.3));
    DrawMultinomial(*Data, truth, 50000, 5);
    Attach("Stretched");
    P("bg")->SetValue(1);
    P("a1")->SetValue(100);
    P("a2")->SetValue(1);
    P("a3")->SetValue(1);
    P("c")->SetValue(0);
    P("c")->SetFixed(true);
    int iterations = 0;
    Criterion->Method->OnMessage = [&iterations](const std::string&, int line) {
        if (line >= 0) ++iterations;
        return 0;
    };
    // The lines of a run as its owner writes them: the final value
    // rewrites the value line once more.
    const auto fit = [this] {
        Criterion->Execute();
        Criterion->Method->LastRun().ClosingLines.WriteTo(Criterion->Method->OnMessage);
    };
    BuildFitList(Model, Fit, false);
    fit();
    const double first = Criterion->Value;
    std::vector<double> end;
    for (const TParameterBase* p : Fit) end.push_back(p->Value);
    ASSERT_GT(iterations, 2);

    iterations = 0;
    BuildFitList(Model, Fit, false);
    fit();
    EXPECT_LE(iterations, 4);
    EXPECT_LE(Criterion->Value, first);
    for (std::size_t i = 0; i < Fit.size(); ++i) EXPECT_NEAR(Fit[i]->Value, end[i], 1e-4 * std::fabs(end[i])) << i;
}

TEST_F(PluginFitTest, ARatioConstraintFromItsPluginHoldsTheFitBelowItsBound)
{
    const int start = 0;
    const int points = 800;
    Data = MakeDecay(800, start, points - 1, 0);
    // Truth F2 = 0.7, F3 = 0.6: the free optimum lies beyond F2 + F3 = 1.
    std::vector<double> truth(points);
    for (int i = 0; i < points; ++i) {
        const double t = i * 0.05;
        truth[i] = 2 + 1000 * (0.7 * std::exp(-t) + 0.6 * std::exp(-t / 4));
    }
    double photons = 0;
    for (double x : truth) photons += x;
    DrawMultinomial(*Data, truth, static_cast<int>(photons), 5);
    Attach("Fractions");

    auto run = [&] {
        P("bg")->SetValue(1);
        P("F2")->SetValue(0.3);
        P("F3")->SetValue(0.3);
        P("c")->SetValue(0);
        P("c")->SetFixed(true);
        BuildFitList(Model, Fit, false);
        Criterion->Execute();
        return P("F2")->Value + P("F3")->Value;
    };
    const double free = run();
    const double freeValue = Criterion->Value;
    EXPECT_NEAR(free, 1.3, 0.05);

    // The model creates its constraint when the fit starts (through its own
    // library's constraint loader) and frees it when the fit ends.
    static_cast<TFractionsModel*>(Model)->HoldBelowOne = true;
    const double held = run();
    EXPECT_LT(held, 1.0);
    EXPECT_GT(held, 0.6);  // the fit moved towards the bound
    EXPECT_GT(Criterion->Value, freeValue);
    EXPECT_EQ(static_cast<TFractionsModel*>(Model)->Held, nullptr);
    EXPECT_TRUE(Model->Constraints == nullptr || Model->Constraints->empty());
}

}  // namespace
