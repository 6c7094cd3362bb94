// A unit whose Initial generation was stopped part way through its pass
// holds no curve: marking it frees what the pass wrote into its data sets,
// without asking for memory, and the exports write none for it. The next
// Initial generation gives it its whole curves again. Headless, over the
// real builders and a synthetic SPC file whose photons the test counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Failingallocation.h"
#include "Generationfixture.h"
#include "rtl/Textfile.h"
#include "experiment/Dataunit.h"
#include "session/Exportcorrelations.h"
#include "session/Exportdata.h"

namespace {

using TTexts = std::vector<std::string>;

const std::string E = "\r\n";

// The exports' texts as their writers hand them to a file.
std::string DataExportText(const TExperiment& experiment, AnalysisKind kind, const TTexts& names,
                           const std::vector<bool>& checked, const TDataExportChoice& choice)
{
    rtl::TStringSink sink;
    WriteDataExport(sink, experiment, kind, names, checked, choice);
    return sink.Text;
}
std::optional<std::string> CorrelationExportText(const TExperiment& experiment, AnalysisKind kind)
{
    rtl::TStringSink sink;
    if (!WriteCorrelationExport(sink, experiment, kind)) return std::nullopt;
    return sink.Text;
}

class CurvesMissingTest : public GenerationFixture {
protected:
    static constexpr AnalysisKind Kind = AnalysisKind::Fluorescence;

    void SetUp() override
    {
        GenerationFixture::SetUp();
        GenerateThreeFluorescenceWindows();
    }
    void TearDown() override
    {
        FailAllocationAfter(-1);
        GenerationFixture::TearDown();
    }
    TUnitBuilder Builder() { return KindUnitBuilder(Kind, Sources()); }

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
        const double* values = unit.FindContainer(container)->DataSet->Experiment[ccTotal];
        return values == nullptr ? std::vector<double>() : std::vector<double>(values, values + AdcChannels);
    }
    // The arrays of every container's data set that are allocated.
    static TTexts HeldArrays(const TDataUnit& unit)
    {
        TTexts held;
        for (int i = 0; i < unit.GetContainersCount(); ++i) {
            const TFluorDataSet& ds = *unit.GetContainer(i)->DataSet;
            const std::pair<const char*, const double*> arrays[] = {
                {"Time", ds.Time},
                {"Experiment", ds.Experiment[ccTotal]},
                {"Parallel", ds.Experiment[ccParallel]},
                {"Perpendicular", ds.Experiment[ccPerpendicular]},
                {"Anisotropy", ds.Experiment[ccAnisotropy]},
                {"Weights", ds.Weights[ccTotal]},
                {"Scatter", ds.ScatterCurve},
                {"Background", ds.BackgroundCurve},
                {"ThTotal", ds.ThTotal},
                {"RTotal", ds.RTotal},
                {"CTotal", ds.CTotal},
            };
            for (const auto& [name, values] : arrays)
                if (values != nullptr) held.push_back(unit.GetContainerName(i) + "." + name);
        }
        return held;
    }

    // The initial unit and the sliding units of the windows, then an
    // Initial generation whose pass Stop ends at its first progress report
    // past 0 %, with part of the photons read.
    void StopInitialMidPass()
    {
        const TUnitBuilder builder = Builder();
        Driver().GenerateInitialUnit(Kind, builder);
        Driver().GenerateSlidingUnits(Kind, builder);
        ASSERT_EQ(UnitNames(Kind).size(), 4u);
        // Every reading of the clock is 101 ms on: the reader reports at
        // each check, a count of records, not of time.
        rtl::SetTickCountHook([now = 0u]() mutable { return now += 101; });
        Services.OnWrite = [this](const std::string& text, int) {
            const std::string prefix = "Sample loading progress: ";
            if (StopRequested || text.rfind(prefix, 0) != 0 || text == prefix + "0%" || text == prefix + "100%") return;
            StoppedAt = text;
            StopRequested = true;
            Experiment->Stop();
        };
        Driver().GenerateInitialUnit(Kind, builder);
        Services.OnWrite = nullptr;
        rtl::SetTickCountHook([] { return 0u; });
        ASSERT_NE(StoppedAt, "") << ::testing::PrintToString(Services.Lines);
        ASSERT_TRUE(Experiment->GetDataUnit(Kind, 0)->CurvesMissing);
        StopRequested = false;
    }

    std::string StoppedAt;
};

// The text of one unit of a data export with every box checked, from its
// heading to the next unit's heading.
std::string UnitPart(const std::string& text, const std::string& unit, const std::string& next)
{
    const std::size_t begin = text.find(unit + ":" + E);
    const std::size_t end = next.empty() ? text.size() : text.find(next + ":" + E, begin);
    if (begin == std::string::npos || end == std::string::npos) return "(missing)";
    return text.substr(begin, end - begin);
}

TDataExportChoice Everything()
{
    TDataExportChoice choice;
    choice.Time = choice.Experiment = choice.Theory = choice.Residuals = choice.Autocorrelation = choice.Scatter =
        choice.Background = choice.Parameters = choice.CriterionValue = true;
    return choice;
}

}  // namespace

TEST_F(CurvesMissingTest, AStoppedInitialUnitHoldsNoCurveAndNoExportWritesOne)
{
    ASSERT_NO_FATAL_FAILURE(StopInitialMidPass());
    const TDataUnit& initial = *Experiment->GetDataUnit(Kind, 0);
    EXPECT_EQ(HeldArrays(initial), TTexts{}) << StoppedAt;
    // The sliding units keep theirs.
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(Curve(*Experiment->GetDataUnit(Kind, i), "Total").empty()) << i;

    const TTexts names = UnitNames(Kind);
    const std::string text = DataExportText(*Experiment, Kind, names, {true, true, true, true}, Everything());
    // Its containers, not analysed, with no table of curves: the file reads
    // as any other.
    EXPECT_EQ(UnitPart(text, names[0], names[1]),
              "DataSet_Initial:" + E + E + "Total (Not analyzed):" + E + E + "Related parameters: No parameters" + E +
                  E + "Channel1 (Not analyzed):" + E + E + "Related parameters: No parameters" + E + E);
    const std::string window = UnitPart(text, names[1], names[2]);
    EXPECT_NE(window.find("Graphical data:" + E + E + "Time:\tExperiment:\t" + E), std::string::npos) << window;

    // Neither the correlation export's layout.
    const std::optional<std::string> curves = CorrelationExportText(*Experiment, Kind);
    ASSERT_TRUE(curves.has_value());
    EXPECT_EQ(UnitPart(*curves, names[0], names[1]),
              "DataSet_Initial:" + E + E + "Total (Not analyzed):" + E + E + "Channel1 (Not analyzed):" + E + E);
    EXPECT_NE(UnitPart(*curves, names[1], names[2]).find("Time:\tExperiment:\t" + E), std::string::npos);

    // Checked alone, it offers no scatter or background curve.
    for (int i = 0; i < initial.GetContainersCount(); ++i) {
        initial.GetContainer(i)->DataSet->Convolution = true;
        initial.GetContainer(i)->DataSet->Background = true;
    }
    const TDataExportAvailability offered = DataExportAvailability(*Experiment, Kind, {names[0]});
    EXPECT_TRUE(offered.AnyUnit);
    EXPECT_FALSE(offered.AnyAnalyzed);
    EXPECT_FALSE(offered.AnyScatter);
    EXPECT_FALSE(offered.AnyBackground);

    // Generated again (new containers), it has the whole curves, counted
    // here, and the export writes them.
    EXPECT_EQ(Driver().GenerateInitialUnit(Kind, Builder()).Error, "");
    const TDataUnit& again = *Experiment->GetDataUnit(Kind, 0);
    EXPECT_FALSE(again.CurvesMissing);
    EXPECT_EQ(Curve(again, "Total"), Decay({0, 1}, Selection.Initial));
    EXPECT_EQ(Curve(again, "Channel1"), Decay({0}, Selection.Initial));
    const std::string whole = DataExportText(*Experiment, Kind, names, {true, false, false, false}, Everything());
    const std::vector<double> total = Decay({0, 1}, Selection.Initial);
    std::string rows;
    const TFluorDataSet& ds = *again.FindContainer("Total")->DataSet;
    for (int c = ds.StartChannelForAnalysis; c <= ds.GetEndChannelForAnalysis(); ++c)
        rows += rtl::FloatToStr(ds.Time[c]) + "\t" + rtl::FloatToStr(total[static_cast<std::size_t>(c)]) + "\t" + E;
    EXPECT_NE(whole.find("Total (Not analyzed):" + E + E + "Related parameters: No parameters" + E + E +
                         "Graphical data:" + E + E + "Time:\tExperiment:\t" + E + rows + E),
              std::string::npos)
        << whole.substr(0, 600);
}

// Marking frees and never asks for memory: with every allocation failing,
// it marks and frees all the same, and nothing was allocated (an observer
// told afterwards is the first to allocate).
TEST_F(CurvesMissingTest, MarkingAUnitFreesItsCurvesWithoutAllocating)
{
    EXPECT_EQ(Driver().GenerateInitialUnit(Kind, Builder()).Error, "");
    TDataUnit& unit = *Experiment->GetDataUnit(Kind, 0);
    ASSERT_EQ(HeldArrays(unit), (TTexts{"Total.Time", "Total.Experiment", "Channel1.Time", "Channel1.Experiment"}));
    unit.GetContainer(0)->Analyzed = true;

    FailAllocationAfter(0, TFailingThreads::Arming);
    Experiment->MarkCurvesMissing(Kind, unit);
    EXPECT_TRUE(AllocationFailureArmed());
    FailAllocationAfter(-1);
    EXPECT_TRUE(unit.CurvesMissing);
    EXPECT_FALSE(unit.IsAnalyzed());
    EXPECT_EQ(HeldArrays(unit), TTexts{});
    // Freed twice is freed.
    unit.GetContainer(0)->DataSet->FreeCurves();
    EXPECT_EQ(HeldArrays(unit), TTexts{});
}
