// Generation over real SPC measurements: a decay against the board maker's
// own export of the same photons, and Initial and Sliding units of
// anisotropy and autocorrelation over a single-molecule measurement, with
// Stop during a long generation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "experiment/Dataunit.h"
#include "flow/Flowcalculator.h"
#include "Generationfixture.h"
#include "Testdata.h"

namespace {

using TTexts = std::vector<std::string>;

const std::string SpcFolder = testdata::Path("spc/");

class RealFileTest : public GenerationFixture {
protected:
    void SetUp() override
    {
        GenerationFixture::SetUp();
        SKIP_WITHOUT_TESTDATA(SpcFolder);
        Info.ADCChannelsCount = 4096;
        Experiment->SampleCalculator->SetFlowSource(&Real);
    }
    TUnitBuilder Builder(AnalysisKind kind) { return KindUnitBuilder(kind, Sources()); }

    TSPC830FlowSource Real;
};

TEST_F(RealFileTest, DecayMatchesTheBoardMakersExport)
{
    Real.SetFileNames(SpcFolder + "test_noise.spc");
    Generate(AnalysisKind::Fluorescence, {"Channel1"});
    Selection.Initial = {2, 12};
    ASSERT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence)).Error, "");
    ASSERT_TRUE(Wrote("Done"));

    // The export holds the macro time in clock periods and the micro time
    // already written the way the decay lists it.
    std::vector<double> expected(4096, 0.0);
    std::ifstream asc(SpcFolder + "test_noise.asc");
    double macro = 0;
    int micro = 0;
    int inside = 0;
    while (asc >> macro >> micro) {
        const double t = macro * Real.MTClock;
        if (t < Selection.Initial.Begin || t > Selection.Initial.End) continue;
        expected[static_cast<std::size_t>(micro)] += 1;
        ++inside;
    }
    ASSERT_GT(inside, 500);
    const TFluorDataSet& ds =
        *Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0)->FindContainer("Channel1")->DataSet;
    EXPECT_EQ(std::vector<double>(ds.Experiment[0], ds.Experiment[0] + 4096), expected);
}

TEST_F(RealFileTest, InitialAndSlidingAnisotropyAndAutocorrelation)
{
    Real.SetFileNames(SpcFolder + "spc132_smfret.spc");
    Generate(AnalysisKind::Anisotropy, {"Total"});
    Generate(AnalysisKind::Autocorrelation, {"Total", "Channel1"});
    Selection.Initial = {5, 45};
    Selection.Sliding = {0, 60};
    Options->SlidingStep = 15;
    Options->SlidingWindowWidth = 15;
    for (AnalysisKind kind : {AnalysisKind::Anisotropy, AnalysisKind::Autocorrelation}) {
        SCOPED_TRACE(AnalysisTypeName(kind));
        Services.Lines.clear();
        Guessed.clear();
        EXPECT_EQ(Driver().GenerateInitialUnit(kind, Builder(kind)).Error, "");
        EXPECT_EQ(Driver().GenerateSlidingUnits(kind, Builder(kind)).Error, "");
        EXPECT_EQ(UnitNames(kind),
                  (TTexts{"DataSet_Initial", "DataSet_7.5", "DataSet_22.5", "DataSet_37.5", "DataSet_52.5"}));
        EXPECT_TRUE(Wrote("Creating initial data unit..."));
        EXPECT_TRUE(Wrote("Creating sliding data units..."));
        EXPECT_EQ(std::count(Services.Lines.begin(), Services.Lines.end(), "Done"), 2);
        EXPECT_EQ(Guessed.size(), 2u);
        for (int i = 0; i < Experiment->GetDataUnitsCount(kind); ++i) {
            const TDataUnit& unit = *Experiment->GetDataUnit(kind, i);
            for (int c = 0; c < unit.GetContainersCount(); ++c) {
                const TFluorDataSet& ds = *unit.GetContainer(c)->DataSet;
                double sum = 0;
                for (int p = 0; p < ds.GetChannelsCount(); ++p) sum += std::abs(ds.Experiment[0][p]);
                EXPECT_GT(sum, 0) << unit.Name << " " << unit.GetContainerName(c);
            }
        }
    }
}

// Collects every photon of a pass as the reader delivers it.
class TPhotonCollector final : public TFlowCharacteristic {
public:
    std::string& GetName(std::string& result) override { return result = "collector"; }
    void ProcessEvent(const TFlowEvent& event) override { Events.push_back(event); }
    void AfterCalculate() override {}
    std::vector<TFlowEvent> Events;
};

// Hundreds of short bursts over a single-molecule measurement, each with
// the decays of both channels: every curve is the histogram of the photons
// inside its burst, counted here photon by photon from the file.
TEST_F(RealFileTest, BurstDecaysAreTheHistogramsOfTheirPhotons)
{
    Real.SetFileNames(SpcFolder + "spc132_smfret.spc");
    Generate(AnalysisKind::Fluorescence, {"Channel1", "Channel2"});
    Selection.Initial = {5, 45};
    Selection.Sliding = {0, 60};
    // Bursts of 5 to 84 ms, one every 0.29 s; the builders take them as text.
    for (int j = 0; j < 200; ++j)
        Selection.Bursts.push_back(
            IntervalOfLine(IntervalLine((10 + 290 * j) / 1000.0, (15 + 290 * j + (j * 37) % 80) / 1000.0)));
    Options->SlidingUnitsType = 2;
    ASSERT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence)).Error, "");
    ASSERT_EQ(Driver().GenerateSlidingUnits(AnalysisKind::Fluorescence, Builder(AnalysisKind::Fluorescence)).Error, "");
    ASSERT_TRUE(Wrote("Done"));
    ASSERT_EQ(Experiment->GetDataUnitsCount(AnalysisKind::Fluorescence), 201);

    TFlowCalculator reading;
    reading.SetFlowSource(&Real);
    auto* collector = static_cast<TPhotonCollector*>(reading.AdoptCharacteristic(std::make_unique<TPhotonCollector>()));
    reading.Calculate();
    ASSERT_EQ(reading.FailureMessage(), "");
    ASSERT_GT(collector->Events.size(), 100000u);

    int filled = 0;
    for (int j = 0; j < 200; ++j) {
        const TTimeInterval& burst = Selection.Bursts[static_cast<std::size_t>(j)];
        const double begin = burst.Begin / Real.MTClock, end = burst.End / Real.MTClock;
        const TDataUnit& unit = *Experiment->GetDataUnit(AnalysisKind::Fluorescence, j + 1);
        for (int channel : {0, 1}) {
            std::vector<double> expected(4096, 0.0);
            for (const TFlowEvent& event : collector->Events)
                if (event.Channel == channel && event.Time >= begin && event.Time <= end)
                    expected[static_cast<std::size_t>(4095 - event.MicroTime)] += 1;
            const TFluorDataSet& ds = *unit.FindContainer(channel == 0 ? "Channel1" : "Channel2")->DataSet;
            ASSERT_EQ(std::vector<double>(ds.Experiment[0], ds.Experiment[0] + 4096), expected)
                << "burst " << j << " channel " << channel;
            filled += std::accumulate(expected.begin(), expected.end(), 0.0) > 0;
        }
    }
    // Most bursts hold photons of both channels.
    EXPECT_GT(filled, 300);
}

// A single-molecule measurement of 4096 micro-time channels imported with
// the wizard's 256: every photon lies beyond the anisotropy decay, and the
// generation says so, with the count that holds them; imported with 4096 it
// says nothing.
TEST_F(RealFileTest, PhotonsOutsideTooFewChannelsAreTold)
{
    Real.SetFileNames(SpcFolder + "spc132_smfret.spc");
    TFlowCalculator reading;
    reading.SetFlowSource(&Real);
    auto* collector = static_cast<TPhotonCollector*>(reading.AdoptCharacteristic(std::make_unique<TPhotonCollector>()));
    reading.Calculate();
    ASSERT_EQ(reading.FailureMessage(), "");
    const auto outside = std::count_if(collector->Events.begin(), collector->Events.end(),
                                       [](const TFlowEvent& event) { return 4095 - event.MicroTime >= 256; });
    ASSERT_GT(collector->Events.size(), 100000u);

    Generate(AnalysisKind::Anisotropy, {"Total"});
    Selection.Initial = {5, 45};
    Info.ADCChannelsCount = 256;
    ASSERT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Anisotropy, Builder(AnalysisKind::Anisotropy)).Error, "");
    EXPECT_TRUE(Wrote(std::to_string(outside) + " of the " + std::to_string(collector->Events.size()) +
                      " photons read lie outside the 256 ADC channels of the decays: an ADC Channels Count of 4096 "
                      "(File > Tesk Data Configuration) would hold them."))
        << testing::PrintToString(Services.Lines);
    EXPECT_EQ(outside, static_cast<long>(collector->Events.size()));

    Services.Lines.clear();
    Info.ADCChannelsCount = 4096;
    ASSERT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Anisotropy, Builder(AnalysisKind::Anisotropy)).Error, "");
    ASSERT_TRUE(Wrote("Done"));
    for (const std::string& line : Services.Lines) EXPECT_EQ(line.find("lie outside"), std::string::npos) << line;
}

TEST_F(RealFileTest, StopDuringALongGenerationLeavesNoSlidingUnit)
{
    Real.SetFileNames(SpcFolder + "spc132_smfret.spc");
    Generate(AnalysisKind::Autocorrelation, {"Total"});
    Selection.Initial = {5, 45};
    Selection.Sliding = {0, 60};
    Options->SlidingStep = 0.01;
    Options->SlidingWindowWidth = 1;
    ASSERT_EQ(Driver().GenerateInitialUnit(AnalysisKind::Autocorrelation, Builder(AnalysisKind::Autocorrelation)).Error,
              "");
    Services.Lines.clear();
    Guessed.clear();
    // Stop is clicked while the windows are built (the drivers let events
    // run after every window): the 25 units made have no curves.
    OnPump = [this] {
        if (Experiment->GetDataUnitsCount(AnalysisKind::Autocorrelation) == 26) StopRequested = true;
    };
    const TGenerationOutcome outcome =
        Driver().GenerateSlidingUnits(AnalysisKind::Autocorrelation, Builder(AnalysisKind::Autocorrelation));
    EXPECT_TRUE(outcome.Stopped);
    EXPECT_EQ(outcome.UnitsRemoved, 25);
    EXPECT_EQ(UnitNames(AnalysisKind::Autocorrelation), TTexts{"DataSet_Initial"});
    EXPECT_EQ(Services.Lines, (TTexts{"Creating sliding data units...", "Stopped by user", StoppedSlidingText(25)}));
    EXPECT_TRUE(Guessed.empty());
}

}  // namespace
