// Initial and Sliding generation through the real builders and the real
// experiment over a synthetic SPC file: the units, their curves counted
// here photon by photon, the progress lines, and what a stopped or failed
// pass leaves out.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "experiment/Dataunit.h"
#include "experiment/Guessloop.h"
#include "Generationfixture.h"
#include "rtl/Exceptions.h"
#include "session/Configfile.h"

namespace {

using TTexts = std::vector<std::string>;

class RealGenerationTest : public GenerationFixture {
protected:
    void SetUp() override
    {
        GenerationFixture::SetUp();
        GenerateThreeFluorescenceWindows();
    }
    TUnitBuilder Builder(AnalysisKind kind) { return KindUnitBuilder(kind, Sources()); }

    // The micro-time histogram of the photons of `channels` inside the
    // window, the last micro-time channel first.
    std::vector<double> Decay(std::initializer_list<int> channels, const TTimeInterval& window) const
    {
        std::vector<double> curve(AdcChannels, 0.0);
        for (const TPhoton& p : Photons) {
            if (p.Seconds() < window.Begin || p.Seconds() > window.End) continue;
            for (int channel : channels)
                if (p.channel == channel) curve[static_cast<std::size_t>(AdcChannels - 1 - p.micro)] += 1;
        }
        return curve;
    }
    static std::vector<double> Curve(const TDataUnit& unit, const std::string& container)
    {
        const double* values = unit.FindContainer(container)->DataSet->Experiment[0];
        return values == nullptr ? std::vector<double>() : std::vector<double>(values, values + AdcChannels);
    }
};

TEST_F(RealGenerationTest, InitialUnitGetsTheCurvesOfTheInitialRange)
{
    const TGenerationOutcome outcome =
        Driver().GenerateInitialUnit(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence));
    EXPECT_EQ(outcome.Error, "");
    EXPECT_TRUE(outcome.GuessesRun);
    EXPECT_EQ(UnitNames(AnalysisKind::Fluorescence), TTexts{"DataSet_Initial"});
    const TDataUnit& unit = *Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0);
    ASSERT_EQ(unit.GetContainersCount(), 2);
    EXPECT_EQ(Curve(unit, "Total"), Decay({0, 1}, Selection.Initial));
    EXPECT_EQ(Curve(unit, "Channel1"), Decay({0}, Selection.Initial));
    const std::vector<double> channel1 = Curve(unit, "Channel1");
    EXPECT_GT(std::accumulate(channel1.begin(), channel1.end(), 0.0), 500);

    EXPECT_EQ(Services.Lines, (TTexts{"Creating initial data unit...", "done",
                                      "Generating fluorescence decays. Please wait...", "Done", ""}));
    EXPECT_EQ(Guessed, std::vector<TTexts>{TTexts{"DataSet_Initial"}});
}

TEST_F(RealGenerationTest, SlidingUnitsGetTheCurvesOfTheirWindows)
{
    Driver().GenerateInitialUnit(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence));
    Guessed.clear();
    const TGenerationOutcome outcome =
        Driver().GenerateSlidingUnits(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence));
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(UnitNames(AnalysisKind::Fluorescence),
              (TTexts{"DataSet_Initial", "DataSet_0.25", "DataSet_0.5", "DataSet_0.75"}));
    const std::vector<TTimeInterval> windows = {{0, 0.5}, {0.25, 0.75}, {0.5, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TDataUnit& unit = *Experiment->GetDataUnit(AnalysisKind::Fluorescence, i + 1);
        EXPECT_EQ(Curve(unit, "Total"), Decay({0, 1}, windows[static_cast<std::size_t>(i)]));
        EXPECT_EQ(Curve(unit, "Channel1"), Decay({0}, windows[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(Guessed, std::vector<TTexts>{(TTexts{"DataSet_0.25", "DataSet_0.5", "DataSet_0.75"})});
}

// A scatter shift found for an earlier measurement with a scatter file stays
// in the configuration file; a measurement imported without one must not
// have its second channel moved by it, across a restart too.
TEST_F(RealGenerationTest, AStoredScatterShiftLeavesAMeasurementWithoutScatterUnshifted)
{
    Info.IsConvolution = true;
    Info.ScatterShift12 = 34;
    Info.IsConvolution = false;  // the next import, "Convolution" unchecked
    const std::string stored = ConfigurationText(Info, *Options, {});
    // A restart reads the file back.
    Info.ScatterShift12 = 0;
    Info.IsConvolution = true;
    TOptionsInfo options(nullptr);
    ReadConfiguration(stored, Info, options);
    ASSERT_EQ(Info.ScatterShift12, 34);  // kept for the next measurement with a scatter file
    ASSERT_FALSE(Info.IsConvolution);

    EXPECT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence)).Error, "");
    const TDataUnit& unit = *Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0);
    EXPECT_EQ(Curve(unit, "Total"), Decay({0, 1}, Selection.Initial));
    EXPECT_EQ(unit.FindContainer("Total")->DataSet->AddToMainShift, 0);
}

TEST_F(RealGenerationTest, InitialAnisotropyAndAutocorrelationUnits)
{
    Generate(AnalysisKind::Anisotropy, {"Total"});
    Generate(AnalysisKind::Autocorrelation, {"Total"});
    for (AnalysisKind kind : {AnalysisKind::Anisotropy, AnalysisKind::Autocorrelation}) {
        SCOPED_TRACE(AnalysisTypeName(kind));
        const TGenerationOutcome outcome = Driver().GenerateInitialUnit(kind, Builder(kind));
        EXPECT_EQ(outcome.Error, "");
        EXPECT_TRUE(outcome.GuessesRun);
        EXPECT_EQ(UnitNames(kind), TTexts{"DataSet_Initial"});
        EXPECT_EQ(Services.Lines[Services.Lines.size() - 2], "Done");
        const TFluorDataSet& ds = *Experiment->GetDataUnit(kind, 0)->FindContainer("Total")->DataSet;
        const int count = ds.GetChannelsCount();
        double sum = 0;
        for (int c = 0; c < count; ++c) sum += std::abs(ds.Experiment[0][c]);
        EXPECT_GT(sum, 0);
    }
}

// A measurement imported with fewer ADC channels than its board has leaves
// most photons beyond the decays, whose curves then come out all but empty:
// the generation says how many photons, of how many read, and what count
// would hold them. The fixture's photons spread over the board's 256
// channels; a decay holds the last channels x binning of them.
TEST_F(RealGenerationTest, MostPhotonsOutsideTheDecaysChannelsAreTold)
{
    Generate(AnalysisKind::Anisotropy, {"Total"});
    Generate(AnalysisKind::Autocorrelation, {"Total"});
    struct TCase {
        AnalysisKind kind;
        bool sliding;
        int channels;
        int binning;
        bool told;    // more than half of the photons lie outside
        int holding;  // the count said to hold them
    };
    const TCase cases[] = {
        {AnalysisKind::Fluorescence, false, 64, 1, true, 256},
        {AnalysisKind::Fluorescence, true, 64, 1, true, 256},
        {AnalysisKind::Anisotropy, false, 100, 1, true, 256},
        {AnalysisKind::Fluorescence, false, 32, 2, true, 128},
        {AnalysisKind::Fluorescence, false, 200, 1, false, 0},
        {AnalysisKind::Fluorescence, false, 256, 1, false, 0},
        {AnalysisKind::Anisotropy, false, 256, 1, false, 0},
        // A correlation does not bin micro times.
        {AnalysisKind::Autocorrelation, false, 64, 1, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(AnalysisTypeName(c.kind) + (c.sliding ? " sliding " : " initial ") + std::to_string(c.channels) +
                     " x " + std::to_string(c.binning));
        Info.ADCChannelsCount = c.channels;
        Options->Binning = c.binning;
        // Counted here: every photon of the file, and those further below the
        // board's last channel than the decay reaches.
        const int held = c.channels * c.binning;
        const auto outside = std::count_if(Photons.begin(), Photons.end(),
                                           [held](const TPhoton& p) { return AdcChannels - 1 - p.micro >= held; });
        const bool decay = c.kind != AnalysisKind::Autocorrelation;
        ASSERT_EQ(c.told, decay && outside * 2 > static_cast<long>(Photons.size()));
        const std::string expected = std::to_string(outside) + " of the " + std::to_string(Photons.size()) +
                                     " photons read lie outside the " + std::to_string(c.channels) +
                                     " ADC channels of the decays: an ADC Channels Count of " +
                                     std::to_string(c.holding) + " (File > Tesk Data Configuration) would hold them.";

        Services.Lines.clear();
        const TGenerationOutcome outcome = c.sliding ? Driver().GenerateSlidingUnits(c.kind, Builder(c.kind))
                                                     : Driver().GenerateInitialUnit(c.kind, Builder(c.kind));
        EXPECT_EQ(outcome.Error, "");
        EXPECT_TRUE(outcome.GuessesRun);
        const auto told = std::find_if(Services.Lines.begin(), Services.Lines.end(), [](const std::string& line) {
            return line.find("photons read lie outside") != std::string::npos;
        });
        if (!c.told) {
            EXPECT_EQ(told, Services.Lines.end());
            continue;
        }
        ASSERT_NE(told, Services.Lines.end());
        EXPECT_EQ(*told, expected);
        // Once, after the pass has said it is done.
        EXPECT_EQ(std::count(Services.Lines.begin(), Services.Lines.end(), expected), 1);
        EXPECT_GT(told - std::find(Services.Lines.begin(), Services.Lines.end(), "Done"), 0);
    }
    // The pass watches no more: a later pass of the calculator is not counted.
    EXPECT_FALSE(Experiment->SampleCalculator->MicroTimes.Watching());
}

// Stop pressed while the experiment reads the stream: the curves were never
// computed, so no guesses are made from them, and no sliding unit is left
// with them; the Initial unit keeps its curves.
TEST_F(RealGenerationTest, AStoppedPassMakesNoGuessesAndLeavesNoSlidingUnit)
{
    Driver().GenerateInitialUnit(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence));
    const std::vector<double> initial = Curve(*Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0), "Total");
    Guessed.clear();
    DeletedFrom.clear();
    Services.Lines.clear();
    Services.OnWrite = [this](const std::string& text, int) {
        if (text == "Sample loading progress:") {
            StopRequested = true;
            Experiment->Stop();
        }
    };
    const TGenerationOutcome outcome =
        Driver().GenerateSlidingUnits(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence));
    EXPECT_FALSE(outcome.Stopped);
    EXPECT_TRUE(outcome.PassEnded);
    EXPECT_FALSE(outcome.GuessesRun);
    EXPECT_TRUE(Guessed.empty());
    EXPECT_TRUE(Wrote("Stopped by user."));
    EXPECT_FALSE(Wrote("Done"));
    EXPECT_EQ(outcome.UnitsRemoved, 3);
    EXPECT_EQ(UnitNames(AnalysisKind::Fluorescence), TTexts{"DataSet_Initial"});
    EXPECT_EQ(DeletedFrom, std::vector<int>{1});
    EXPECT_EQ(Services.Lines.back(), StoppedSlidingText(3));
    EXPECT_EQ(Curve(*Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0), "Total"), initial);
}

// Stop pressed while the experiment reads the stream for the Initial unit,
// over the sliding units of an earlier generation: the initial unit has part
// of its curves at most and stays at the head of its kind, marked; the
// sliding units keep their curves, not analysed. Nothing is fitted,
// estimated or started from the marked unit until an Initial generation
// computes its curves again.
TEST_F(RealGenerationTest, AStoppedInitialPassKeepsTheSlidingUnitsAndRefusesTheInitialOne)
{
    const AnalysisKind kind = AnalysisKind::Fluorescence;
    const TUnitBuilder builder = Builder(kind);
    Driver().GenerateInitialUnit(kind, builder);
    Driver().GenerateSlidingUnits(kind, builder);
    const TTexts names = UnitNames(kind);
    ASSERT_EQ(names.size(), 4u);
    // The windows' curves, counted here, and what an earlier sliding
    // analysis left on them.
    const std::vector<TTimeInterval> windows = {{0, 0.5}, {0.25, 0.75}, {0.5, 1}};
    for (int i = 1; i <= 3; ++i) {
        TDataUnit& unit = *Experiment->GetDataUnit(kind, i);
        ASSERT_EQ(Curve(unit, "Total"), Decay({0, 1}, windows[static_cast<std::size_t>(i - 1)]));
        ASSERT_EQ(Curve(unit, "Channel1"), Decay({0}, windows[static_cast<std::size_t>(i - 1)]));
        for (const char* name : {"Total", "Channel1"}) unit.FindContainer(name)->Analyzed = true;
    }

    Guessed.clear();
    DeletedFrom.clear();
    Services.OnWrite = [this](const std::string& text, int) {
        if (text == "Sample loading progress:") {
            StopRequested = true;
            Experiment->Stop();
        }
    };
    const TGenerationOutcome outcome = Driver().GenerateInitialUnit(kind, builder);
    Services.OnWrite = nullptr;
    EXPECT_TRUE(outcome.PassEnded);
    EXPECT_EQ(outcome.UnitsRemoved, 0);
    EXPECT_TRUE(Guessed.empty());
    EXPECT_TRUE(DeletedFrom.empty());
    EXPECT_EQ(Services.Lines.back(), StoppedInitialText());
    EXPECT_EQ(UnitNames(kind), names);
    TDataUnit& initial = *Experiment->GetDataUnit(kind, 0);
    EXPECT_TRUE(initial.CurvesMissing);
    EXPECT_FALSE(initial.IsAnalyzed());
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const TDataUnit& unit = *Experiment->GetDataUnit(kind, i);
        EXPECT_FALSE(unit.CurvesMissing);
        EXPECT_EQ(Curve(unit, "Total"), Decay({0, 1}, windows[static_cast<std::size_t>(i - 1)]));
        EXPECT_EQ(Curve(unit, "Channel1"), Decay({0}, windows[static_cast<std::size_t>(i - 1)]));
        for (const char* name : {"Total", "Channel1"}) EXPECT_FALSE(unit.FindContainer(name)->Analyzed) << name;
    }

    // Every way to fit, estimate or start from the marked unit is refused
    // with the line that says what to do.
    const std::string unitRefused = CurvesMissingText("DataSet_Initial");
    const std::string slidingRefused = InitialCurvesMissingText("DataSet_Initial");
    EXPECT_EQ(unitRefused,
              "DataSet_Initial has no curves: its generation was stopped or failed. Generate the initial data unit "
              "again to analyse it.");
    TGuessHooks hooks;
    hooks.Write = [this](const std::string& text, int line) { return Services.AddProgressMessage(text, line); };
    const auto lines = [this](const std::function<void()>& run) {
        Services.Lines.clear();
        run();
        return Services.Lines;
    };
    EXPECT_EQ(lines([&] { Experiment->AnalyzeDataUnit(kind, "DataSet_Initial"); }), (TTexts{unitRefused, ""}));
    EXPECT_EQ(lines([&] { GenerateGuessesForAnalysisType(*Experiment, kind, {}, hooks); }),
              (TTexts{"Generating initial guesses...", unitRefused}));
    EXPECT_EQ(lines([&] { GenerateGuessesForAnalysisType(*Experiment, kind, Driver().SlidingUnitsFilter(), hooks); }),
              (TTexts{"Generating initial guesses...", slidingRefused}));
    std::string raised;
    try {
        GenerateUnitGuesses(*Experiment, kind, Experiment->GetDataUnit(kind, 2), hooks);
    } catch (const rtl::Exception& e) {
        raised = e.what();
    }
    EXPECT_EQ(raised, slidingRefused);
    EXPECT_EQ(lines([&] {
                  Experiment->ClearEnabledAnalysisTypes();
                  Experiment->EnableAnalysisType(kind, true);
                  Experiment->AnalyzeSlidingUnits();
              }),
              (TTexts{"Fluorescence analysis", "", slidingRefused, "", "Fluorescence analysis is finished.", ""}));
    TExperiment::TPassHooks copyHooks;
    copyHooks.Write = hooks.Write;
    EXPECT_EQ(lines([&] { Experiment->CopyInitialParametersToSliding(kind, copyHooks); }), TTexts{slidingRefused});
    EXPECT_TRUE(initial.CurvesMissing);

    // A pass that fails leaves it without curves still.
    Sample.SetFileNames(Folder.File("missing.spc"));
    Driver().GenerateInitialUnit(kind, builder);
    EXPECT_TRUE(Wrote("Cannot open file 'missing.spc'"));
    EXPECT_TRUE(initial.CurvesMissing);
    Sample.SetFileNames(Folder.File("sample.spc"));

    // An Initial generation that ends well gives it its curves back.
    Guessed.clear();
    EXPECT_EQ(Driver().GenerateInitialUnit(kind, builder).Error, "");
    EXPECT_EQ(Experiment->GetDataUnit(kind, 0), &initial);
    EXPECT_FALSE(initial.CurvesMissing);
    EXPECT_EQ(Curve(initial, "Total"), Decay({0, 1}, Selection.Initial));
    EXPECT_EQ(Guessed, std::vector<TTexts>{TTexts{"DataSet_Initial"}});
    const TTexts analysed = lines([&] { Experiment->AnalyzeDataUnit(kind, "DataSet_Initial"); });
    EXPECT_EQ(std::count(analysed.begin(), analysed.end(), unitRefused), 0);
    EXPECT_EQ(analysed.front(), "Fluorescence analysis");
}

TEST_F(RealGenerationTest, AFailingReaderGivesItsMessageNeverDone)
{
    Sample.SetFileNames(Folder.File("missing.spc"));
    const TGenerationOutcome outcome =
        Driver().GenerateInitialUnit(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence));
    EXPECT_EQ(outcome.Error, "");
    EXPECT_TRUE(outcome.PassEnded);
    EXPECT_TRUE(Guessed.empty());
    EXPECT_TRUE(Wrote("Cannot open file 'missing.spc'"));
    EXPECT_FALSE(Wrote("Done"));
    // The unit exists; its curves are empty.
    EXPECT_EQ(UnitNames(AnalysisKind::Fluorescence), TTexts{"DataSet_Initial"});
}

// A sliding pass whose reader fails began curves it could not finish: its
// units go, and the line says the curves were not whole.
TEST_F(RealGenerationTest, ASlidingPassThatFailsRemovesItsUnitsAndSaysTheirCurvesWereNotWhole)
{
    const AnalysisKind kind = AnalysisKind::Fluorescence;
    const TUnitBuilder builder = Builder(kind);
    ASSERT_EQ(Driver().GenerateInitialUnit(kind, builder).Error, "");
    Sample.SetFileNames(Folder.File("missing.spc"));
    Services.Lines.clear();
    const TGenerationOutcome outcome = Driver().GenerateSlidingUnits(kind, builder);
    EXPECT_TRUE(outcome.PassEnded);
    EXPECT_TRUE(Wrote("Cannot open file 'missing.spc'"));
    EXPECT_EQ(UnitNames(kind), TTexts{"DataSet_Initial"});
    ASSERT_GT(outcome.UnitsRemoved, 0);
    EXPECT_EQ(Services.Lines.back(), FailedSlidingText(outcome.UnitsRemoved));
}

}  // namespace
