// Generation of data units from synthetic SPC files: the passes, their
// progress lines, the curves they write, and how errors and Stop end them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Experimentfixture.h"
#include "experiment/Fluordataset.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "rtl/Exceptions.h"
#include "rtl/Hooks.h"

namespace {

// Sets the length of every expected curve, the modulus of the synthetic micro times and, through
// Describe, the data set's channel count.
constexpr int AdcChannels = 256;  // micro-time channels of the 32-bit SPC layout

// One synthetic photon: its routing channel and its micro-time channel, always in 0 to 255 when
// made by MakePhotons.
struct TPhoton {
    int channel;
    int micro;
};

// Photons on routing channels 0 and 1 with scattered micro times.
std::vector<TPhoton> MakePhotons(int count, int step, int offset)
{
    std::vector<TPhoton> photons;
    // Every third photon (k = 0, 3, 6, ...) goes to channel 1 and the rest to channel 0; for
    // MakePhotons(300, 73, 11), k = 0 gives channel 1 at micro 11, k = 1 gives channel 0 at 84,
    // and k = 4 gives channel 0 at (292 + 11) % 256 = 47.
    for (int k = 0; k < count; ++k) photons.push_back({k % 3 == 0 ? 1 : 0, (k * step + offset) % AdcChannels});
    return photons;
}

void WriteFile(const std::string& path, const std::vector<TPhoton>& photons)
{
    TSpcWriter writer(TSpcLayout::Tesk);
    uint64_t macro = 10;
    // The pre-increment puts the first photon at macro 17 and each next one 7 units later, so
    // macro times rise strictly in list order.
    for (const TPhoton& photon : photons) writer.PhotonAt(photon.channel, macro += 7, photon.micro);
    writer.Save(path);
}

// The micro-time histogram of one routing channel, written the other way
// round: the last micro-time channel is point 0.
std::vector<double> Histogram(const std::vector<TPhoton>& photons, int channel)
{
    std::vector<double> curve(AdcChannels, 0.0);
    for (const TPhoton& photon : photons)
        if (photon.channel == channel) curve[static_cast<std::size_t>(AdcChannels - 1 - photon.micro)] += 1;
    return curve;
}

// parallel + 2 G x perpendicular moved by a whole number of points.
std::vector<double> TotalDecay(const std::vector<TPhoton>& photons, double g, int shift)
{
    const std::vector<double> parallel = Histogram(photons, 0);
    const std::vector<double> perpendicular = Histogram(photons, 1);
    std::vector<double> total(AdcChannels, 0.0);
    for (int p = 0; p < AdcChannels; ++p) {
        // With shift 2, points 0 and 1 get no perpendicular counts, and perpendicular points 254
        // and 255 fall off the end.
        const int from = p - shift;
        const double moved = from >= 0 && from < AdcChannels ? perpendicular[static_cast<std::size_t>(from)] : 0.0;
        // The weight is 2 * g, so g = 0.8 adds 1.6 times each moved perpendicular count.
        total[static_cast<std::size_t>(p)] = parallel[static_cast<std::size_t>(p)] + 2 * g * moved;
    }
    return total;
}

std::vector<double> Curve(const double* values)
{
    // A null array becomes an empty vector, so an unallocated curve fails the comparison instead
    // of being read.
    return values == nullptr ? std::vector<double>() : std::vector<double>(values, values + AdcChannels);
}

class GenerationTest : public ExperimentFixture {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it creates Experiment, which the calculator lines below
        // dereference.
        ExperimentFixture::SetUp();
        WriteFile(Folder.File("sample.spc"), SamplePhotons);
        WriteFile(Folder.File("scatter.spc"), ScatterPhotons);
        WriteFile(Folder.File("background.spc"), BackgroundPhotons);
        Sample.SetFileNames(Folder.File("sample.spc"));
        Scatter.SetFileNames(Folder.File("scatter.spc"));
        Background.SetFileNames(Folder.File("background.spc"));
        // Each calculator reads one of the three files through a source owned by the fixture, so
        // the sources live as long as the test.
        Experiment->SampleCalculator->SetFlowSource(&Sample);
        Experiment->IRFCalculator->SetFlowSource(&Scatter);
        Experiment->BackgroundCalculator->SetFlowSource(&Background);
    }

    // A data set with two sample and two scatter channels, convolution and
    // background, over the whole stream.
    TFluorDataSet& Describe(TDataContainer* container, bool allocate = true)
    {
        // The container must already hold a data set; AddUnit's containers are expected to come
        // with one.
        TFluorDataSet& ds = *container->DataSet;
        ds.SetChannelsCount(AdcChannels);
        ds.SetEndChannelForAnalysis(AdcChannels - 1);
        // Both channels in each list make the pass combine them with the G factor, which the
        // expected TotalDecay curves reproduce.
        for (int channel : {0, 1}) {
            ds.SampleChannels.Add(channel);
            ds.ScatterChannels.Add(channel);
        }
        ds.SetConvolution(true);
        ds.SetBackground(true);
        // The first test traces these values: the sample is weighted with 0.8 and shifted by 2,
        // the scatter with 1.25 and shifted by 2, and the background with the sample's 0.8 and no
        // shift.
        ds.SampleGFactor = 0.8;
        ds.ScatterGFactor = 1.25;
        ds.AddToMainShift = 2;
        // Each list gets its own interval from 0 to 1e6, so all three passes read the same span.
        for (auto* list : {&ds.SampleIntervals, &ds.ScatterIntervals, &ds.BackgroundIntervals}) {
            auto* interval = new TValuesList<double>;
            interval->Add(0.0);
            interval->Add(1e6);
            list->Add(interval);
        }
        // Passing false lets a caller change the convolution flag before the arrays are allocated,
        // as the failure test does.
        if (allocate) ds.AllocateArrays();
        return ds;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        // Both appended lines and rewrites are kept, in call order.
        for (const auto& call : Services.Calls) texts.push_back(call.Text);
        return texts;
    }
    bool Wrote(const std::string& text) const
    {
        const auto texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    TTempFolder Folder;
    // The photon lists are const members built once per test, so each expected curve is computed
    // from exactly the photons that were written.
    const std::vector<TPhoton> SamplePhotons = MakePhotons(300, 73, 11);
    const std::vector<TPhoton> ScatterPhotons = MakePhotons(120, 29, 3);
    const std::vector<TPhoton> BackgroundPhotons = MakePhotons(90, 53, 7);
    TTeskFlowSource Sample;
    TTeskFlowSource Scatter;
    TTeskFlowSource Background;
};

TEST_F(GenerationTest, FluorescenceRunsThreePassesInOneProgressLine)
{
    TFluorDataSet& ds =
        Describe(AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"})->FindContainer("Total"));

    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, nullptr);

    using TCall = THeadlessServices::TCall;
    const std::vector<TCall> expected = {
        {"Generating fluorescence decays. Please wait...", -1, 0},
        {"Sample loading progress:", -1, 1},
        {"Sample loading progress: 100%", 1, 1},
        {"IRF loading progress:", 1, 1},
        {"IRF loading progress: 100%", 1, 1},
        {"Background loading progress:", 1, 1},
        {"Background loading progress: 100%", 1, 1},
        {"Done", 1, 1},
        {"", -1, 2},
    };
    EXPECT_EQ(Services.Calls, expected);
    EXPECT_EQ(Services.Lines, (std::vector<std::string>{"Generating fluorescence decays. Please wait...", "Done", ""}));
    EXPECT_EQ(Experiment->GetGenerationError(), "");

    EXPECT_EQ(Curve(ds.Experiment[ccTotal]), TotalDecay(SamplePhotons, 0.8, 2));
    EXPECT_EQ(Curve(ds.ScatterCurve), TotalDecay(ScatterPhotons, 1.25, 2));
    // The background is recorded on the sample's channels, without a shift.
    EXPECT_EQ(Curve(ds.BackgroundCurve), TotalDecay(BackgroundPhotons, 0.8, 0));
    // Point i's time is i bin widths of the sample source's ADC.
    for (int i = 0; i < AdcChannels; ++i) ASSERT_DOUBLE_EQ(ds.Time[i], i * Sample.ADCBinTime);
    // The calculators are left empty.
    for (auto* calculator :
         {Experiment->SampleCalculator.get(), Experiment->IRFCalculator.get(), Experiment->BackgroundCalculator.get()})
        EXPECT_EQ(calculator->GetCharacteristicsCount(), 0);
    // The sample source's progress callback is not left attached after generation.
    EXPECT_FALSE(Sample.OnProgress);
}

TEST_F(GenerationTest, OneChannelDecaysSelectTheirChannel)
{
    TFluorDataSet& ds =
        Describe(AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"})->FindContainer("Total"));
    // With one channel per list there is no G weighting and no shift: each curve is a plain
    // histogram.
    ds.SampleChannels.Clear();
    ds.SampleChannels.Add(1);
    ds.ScatterChannels.Clear();
    ds.ScatterChannels.Add(0);

    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, nullptr);

    EXPECT_EQ(Curve(ds.Experiment[ccTotal]), Histogram(SamplePhotons, 1));
    EXPECT_EQ(Curve(ds.ScatterCurve), Histogram(ScatterPhotons, 0));
    // The background follows the sample's channel list, here channel 1.
    EXPECT_EQ(Curve(ds.BackgroundCurve), Histogram(BackgroundPhotons, 1));
}

// A pass that cannot deliver its curve ends the generation with the reason
// in place of "Done"; the passes after it do not run.
TEST_F(GenerationTest, AFailedPassEndsGenerationWithItsMessage)
{
    struct TCase {
        const char* name;
        std::function<void(TFluorDataSet&)> breakIt;
        std::string message;
        bool irfRuns;
    };
    // The sample failure stops before the IRF pass opens its line; the other two fail inside the
    // IRF pass. The third allocates without a scatter curve and then turns convolution back on.
    const std::vector<TCase> cases = {
        {"sample file missing", [this](TFluorDataSet&) { Sample.SetFileNames(Folder.File("missing.spc")); },
         "Cannot open file 'missing.spc'", false},
        {"no IRF reader", [this](TFluorDataSet&) { Experiment->IRFCalculator->SetFlowSource(nullptr); },
         "Cannot load the IRF data: no photon file is loaded.", true},
        {"no scatter curve to write", [](TFluorDataSet& ds) { ds.SetConvolution(true); }, "Y is NULL.", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case restores what earlier cases broke: the units, the recorded calls and lines,
        // the sample file and the IRF source.
        Experiment->ClearDataUnits(AnalysisKind::Fluorescence);
        Services.Calls.clear();
        Services.Lines.clear();
        Sample.SetFileNames(Folder.File("sample.spc"));
        Experiment->IRFCalculator->SetFlowSource(&Scatter);
        TDataContainer* container =
            AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"})->FindContainer("Total");
        // The scatter curve is allocated only for a data set that convolves.
        const bool withoutScatterCurve = std::string(c.name) == "no scatter curve to write";
        TFluorDataSet& ds = Describe(container, !withoutScatterCurve);
        if (withoutScatterCurve) {
            ds.SetConvolution(false);
            ds.AllocateArrays();
        }
        c.breakIt(ds);

        Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, nullptr);

        EXPECT_EQ(Experiment->GetGenerationError(), c.message);
        ASSERT_EQ(Services.Lines.size(), 3u);
        EXPECT_EQ(Services.Lines[1], c.message);
        EXPECT_FALSE(Wrote("Done"));
        EXPECT_EQ(Wrote("IRF loading progress:"), c.irfRuns);
        EXPECT_FALSE(Wrote("Background loading progress:"));
        // The IRF calculator stays empty even in the cases where its pass started and failed.
        EXPECT_EQ(Experiment->IRFCalculator->GetCharacteristicsCount(), 0);
    }
}

TEST_F(GenerationTest, StopSkipsTheLaterPasses)
{
    TFluorDataSet& ds =
        Describe(AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"})->FindContainer("Total"));
    // A clock that runs fast, so that the reader asks after its first batch.
    uint32_t tick = 0;
    // Each tick read returns 1000 more than the last; the frozen clock is put back right after the
    // run, so the second generation below reports only start and end.
    const rtl::TTickHook saved = rtl::SetTickCountHook([&tick] { return tick += 1000; });
    // The Stop arrives as soon as the sample pass opens its progress line.
    Services.OnWrite = [this](const std::string& text, int) {
        if (text == "Sample loading progress:") Experiment->Stop();
    };

    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, nullptr);
    rtl::SetTickCountHook(saved);

    EXPECT_EQ(Sample.Error.State, 1);
    EXPECT_FALSE(Wrote("IRF loading progress:"));
    EXPECT_FALSE(Wrote("Background loading progress:"));
    EXPECT_EQ(Services.Lines[1], "Stopped by user.");
    // The IRF pass never ran, so the allocated scatter curve still holds only zeros.
    EXPECT_TRUE(std::all_of(ds.ScatterCurve, ds.ScatterCurve + AdcChannels, [](double v) { return v == 0; }));

    // The next generation starts afresh.
    Services.OnWrite = nullptr;
    // Clears the error state the Stop left on the sample source before generating again.
    Sample.Error.Set(0, "", "");
    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, nullptr);
    EXPECT_EQ(Services.Lines.back(), "");
    EXPECT_EQ(Services.Lines[Services.Lines.size() - 2], "Done");
    EXPECT_EQ(Curve(ds.ScatterCurve), TotalDecay(ScatterPhotons, 1.25, 2));
}

TEST_F(GenerationTest, PredicatesChooseTheUnits)
{
    TFluorDataSet& initial =
        Describe(AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"})->FindContainer("Total"));
    TDataUnit* window = AddUnit(AnalysisKind::Fluorescence, "DataSet_0.5", {"Total"});
    TFluorDataSet& sliding = Describe(window->FindContainer("Total"));
    EXPECT_TRUE(
        Services.IsInitialUnit(AnalysisKind::Fluorescence, Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0)));
    EXPECT_FALSE(Services.IsInitialUnit(AnalysisKind::Fluorescence, window));
    EXPECT_TRUE(Services.IsSlidingUnit(AnalysisKind::Fluorescence, window));
    // The sliding test depends on the kind: the same unit is not sliding under Anisotropy.
    EXPECT_FALSE(Services.IsSlidingUnit(AnalysisKind::Anisotropy, window));

    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, Services.SlidingPredicate());
    EXPECT_EQ(Curve(sliding.Experiment[ccTotal]), TotalDecay(SamplePhotons, 0.8, 2));
    // The initial unit was rejected by the predicate, so its curve keeps its allocated zeros.
    EXPECT_TRUE(std::all_of(initial.Experiment[ccTotal], initial.Experiment[ccTotal] + AdcChannels,
                            [](double v) { return v == 0; }));

    // Nothing accepted: no pass, and "Done" goes into the line the previous
    // generation left.
    const int line = Experiment->GetProgressLine();
    Services.Calls.clear();
    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, [](AnalysisKind, TDataUnit*) { return false; });
    using TCall = THeadlessServices::TCall;
    // The announcement is appended second to last and the closing "" last; "Done" rewrites the
    // earlier line, so it adds none.
    const int announcement = static_cast<int>(Services.Lines.size()) - 2;
    EXPECT_EQ(Services.Calls, (std::vector<TCall>{{"Generating fluorescence decays. Please wait...", -1, announcement},
                                                  {"Done", line, line},
                                                  {"", -1, announcement + 1}}));
}

TEST_F(GenerationTest, CorrelationsReadOnlyTheSampleStream)
{
    TFluorDataSet& ds =
        *AddUnit(AnalysisKind::Autocorrelation, "DataSet_Initial", {"Total"})->FindContainer("Total")->DataSet;
    // Convolution and background are switched on, yet the expected texts show only a sample pass
    // for a correlation.
    ds.SetChannelsCount(32);
    ds.SetEndChannelForAnalysis(31);
    ds.SampleChannels.Add(0);
    ds.SetConvolution(true);
    ds.SetBackground(true);
    ds.SetTimeStep(1.0);
    AddSampleInterval(ds, 0, 1e6);
    ds.AllocateArrays();

    Experiment->GenerateDataUnits(AnalysisKind::Autocorrelation, nullptr);

    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Generating autocorrelations. Please wait...",
                                        "Sample loading progress:", "Sample loading progress: 100%", "Done", ""}));
}

// Sliding windows share every batch of the stream; a Stop clicked while the
// batch goes from unit to unit ends the pass at the next unit, not after the
// whole batch.
TEST_F(GenerationTest, StopDuringABatchEndsThePassAtTheNextUnit)
{
    constexpr int kUnits = 12;
    std::vector<TFluorDataSet*> sets;
    for (int u = 0; u < kUnits; ++u) {
        TFluorDataSet& ds = *AddUnit(AnalysisKind::Autocorrelation, "DataSet_" + std::to_string(u), {"Total"})
                                 ->FindContainer("Total")
                                 ->DataSet;
        ds.SetChannelsCount(32);
        ds.SetEndChannelForAnalysis(31);
        ds.SampleChannels.Add(0);
        ds.SetTimeStep(1e-7);
        AddSampleInterval(ds, 0, 1e6);
        ds.AllocateArrays();
        sets.push_back(&ds);
    }
    // Every tick read is a second later: the reader reports after each unit
    // done (the 300 photons are one batch). The user's Stop comes with the
    // pump of the report after unit 0: the events of the pass's start (its
    // report of 0 %, then the reader's own pump) went before.
    uint32_t tick = 0;
    // The hooks are restored right after the run, so the fixture's frozen clock and the usual
    // message pump apply to the rest of the test.
    const rtl::TTickHook savedTick = rtl::SetTickCountHook([&tick] { return tick += 1000; });
    int pumps = 0;
    const rtl::TPumpHook savedPump = rtl::SetProcessMessagesHook([&] {
        // The counter is captured by reference, and the third pump triggers the Stop.
        if (++pumps == 3) Experiment->Stop();
    });
    Experiment->GenerateDataUnits(AnalysisKind::Autocorrelation, nullptr);
    rtl::SetTickCountHook(savedTick);
    rtl::SetProcessMessagesHook(savedPump);

    EXPECT_EQ(Sample.Error.State, 1);
    EXPECT_EQ(Services.Lines[1], "Stopped by user.");
    // Unit 0 took the batch: that report saw the Stop its own pump brought,
    // so no later unit took a photon, and each curve differs.
    const std::vector<double> taken(sets[0]->Experiment[ccTotal], sets[0]->Experiment[ccTotal] + 32);
    // Each later unit is compared with unit 0's curve and must differ from it.
    for (int u = 1; u < kUnits; ++u)
        EXPECT_NE(std::vector<double>(sets[u]->Experiment[ccTotal], sets[u]->Experiment[ccTotal] + 32), taken) << u;
}

TEST_F(GenerationTest, AnisotropyNeedsTwoSampleChannels)
{
    TFluorDataSet& ds =
        *AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total"})->FindContainer("Total")->DataSet;
    ds.SampleChannels.Add(0);
    AddSampleInterval(ds, 0, 1e6);
    ds.AllocateArrays();
    // With one sample channel, generation throws rather than returning an error text.
    EXPECT_THROW(Experiment->GenerateDataUnits(AnalysisKind::Anisotropy, nullptr), rtl::EListError);
}

TEST_F(GenerationTest, AnisotropyDecayOfTwoChannels)
{
    TFluorDataSet& ds =
        Describe(AddUnit(AnalysisKind::Anisotropy, "DataSet_Initial", {"Total"})->FindContainer("Total"));
    Experiment->GenerateDataUnits(AnalysisKind::Anisotropy, Services.InitialPredicate());

    const std::vector<double> parallel = Histogram(SamplePhotons, 0);
    const std::vector<double> perpendicular = Histogram(SamplePhotons, 1);
    for (int p = 0; p < AdcChannels; ++p) {
        // r = (parallel - G x perpendicular) / (parallel + 2G x perpendicular), for example
        // parallel 2 and perpendicular 1 give 1.2 / 3.6 = 0.333; unlike the fluorescence total,
        // there is no shift here, although Describe sets AddToMainShift to 2.
        const double total = parallel[p] + 2 * 0.8 * perpendicular[p];
        const double r = total == 0 ? 0 : (parallel[p] - 0.8 * perpendicular[p]) / total;
        // A point with no counts is expected to be 0.
        ASSERT_DOUBLE_EQ(ds.Experiment[ccTotal][p], r) << "point " << p;
    }
    EXPECT_EQ(Services.Lines[Services.Lines.size() - 2], "Done");
}

TEST_F(GenerationTest, ProgressIsWrittenOncePerPercentage)
{
    Describe(AddUnit(AnalysisKind::Fluorescence, "DataSet_Initial", {"Total"})->FindContainer("Total"));
    Experiment->GenerateDataUnits(AnalysisKind::Fluorescence, nullptr);  // the last pass's line is line 1
    Services.Calls.clear();
    // False means the pass goes on; the repeated 40 writes nothing, as the expected calls below
    // show.
    EXPECT_FALSE(Experiment->FlowProgress(40));
    EXPECT_FALSE(Experiment->FlowProgress(40));
    // A Stop the report's events deliver ends the pass at this report.
    const rtl::TPumpHook saved = rtl::SetProcessMessagesHook([this] { Experiment->Stop(); });
    // The report still writes 41%, then returns true because the Stop came during its pump.
    EXPECT_TRUE(Experiment->FlowProgress(41));
    rtl::SetProcessMessagesHook(saved);
    using TCall = THeadlessServices::TCall;
    EXPECT_EQ(Services.Calls, (std::vector<TCall>{{"Background loading progress: 40%", 1, 1},
                                                  {"Background loading progress: 41%", 1, 1}}));
}

TEST(ProgressListTest, AppendsSplitsAndRewrites)
{
    struct TCase {
        std::vector<std::string> before;
        std::string text;
        int line;
        std::vector<std::string> after;
        int result;
    };
    // The cases trace how lines are written: -1 appends, and split text returns the index of its
    // last piece (3). A line inside the list is rewritten with the text unsplit. A line at or past
    // the end appends, so 7 on one line returns 1. An empty text still makes a line.
    const std::vector<TCase> cases = {
        {{}, "first", -1, {"first"}, 0},
        {{"a"}, "", -1, {"a", ""}, 1},
        {{"a"}, "b\r\nc\nd", -1, {"a", "b", "c", "d"}, 3},
        {{"a", "b"}, "x\r\ny", 1, {"a", "x\r\ny"}, 1},
        {{"a", "b"}, "z", 0, {"z", "b"}, 0},
        {{"a", "b"}, "z", 2, {"a", "b", "z"}, 2},
        {{"a"}, "z", 7, {"a", "z"}, 1},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> lines = c.before;
        EXPECT_EQ(WriteProgressLines(lines, c.text, c.line), c.result) << c.text;
        EXPECT_EQ(lines, c.after) << c.text;
    }
}

}  // namespace
