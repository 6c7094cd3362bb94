#include "flow/Flowcalculator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "flow/Flowintensity.h"
#include "Flowtestsupport.h"
#include "flow/Picoquantsource.h"
#include "flow/Spcflowsource.h"
#include "Picoquantfiles.h"
#include "rtl/Exceptions.h"
#include "Spcwriter.h"
#include "Tempfolder.h"

namespace {

TEST(FlowCalculator, ErrorStatesFollowTheReader)
{
    std::vector<std::string> log;
    TFlowCalculator calculator;
    EXPECT_EQ(calculator.Error.State, 2);
    EXPECT_EQ(calculator.Error.Message, "Flow source is NULL.");
    EXPECT_EQ(calculator.Error.Place, "TFlowCalculator");

    calculator.AdoptCharacteristic(std::make_unique<TProbeCharacteristic>("A", log));
    calculator.Calculate();
    calculator.Scan();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(calculator.Error.Message, "Flow source is NULL.");

    TEventListSource source;
    source.Events = {{0, 5, 0}};
    calculator.SetFlowSource(&source);
    EXPECT_EQ(calculator.Error.State, 0);
    EXPECT_EQ(calculator.Error.Message, "No errors.");
    calculator.SetFlowSource(nullptr);
    EXPECT_EQ(calculator.Error.State, 2);
    EXPECT_EQ(calculator.Error.Message, "Flow source is NULL.");
    EXPECT_EQ(calculator.GetFlowSource(), nullptr);
}

TEST(FlowCalculator, FailureMessageIsTheFirstErrorOfThePass)
{
    TFlowCalculator calculator;
    EXPECT_EQ(calculator.FailureMessage(), "Flow source is NULL.");
    TTeskFlowSource reader;
    calculator.SetFlowSource(&reader);
    reader.Error.Set(0, "No errors.", "x");
    EXPECT_EQ(calculator.FailureMessage(), "");
    reader.Error.Set(1, "Break by user.", "x");
    EXPECT_EQ(calculator.FailureMessage(), "");
    reader.Error.Set(2, "Cannot open file 'a.spc'", "x");
    EXPECT_EQ(calculator.FailureMessage(), "Cannot open file 'a.spc'");
}

TEST(FlowCalculator, NothingToCalculateReadsNoFileAndStays)
{
    TSPC830FlowSource reader;
    reader.SetFileNames("/nonexistent/folder/a.spc");
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    calculator.Calculate();
    EXPECT_EQ(calculator.Error.State, 1);
    EXPECT_EQ(calculator.Error.Message, "Nothing to calculate.");
    EXPECT_EQ(calculator.Error.Place, "TFlowCalculator");
    EXPECT_EQ(reader.Error.State, 0);  // not opened

    std::vector<std::string> log;
    calculator.AdoptCharacteristic(std::make_unique<TProbeCharacteristic>("A", log));
    calculator.Calculate();
    EXPECT_EQ(calculator.Error.State, 1);
    EXPECT_EQ(reader.Error.State, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"A:before", "A:after"}));
}

TEST(FlowCalculator, CreatesCharacteristicsByExactName)
{
    TFlowCalculator calculator;
    for (const char* name : {"Intensity", "Flow events count", "dT intensity"}) {
        TFlowCharacteristic* created = calculator.AddCharacteristic(name);
        ASSERT_NE(created, nullptr) << name;
        std::string result;
        EXPECT_EQ(created->GetName(result), name);
        EXPECT_EQ(created->Error.State, 0);
    }
    EXPECT_EQ(calculator.AddCharacteristic("intensity"), nullptr);
    EXPECT_EQ(calculator.AddCharacteristic(""), nullptr);
    ASSERT_EQ(calculator.GetCharacteristicsCount(), 3);
    EXPECT_NE(dynamic_cast<TFlowIntensity*>(calculator.GetCharacteristic(0)), nullptr);
    EXPECT_NE(dynamic_cast<TDTIntensity*>(calculator.GetCharacteristic(2)), nullptr);
    EXPECT_EQ(calculator.GetCharacteristic(3), nullptr);
    calculator.ClearCharacteristics();
    EXPECT_EQ(calculator.GetCharacteristicsCount(), 0);
}

// Every characteristic sees BeforeCalculate, each event (the first-created
// first) and AfterCalculate, in creation order.
TEST(FlowCalculator, DispatchesEveryEventInCreationOrder)
{
    std::vector<std::string> log;
    TEventListSource source;
    source.Events = {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}};
    source.BatchSize = 2;
    TFlowCalculator calculator;
    calculator.SetFlowSource(&source);
    calculator.AdoptCharacteristic(std::make_unique<TProbeCharacteristic>("A", log));
    calculator.AdoptCharacteristic(std::make_unique<TProbeCharacteristic>("B", log));
    calculator.Calculate();

    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
              (std::vector<std::string>{"A:before", "B:before"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"A:after", "B:after"}));
    auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    for (const char* event : {"0@1", "1@2", "2@3"}) {
        EXPECT_LT(at(std::string("A:") + event), at(std::string("B:") + event)) << event;
        EXPECT_LT(at(std::string("A:") + event), static_cast<long>(log.size()) - 2);
    }
    EXPECT_LT(at("A:0@1"), at("A:1@2"));
    EXPECT_LT(at("A:1@2"), at("A:2@3"));
}

// A click handled while a pass pumps the event queue reaches the calculator
// of the running pass: whatever it asks, the running pass keeps its reader,
// its characteristics and its events.
TEST(FlowCalculator, RefusesEveryChangeWhileItsOwnPassRuns)
{
    std::vector<std::string> log;
    TEventListSource source;
    source.Events = {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 0}};
    TEventListSource other;
    other.Events = {{0, 9, 0}};
    TFlowCalculator calculator;
    calculator.SetFlowSource(&source);
    calculator.AdoptCharacteristic(std::make_unique<TProbeCharacteristic>("A", log));
    EXPECT_FALSE(calculator.IsRunning());

    TFakeClock clock(/*step=*/200);  // every batch reports
    std::vector<bool> runningSeen;
    source.OnProgress = [&](int percent) {
        runningSeen.push_back(calculator.IsRunning());
        if (percent == 50) {
            calculator.ClearCharacteristics();
            EXPECT_EQ(calculator.AddCharacteristic("Intensity"), nullptr);
            EXPECT_EQ(calculator.AdoptCharacteristic(std::make_unique<TProbeCharacteristic>("B", log)), nullptr);
            calculator.SetFlowSource(&other);
            calculator.Calculate();
            calculator.Scan();
        }
        return false;
    };
    calculator.Calculate();

    EXPECT_EQ(log, (std::vector<std::string>{"A:before", "A:0@1", "A:1@2", "A:2@3", "A:3@4", "A:after"}));
    EXPECT_EQ(calculator.GetCharacteristicsCount(), 1);
    EXPECT_EQ(calculator.GetFlowSource(), &source);
    EXPECT_EQ(source.PhotonsCounts[0] + source.PhotonsCounts[3], 0.0);  // no counting scan ran inside
    EXPECT_EQ(calculator.Error.State, 0);
    ASSERT_FALSE(runningSeen.empty());
    EXPECT_TRUE(std::all_of(runningSeen.begin(), runningSeen.end(), [](bool running) { return running; }));

    // Once the pass has ended the calculator takes commands again, also
    // after a counting scan.
    EXPECT_FALSE(calculator.IsRunning());
    source.OnProgress = nullptr;
    calculator.Scan();
    EXPECT_FALSE(calculator.IsRunning());
    EXPECT_EQ(source.PhotonsCounts[0] + source.PhotonsCounts[3], 2.0);
    calculator.ClearCharacteristics();
    EXPECT_EQ(calculator.GetCharacteristicsCount(), 0);
}

TEST(FlowCalculator, ScanCountsOnlyChannelsTheReaderHas)
{
    TEventListSource source(/*routingChannels=*/4, /*clock=*/1e-8);
    source.Events = {{0, 10, 0}, {2, 20, 0}, {7, 25, 0}, {2, 30, 0}, {-1, 40, 0}, {40, 50, 0}};
    source.PhotonsCounts[3] = 99;
    source.Durations[3] = 99;
    TFlowCalculator calculator;
    calculator.SetFlowSource(&source);
    calculator.Scan();
    EXPECT_EQ(source.PhotonsCounts, (std::vector<double>{1, 0, 2, 0}));
    EXPECT_DOUBLE_EQ(source.GetDuration(0), 10e-8);
    EXPECT_DOUBLE_EQ(source.GetDuration(2), 30e-8);
    EXPECT_EQ(source.GetDuration(1), 0.0);
    EXPECT_EQ(source.GetDuration(3), 0.0);
}

// Runs out of memory in one phase of the pass; every one of them may share
// the pass out among helpers.
class TGreedyCharacteristic final : public TFlowCharacteristic {
public:
    enum class TPhase { None, Before, Events, After };
    explicit TGreedyCharacteristic(TPhase phase) : Phase(phase) {}
    std::string& GetName(std::string& result) override { return result = "Greedy"; }
    bool WorksAlone() const override { return true; }
    void BeforeCalculate(TFlowSource* source) override
    {
        TFlowCharacteristic::BeforeCalculate(source);
        FailIn(TPhase::Before);
    }
    void ProcessEvent(const TFlowEvent&) override { FailIn(TPhase::Events); }
    void AfterCalculate() override { FailIn(TPhase::After); }

    TPhase Phase;

private:
    void FailIn(TPhase now) const
    {
        if (now == Phase) throw std::bad_alloc();
    }
};

// A pass that runs out of memory says so and what it was computing, on this
// thread or shared out, in every phase, as the failure the caller reads
// after every pass (a window's pass too, which has no handler for a raise).
// Want of memory says nothing about the file: the calculator and the
// reader serve the next pass, which may ask for less.
TEST(FlowCalculator, RunningOutOfMemorySaysWhatThePassComputed)
{
    using TPhase = TGreedyCharacteristic::TPhase;
    const std::string suffix = " from the photon file. Fewer curves at a time, or curves of fewer points, need less.";
    for (TPhase phase : {TPhase::Before, TPhase::Events, TPhase::After}) {
        for (unsigned helpers : {0u, 3u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(phase)) + " " + std::to_string(helpers));
            TEventListSource source;
            source.Events = {{0, 1, 0}, {1, 2, 0}, {0, 3, 0}};
            source.BatchSize = 2;
            TFlowCalculator calculator;
            calculator.SetHelperThreads(helpers);
            calculator.SetFlowSource(&source);
            std::vector<TGreedyCharacteristic*> greedy;
            for (int k = 0; k < 70; ++k)
                greedy.push_back(static_cast<TGreedyCharacteristic*>(calculator.AdoptCharacteristic(
                    std::make_unique<TGreedyCharacteristic>(k == 37 ? phase : TPhase::None))));
            EXPECT_NO_THROW(calculator.Calculate());
            EXPECT_EQ(calculator.FailureMessage(), "Not enough memory to compute 70 curves (Greedy)" + suffix);
            EXPECT_FALSE(calculator.IsRunning());
            greedy[37]->Phase = TPhase::None;
            calculator.Calculate();
            EXPECT_EQ(calculator.FailureMessage(), "");
        }
    }

    // Each reader keeps what its stream raised as its failure, for one pass.
    TTempFolder folder;
    TSpcWriter writer(TSpcLayout::Spc830);
    for (int i = 0; i < 100; ++i) writer.PhotonAt(i & 1, 10ull * i, i % 4096);
    writer.Save(folder.File("small.spc"));
    TSPC830FlowSource spc;
    spc.SetFileNames(folder.File("small.spc"));
    // A tagged HydraHarp T3 file of 100 photons on two channels.
    std::vector<uint32_t> records;
    for (unsigned i = 0; i < 100; ++i)
        records.push_back(picoquantfiles::HydraHarpT3Record(false, i & 1, i % 64, 10 * i));
    picoquantfiles::WriteBytes(folder.File("small.ptu"),
                               picoquantfiles::PtuFile(picoquantfiles::rectype::HydraHarpT3V2, 1e-7, 1e-12, records));
    TPicoQuantFlowSource picoQuant;
    picoQuant.SetFileName(folder.File("small.ptu"));
    for (TFlowSource* reader : {static_cast<TFlowSource*>(&spc), static_cast<TFlowSource*>(&picoQuant)}) {
        std::string board;
        SCOPED_TRACE(reader->GetBoardName(board));
        TFlowCalculator calculator;
        calculator.SetFlowSource(reader);
        auto* greedy = static_cast<TGreedyCharacteristic*>(
            calculator.AdoptCharacteristic(std::make_unique<TGreedyCharacteristic>(TPhase::Events)));
        calculator.Calculate();
        EXPECT_EQ(reader->Error.State, 2);
        EXPECT_EQ(calculator.FailureMessage(), "Not enough memory to compute 1 curve (Greedy)" + suffix);
        greedy->Phase = TPhase::None;
        calculator.Calculate();
        EXPECT_NE(reader->Error.State, 2);
        EXPECT_EQ(calculator.FailureMessage(), "");
    }
    // A failure of the file stays: given a file that is not there, the
    // reader refuses every pass until it is given one again.
    spc.SetFileNames(folder.File("gone.spc"));
    TFlowCalculator calculator;
    calculator.SetFlowSource(&spc);
    calculator.AdoptCharacteristic(std::make_unique<TGreedyCharacteristic>(TPhase::None));
    for (int pass = 0; pass < 2; ++pass) {
        calculator.Calculate();
        EXPECT_EQ(calculator.FailureMessage(), "Cannot open file 'gone.spc'");
    }
}

class FlowProgressTest : public ::testing::Test {
protected:
    static constexpr int kPhotons = 100000;

    void SetUp() override
    {
        TSpcWriter writer(TSpcLayout::Spc830);
        for (int i = 0; i < kPhotons; ++i) writer.PhotonAt(i & 1, 10ull * i, i % 4096);
        writer.Save(folder_.File("long.spc"));
        reader_.SetFileNames(folder_.File("long.spc"));
        calculator_.SetFlowSource(&reader_);
        recorder_ = static_cast<TEventRecorder*>(calculator_.AdoptCharacteristic(std::make_unique<TEventRecorder>()));
        calculator_.AdoptCharacteristic(std::make_unique<TProbeCharacteristic>("P", log_));
    }

    struct TReport {
        int Percent;
        uint32_t Tick;
    };

    TTempFolder folder_;
    TSPC830FlowSource reader_;
    TFlowCalculator calculator_;
    TEventRecorder* recorder_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(FlowProgressTest, ReportsAtStartAtMostEvery100MsAndAtEnd)
{
    // Also across a wrap of the 32-bit tick counter.
    for (uint32_t start : {0u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        TFakeClock clock(/*step=*/30, start);
        std::vector<TReport> reports;
        reader_.OnProgress = [&](int percent) {
            reports.push_back({percent, clock.Now()});
            return false;
        };
        calculator_.Calculate();
        EXPECT_EQ(reader_.Error.State, 0);
        EXPECT_EQ(recorder_->Events.size(), static_cast<std::size_t>(kPhotons));
        ASSERT_GE(reports.size(), 4u);
        EXPECT_EQ(reports.front().Percent, 0);
        EXPECT_EQ(reports.back().Percent, 100);
        for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
            EXPECT_GT(static_cast<uint32_t>(reports[i].Tick - reports[i - 1].Tick), 100u);
            EXPECT_GE(reports[i].Percent, reports[i - 1].Percent);
            EXPECT_LE(reports[i].Percent, 100);
        }
        // One pump at the start, one per report in between, one at the end.
        EXPECT_EQ(clock.Pumps, static_cast<int>(reports.size()));
        recorder_->Events.clear();
    }
}

TEST_F(FlowProgressTest, PumpsWithoutProgressHandler)
{
    TFakeClock clock(/*step=*/50);
    calculator_.Calculate();
    EXPECT_EQ(reader_.Error.State, 0);
    EXPECT_GT(clock.Pumps, 2);
}

TEST_F(FlowProgressTest, StopEndsPassAndKeepsDeliveredEvents)
{
    TFakeClock clock(/*step=*/30);
    std::vector<int> percents;
    reader_.OnProgress = [&](int percent) {
        percents.push_back(percent);
        return true;  // the answers to 0 and 100 are ignored
    };
    calculator_.Calculate();
    EXPECT_EQ(reader_.Error.State, 1);
    EXPECT_EQ(reader_.Error.Message, "Break by user.");
    EXPECT_EQ(reader_.Error.Place, "TSPC830FlowSource");
    ASSERT_EQ(percents.size(), 2u);
    EXPECT_EQ(percents[0], 0);
    EXPECT_LT(percents[1], 100);
    const std::size_t delivered = recorder_->Events.size();
    EXPECT_GT(delivered, 0u);
    EXPECT_LT(delivered, static_cast<std::size_t>(kPhotons));
    for (std::size_t i = 0; i < delivered; ++i) ASSERT_EQ(recorder_->Events[i].Time, 10.0 * i);
    EXPECT_EQ(log_.back(), "P:after");

    // A stopped pass does not block the next one.
    reader_.OnProgress = nullptr;
    recorder_->Events.clear();
    calculator_.Calculate();
    EXPECT_EQ(recorder_->Events.size(), static_cast<std::size_t>(kPhotons));
}

// Many characteristics sharing each batch, as a generation of thousands of
// sliding windows: the whole batch may take seconds, so the reader is asked
// between the characteristics, not only after the batch.
class FlowBatchProgressTest : public FlowProgressTest {
protected:
    static constexpr int kCharacteristics = 40;

    void SetUp() override
    {
        FlowProgressTest::SetUp();
        for (int k = 0; k < kCharacteristics; ++k)
            many_.push_back(
                static_cast<TEventRecorder*>(many_calculator_.AdoptCharacteristic(std::make_unique<TEventRecorder>())));
        many_calculator_.SetFlowSource(&reader_);
    }

    TFlowCalculator many_calculator_;
    std::vector<TEventRecorder*> many_;
};

TEST_F(FlowBatchProgressTest, StopDuringABatchHandsItToNoFurtherCharacteristic)
{
    // 60 ms per tick read: the second characteristic's report is the first
    // one past 100 ms, inside the first batch.
    TFakeClock clock(/*step=*/60);
    std::vector<int> percents;
    reader_.OnProgress = [&](int percent) {
        percents.push_back(percent);
        return true;
    };
    many_calculator_.Calculate();
    EXPECT_EQ(reader_.Error.State, 1);
    EXPECT_EQ(reader_.Error.Message, "Break by user.");
    ASSERT_EQ(percents.size(), 2u);
    EXPECT_EQ(percents[1], 0);  // early in the first of about 25 batches
    const std::size_t batch = many_[0]->Events.size();
    EXPECT_GT(batch, 0u);
    EXPECT_LE(batch, TFlowSource::kBatchRecords);
    EXPECT_EQ(many_[1]->Events.size(), batch);
    for (int k = 2; k < kCharacteristics; ++k) EXPECT_EQ(many_[k]->Events.size(), 0u) << k;
    reader_.OnProgress = nullptr;
}

TEST_F(FlowBatchProgressTest, ReportsWhileABatchIsHandedOut)
{
    TFakeClock clock(/*step=*/60);
    std::vector<TReport> reports;
    reader_.OnProgress = [&](int percent) {
        reports.push_back({percent, clock.Now()});
        return false;
    };
    many_calculator_.Calculate();
    EXPECT_EQ(reader_.Error.State, 0);
    for (const TEventRecorder* recorder : many_) EXPECT_EQ(recorder->Events.size(), static_cast<std::size_t>(kPhotons));
    // About 25 batches of 4,096 records; a report every other characteristic
    // of each: far more reports than batches.
    EXPECT_GT(reports.size(), 250u);
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_GT(static_cast<uint32_t>(reports[i].Tick - reports[i - 1].Tick), 100u);
        EXPECT_GE(reports[i].Percent, reports[i - 1].Percent);
    }
    // Inside a batch the percentage moves on with the characteristics done:
    // more distinct values than batches.
    std::vector<int> distinct;
    for (const TReport& report : reports)
        if (distinct.empty() || distinct.back() != report.Percent) distinct.push_back(report.Percent);
    EXPECT_GT(distinct.size(), 30u);
    EXPECT_EQ(clock.Pumps, static_cast<int>(reports.size()));
    reader_.OnProgress = nullptr;
}

}  // namespace
