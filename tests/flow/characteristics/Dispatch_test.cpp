// A calculator hands a characteristic only the batches that reach into its
// intervals. Every kind must build exactly what it builds when it sees every
// batch: the same characteristics, one per burst, run once directly and once
// behind a wrapper that the calculator must feed with every batch, over a
// stream whose bursts start and end on batch edges, fall into gaps, span
// batches and step back in time; and the decays against a histogram counted
// here photon by photon.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "flow/Flowcalculator.h"
#include "flow/Flowcorrelation.h"
#include "flow/Flowdecay.h"
#include "flow/Flowiatd.h"
#include "flow/Flowintensity.h"
#include "flow/Picoquantsource.h"
#include "flow/Pointtotime.h"
#include "flow/Spcflowsource.h"
#include "Eventcollector.h"
#include "Everykind.h"
#include "Memorysource.h"
#include "Picoquantfiles.h"
#include "Spcwriter.h"
#include "Tempfolder.h"

namespace {

// Passes everything to the characteristic it wraps, but does not say that
// it ignores times outside its intervals: the calculator feeds it every batch.
class TEveryBatch final : public TFlowCharacteristic {
public:
    explicit TEveryBatch(std::unique_ptr<TFlowCharacteristic> inner) : Inner(std::move(inner)) {}
    std::string& GetName(std::string& result) override { return Inner->GetName(result); }
    void ProcessEvent(const TFlowEvent& event) override { Inner->ProcessEvents(&event, 1); }
    void ProcessEvents(const TFlowEvent* events, std::size_t count) override { Inner->ProcessEvents(events, count); }
    void BeforeCalculate(TFlowSource* source) override { Inner->BeforeCalculate(source); }
    void AfterCalculate() override { Inner->AfterCalculate(); }

    const std::unique_ptr<TFlowCharacteristic> Inner;
};

// One characteristic of each kind per burst, directly or behind the
// wrapper that the calculator must feed with every batch.
struct TBurstCurves : TEveryKind {
    void Add(TFlowCalculator& calculator, const std::vector<SInterval>& intervals, bool everyBatch)
    {
        for (const std::string& name : Names()) {
            std::unique_ptr<TFlowCharacteristic> created = Make(name, intervals);
            if (everyBatch) created = std::make_unique<TEveryBatch>(std::move(created));
            calculator.AdoptCharacteristic(std::move(created));
        }
    }
};

// Doubles compared bit for bit: NaN equals NaN, 0 differs from -0.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
    return true;
}

// Every kind per burst over two readers of one stream, dispatched and fed
// every batch; returns the photons the counts found.
double ExpectSameAsEveryBatch(const std::vector<std::vector<SInterval>>& bursts, TFlowSource& dispatchedSource,
                              TFlowSource& referenceSource)
{
    TFlowCalculator dispatched, reference;
    // The dispatched pass shares its batches out among helpers whatever the
    // machine; the wrapped reference runs on this thread, in list order.
    dispatched.SetHelperThreads(3);
    dispatched.SetFlowSource(&dispatchedSource);
    reference.SetFlowSource(&referenceSource);
    TBurstCurves dispatchedCurves, referenceCurves;
    for (const std::vector<SInterval>& burst : bursts) {
        dispatchedCurves.Add(dispatched, burst, false);
        referenceCurves.Add(reference, burst, true);
    }
    dispatched.Calculate();
    reference.Calculate();
    EXPECT_EQ(dispatchedSource.Error.State, 0) << dispatchedSource.Error.Message;
    EXPECT_EQ(referenceSource.Error.State, 0) << referenceSource.Error.Message;
    // Kinds that refuse a burst (an intensity trace over an interval of no
    // length) refuse it either way: the error states are among the results.
    EXPECT_TRUE(SameBits(dispatchedCurves.Results(), referenceCurves.Results()));
    double counted = 0;
    for (const TFlowEventsCount* count : dispatchedCurves.Counts) counted += count->Total;
    return counted;
}

// The memory source delivers batches of 7 events.
constexpr std::size_t kBatch = 7;

class DispatchTest : public ::testing::Test {
protected:
    // 120 batches of photons on channels 0-2; a clock of 1 s keeps the
    // intervals' times exact in macro-time units. Batch 60 steps back in
    // time (a damaged stream), one photon has no defined time.
    void SetUp() override
    {
        uint32_t state = 12345;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        double t = 10.0;
        for (std::size_t i = 0; i < 120 * kBatch; ++i) {
            if (i == 60 * kBatch) t -= 150.0;
            t += 0.25 + (next() >> 24) / 64.0;
            const uint32_t r = next();
            Times.push_back(t);
            Events.push_back(
                {static_cast<int>((r >> 8) % 3), i == 333 ? std::nan("") : t, static_cast<int>((r >> 16) % 256)});
        }
    }
    double Time(std::size_t index) const { return Times[index]; }
    double Gap(std::size_t index) const { return (Times[index] + Times[index + 1]) / 2; }

    // Every kind per burst, dispatched and fed every batch.
    void ExpectSameAsEveryBatch(const std::vector<std::vector<SInterval>>& bursts)
    {
        TMemorySource dispatchedSource(1.0), referenceSource(1.0);
        dispatchedSource.Events = referenceSource.Events = Events;
        // The kinds found photons in most bursts (not all zero).
        EXPECT_GT(::ExpectSameAsEveryBatch(bursts, dispatchedSource, referenceSource), 0);
    }
    std::vector<double> Times;
    std::vector<TFlowEvent> Events;
};

TEST_F(DispatchTest, BurstsAtBatchEdgesGiveWhatEveryBatchGives)
{
    std::vector<std::vector<SInterval>> bursts;
    for (std::size_t b = 1; b + 2 < 120; b += 3) {
        const std::size_t first = b * kBatch, last = first + kBatch - 1;
        switch (b % 6) {
        case 1: bursts.push_back({{Time(first), Time(last)}}); break;     // one whole batch
        case 4: bursts.push_back({{Time(last), Time(last + 1)}}); break;  // across an edge
        }
        bursts.push_back({{Time(first), Time(first)}});                                // the first photon only
        bursts.push_back({{Time(last), Time(last)}});                                  // the last photon only
        bursts.push_back({{Gap(last), Time(last + 1)}});                               // from the gap before a batch
        bursts.push_back({{Gap(first), Gap(first + 1)}, {Gap(last), Gap(last + 2)}});  // two pieces
        bursts.push_back({{Gap(first + 2), Gap(first + 2)}});                          // in a gap: no photon
        // Two pieces with whole batches between them.
        bursts.push_back({{Time(first + 3), Time(first + 5)}, {Time(last + 2 * kBatch), Time(last + 2 * kBatch + 1)}});
    }
    // Where the stream steps back, a burst that the times pass twice.
    const std::size_t back = 60 * kBatch;
    bursts.push_back({{Time(back + 1), Time(back + 20)}});
    bursts.push_back({{Time(back - 3), Time(back + 2)}});
    // Bursts over the whole stream, out of order, overlapping, empty.
    bursts.push_back({{Time(500), Time(700)}, {0.0, Time(30)}, {Time(20), Time(40)}});
    bursts.push_back({});
    bursts.push_back({{Time(100), Time(50)}});
    ExpectSameAsEveryBatch(bursts);
}

// Sliding windows, each over many batches: every batch goes to hundreds of
// characteristics at once, which the pass shares out among its helpers.
TEST_F(DispatchTest, OverlappingWindowsSharedOutGiveWhatEveryBatchGives)
{
    std::vector<std::vector<SInterval>> windows;
    for (std::size_t first = 0; first + 300 < 60 * kBatch; first += 5)
        windows.push_back({{Time(first), Time(first + 300)}});
    ExpectSameAsEveryBatch(windows);
}

TEST_F(DispatchTest, DecaysMatchAHistogramCountedPhotonByPhoton)
{
    TMemorySource source(1.0);
    source.Events = Events;
    TFlowCalculator calculator;
    calculator.SetFlowSource(&source);
    std::vector<SInterval> bursts;
    for (std::size_t b = 0; b < 110; ++b)
        bursts.push_back({Time(b * kBatch + b % kBatch), Time(b * kBatch + 6 + b % 4)});
    std::vector<std::vector<double>> curves(bursts.size(), std::vector<double>(256));
    for (std::size_t j = 0; j < bursts.size(); ++j) {
        auto* decay = dynamic_cast<TTeskFluorescenceDecay*>(calculator.AddCharacteristic("Tesk fluorescence decay"));
        decay->SelectChannel(1, true);
        decay->AddInterval(bursts[j].begin, bursts[j].end);
        decay->PointsCount = 256;
        decay->Y = curves[j].data();
    }
    calculator.Calculate();
    ASSERT_EQ(calculator.FailureMessage(), "");
    for (std::size_t j = 0; j < bursts.size(); ++j) {
        std::vector<double> expected(256, 0.0);
        for (const TFlowEvent& event : Events)
            if (event.Channel == 1 && event.Time >= bursts[j].begin && event.Time <= bursts[j].end)
                expected[static_cast<std::size_t>(255 - event.MicroTime)] += 1;
        EXPECT_EQ(curves[j], expected) << "burst " << j;
    }
}

// An SPC reader tells the calculator where each batch's times lie, so that
// the calculator need not look at them: from the first and last time of a
// batch, moved back by the largest micro time under the correction, and not
// at all for a batch whose times step back. Over a file whose times step
// back inside a batch, at a batch's first and last record and across a
// batch edge, with photons at the largest and the smallest micro time, every
// kind must build what it builds fed every batch: without the correction,
// with one, and with corrections that are negative or no number.
TEST(DispatchBoundsTest, AnSpcReadersBoundsGiveWhatEveryBatchGives)
{
    // The reading loop decodes 4096 records per batch. Photons that step
    // back: twice inside batch 1, at the first record of batch 2 and the
    // third (below the batch's first time), at the last of batch 3 and the
    // last but one of batch 4.
    constexpr std::size_t kRecords = 4096;
    const std::vector<std::size_t> backAt = {kRecords + 1000,  kRecords + 1003,  2 * kRecords,
                                             2 * kRecords + 3, 4 * kRecords - 1, 5 * kRecords - 2};
    TTempFolder folder;
    TSpcWriter writer(TSpcLayout::Spc830);
    const uint64_t period = SpcOverflowPeriod(TSpcLayout::Spc830);
    uint32_t state = 777;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    uint64_t t = 5000;
    std::vector<std::size_t> wroteBack;
    while (writer.RecordsCount() < 6 * kRecords) {
        const std::size_t record = writer.RecordsCount();
        t += 3 + (next() >> 26);
        if (wroteBack.size() < backAt.size() && record >= backAt[wroteBack.size()]) {
            // 1,200 macro-time units back, within the overflow period the
            // writer is in.
            wroteBack.push_back(record);
            writer.Photon(1, static_cast<uint32_t>(std::max<uint64_t>(t % period, 1200) - 1200), 4095);
            continue;
        }
        // Micro times near the top of the range, now and then 0.
        writer.PhotonAt(static_cast<int>((next() >> 30) % 3), t, record % 1201 == 0 ? 0 : 3800 + (next() >> 24));
    }
    ASSERT_EQ(wroteBack, backAt);
    const std::string path = folder.File("steps.spc");
    writer.Save(path);
    // The index of every photon that is the first or last of its batch, or
    // next to one (a record without the invalid or marker flag is one).
    std::vector<std::size_t> batchEdges;
    {
        const std::vector<uint8_t>& bytes = writer.Bytes();
        std::size_t photons = 0;
        for (std::size_t first = 0; first < writer.RecordsCount(); first += kRecords) {
            const std::size_t last = std::min(first + kRecords, writer.RecordsCount());
            std::vector<std::size_t> inBatch;
            for (std::size_t record = first; record < last; ++record)
                if ((bytes[4 * record + 3] & 0x90) == 0) inBatch.push_back(photons++);
            for (std::size_t k = 0; k < inBatch.size(); ++k)
                if (k < 3 || k + 3 >= inBatch.size()) batchEdges.push_back(inBatch[k]);
        }
    }

    // The passes: without the correction, with one of 0.2 macro-time units
    // per micro-time channel, with a negative one and with one that is no
    // number (every time undefined).
    const double adcBinTimes[] = {0.0, 2e8, -2e8, std::nan("")};
    auto reader = [&](double adcBinTime) {
        auto made = std::make_unique<TSPC830FlowSource>();
        made->SetFileNames(path);
        // A clock of 1 s: the intervals are in macro-time units.
        made->MTClock = 1.0;
        made->ADCBinTime = adcBinTime;
        made->CalcAbsoluteArrivalTime = adcBinTime != 0.0;
        return made;
    };
    // Each photon alone at the edges of the batches, where the stream steps
    // back (and the one before), where it is moved back the least, and now
    // and then; and runs of photons: from the times of the passes without
    // and with the correction.
    std::vector<std::vector<SInterval>> bursts;
    for (const double adcBinTime : {adcBinTimes[0], adcBinTimes[1]}) {
        auto collected = reader(adcBinTime);
        std::vector<TFlowEvent> events;
        ASSERT_NO_FATAL_FAILURE(CollectEvents(collected.get(), events));
        ASSERT_GT(events.size(), 5 * kRecords);
        auto alone = [&](std::size_t i) { bursts.push_back({{events[i].Time, events[i].Time}}); };
        for (std::size_t i : batchEdges) alone(i);
        for (std::size_t i = 1; i < events.size(); ++i) {
            // (Under the correction, times step back all the time.)
            if (adcBinTime == 0.0 && events[i].Time < events[i - 1].Time) {
                alone(i - 1);
                alone(i);
            }
            if (events[i].MicroTime == 0 || i % 4001 == 0) alone(i);
            if (i % 6007 == 0 && i + 40 < events.size()) bursts.push_back({{events[i].Time, events[i + 40].Time}});
        }
    }
    ASSERT_GT(bursts.size(), 40u);
    for (const double adcBinTime : adcBinTimes) {
        SCOPED_TRACE(adcBinTime);
        auto dispatchedSource = reader(adcBinTime);
        auto referenceSource = reader(adcBinTime);
        const double counted = ExpectSameAsEveryBatch(bursts, *dispatchedSource, *referenceSource);
        if (!std::isnan(adcBinTime)) {
            EXPECT_GT(counted, 0);
        }
    }
}

// A tagged HydraHarp T2 file: times without micro times, so the reader
// gives a batch's first and last time as its bounds unless its times step
// back. Steps back inside a batch, at a batch's first and last record and
// below a batch's first time must not cut a photon off any burst.
TEST(DispatchBoundsTest, ATaggedT2ReadersBoundsGiveWhatEveryBatchGives)
{
    using namespace picoquantfiles;
    constexpr std::size_t kRecords = 4096;
    const std::vector<std::size_t> backAt = {kRecords + 1000, 2 * kRecords, 2 * kRecords + 3, 4 * kRecords - 1};
    uint32_t state = 4242;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::vector<uint32_t> records;
    uint32_t tag = 0;
    std::size_t stepped = 0;
    while (records.size() < 5 * kRecords) {
        tag += 3 + (next() >> 26);
        if (tag >= (1u << 25)) {
            // Version 2: one overflow of 2^25 time tags.
            records.push_back(HydraHarpT2Record(true, 63, 1));
            tag -= 1u << 25;
        } else if (stepped < backAt.size() && records.size() == backAt[stepped]) {
            ++stepped;
            records.push_back(HydraHarpT2Record(false, 0, tag > 1200 ? tag - 1200 : 0));
        } else {
            records.push_back(HydraHarpT2Record(false, (next() >> 30) % 2, tag));
        }
    }
    ASSERT_EQ(stepped, backAt.size());
    TTempFolder folder;
    const std::string path = folder.File("steps.ptu");
    // A global resolution of 1 s: the intervals are in time-tag units.
    WriteBytes(path, PtuFile(rectype::HydraHarpT2V2, 1.0, 1e-12, records));

    std::vector<std::size_t> batchEdges;
    for (std::size_t first = 0, photons = 0; first < records.size(); first += kRecords) {
        std::vector<std::size_t> inBatch;
        for (std::size_t record = first; record < std::min(first + kRecords, records.size()); ++record)
            if ((records[record] & 0x80000000u) == 0) inBatch.push_back(photons++);
        for (std::size_t k = 0; k < inBatch.size(); ++k)
            if (k < 3 || k + 3 >= inBatch.size()) batchEdges.push_back(inBatch[k]);
    }
    auto reader = [&] {
        auto made = std::make_unique<TPicoQuantFlowSource>();
        made->SetFileName(path);
        // The clock comes from the header, as after the program's first scan.
        made->HeaderOnly = true;
        made->Stream(nullptr);
        made->HeaderOnly = false;
        return made;
    };
    auto collected = reader();
    std::vector<TFlowEvent> events;
    ASSERT_NO_FATAL_FAILURE(CollectEvents(collected.get(), events));
    ASSERT_GT(events.size(), 4 * kRecords);
    std::vector<std::vector<SInterval>> bursts;
    auto alone = [&](std::size_t i) { bursts.push_back({{events[i].Time, events[i].Time}}); };
    for (std::size_t i : batchEdges) alone(i);
    for (std::size_t i = 1; i < events.size(); ++i) {
        if (events[i].Time < events[i - 1].Time) {
            alone(i - 1);
            alone(i);
        }
        if (i % 3001 == 0 && i + 40 < events.size()) bursts.push_back({{events[i].Time, events[i + 40].Time}});
    }
    auto dispatchedSource = reader();
    auto referenceSource = reader();
    EXPECT_GT(ExpectSameAsEveryBatch(bursts, *dispatchedSource, *referenceSource), 0);
}

}  // namespace
