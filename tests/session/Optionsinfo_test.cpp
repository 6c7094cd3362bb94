// The options record: defaults, the model defaults taken from real plug-ins
// through the loader, the data-to-generate and model maps, and the
// dependence curves on a recording chart.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "experiment/fitcore/Dllloader.h"
#include "Messagerecorder.h"
#include "session/Optionsinfo.h"
#include "Tempfolder.h"

namespace {

// Root folder of the probe plug-ins that the loader reads in the model-defaults test; it comes
// from a preprocessor definition, not from this file.
const std::string ProbeRoot = VELKOR_PROBE_ROOT;

// Copies a string list into a vector so that whole lists can be compared with EXPECT_EQ and
// printed when they differ; an empty list gives an empty vector.
std::vector<std::string> Lines(const rtl::TStringList& list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    return lines;
}

// A chart that records its series; a series leaves the chart when destroyed.
class TRecordingChart : public TCurveChart {
public:
    // A series that records every setter call, so tests can read back shape, point size,
    // visibility, colour, title and points; colour starts at -1 so a series never coloured can be
    // told from one coloured 0.
    struct TSeries : TCurveSeries {
        TRecordingChart* chart = nullptr;
        bool line = true;
        int pointSize = 0;
        bool visible = true;
        int color = -1;
        std::string title;
        std::vector<std::pair<double, double>> points;

        // Takes the series off its chart's Attached list, so the chart must outlive every series
        // it made and only series built by Make may be destroyed.
        ~TSeries() override { chart->Attached.erase(std::find(chart->Attached.begin(), chart->Attached.end(), this)); }
        void SetVisible(bool v) override { visible = v; }
        void SetColor(int c) override { color = c; }
        void SetTitle(const std::string& t) override { title = t; }
        void Clear() override { points.clear(); }
        // Keeps the points sorted by x and returns the new point's index; because the comparison
        // looks at x alone, a point with an equal x goes after the existing ones. Example: adding
        // (5,1) and then (2,2) gives [(2,2),(5,1)], and the second call returns 0.
        int AddXY(double x, double y) override
        {
            auto at = std::upper_bound(points.begin(), points.end(), std::make_pair(x, y),
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
            return static_cast<int>(points.insert(at, {x, y}) - points.begin());
        }
        // The index goes straight to erase, so it must lie within Count().
        void Delete(int i) override { points.erase(points.begin() + i); }
        int Count() const override { return static_cast<int>(points.size()); }
        double XValue(int i) const override { return points[static_cast<std::size_t>(i)].first; }
        double YValue(int i) const override { return points[static_cast<std::size_t>(i)].second; }
    };

    // The series currently alive on this chart; each curve adds two, one line and one marker, so
    // the tests read curve counts from its size.
    std::vector<TSeries*> Attached;

    std::unique_ptr<TCurveSeries> AddLineSeries() override { return Make(true, 0); }
    std::unique_ptr<TCurveSeries> AddPointSeries(int size) override { return Make(false, size); }

    // Downcasts a series; valid only for series that this chart created.
    static TSeries& Of(const std::unique_ptr<TCurveSeries>& series) { return static_cast<TSeries&>(*series); }

private:
    // Registers the series before handing over ownership, so Attached tracks series whose owner
    // lives elsewhere.
    std::unique_ptr<TCurveSeries> Make(bool line, int size)
    {
        auto series = std::make_unique<TSeries>();
        series->chart = this;
        series->line = line;
        series->pointSize = size;
        Attached.push_back(series.get());
        return series;
    }
};

}  // namespace

TEST(OptionsRecord, FreshRecordHoldsTheDefaults)
{
    // A record built without a loader still lists all seven kinds, each with an empty data list.
    const TOptionsInfo options(nullptr);
    EXPECT_EQ(options.SlidingUnitsType, 0);
    EXPECT_EQ(options.SlidingRangeBegin, 0.0);
    EXPECT_EQ(options.SlidingRangeEnd, 0.0);
    EXPECT_EQ(options.PhotonsInRange, 0.0);
    EXPECT_EQ(options.SlidingStep, 1.0);
    EXPECT_EQ(options.SlidingWindowWidth, 10.0);
    EXPECT_EQ(options.AvailableChannels.Count(), 0);
    EXPECT_EQ(options.SelectedChannels.Count(), 0);
    EXPECT_EQ(options.Binning, 1);
    EXPECT_EQ(options.ChannelsSetOrder, 1);
    EXPECT_FALSE(options.ACWeights);
    EXPECT_EQ(options.LinearACTimeStep, 2e-4);
    EXPECT_EQ(options.LinearACChannelsCount, 175);
    EXPECT_EQ(options.LogACTimeStep, 2e-7);
    EXPECT_EQ(options.LogACChannelsCount, 175);
    EXPECT_FALSE(options.ACType);
    EXPECT_TRUE(options.ACNormalize);
    EXPECT_EQ(options.IATDTimeStep, 5e-8);
    EXPECT_EQ(options.IATDChannelsCount, 64);
    EXPECT_EQ(options.IATDOffset, 0.0);
    EXPECT_EQ(options.LogIATDTimeStep, 5e-8);
    EXPECT_EQ(options.LogIATDChannelsCount, 200);
    EXPECT_EQ(options.LogIATDOffset, 0.0);
    EXPECT_FALSE(options.IATDType);
    EXPECT_EQ(options.IATDCoincidencePeakNo, 19);
    EXPECT_EQ(options.IATDNumberOfPeaks, 8);
    EXPECT_EQ(options.IATDMode, 1);
    EXPECT_TRUE(options.MultipleDetectors);
    EXPECT_TRUE(options.MacroTimeChartsVisibility);
    EXPECT_TRUE(options.FluorLifeTimeDependenceChartVisibility);
    EXPECT_TRUE(options.TripletLifeTimeDependenceChartVisibility);
    EXPECT_TRUE(options.IATDDependenceChartVisibility);
    EXPECT_TRUE(options.CrosscorrDependenceChartVisibility);
    EXPECT_EQ(options.CIProbability, 0.67);
    const std::vector<std::string> kinds = {"Fluorescence", "Anisotropy", "Autocorrelation", "Crosscorrelation", "FCS",
                                            "FCCS",         "IATD"};
    EXPECT_EQ(Lines(options.DataToGenerate), kinds);
    for (const std::string& kind : kinds) {
        ASSERT_NE(options.DataList(kind), nullptr);
        EXPECT_TRUE(options.DataList(kind)->Empty());
    }
}

TEST(OptionsRecord, ModelDefaultsAreTheFirstModelTheLoaderListsPerKind)
{
    // Collects any message boxes raised while the plug-ins load; the test ends by requiring that
    // there were none.
    TMessageRecorder messages;
    // Probe models: Alpha serves fluorescence, Beta anisotropy, Gamma
    // autocorrelation, IATD and FCS; the cross kinds list every model.
    const TDllLoader loader(ProbeRoot);
    const TOptionsInfo options(&loader);
    // Crosscorrelation and FCCS take Alpha because it is the first of all listed models, while FCS
    // gets Gamma as the only model serving it.
    EXPECT_EQ(Lines(options.AnalysisModels),
              (std::vector<std::string>{"Fluorescence=Alpha", "Anisotropy=Beta", "Autocorrelation=Gamma",
                                        "Crosscorrelation=Alpha", "FCS=Gamma", "FCCS=Alpha", "IATD=Gamma"}));
    // Looking up a kind ignores case: "fcs" finds the FCS entry.
    EXPECT_EQ(options.GetAnalysisModel("fcs"), "Gamma");
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST(OptionsRecord, KindWithoutModelsEndsWithTheEqualsSign)
{
    TTempFolder empty;
    const TDllLoader loader(empty.Path());
    // Runs the same checks for a loader over an empty folder and for no loader at all; both must
    // leave "Kind=" with an empty value, IATD being the seventh entry.
    for (const TDllLoader* source : {&loader, static_cast<const TDllLoader*>(nullptr)}) {
        TOptionsInfo options(source);
        EXPECT_EQ(options.AnalysisModels.Strings(0), "Fluorescence=");
        EXPECT_EQ(options.AnalysisModels.Strings(6), "IATD=");
        EXPECT_EQ(options.GetAnalysisModel("Fluorescence"), "");
    }
}

TEST(OptionsRecord, AnalysisModelsOnlyChangeForKnownKinds)
{
    TOptionsInfo options(nullptr);
    options.SetAnalysisModel("autocorrelation", "Mirrel");
    // An unknown kind is ignored: no entry is added, so the count stays at seven and reading it
    // back gives "".
    options.SetAnalysisModel("Unknown", "Mirrel");
    EXPECT_EQ(options.GetAnalysisModel("Autocorrelation"), "Mirrel");
    EXPECT_EQ(options.AnalysisModels.Strings(2), "Autocorrelation=Mirrel");
    EXPECT_EQ(options.AnalysisModels.Count(), 7);
    EXPECT_EQ(options.GetAnalysisModel("Unknown"), "");
}

TEST(OptionsRecord, DataToGenerateKeepsTheFirstFlagAndListsTheSetOnes)
{
    TOptionsInfo options(nullptr);
    options.AddDataToGenerate("IATD", "Total", 1);
    options.AddDataToGenerate("IATD", "Channel1", 0);
    options.AddDataToGenerate("iatd", "Channel2", 1);
    // A second add of an existing name keeps the first flag and adds no duplicate; the lowercase
    // "iatd" above still reaches the IATD list, and the unknown kind below is dropped.
    options.AddDataToGenerate("IATD", "Total", 0);
    options.AddDataToGenerate("Unknown", "Total", 1);
    EXPECT_EQ(Lines(*options.DataList("IATD")), (std::vector<std::string>{"Total=1", "Channel1=0", "Channel2=1"}));

    EXPECT_TRUE(options.IsDataToGenerate("IATD", "Total"));
    EXPECT_FALSE(options.IsDataToGenerate("IATD", "Channel1"));
    EXPECT_FALSE(options.IsDataToGenerate("IATD", "Missing"));
    EXPECT_FALSE(options.IsDataToGenerate("Unknown", "Total"));

    options.SetDataToGenerate("IATD", "Channel1", 1);
    options.SetDataToGenerate("IATD", "Channel2", 0);
    // Setting only changes names already present; "Missing" is not added, as the copy further down
    // shows.
    options.SetDataToGenerate("IATD", "Missing", 1);
    rtl::TStringList names;
    names.Add("stale");
    // Replaces the list's contents ("stale" goes) with the names whose flag is 1, in list order.
    options.GetDataToGenerate("IATD", names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"Total", "Channel1"}));
    // For an unknown kind the target list is emptied rather than left as it was.
    options.GetDataToGenerate("Unknown", names);
    EXPECT_TRUE(names.Empty());

    rtl::TStringList copy;
    options.CopyDataToGenerate("IATD", copy);
    EXPECT_EQ(Lines(copy), (std::vector<std::string>{"Total=1", "Channel1=1", "Channel2=0"}));
    options.CopyDataToGenerate("Unknown", copy);
    EXPECT_TRUE(copy.Empty());

    options.AddDataToGenerate("Fluorescence", "Total", 1);
    // Empties each kind's list but keeps all seven kind entries.
    options.ClearDataToGenerate();
    EXPECT_TRUE(options.DataList("IATD")->Empty());
    EXPECT_TRUE(options.DataList("Fluorescence")->Empty());
    EXPECT_EQ(options.DataToGenerate.Count(), 7);
}

// Only Fluorescence, Autocorrelation, IATD and Crosscorrelation own a dependence list; for the
// other kinds GetDependencies and AddDependencies give null.
TEST(OptionsRecord, OnlyKindsOneThreeFiveAndSixHaveDependencies)
{
    TOptionsInfo options(nullptr);
    const struct {
        AnalysisKind kind;
        TTypifiedList<TParameterDependencies>* list;
    } cases[] = {
        {AnalysisKind::Fluorescence, &options.FluorDependencies},
        {AnalysisKind::Anisotropy, nullptr},
        {AnalysisKind::Autocorrelation, &options.CorrDependencies},
        {AnalysisKind::FCS, nullptr},
        {AnalysisKind::IATD, &options.IATDDependencies},
        {AnalysisKind::Crosscorrelation, &options.CrossCorrDependencies},
        {AnalysisKind::FCCS, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(options.GetDependencies(c.kind), c.list) << AnalysisTypeName(c.kind);
        TParameterDependencies* added = options.AddDependencies(c.kind, "Total");
        EXPECT_EQ(added != nullptr, c.list != nullptr) << AnalysisTypeName(c.kind);
        if (c.list != nullptr) {
            EXPECT_EQ(c.list->Count(), 1);
            EXPECT_EQ(options.FindDependencies(c.kind, "Total"), added);
            // Dependencies are found by name with case counting, unlike kinds: "total" does not
            // find "Total".
            EXPECT_EQ(options.FindDependencies(c.kind, "total"), nullptr);
        }
    }
}

TEST(OptionsRecord, CurvesLiveOnTheChartUntilTheirDependenceIsCleared)
{
    // Declared before the record so that the chart outlives the series the record destroys when it
    // ends.
    TRecordingChart chart;
    {
        TOptionsInfo options(nullptr);
        TParameterDependencies* total = options.AddDependencies(AnalysisKind::Fluorescence, "Total");
        TParameterCurve* tau = total->AddCurve("tau1", &chart);
        total->AddCurve("a1", &chart);
        // Two curves, each with a line and a marker series, give four.
        ASSERT_EQ(chart.Attached.size(), 4u);

        auto& line = TRecordingChart::Of(tau->LineSeries);
        auto& marker = TRecordingChart::Of(tau->MarkerSeries);
        EXPECT_TRUE(line.line);
        EXPECT_FALSE(marker.line);
        EXPECT_EQ(marker.pointSize, 3);
        // New curves start hidden, and the marker's title gets " (marker)" after the line's.
        EXPECT_FALSE(line.visible);
        EXPECT_FALSE(marker.visible);
        EXPECT_EQ(line.title, "tau1 (Total)");
        EXPECT_EQ(marker.title, "tau1 (Total) (marker)");

        line.AddXY(5.0, 1.0);
        line.AddXY(2.0, 2.0);
        marker.AddXY(2.0, 2.0);
        // Gives the curve two container entries so that ClearCurves can be seen emptying them.
        tau->Containers = {nullptr, nullptr};
        // Clears marker points only; the line keeps its two points.
        options.ClearDependenceMarkers(AnalysisKind::Fluorescence);
        EXPECT_EQ(marker.Count(), 0);
        EXPECT_EQ(line.Count(), 2);
        // Returns the number of curves cleared, two here; the curves stay and their line data is
        // emptied.
        EXPECT_EQ(total->ClearCurves(), 2);
        EXPECT_EQ(line.Count(), 0);
        EXPECT_TRUE(tau->Containers.empty());

        options.AddDependencies(AnalysisKind::IATD, "Channel1")->AddCurve("Nc", &chart);
        // Destroying the fluorescence dependencies destroys their two curves and four series,
        // leaving only the IATD curve's pair on the chart.
        options.ClearDependencies(AnalysisKind::Fluorescence);
        EXPECT_EQ(options.FluorDependencies.Count(), 0);
        EXPECT_EQ(chart.Attached.size(), 2u);
    }
    // The record's end takes the remaining curves off the chart.
    EXPECT_TRUE(chart.Attached.empty());
}

TEST(OptionsRecord, DefaultCurvesShowTheFirstMatchInTheDependenceColour)
{
    TRecordingChart chart;
    TOptionsInfo options(nullptr);
    TParameterDependencies* channel1 = options.AddDependencies(AnalysisKind::IATD, "Channel1");
    TParameterCurve* ratio = channel1->AddCurve("Nc/Nl", &chart);
    TParameterCurve* nc = channel1->AddCurve("Nc", &chart);
    TParameterDependencies* other = options.AddDependencies(AnalysisKind::IATD, "Sum");
    TParameterCurve* a = other->AddCurve("a", &chart);
    TParameterCurve* b = other->AddCurve("b", &chart);

    // "Nc/Nl" is added before "Nc" and is the curve shown, in Channel1's colour 0xFF0000; the
    // later "Nc" stays hidden and keeps -1, so SetColor was never called on it.
    options.ShowDefaultCurves(AnalysisKind::IATD, "Nc");
    EXPECT_TRUE(TRecordingChart::Of(ratio->LineSeries).visible);
    EXPECT_TRUE(TRecordingChart::Of(ratio->MarkerSeries).visible);
    EXPECT_EQ(TRecordingChart::Of(ratio->LineSeries).color, 0xFF0000);
    EXPECT_EQ(TRecordingChart::Of(ratio->MarkerSeries).color, 0xFF0000);
    EXPECT_FALSE(TRecordingChart::Of(nc->LineSeries).visible);
    EXPECT_EQ(TRecordingChart::Of(nc->LineSeries).color, -1);
    // No match: every curve coloured, none shown.
    for (TParameterCurve* curve : {a, b}) {
        EXPECT_FALSE(TRecordingChart::Of(curve->LineSeries).visible);
        // "Sum" has no dependence colour, so its curves get 0 and stay hidden.
        EXPECT_EQ(TRecordingChart::Of(curve->LineSeries).color, 0);
    }
    // The curve's own colour is the options dialog's business.
    EXPECT_EQ(ratio->Color, 0);
    // A kind without a dependence list; the call has to return without touching anything.
    options.ShowDefaultCurves(AnalysisKind::Anisotropy, "Nc");
}

TEST(OptionsRecord, CurveWithoutChartHasNoSeries)
{
    // With no chart a curve has no series, yet its setters, ClearCurves (which still counts it)
    // and ClearMarkers all have to work.
    TParameterDependencies dependencies("Total");
    TParameterCurve* curve = dependencies.AddCurve("tau", nullptr);
    EXPECT_EQ(curve->LineSeries, nullptr);
    curve->SetVisible(true);
    curve->SetColor(5);
    EXPECT_EQ(dependencies.ClearCurves(), 1);
    dependencies.ClearMarkers();
}

TEST(OptionsRecord, DependenceColoursAndIntegerLookup)
{
    // Only the exact names Total, Channel1 and Channel2 have colours; any other spelling, or an
    // empty name, gives 0.
    EXPECT_EQ(DependenceColor("Total"), 0x00FF00);
    EXPECT_EQ(DependenceColor("Channel1"), 0xFF0000);
    EXPECT_EQ(DependenceColor("Channel2"), 0x0000FF);
    EXPECT_EQ(DependenceColor("total"), 0);
    EXPECT_EQ(DependenceColor(""), 0);

    TValuesList<int> list;
    EXPECT_EQ(IndexOfInteger(list, 3), -1);
    for (int value : {4, 3, 7, 3}) list.Add(value);
    // With duplicates the first index wins: 3 sits at indices 1 and 3, and 1 is returned; a
    // missing value or an empty list gives -1.
    EXPECT_EQ(IndexOfInteger(list, 3), 1);
    EXPECT_EQ(IndexOfInteger(list, 7), 2);
    EXPECT_EQ(IndexOfInteger(list, 9), -1);
}
