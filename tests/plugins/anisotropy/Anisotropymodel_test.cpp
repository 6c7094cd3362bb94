// The anisotropy model: parameter sets of the five forms, conversions,
// curves against a direct evaluation, starting values, fit-time constraints
// and storage. Most tests drive the class linked in; the last ones load the
// real plug-in through the model loader.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plugins/anisotropy/Anisotropy.h"
#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "experiment/Fluordataset.h"
#include "plugins/modelkit/Modelplugin.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "framework/Property.h"

namespace {

// Checks TAnisotropyModel against worked values. It covers parameter names and defaults in each
// form, whether form and normalization switches keep the computed curve, and whether curves equal
// a direct long-double evaluation and a direct trapezoid convolution. It also covers starting
// estimates, the constraints PrepareOptimization installs and FinishOptimization removes,
// readiness messages and database round trips. The fixture builds a global constraints loader
// before each test and deletes it afterwards. Tests that need the "Ratio" constraint skip when its
// plug-in cannot be found. The final test creates the model through TModelsLoader and releases it
// through the same loader.
const std::string ConstraintsFolder = std::string(VELKOR_BUILD_DIR) + "/Lib/Constraints/";
// Read only by the final test, which creates the model by type name through TModelsLoader.
const std::string ModelsFolder = std::string(VELKOR_BUILD_DIR) + "/Lib/Models/";

// An "Anisotropy" data unit's data set: no background, no response.
std::unique_ptr<TFluorDataSet> MakeDataSet(int channels = 100, double step = 0.1, const char* name = "ds")
{
    // The analysis range covers every channel from 0 to channels - 1, so with the defaults the
    // points sit at times 0, 0.1, … 9.9. The convolution test calls AllocateArrays again after
    // changing settings, so allocation follows whatever was set before it.
    auto ds = std::make_unique<TFluorDataSet>();
    ds->Name = name;
    ds->SetChannelsCount(channels);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(channels - 1);
    ds->SetTimeStep(step);
    ds->SetConvolution(false);
    ds->SetPolarization(false);
    ds->SetBackground(false);
    ds->SetCharacteristic(chAnisotropy);
    ds->AllocateArrays();
    return ds;
}

// Names are collected in parameter index order, and every name comparison in the tests depends on
// that order.
std::vector<std::string> Names(TTheoreticalModel& model)
{
    std::vector<std::string> names;
    for (int i = 0; i < model.ParameterCount(); ++i) names.push_back(model.Parameter(i)->Name);
    return names;
}

// The model's curve over the data set's analysed points, cleared first.
std::vector<double> Curve(TTheoreticalModel& model, TFluorDataSet& ds, double shift = 0)
{
    // Only the first n entries are zeroed, so each call starts from zeros and no value from an
    // earlier call can show in the result. The returned vector is a copy, so a later call does not
    // change it. The shift counts channels: the direct evaluation below uses time (j + shift) ·
    // step.
    const int n = ds.AnalysedChannelsCount;
    std::fill(ds.ThTotal, ds.ThTotal + n, 0.0);
    model.CalculateModelCurve(&ds, shift);
    return std::vector<double>(ds.ThTotal, ds.ThTotal + n);
}

// The library's constraint loader over build/Lib/Constraints, as the plug-in
// has it when the program loads it.
class AnisotropyModelTest : public ::testing::Test {
protected:
    // The loader is global and ReadinessChecks repoints it at another folder, so each test gets a
    // fresh one aimed at the build's constraint folder. The data set is attached before the
    // analysis is switched on, and after that the fresh model holds "r_inf", "r1", "phi1".
    void SetUp() override
    {
        GlobalConstraintsLoader = new TConstraintsLoader;
        GlobalConstraintsLoader->SetFolder(ConstraintsFolder);
        Ds = MakeDataSet();
        Model.AddDataSet(Ds.get());
        Model.SetFluorescenceAnalysis(true);
    }
    void TearDown() override
    {
        // The data set is detached first, so the model keeps no pointer to it. The global pointer
        // is nulled so nothing can reach a deleted loader.
        Model.RemoveDataSet(Ds.get());
        delete GlobalConstraintsLoader;
        GlobalConstraintsLoader = nullptr;
    }

    // P yields nullptr for an unknown name. Set asserts first, so a wrong name fails with that
    // name reported, and the assertion returns only from Set.
    TParameter* P(const char* name) { return Model.ParameterWithName(name); }
    void Set(const char* name, double value)
    {
        ASSERT_NE(P(name), nullptr) << name;
        P(name)->SetValue(value);
    }

    // Declared before Model, so Model is destroyed before the data set it was given.
    std::unique_ptr<TFluorDataSet> Ds;
    TAnisotropyModel Model;
};

}  // namespace

// ---------------------------------------------------------------- parameter sets

TEST_F(AnisotropyModelTest, FreshModelAndTermCounts)
{
    // A fresh model has one term. Amplitude "r1" starts at 1 with right margin 0.4, while "phi1"
    // reaches up to 10000.
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "r1", "phi1"}));
    EXPECT_EQ(P("r_inf")->Value, 0.0);
    EXPECT_EQ(P("r_inf")->LeftMargin, -0.2);
    EXPECT_EQ(P("r1")->Value, 1.0);
    EXPECT_EQ(P("r1")->RightMargin, 0.4);
    EXPECT_EQ(P("phi1")->RightMargin, 10000);
    // Term counts are properties read and set as text. The amplitude form has no negative-term
    // count at all.
    TProperty* count = Model.PropertyWithName("ExponentsCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), "1");
    EXPECT_EQ(Model.PropertyWithName("NegFluorExponentsCount"), nullptr);

    // Raising the count appends pairs after the existing ones. Lowering it drops from the end and
    // keeps the same "r2" object, as the pointer comparison shows.
    EXPECT_TRUE(count->SetValue("3"));
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "r1", "phi1", "r2", "phi2", "r3", "phi3"}));
    TParameter* r2 = P("r2");
    EXPECT_TRUE(count->SetValue("2"));
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "r1", "phi1", "r2", "phi2"}));
    EXPECT_EQ(P("r2"), r2);

    // Switching the analysis off and on builds a fresh set, "r_inf" included.
    Model.SetFluorescenceAnalysis(false);
    Model.SetFluorescenceAnalysis(true);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "r1", "phi1", "r2", "phi2"}));
}

// The "Normalization" property exists only in the contributions form, and it starts as "Positive".
TEST_F(AnisotropyModelTest, NegativeTermsFollowTheNormalization)
{
    Model.SetParametersType(ptContributions);
    ASSERT_NE(Model.PropertyWithName("Normalization"), nullptr);
    EXPECT_EQ(Model.PropertyWithName("Normalization")->GetValue(), "Positive");
    // Under positive normalization the negative terms are plain pairs "p_n", "tau_n" placed after
    // the positive block.
    Model.SetNegFluorExponentsCount(2);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "N", "a1", "phi1", "p_n1", "tau_n1", "p_n2", "tau_n2"}));
    Model.SetNegFluorExponentsCount(0);

    // Under negative normalization "N" and "a1" give way to "r1", and the negative block gains a
    // scale "N_n". Its two shares start at -0.5 each, summing to -1.
    EXPECT_TRUE(Model.PropertyWithName("Normalization")->SetValue("Negative"));
    Model.SetNegFluorExponentsCount(2);
    EXPECT_EQ(Names(Model),
              (std::vector<std::string>{"r_inf", "r1", "phi1", "N_n", "a_n1", "tau_n1", "a_n2", "tau_n2"}));
    EXPECT_DOUBLE_EQ(P("N_n")->Value, 2.0);
    EXPECT_DOUBLE_EQ(P("a_n1")->Value, -0.5);
    EXPECT_DOUBLE_EQ(P("a_n2")->Value, -0.5);
    // With no negative terms left the set returns to the amplitude names, and the artifact pointer
    // is cleared.
    Model.SetNegFluorExponentsCount(0);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "r1", "phi1"}));
    EXPECT_EQ(Model.NegativeArtifact, nullptr);
}

// New positive terms go to the end of the positive block even when "a_n1"
// stands in the negative block, so that stored values land where they were.
TEST_F(AnisotropyModelTest, NewPositiveTermsGoBeforeTheNegativeBlock)
{
    // Normalization is chosen before the form here, and the negative block is created before the
    // positive count rises. The names then show "r2" … "phi3" inserted ahead of "N_n".
    Model.SetNormalization(nmNegative);
    Model.SetParametersType(ptContributions);
    Model.SetNegFluorExponentsCount(1);
    Model.SetFluorExponentsCount(3);
    EXPECT_EQ(Names(Model),
              (std::vector<std::string>{"r_inf", "r1", "phi1", "r2", "phi2", "r3", "phi3", "N_n", "a_n1", "tau_n1"}));
}

// ---------------------------------------------------------------- forms

TEST_F(AnisotropyModelTest, AmplitudesToContributionsAndBack)
{
    // Worked conversion: N = r1 + r2 = 0.4, a1 = 0.1 / 0.4 = 0.25, a2 = 0.3 / 0.4 = 0.75. The
    // shares get right margin 1.
    Model.SetFluorExponentsCount(2);
    Set("r1", 0.1);
    Set("r2", 0.3);
    Model.SetParametersTypeText("Contributions and Decay times");
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "N", "a1", "phi1", "a2", "phi2"}));
    EXPECT_DOUBLE_EQ(P("N")->Value, 0.4);
    EXPECT_DOUBLE_EQ(P("a1")->Value, 0.25);
    EXPECT_DOUBLE_EQ(P("a2")->Value, 0.75);
    EXPECT_EQ(P("a2")->RightMargin, 1);
    EXPECT_EQ(Model.PropertyWithName("NegFluorExponentsCount")->GetValue(), "0");

    // Converting back restores the amplitudes exactly. "r1" shows margin 0.4 again and "r2" shows
    // 10000, and the normalization property disappears.
    Model.SetParametersTypeText("Amplitudes and Decay times");
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "r1", "phi1", "r2", "phi2"}));
    EXPECT_DOUBLE_EQ(P("r1")->Value, 0.1);
    EXPECT_DOUBLE_EQ(P("r2")->Value, 0.3);
    EXPECT_EQ(P("r2")->RightMargin, 10000);
    EXPECT_EQ(P("r1")->RightMargin, 0.4);
    EXPECT_EQ(Model.PropertyWithName("Normalization"), nullptr);

    // Mixed signs give equal shares of the count.
    Set("r1", 0.2);
    Set("r2", -0.1);
    Model.SetParametersType(ptContributions);
    EXPECT_DOUBLE_EQ(P("N")->Value, 2);
    EXPECT_DOUBLE_EQ(P("a1")->Value, 0.5);
    EXPECT_DOUBLE_EQ(P("a2")->Value, 0.5);
}

TEST_F(AnisotropyModelTest, RatioSternVolmerArrheniusAndTexts)
{
    // Ratio form: N holds the first amplitude, 0.4, and each ratio scales N for the next term.
    // Here r1 = 0.1 / 0.4 = 0.25, so amplitude 2 = N · r1 = 0.1.
    Model.SetFluorExponentsCount(2);
    Set("r1", 0.4);
    Set("r2", 0.1);
    Model.SetParametersType(ptRatio);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "N", "phi1", "r1", "phi2"}));
    EXPECT_DOUBLE_EQ(P("N")->Value, 0.4);
    EXPECT_DOUBLE_EQ(P("r1")->Value, 0.25);

    // Stern-Volmer and Arrhenius keep "N" and the ratios and replace each "phi" by "tau0" plus the
    // form's own rate parameters.
    Model.SetParametersType(ptSternVolmer);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "N", "tau0_1", "kq1", "r1", "tau0_2", "kq2"}));
    EXPECT_DOUBLE_EQ(P("r1")->Value, 0.25);
    Model.SetParametersTypeText("ratio and decay times");  // wrong case: Arrhenius
    EXPECT_EQ(Model.GetParametersTypeText(), "Arrhenius");
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "N", "tau0_1", "A1", "E1", "r1", "tau0_2", "A2", "E2"}));
    // Returning to amplitudes from Arrhenius recovers r2 = 0.1, so "N" and the ratios carry the
    // amplitudes through every intermediate form.
    Model.SetParametersType(ptAmplitudes);
    EXPECT_EQ(Names(Model), (std::vector<std::string>{"r_inf", "r1", "phi1", "r2", "phi2"}));
    EXPECT_DOUBLE_EQ(P("r2")->Value, 0.1);

    // A ratio past the right margin is moved 5 % inside it.
    Set("r1", 0.2);
    Set("r2", 0.1);
    P("r2")->SetRightMargin(0.4);
    P("r2")->SetLeftMargin(-0.2);
    Set("r1", 0.1);
    Set("r2", 0.2);
    // The ratio 0.2 / 0.1 = 2 lies past the margin 0.4. It lands 5 % of the width 0.6 (from -0.2
    // to 0.4) inside, at 0.37.
    Model.SetParametersType(ptRatio);
    EXPECT_DOUBLE_EQ(P("r1")->Value, 0.4 - 0.05 * 0.6);

    Model.SetParametersType(ptContributions);
    // With no negative terms, asking for "Both" leaves the normalization text at "Positive".
    Model.SetNormalizationText("Both");
    EXPECT_EQ(Model.GetNormalizationText(), "Positive");
}

TEST_F(AnisotropyModelTest, PositiveToBothKeepsTheCurve)
{
    // Worked switch: the single negative amplitude p_n1 = -0.2 against N = 0.4 gives r = 0.2 / 0.4
    // = 0.5. With no further terms the first share is -1, so the negative amplitude -r · N = -0.2
    // is unchanged.
    Model.SetParametersType(ptContributions);
    Model.SetNegFluorExponentsCount(1);
    Set("N", 0.4);
    Set("p_n1", -0.2);
    const std::vector<double> before = Curve(Model, *Ds);
    Model.SetNormalization(nmBoth);
    EXPECT_DOUBLE_EQ(P("r")->Value, 0.5);
    EXPECT_DOUBLE_EQ(P("a_n1")->Value, -1);
    const std::vector<double> after = Curve(Model, *Ds);
    for (std::size_t j = 0; j < before.size(); ++j) EXPECT_NEAR(after[j], before[j], 1e-15) << j;
}

// Every form switch and normalization change keeps the curve (where the
// values are valid in both forms).
TEST_F(AnisotropyModelTest, ConversionsKeepTheCurve)
{
    // Distinct decay times and a nonzero "r_inf" make every conversion visible in the curve. Each
    // form then switches from the previous one in a chain, so one drift would carry into all later
    // checks.
    Model.SetFluorExponentsCount(3);
    Set("r1", 0.05);
    Set("r2", 0.1);
    Set("r3", 0.15);
    Set("phi1", 0.3);
    Set("phi2", 1.5);
    Set("phi3", 6);
    Set("r_inf", 0.02);
    const std::vector<double> reference = Curve(Model, *Ds);
    // The assertion inside the lambda ends only that comparison loop. Later stages still run and
    // report their own points.
    auto expectSame = [&](const char* what) {
        const std::vector<double> curve = Curve(Model, *Ds);
        for (std::size_t j = 0; j < curve.size(); ++j)
            ASSERT_NEAR(curve[j], reference[j], 1e-14) << what << " at " << j;
    };
    Model.SetParametersType(ptContributions);
    expectSame("Contributions");
    Model.SetNormalization(nmNegative);
    expectSame("Contributions, Negative");
    Model.SetNormalization(nmBoth);
    expectSame("Contributions, Both");
    Model.SetNormalization(nmPositive);
    expectSame("Contributions, Positive");
    Model.SetParametersType(ptRatio);
    expectSame("Ratio");
    Model.SetParametersType(ptAmplitudes);
    expectSame("Amplitudes");
}

// ---------------------------------------------------------------- curves

TEST_F(AnisotropyModelTest, CurveExamplesOfEveryForm)
{
    // Point j lies at time 0.1 · j. Point 0 is r1 + r_inf = 0.35, and point 20 lies at t = 2 =
    // phi1, giving 0.3 e^-1 + 0.05.
    Set("r1", 0.3);
    Set("phi1", 2);
    Set("r_inf", 0.05);
    std::vector<double> curve = Curve(Model, *Ds);
    EXPECT_DOUBLE_EQ(curve[0], 0.35);
    EXPECT_NEAR(curve[20], 0.3 * std::exp(-1.0) + 0.05, 1e-15);
    Set("r_inf", 0);

    const double t = 0.7;  // channel 7
    Model.SetFluorExponentsCount(2);
    // The ratio form with N = 0.4 and r1 = 0.5 gives amplitudes 0.4 and 0.4 · 0.5 = 0.2 with decay
    // times 1 and 3.
    Model.SetParametersType(ptRatio);
    Set("N", 0.4);
    Set("r1", 0.5);
    Set("phi1", 1);
    Set("phi2", 3);
    curve = Curve(Model, *Ds);
    EXPECT_NEAR(curve[7], 0.4 * std::exp(-t) + 0.2 * std::exp(-t / 3), 1e-15);

    Model.SetFluorExponentsCount(1);
    Model.SetParametersType(ptSternVolmer);
    Set("N", 1);
    Set("tau0_1", 4);
    Set("kq1", 0.5);
    // The concentration is read from the data set's external parameters. The decay time is 1 /
    // (1/4 + 0.5 · 1.5) = 1, so the curve is e^-t.
    Ds->ExternalParameters.SetValues("Concentration", "1.5");
    curve = Curve(Model, *Ds);
    EXPECT_NEAR(curve[7], std::exp(-t), 1e-15);

    Model.SetParametersType(ptArrhenius);
    Set("tau0_1", 1);
    // With A1 zero the rate term vanishes, so the decay time equals tau0_1 = 1 whatever E1 and the
    // temperature are.
    Set("A1", 0);
    Ds->ExternalParameters.SetValues("Temperature", "293");
    curve = Curve(Model, *Ds);
    EXPECT_NEAR(curve[7], std::exp(-t), 1e-15);

    Model.SetParametersType(ptContributions);
    Model.SetFluorExponentsCount(2);
    // With N = 2 and a2 = 0.25 the first share follows as 1 - 0.25 = 0.75. The amplitudes are
    // therefore 1.5 and 0.5.
    Set("N", 2);
    Set("a2", 0.25);
    Set("a1", 0.9);  // shown, never used
    Set("phi1", 1);
    Set("phi2", 3);
    curve = Curve(Model, *Ds);
    EXPECT_NEAR(curve[7], 1.5 * std::exp(-t) + 0.5 * std::exp(-t / 3), 1e-15);

    Model.SetFluorExponentsCount(1);
    // With one positive term its share is 1, so the positive amplitude is N = 2. The negative
    // scale is r · N = 1, so the single negative term has amplitude -1 with decay time 2.
    Model.SetNormalization(nmBoth);
    Model.SetNegFluorExponentsCount(1);
    Set("N", 2);
    Set("phi1", 1);
    Set("r", 0.5);
    Set("tau_n1", 2);
    curve = Curve(Model, *Ds);
    EXPECT_NEAR(curve[7], 2 * std::exp(-t) - 1 * std::exp(-t / 2), 1e-15);
}

// Random parameters of every form against a direct evaluation in long double
// of the form's own formula, at a fractional shift.
TEST_F(AnisotropyModelTest, CurvesOfEveryFormMatchADirectEvaluation)
{
    // Fixed seeds make the random parameters repeatable. Values from 0.05 to 1 keep every decay
    // time and rate positive and away from zero.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.05, 1.0);
    Ds->ExternalParameters.SetValues("Concentration", "0.8");
    Ds->ExternalParameters.SetValues("Temperature", "300");
    const double w = Ds->GetTimeStep();
    const double shift = 0.1;
    using Terms = std::vector<std::pair<long double, long double>>;  // amplitude, decay time

    struct TCase {
        std::uint8_t form;
        std::uint8_t normalization;
        int negative;
    } cases[] = {{ptAmplitudes, nmPositive, 0}, {ptRatio, nmPositive, 0},         {ptSternVolmer, nmPositive, 0},
                 {ptArrhenius, nmPositive, 0},  {ptContributions, nmPositive, 2}, {ptContributions, nmNegative, 2},
                 {ptContributions, nmBoth, 3}};
    // Each case builds a new model on the shared data set and detaches it at the end, so no case
    // sees another's parameters.
    for (const TCase& c : cases) {
        TAnisotropyModel model;
        model.AddDataSet(Ds.get());
        model.SetFluorescenceAnalysis(true);
        model.SetNormalization(c.normalization);
        model.SetParametersType(c.form);
        model.SetFluorExponentsCount(3);
        model.SetNegFluorExponentsCount(c.negative);
        for (int i = 0; i < model.ParameterCount(); ++i) model.Parameter(i)->SetValue(unit(random));
        // Absent names read as 0. So a lookup a form lacks, such as "N_n" under Both, adds nothing
        // instead of failing.
        auto v = [&model](const std::string& name) {
            const TParameter* parameter = model.ParameterWithName(name);
            return parameter != nullptr ? static_cast<long double>(parameter->Value) : 0.0L;
        };

        Terms terms;
        const long double n = v("N");
        for (int i = 1; i <= 3; ++i) {
            const std::string k = std::to_string(i);
            const std::string previous = std::to_string(i - 1);
            switch (c.form) {
            case ptAmplitudes: terms.emplace_back(v("r" + k), v("phi" + k)); break;
            // Term i takes N times the ratio of index i - 1. The i = 1 branch never reads "r0".
            case ptRatio: terms.emplace_back(i == 1 ? n : n * v("r" + previous), v("phi" + k)); break;
            case ptSternVolmer:
                terms.emplace_back(i == 1 ? n : n * v("r" + previous), 1 / (1 / v("tau0_" + k) + 0.8L * v("kq" + k)));
                break;
            case ptArrhenius:
                terms.emplace_back(i == 1 ? n : n * v("r" + previous),
                                   1 / (v("A" + k) * std::exp(-v("E" + k) / (8316.96L * 300)) + 1 / v("tau0_" + k)));
                break;
            default:
                // Negative normalization keeps the amplitudes "r" of the positive block. Otherwise
                // the first share is what the others leave of 1.
                if (c.normalization == nmNegative)
                    terms.emplace_back(v("r" + k), v("phi" + k));
                else
                    terms.emplace_back(i == 1 ? n * (1 - v("a2") - v("a3")) : n * v("a" + k), v("phi" + k));
            }
        }
        if (c.form == ptContributions && c.negative > 0) {
            if (c.normalization == nmPositive) {
                for (int r = 1; r <= c.negative; ++r)
                    terms.emplace_back(v("p_n" + std::to_string(r)), v("tau_n" + std::to_string(r)));
            } else {
                // The negative amplitudes sum to -d. For example d = 1 and a_n2 = -0.3 give a
                // first amplitude of -(1 - 0.3) = -0.7 and a second of -0.3.
                const long double d = c.normalization == nmBoth ? v("r") * n : v("N_n");
                long double rest = 0;
                for (int r = 2; r <= c.negative; ++r) rest += v("a_n" + std::to_string(r));
                terms.emplace_back(-d * (1 + rest), v("tau_n1"));
                for (int r = 2; r <= c.negative; ++r)
                    terms.emplace_back(d * v("a_n" + std::to_string(r)), v("tau_n" + std::to_string(r)));
            }
        }
        const std::vector<double> curve = Curve(model, *Ds, shift);
        for (std::size_t j = 0; j < curve.size(); ++j) {
            long double expected = v("r_inf");
            for (const auto& [a, tau] : terms) expected += a * std::exp(-(j + shift) * w / tau);
            // The tolerance is relative above magnitude 1 and absolute below it.
            ASSERT_NEAR(curve[j], static_cast<double>(expected), 1e-13 * (1 + std::fabs(static_cast<double>(expected))))
                << "form " << int(c.form) << " normalization " << int(c.normalization) << " point " << j;
        }
        model.RemoveDataSet(Ds.get());
    }
}

// With an instrument response the curve is convolved term by term in
// linear time; it must be the trapezoid convolution of the sampled curve,
// computed here directly: out[k] = w (f[k] h[0] / 2 + f[0] h[k] / 2 +
// f[k] h[0] / 4 + sum over 0 < i < k of f[i] h[k - i]), out[0] = w f[0] h[0] / 4.
TEST_F(AnisotropyModelTest, ConvolvedCurvesMatchTheDirectConvolution)
{
    // Analysis starts at channel 20, so response sample h[j] is ScatterCurve[20 + j]. Step 0.05
    // over 400 channels leaves 380 analysed points.
    const int channels = 400;
    const int start = 20;
    const double w = 0.05;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(0, 0.05);
    struct TCase {
        const char* name;
        std::uint8_t form;
        std::uint8_t normalization;
        int positive, negative;
        double level;  // the scatter level "b"
        int skip;      // multi-excitation start, window channels
    } cases[] = {{"amplitudes with r_inf", ptAmplitudes, nmPositive, 2, 0, 0, 0},
                 {"contributions, a negative term", ptContributions, nmBoth, 2, 1, 0, 0},
                 {"Stern-Volmer below a scatter level", ptSternVolmer, nmPositive, 3, 0, 0.2, 0},
                 {"multi-excitation", ptAmplitudes, nmPositive, 1, 0, 0, 37}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = MakeDataSet(channels, w, "irf");
        ds->SetConvolution(true);
        ds->SetStartChannelForAnalysis(start);
        // In the multi-excitation case the curve starts 37 channels into the window. The expected
        // output for points 0 … 36 is zero.
        if (c.skip > 0) {
            ds->SetIsMultiexcitation(true);
            ds->SetMultiexcitationStartChannel(start + c.skip);
        }
        ds->AllocateArrays();
        ds->ExternalParameters.SetValues("Concentration", "0.8");
        // A Gaussian response around channel 60 on a noisy floor.
        for (int j = 0; j < channels; ++j)
            ds->ScatterCurve[j] = std::exp(-0.5 * std::pow((j - 60) / 5.0, 2)) + noise(random);

        TAnisotropyModel model;
        model.AddDataSet(ds.get());
        model.SetFluorescenceAnalysis(true);
        model.SetNormalization(c.normalization);
        model.SetParametersType(c.form);
        model.SetFluorExponentsCount(c.positive);
        model.SetNegFluorExponentsCount(c.negative);
        const double values[] = {0.7, 2.5, 0.4, 0.6, 0.3, 1.9, 0.25, 0.8};
        int next = 0;
        // Parameters take the eight values in turn, repeating from the start, so every form gets
        // nonzero values without per-name code.
        for (int i = 0; i < model.ParameterCount(); ++i) model.Parameter(i)->SetValue(values[next++ % 8]);
        // These names are zeroed wherever the model has them, so only the terms and "r_inf" shape
        // the convolved curve.
        for (const char* name : {"Delta", "c", "Gamma"})
            if (TParameter* parameter = model.ParameterWithName(name)) parameter->SetValue(0);
        if (TParameter* b = model.ParameterWithName("b")) b->SetValue(c.level);
        if (TParameter* rInf = model.ParameterWithName("r_inf")) rInf->SetValue(0.15);

        // The plain curve (checked against the formulas above) and the
        // response as the convolution takes it: lowered by b, cut at 0.
        const int n = ds->AnalysedChannelsCount;
        // Curve calls CalculateModelCurve, which gives the unconvolved curve.
        // CalculateDataSetCurve below gives the convolved one on the same points.
        const std::vector<double> f = Curve(model, *ds);
        std::vector<long double> h(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            h[static_cast<std::size_t>(j)] = std::max(0.0, ds->ScatterCurve[start + j] - c.level);

        std::fill(ds->ThTotal, ds->ThTotal + n, 0.0);
        model.CalculateDataSetCurve(ds.get(), false);
        for (int k = 0; k < n; ++k) {
            long double sum = 0;
            if (k == 0) {
                sum = 0.25L * f[0] * h[0];
            } else {
                // For k = 1 the inner sum is empty, so the value is w (0.5 (f1 h0 + f0 h1) + 0.25
                // f1 h0).
                sum = 0.5L * (f[static_cast<std::size_t>(k)] * h[0] + f[0] * h[static_cast<std::size_t>(k)]) +
                      0.25L * f[static_cast<std::size_t>(k)] * h[0];
                for (int i = 1; i < k; ++i) sum += f[static_cast<std::size_t>(i)] * h[static_cast<std::size_t>(k - i)];
            }
            const double expected = k < c.skip ? 0.0 : static_cast<double>(w * sum);
            ASSERT_NEAR(ds->ThTotal[k], expected, 1e-12 * (1 + std::fabs(expected))) << "point " << k;
        }
        model.RemoveDataSet(ds.get());
    }
}

TEST_F(AnisotropyModelTest, LinearParametersAndAnisotropyTerms)
{
    Model.SetFluorExponentsCount(2);
    // Only amplitude-like values count as linear: "r_inf", "N" and the ratio "r1". Decay-time and
    // rate parameters do not.
    Model.SetParametersType(ptSternVolmer);
    TTypifiedList<TParameter> linear;
    Model.GetLinearParameters(&linear);
    ASSERT_EQ(linear.Count(), 3);
    EXPECT_EQ(linear.Item(0)->Name, "r_inf");
    EXPECT_EQ(linear.Item(1)->Name, "N");
    EXPECT_EQ(linear.Item(2)->Name, "r1");

    // Both automatic estimates are off, so the values set below are not replaced when the analysis
    // or the count changes.
    Model.AutoInit = false;
    Model.AnisAutoInit = false;
    Model.SetAnisotropyAnalysis(true);
    Model.SetAnisExponentsCount(2);
    // Two anisotropy terms give four parameters in amplitude, time order, the third being "beta2".
    // At channel 10 (t = 1) the curve is 0.3 e^-0.5 - 0.1 e^-2.
    ASSERT_EQ(Model.AnisotropyParameterCount(), 4);
    EXPECT_EQ(Model.AnisotropyParameter(2)->Name, "beta2");
    Model.AnisotropyParameter(0)->SetValue(0.3);
    Model.AnisotropyParameter(1)->SetValue(2);
    Model.AnisotropyParameter(2)->SetValue(-0.1);
    Model.AnisotropyParameter(3)->SetValue(0.5);
    // An unpolarised data set has no anisotropy curve of its own.
    std::vector<double> anisotropy(static_cast<std::size_t>(Ds->AnalysedChannelsCount), 0.0);
    // The data set borrows the local vector's storage and is reset to null before the vector is
    // destroyed.
    Ds->ThAnisotropy = anisotropy.data();
    Model.CalculateAnisotropyCurve(Ds.get(), 0);
    Ds->ThAnisotropy = nullptr;
    EXPECT_NEAR(anisotropy[10], 0.3 * std::exp(-0.5) - 0.1 * std::exp(-2.0), 1e-15);
    Model.SetAnisExponentsCount(1);
    EXPECT_EQ(Model.AnisotropyParameterCount(), 2);
    Model.SetAnisotropyAnalysis(false);

    // Without polarised curves the automatic estimate has nothing to work
    // on: the default spread (one term over 100 channels of 0.1).
    Model.AnisAutoInit = true;
    Model.SetAnisotropyAnalysis(true);
    EXPECT_NEAR(Model.AnisotropyParameter(0)->Value, 0.2, 1e-15);
    EXPECT_NEAR(Model.AnisotropyParameter(1)->Value, 1.0, 1e-12);
    Model.SetAnisotropyAnalysis(false);
}

// ---------------------------------------------------------------- starting values

TEST_F(AnisotropyModelTest, DefaultEstimatesInEveryForm)
{
    // Automatic estimates are off so that only the explicit SetInitialValues calls set values.
    Model.SetAutoInit(false);
    Model.SetFluorExponentsCount(2);
    Set("r_inf", 0.3);
    Model.SetInitialValues();
    EXPECT_EQ(P("r_inf")->Value, 0);
    // The expected numbers follow phi_k = step · channels^(k / (n + 1)) and r_k = 0.4 k / (n + 1).
    // For n = 2 that gives 0.4642 and 2.1544, and amplitudes 0.133 and 0.267.
    const double phi1 = 0.1 * std::pow(100.0, 1.0 / 3);
    const double phi2 = 0.1 * std::pow(100.0, 2.0 / 3);
    EXPECT_NEAR(P("r1")->Value, 0.4 / 3, 1e-15);
    EXPECT_NEAR(P("phi1")->Value, phi1, 1e-12);
    EXPECT_NEAR(P("r2")->Value, 0.8 / 3, 1e-15);
    EXPECT_NEAR(P("phi2")->Value, phi2, 1e-12);
    EXPECT_NEAR(P("phi1")->Value, 0.4642, 1e-4);
    EXPECT_NEAR(P("phi2")->Value, 2.1544, 1e-4);

    // "r1" keeps the margins of the amplitude form: moved inside them.
    Model.SetParametersType(ptRatio);
    Model.SetInitialValues();
    EXPECT_NEAR(P("N")->Value, 0.4 / 3, 1e-15);
    EXPECT_NEAR(P("r1")->Value, 0.37, 1e-15);

    // Contributions: N = 0.4 / 3 + 0.8 / 3 = 0.4, with shares 1/3 and 2/3.
    Model.SetParametersType(ptContributions);
    Model.SetInitialValues();
    EXPECT_NEAR(P("N")->Value, 0.4, 1e-15);
    EXPECT_NEAR(P("a1")->Value, 1.0 / 3, 1e-15);
    EXPECT_NEAR(P("a2")->Value, 2.0 / 3, 1e-15);

    Model.SetParametersType(ptSternVolmer);
    // In Stern-Volmer form the estimate sets "tau0_1" and "kq2" to 1, overriding the 5 just set.
    Set("tau0_1", 5);
    Model.SetInitialValues();
    EXPECT_EQ(P("tau0_1")->Value, 1);
    EXPECT_EQ(P("kq2")->Value, 1);

    // Two data sets: the mean of their spreads; a fixed parameter stays.
    Model.SetParametersType(ptAmplitudes);
    // The second set has 1000 channels, so its first decay time is 0.1 · 1000^(1/3) = 1. The
    // estimate is the mean with the first set's 0.4642.
    auto second = MakeDataSet(1000, 0.1, "second");
    Model.AddDataSet(second.get());
    // The fixed flag is set before the value 7, and SetInitialValues leaves a fixed parameter
    // untouched.
    P("phi2")->SetFixed(true);
    Set("phi2", 7);
    Model.SetInitialValues();
    EXPECT_NEAR(P("phi1")->Value, (phi1 + 0.1 * std::pow(1000.0, 1.0 / 3)) / 2, 1e-12);
    EXPECT_EQ(P("phi2")->Value, 7);
    Model.RemoveDataSet(second.get());
}

TEST_F(AnisotropyModelTest, EstimateFromTheDataOrTheDefaultsWhenItFails)
{
    Model.SetParametersType(ptRatio);
    P("N")->SetRightMargin(10000);  // admits the estimate's amplitude
    double* y = Ds->Experiment[ccTotal];
    // Data 1000 e^(-t/2) on the default 100 channels should be estimated as N ≈ 1000 and phi1 ≈ 2.
    for (int i = 0; i < 100; ++i) y[i] = 1000 * std::exp(-i * 0.1 / 2);
    Model.SetInitialValues();
    EXPECT_NEAR(P("N")->Value, 1000, 1e-3);
    EXPECT_NEAR(P("phi1")->Value, 2, 1e-6);

    // Zero data cannot be estimated: the default spread, not zeros.
    std::fill(y, y + 100, 0.0);
    Model.SetInitialValues();
    EXPECT_NEAR(P("N")->Value, 0.2, 1e-15);
    EXPECT_NEAR(P("phi1")->Value, 1.0, 1e-12);
}

// ---------------------------------------------------------------- fit

namespace {

TFitParameterList FitList(TTheoreticalModel& model)
{
    // Every model parameter is then appended in index order, and each entry's optimization index
    // is set to its position. ExpectIndexesInOrder therefore holds before any preparation.
    TFitParameterList list;
    model.SetOptimizationList(&list);
    model.SetOptimizationList(nullptr);
    for (int i = 0; i < model.ParameterCount(); ++i) list.push_back(model.Parameter(i));
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetOptimizationIndex(static_cast<int>(i));
    return list;
}

std::string ConstraintField(TBaseConstraint* constraint, const char* key)
{
    // The constraint is stored into the first child of a fresh root, and one key is read back as
    // text. List values come out joined by "\r\n".
    TDBInfoNode root;
    root.Add();
    constraint->SaveToDataBase(&root);
    return root.SubNode(0)->Value(key);
}

void ExpectIndexesInOrder(const TFitParameterList& list)
{
    // Each entry's optimization index must equal its position in the list.
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->OptimizationIndex, static_cast<int>(i)) << i;
}

}  // namespace

TEST_F(AnisotropyModelTest, ContributionsFitHoldsTheRatioAndRestoresA1)
{
    if (GlobalConstraintsLoader->IndexOfType("Ratio") < 0) GTEST_SKIP() << "no Ratio plug-in in " << ConstraintsFolder;
    // Three terms with shares 0.2 and 0.5 pass readiness, since their sum 0.7 is below 1.
    Model.SetParametersType(ptContributions);
    Model.SetFluorExponentsCount(3);
    Set("a2", 0.2);
    Set("a3", 0.5);
    std::string reason;
    EXPECT_TRUE(Model.ReadyForAnalysis(reason)) << reason;

    TFitParameterList list = FitList(Model);
    const std::vector<TParameterBase*> before = list;
    TParameter* a1 = P("a1");
    const auto position = std::find(list.begin(), list.end(), a1) - list.begin();
    // Preparation installs one "Ratio" constraint, a2 + a3 < 1. It takes "a1" out of the list and
    // fixes it, and it renumbers the remaining entries.
    Model.PrepareOptimization(&list);
    ASSERT_NE(Model.Constraints, nullptr);
    ASSERT_EQ(Model.Constraints->size(), 1u);
    TBaseConstraint* ratio = Model.Constraint(0);
    EXPECT_EQ(ratio->GetType(), "Ratio");
    EXPECT_EQ(ConstraintField(ratio, "List1"), "a2\r\na3\r\n");
    EXPECT_EQ(ConstraintField(ratio, "Operation"), "LessThan");
    EXPECT_EQ(ConstraintField(ratio, "RightSideValue"), "1");
    EXPECT_EQ(std::find(list.begin(), list.end(), a1), list.end());
    EXPECT_TRUE(a1->Fixed);
    ExpectIndexesInOrder(list);

    Set("a2", 0.1);
    Set("a3", 0.3);
    // Finishing empties the constraints and puts "a1" back at its old position, unfixed. It sets
    // a1 = 1 - 0.1 - 0.3 = 0.6 from the shares current at that moment.
    Model.FinishOptimization(&list);
    EXPECT_TRUE(Model.Constraints->empty());
    EXPECT_EQ(list, before);
    EXPECT_EQ(list[static_cast<std::size_t>(position)], a1);
    EXPECT_FALSE(a1->Fixed);
    EXPECT_NEAR(a1->Value, 0.6, 1e-15);
    ExpectIndexesInOrder(list);
}

TEST_F(AnisotropyModelTest, NegativeConstraintAndAnArtifactOutsideTheList)
{
    if (GlobalConstraintsLoader->IndexOfType("Ratio") < 0) GTEST_SKIP() << "no Ratio plug-in in " << ConstraintsFolder;
    // Negative normalization with two negative terms leaves one free share, so the constraint
    // holds a_n2 > -1.
    Model.SetFluorExponentsCount(2);
    Model.SetNormalization(nmNegative);
    Model.SetParametersType(ptContributions);
    Model.SetNegFluorExponentsCount(2);
    TFitParameterList list = FitList(Model);
    // A fixed artifact is not in the fit list: the other indexes must stay.
    TParameter* an1 = P("a_n1");
    // The test itself removes "a_n1" and renumbers the list. Preparation and finishing must then
    // leave the list and its indexes as they were.
    list.erase(std::find(list.begin(), list.end(), an1));
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetOptimizationIndex(static_cast<int>(i));
    const std::vector<TParameterBase*> before = list;
    Model.PrepareOptimization(&list);
    ASSERT_EQ(Model.Constraints->size(), 1u);
    EXPECT_EQ(ConstraintField(Model.Constraint(0), "List1"), "a_n2\r\n");
    EXPECT_EQ(ConstraintField(Model.Constraint(0), "Operation"), "MoreThan");
    EXPECT_EQ(ConstraintField(Model.Constraint(0), "RightSideValue"), "-1");
    EXPECT_EQ(list, before);
    ExpectIndexesInOrder(list);
    Model.FinishOptimization(&list);
    EXPECT_EQ(list, before);
    ExpectIndexesInOrder(list);
    EXPECT_TRUE(Model.Constraints->empty());
    // After finishing, the artifact is rebuilt as -1 minus the other share. An a_n2 of -0.5, for
    // example, gives an a_n1 of -0.5.
    EXPECT_NEAR(an1->Value, -1 - P("a_n2")->Value, 1e-15);
}

TEST_F(AnisotropyModelTest, ReadinessChecks)
{
    std::string reason;
    Model.SetParametersType(ptSternVolmer);
    // The fixture's data set has no "Concentration", so Stern-Volmer form is refused with the data
    // set's name in the message.
    EXPECT_FALSE(Model.ReadyForAnalysis(reason));
    EXPECT_EQ(reason, "Data set \"ds\" does not contain necessary external parameter \"Concentration\".");

    Model.SetParametersType(ptContributions);
    Model.SetFluorExponentsCount(3);
    reason.clear();
    // A run without the "Ratio" plug-in is tolerated here. The later part of this test repoints
    // the loader anyway.
    EXPECT_TRUE(Model.ReadyForAnalysis(reason) || GlobalConstraintsLoader->IndexOfType("Ratio") < 0) << reason;
    // A share's margins must lie within 0 … 1. A right margin of 2 is refused.
    P("a2")->SetRightMargin(2);
    EXPECT_FALSE(Model.ReadyForAnalysis(reason));
    EXPECT_EQ(reason, "Parameter \"a2\" must have Minimum more than 0 and Maximum less than 1.");
    P("a2")->SetRightMargin(1);
    Set("a2", 0.7);
    // Shares 0.7 + 0.5 = 1.2 reach past 1 and are refused. Setting a3 to 0.1 brings the sum to
    // 0.8.
    Set("a3", 0.5);
    EXPECT_FALSE(Model.ReadyForAnalysis(reason));
    EXPECT_EQ(reason, "Sum of parameter values 'a' must be less than 1.");
    Set("a3", 0.1);
    P("a1")->SetFixed(true);
    EXPECT_FALSE(Model.ReadyForAnalysis(reason));
    EXPECT_EQ(reason, "Parameter \"a1\" is an artifact parameter. It cannot be fixed.");
    P("a1")->SetFixed(false);

    // Without a "Ratio" plug-in only a single term may be fitted.
    GlobalConstraintsLoader->SetFolder(std::string(VELKOR_BUILD_DIR) + "/no-such-folder/");
    EXPECT_FALSE(Model.ReadyForAnalysis(reason));
    EXPECT_EQ(reason, "Required constraint \"Ratio\" can not be created. Corresponding dll was not found.");
    Model.SetFluorExponentsCount(1);
    EXPECT_TRUE(Model.ReadyForAnalysis(reason)) << reason;
}

// The negative family normalized: its artifact "a_n1" may be neither linked
// nor fixed nor given confidence intervals, each further term stays within
// -1 .. 0 and their sum not below -1. Each spoiled setting is reported by
// name and, mended, lets the analysis start.
TEST_F(AnisotropyModelTest, NegativeTermReadinessChecks)
{
    if (GlobalConstraintsLoader->IndexOfType("Ratio") < 0) GTEST_SKIP() << "no Ratio plug-in in " << ConstraintsFolder;
    // Under Both with three negative terms the artifact is "a_n1", and "a_n2" and "a_n3" are the
    // shares checked.
    Model.SetNormalization(nmBoth);
    Model.SetParametersType(ptContributions);
    Model.SetNegFluorExponentsCount(3);
    std::string reason;
    ASSERT_TRUE(Model.ReadyForAnalysis(reason)) << reason;
    ASSERT_NE(P("a_n1"), nullptr);
    struct TCase {
        const char* name;
        std::function<void(bool spoil)> change;
        std::string reason;
    };
    const std::vector<TCase> cases = {
        {"linked artifact", [this](bool spoil) { P("a_n1")->SetInGroup(spoil); },
         "Parameter \"a_n1\" is an artifact parameter. It cannot be linked."},
        {"fixed artifact", [this](bool spoil) { P("a_n1")->SetFixed(spoil); },
         "Parameter \"a_n1\" is an artifact parameter. It cannot be fixed."},
        {"artifact with confidence intervals",
         [this](bool spoil) {
             // The refusal needs both the model-wide interval analysis and the artifact's own
             // flag.
             Model.CIAnalysis = spoil;
             P("a_n1")->SetNeedsCIAnalysis(spoil);
         },
         "Cannot calculate confidential intervals for artifact parameter \"a_n1\"."},
        {"minimum below -1", [this](bool spoil) { P("a_n2")->SetLeftMargin(spoil ? -1.5 : -1); },
         "Parameter \"a_n2\" must have Minimum more than -1 and Maximum less than 0."},
        {"maximum above 0", [this](bool spoil) { P("a_n3")->SetRightMargin(spoil ? 0.5 : 0); },
         "Parameter \"a_n3\" must have Minimum more than -1 and Maximum less than 0."},
        {"sum below -1",
         [this](bool spoil) {
             // Spoiled, -0.6 - 0.5 = -1.1 lies below -1. Restored, -0.3 - 0.3 = -0.6 passes.
             Set("a_n2", spoil ? -0.6 : -0.3);
             Set("a_n3", spoil ? -0.5 : -0.3);
         },
         "Sum of parameter values 'a_n' must be more than -1."},
    };
    // Each case is spoiled, checked and restored before the next, so one message cannot hide
    // another. Restoring must also make the model ready again.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(true);
        reason.clear();
        EXPECT_FALSE(Model.ReadyForAnalysis(reason));
        EXPECT_EQ(reason, c.reason);
        c.change(false);
        EXPECT_TRUE(Model.ReadyForAnalysis(reason)) << reason;
    }
}

// ---------------------------------------------------------------- storage

TEST_F(AnisotropyModelTest, StorageRoundTripsInEveryFormAndCount)
{
    struct TCase {
        std::uint8_t form;
        std::uint8_t normalization;
        int terms;
        int negative;
    } cases[] = {{ptAmplitudes, nmPositive, 1, 0},    {ptAmplitudes, nmPositive, 3, 0},
                 {ptRatio, nmPositive, 2, 0},         {ptSternVolmer, nmPositive, 3, 0},
                 {ptArrhenius, nmPositive, 2, 0},     {ptContributions, nmPositive, 2, 1},
                 {ptContributions, nmNegative, 3, 2}, {ptContributions, nmBoth, 4, 3}};
    // Values from 0.01 to 0.3 stay inside the amplitude margins and the shares' limits, so loading
    // does not move them.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.01, 0.3);
    for (const TCase& c : cases) {
        TAnisotropyModel saved;
        saved.AddDataSet(Ds.get());
        saved.SetFluorescenceAnalysis(true);
        saved.SetNormalization(c.normalization);
        saved.SetParametersType(c.form);
        // Counts raised after the form, so that new terms meet the artifacts.
        saved.SetNegFluorExponentsCount(c.negative);
        saved.SetFluorExponentsCount(c.terms);
        for (int i = 0; i < saved.ParameterCount(); ++i) saved.Parameter(i)->SetValue(unit(random));
        TDBInfoNode node;
        saved.SaveToDataBase(&node);
        // The contributions form stores its counts under "PosFluorExponentsCount" and its
        // normalization text. The other forms store "FluorExponentsCount".
        if (c.form == ptContributions) {
            EXPECT_EQ(node.Value("PosFluorExponentsCount"), std::to_string(c.terms));
            EXPECT_EQ(node.Value("Normalization"), saved.GetNormalizationText());
        } else {
            EXPECT_EQ(node.Value("FluorExponentsCount"), std::to_string(c.terms));
        }
        saved.RemoveDataSet(Ds.get());

        TAnisotropyModel loaded;
        loaded.AddDataSet(Ds.get());
        // The loading model gets the data set and the analysis before LoadFromDataBase, as the
        // saving model had them.
        loaded.SetFluorescenceAnalysis(true);
        loaded.LoadFromDataBase(&node);
        EXPECT_EQ(loaded.ParametersType, c.form);
        EXPECT_EQ(Names(loaded), Names(saved)) << "form " << int(c.form);
        // Comparing only up to the smaller count lets a count mismatch show as a name difference
        // instead of an index past the end.
        for (int i = 0; i < std::min(loaded.ParameterCount(), saved.ParameterCount()); ++i)
            EXPECT_NEAR(loaded.Parameter(i)->Value, saved.Parameter(i)->Value, 1e-14) << saved.Parameter(i)->Name;
        if (c.form == ptContributions) {
            // Each negative term contributes two entries, an amplitude and a decay time.
            EXPECT_EQ(loaded.NegativeTerms.size(), 2u * c.negative);
        }
        loaded.RemoveDataSet(Ds.get());
    }
}

TEST_F(AnisotropyModelTest, StoredKeysInOrder)
{
    Model.SetParametersType(ptContributions);
    Model.SetFluorExponentsCount(2);
    Model.SetNegFluorExponentsCount(1);
    TDBInfoNode node;
    Model.SaveToDataBase(&node);
    // The form, the two counts and the normalization are the last four fields, in that order.
    const int n = node.Fields.Count();
    ASSERT_GE(n, 4);
    EXPECT_EQ(node.Fields.Strings(n - 4), "ParametersType=Contributions and Decay times");
    EXPECT_EQ(node.Fields.Strings(n - 3), "PosFluorExponentsCount=2");
    EXPECT_EQ(node.Fields.Strings(n - 2), "NegFluorExponentsCount=1");
    EXPECT_EQ(node.Fields.Strings(n - 1), "Normalization=Positive");
}

// A stored count builds that many terms, each with its parameters and their
// properties: counts the count properties would not accept are refused
// before any key applies, however large.
TEST_F(AnisotropyModelTest, StoredTermCountsOutsideThePropertyRangeAreRefused)
{
    // The anisotropy analysis is on, so the saved node carries "AnisExponentsCount" too.
    Model.SetAnisotropyAnalysis(true);
    TDBInfoNode good;
    Model.SaveToDataBase(&good);
    const std::vector<std::string> before = Names(Model);
    struct TCase {
        const char* form;
        const char* key;
        const char* count;
        const char* message;
    } cases[] = {
        {"Amplitudes and Decay times", "FluorExponentsCount", "3000000",
         "The stored \"FluorExponentsCount\" 3000000 is outside 1 … 10"},
        {"Stern Vollmer", "FluorExponentsCount", "11", "The stored \"FluorExponentsCount\" 11 is outside 1 … 10"},
        {"Ratio and Decay times", "FluorExponentsCount", "0", "The stored \"FluorExponentsCount\" 0 is outside 1 … 10"},
        {"Contributions and Decay times", "PosFluorExponentsCount", "3000000",
         "The stored \"PosFluorExponentsCount\" 3000000 is outside 1 … 10"},
        {"Contributions and Decay times", "NegFluorExponentsCount", "3000000",
         "The stored \"NegFluorExponentsCount\" 3000000 is outside 0 … 10"},
        {"Amplitudes and Decay times", "AnisExponentsCount", "3000000",
         "The stored \"AnisExponentsCount\" 3000000 is outside 1 … 10"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.count);
        TDBInfoNode node;
        Model.SaveToDataBase(&node);
        // Every count key is first set to a valid 2, so only the key under test lies out of range.
        // The positive and anisotropy counts accept 1 … 10 and the negative count 0 … 10.
        node.SetValue("ParametersType", c.form);
        for (const char* key : {"FluorExponentsCount", "PosFluorExponentsCount", "NegFluorExponentsCount"})
            node.SetValue(key, "2");
        node.SetValue(c.key, c.count);
        try {
            Model.LoadFromDataBase(&node);
            ADD_FAILURE() << "loaded";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A refused load must leave the form, the anisotropy count and the parameter names as they
        // were before the call.
        EXPECT_EQ(Model.ParametersType, ptAmplitudes);
        EXPECT_EQ(Model.AnisExponentsCount, 1);
        EXPECT_EQ(Names(Model), before);
    }
    // The largest counts the properties accept still load.
    good.SetValue("FluorExponentsCount", "10");
    good.SetValue("AnisExponentsCount", "10");
    try {
        Model.LoadFromDataBase(&good);
    } catch (const rtl::Exception&) {
        // The stored parameter entries are those of one term; the keys have taken effect.
    }
    EXPECT_EQ(Model.FluorExponentsCount, 10);
    EXPECT_EQ(Model.AnisExponentsCount, 10);
}

// ---------------------------------------------------------------- the plug-in

TEST(AnisotropyPlugin, LoadsThroughTheModelLoaderAndRebuildsFromStorage)
{
    TModelsLoader loader;
    loader.SetFolder(ModelsFolder);
    // The loader creates the model by its type name and owns it, so the model is released through
    // FreeObject below.
    TTheoreticalModel* model = loader.CreateObject("Anisotropy");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetType(), "Anisotropy");
    EXPECT_EQ(model->GetModelCode(), 1);
    EXPECT_TRUE(model->IsAnisotropyModel());
    EXPECT_FALSE(model->IsFluorescenceModel());
    auto ds = MakeDataSet();
    model->AddDataSet(ds.get());
    model->SetFluorescenceAnalysis(true);
    EXPECT_EQ(Names(*model), (std::vector<std::string>{"r_inf", "r1", "phi1"}));
    EXPECT_EQ(model->PropertyWithName("Use convolution"), nullptr);

    TDBInfoNode node;
    model->SaveToDataBase(&node);
    // The form is switched to contributions and the plain count key is blanked. The contributions
    // keys are added, and the second child node, holding the stored parameter entries, is emptied.
    node.SetValue("ParametersType", "Contributions and Decay times");
    node.SetValue("FluorExponentsCount", "");
    node.Fields.Add("PosFluorExponentsCount=3");
    node.Fields.Add("NegFluorExponentsCount=0");
    node.Fields.Add("Normalization=Positive");
    // The stored parameters are those of the old set; only the keys count here.
    node.SubNode(1)->Clear();
    try {
        model->LoadFromDataBase(&node);
    } catch (const rtl::Exception&) {
        // The parameter entries are missing; the keys have taken effect.
    }
    // The keys alone rebuild three contributions terms, and the normalization property appears as
    // in the linked class.
    EXPECT_EQ(Names(*model), (std::vector<std::string>{"r_inf", "N", "a1", "phi1", "a2", "phi2", "a3", "phi3"}));
    ASSERT_NE(model->PropertyWithName("Normalization"), nullptr);

    // The curve through the plug-in's own code.
    model->ParameterWithName("N")->SetValue(2);
    model->ParameterWithName("a2")->SetValue(0.25);
    model->ParameterWithName("a3")->SetValue(0.25);
    std::vector<double> curve = Curve(*model, *ds);
    EXPECT_NEAR(curve[0], 2.0, 1e-15);
    model->RemoveDataSet(ds.get());
    loader.FreeObject(model);
}
