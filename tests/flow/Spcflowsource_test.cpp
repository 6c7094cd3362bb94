#include "flow/Spcflowsource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "Flowtestsupport.h"
#include "flow/Flowcalculator.h"
#include "Spcwriter.h"
#include "Tempfolder.h"

namespace {

std::unique_ptr<TSPCFlowSource> MakeReader(TSpcLayout layout)
{
    switch (layout) {
    case TSpcLayout::Tesk: return std::make_unique<TTeskFlowSource>();
    case TSpcLayout::Spc830: return std::make_unique<TSPC830FlowSource>();
    case TSpcLayout::Spc4x1: return std::make_unique<TSPC4x1FlowSource>();
    }
    return nullptr;
}

struct TExpectedEvent {
    int Channel;
    double Time;
    int MicroTime;
};

void ExpectEvents(const std::vector<TFlowEvent>& events, const std::vector<TExpectedEvent>& expected)
{
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(events[i].Channel, expected[i].Channel);
        EXPECT_EQ(events[i].Time, expected[i].Time);
        EXPECT_EQ(events[i].MicroTime, expected[i].MicroTime);
    }
}

struct TLayoutCase {
    TSpcLayout Layout;
    int MaxChannel;
    uint32_t MaxMacro;
    int MaxMicro;
};

class SpcLayoutTest : public ::testing::TestWithParam<TLayoutCase> {
protected:
    TTempFolder folder_;
};

// Every field at its widest value, overflows of both kinds, invalid records.
TEST_P(SpcLayoutTest, DecodesRecordsWithOverflows)
{
    const TLayoutCase c = GetParam();
    const double period = static_cast<double>(SpcOverflowPeriod(c.Layout));
    TSpcWriter writer(c.Layout);
    writer.Photon(3, 100, 7)
        .Photon(c.MaxChannel, c.MaxMacro, c.MaxMicro)
        .Invalid(50)
        .Overflows(2)
        .Photon(2, 5, 9, /*overflow=*/true)
        .Photon(1, 0, c.MaxMicro - 1);
    const std::string path = folder_.File("layout.spc");
    writer.Save(path);

    auto reader = MakeReader(c.Layout);
    reader->SetFileNames(path);
    const auto events = StreamEvents(*reader);

    // The overflow flag of a photon is applied before the photon is timed.
    ExpectEvents(events, {{3, 100, 7},
                          {c.MaxChannel, static_cast<double>(c.MaxMacro), c.MaxMicro},
                          {2, 5 + 3 * period, 9},
                          {1, 3 * period, c.MaxMicro - 1}});
    EXPECT_EQ(reader->Error.State, 0);
}

std::string LayoutText(TSpcLayout layout)
{
    switch (layout) {
    case TSpcLayout::Tesk: return "Tesk";
    case TSpcLayout::Spc830: return "Spc830";
    case TSpcLayout::Spc4x1: return "Spc4x1";
    }
    return "Layout" + std::to_string(static_cast<int>(layout));
}

// Test names and printed parameters after the layout, not after the raw
// bytes of the case.
std::string LayoutName(const ::testing::TestParamInfo<TLayoutCase>& info)
{
    return LayoutText(info.param.Layout);
}

void PrintTo(const TLayoutCase& c, std::ostream* out)
{
    *out << LayoutText(c.Layout);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpcLayoutTest,
                         ::testing::Values(TLayoutCase{TSpcLayout::Tesk, 7, 0x1FFFF, 255},
                                           TLayoutCase{TSpcLayout::Spc830, 15, 0xFFF, 4095},
                                           TLayoutCase{TSpcLayout::Spc4x1, 255, 0xFFFFFF, 4095}),
                         LayoutName);

// The record size sizes the reads of every pass (and of the clock record
// into a buffer of 8 bytes): it is the layout's own and cannot be changed.
TEST_P(SpcLayoutTest, RecordSizeIsTheLayoutsOwnAndFixed)
{
    EXPECT_TRUE(std::is_const_v<decltype(TSPCFlowSource::RecordSize)>);
    EXPECT_EQ(MakeReader(GetParam().Layout)->RecordSize, SpcRecordSize(GetParam().Layout));
}

// A shorter rest at the end of a file is no record and no error.
TEST_P(SpcLayoutTest, IgnoresTruncatedLastRecord)
{
    const TLayoutCase c = GetParam();
    TSpcWriter writer(c.Layout);
    writer.Photon(0, 10, 1).Photon(1, 20, 2);
    const std::string path = folder_.File("cut.spc");
    writer.Save(path, SpcRecordSize(c.Layout) - 1);

    auto reader = MakeReader(c.Layout);
    reader->SetFileNames(path);
    ExpectEvents(StreamEvents(*reader), {{0, 10, 1}, {1, 20, 2}});
    EXPECT_EQ(reader->Error.State, 0);
}

TEST(SpcFlowSource, OverflowCountIsExactBeyond32Bits)
{
    TTempFolder folder;
    TSpcWriter writer(TSpcLayout::Tesk);
    writer.Overflows(40000).Photon(0, 1, 0);
    writer.Save(folder.File("a.spc"));
    TTeskFlowSource reader;
    reader.SetFileNames(folder.File("a.spc"));
    ExpectEvents(StreamEvents(reader), {{0, 40000.0 * 131072.0 + 1, 0}});
}

// Bit 28 of an SPC 830 record flags a marker: never a photon, and with the
// overflow flag one overflow, whatever its low bits hold.
TEST(SpcFlowSource, Spc830MarkerIsOneOverflowAndNoPhoton)
{
    TTempFolder folder;
    TSpcWriter writer(TSpcLayout::Spc830);
    writer.Marker(1, false, 7)
        .Photon(0, 10, 0)
        .Marker(2, true, 5)
        .Photon(0, 10, 0)
        .Word(0x50000000u | 20)  // marker flag with overflow, invalid flag clear
        .Photon(3, 30, 0);
    writer.Save(folder.File("m.spc"));
    TSPC830FlowSource reader;
    reader.SetFileNames(folder.File("m.spc"));
    ExpectEvents(StreamEvents(reader), {{0, 10, 0}, {0, 4096 + 10, 0}, {3, 2 * 4096 + 30, 0}});
}

TEST(SpcFlowSource, AbsoluteArrivalTimeMovesPhotonBackByMicroTime)
{
    TTempFolder folder;
    TSpcWriter writer(TSpcLayout::Spc830);
    writer.Photon(0, 1000, 200);
    writer.Save(folder.File("a.spc"));
    TSPC830FlowSource reader;
    reader.SetFileNames(folder.File("a.spc"));
    reader.ADCBinTime = 10;
    reader.MTClock = 5e-8;
    EXPECT_DOUBLE_EQ(StreamEvents(reader).at(0).Time, 1000);
    reader.CalcAbsoluteArrivalTime = true;
    EXPECT_DOUBLE_EQ(StreamEvents(reader).at(0).Time, 960);
}

TEST(SpcFlowSource, OffsetCarriesFromFileToFile)
{
    TTempFolder folder;
    TSpcWriter first(TSpcLayout::Spc830);
    first.Photon(0, 10, 0).Overflows(3);
    first.Save(folder.File("a.spc"));
    TSpcWriter second(TSpcLayout::Spc830);
    second.Photon(1, 20, 0).Photon(1, 30, 0, true);
    second.Save(folder.File("b.spc"));

    TSPC830FlowSource reader;
    reader.SetFileNames(folder.File("a.spc") + "\r\n" + folder.File("b.spc") + "\r\n");
    ExpectEvents(StreamEvents(reader), {{0, 10, 0}, {1, 3 * 4096 + 20, 0}, {1, 4 * 4096 + 30, 0}});
}

TEST(SpcFlowSource, NewReadersAndFileNames)
{
    struct TCase {
        std::unique_ptr<TSPCFlowSource> Reader;
        const char* Place;
        const char* Board;
        int Routing;
        int Adc;
    };
    TCase cases[] = {{std::make_unique<TTeskFlowSource>(), "TTeskFlowSource", "SPC 402/432", 8, 256},
                     {std::make_unique<TSPC830FlowSource>(), "TSPC830FlowSource", "SPC 830", 16, 4096},
                     {std::make_unique<TSPC4x1FlowSource>(), "TSPC4x1FlowSource", "SPC 401/431", 256, 4096}};
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Place);
        TSPCFlowSource& reader = *c.Reader;
        std::string text;
        EXPECT_EQ(reader.GetBoardName(text), c.Board);
        EXPECT_EQ(reader.Error.State, 2);
        EXPECT_EQ(reader.Error.Message, "File names of the flow source are empty.");
        EXPECT_EQ(reader.Error.Place, c.Place);
        EXPECT_EQ(reader.RoutingChannelsCount, c.Routing);
        EXPECT_EQ(reader.ADCChannelsCount, c.Adc);
        EXPECT_EQ(reader.MTClock, 5e-8);
        EXPECT_EQ(reader.GetPhotonsCount(c.Routing - 1), 0.0);
        EXPECT_EQ(reader.GetDuration(0), 0.0);
        EXPECT_EQ(reader.GetDuration(c.Routing), 0.0);  // outside the arrays

        reader.SetFileNames("a.spc\nb.spc\r\rc.spc\r\n");
        EXPECT_EQ(reader.Error.State, 0);
        EXPECT_EQ(reader.Error.Message, "");
        EXPECT_EQ(reader.GetFileNames(text), "a.spc\r\nb.spc\r\n\r\nc.spc\r\n");
        reader.SetFileNames("");
        EXPECT_EQ(reader.Error.State, 2);
        EXPECT_EQ(reader.Error.Message, "File names of the flow source is empty.");
        EXPECT_EQ(reader.GetFileNames(text), "a.spc\r\nb.spc\r\n\r\nc.spc\r\n");
    }
}

// A file that cannot be read fails the pass; the reader stays blocked until
// its names are set again, even when the file appears meanwhile.
TEST(SpcFlowSource, UnreadableFileFailsAndBlocksLaterPasses)
{
    TTempFolder folder;
    std::filesystem::create_directory(folder.File("folder.spc"));
    TSpcWriter writer(TSpcLayout::Spc830);
    writer.Photon(0, 1, 0);
    writer.Save(folder.File("good.spc"));
    struct TCase {
        std::string Names;
        std::string Message;
    };
    const TCase cases[] = {
        {folder.File("good.spc") + "\n" + folder.File("missing.spc"), "Cannot open file 'missing.spc'"},
        {folder.File("good.spc") + "\n\n" + folder.File("good.spc"), "Cannot open file ''"},
        {folder.File("folder.spc"), "Cannot open file 'folder.spc'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Names);
        TSPC830FlowSource reader;
        reader.SetFileNames(c.Names);
        const auto events = StreamEvents(reader);
        EXPECT_EQ(reader.Error.State, 2);
        EXPECT_EQ(reader.Error.Message, c.Message);
        EXPECT_EQ(reader.Error.Place, "TSPC830FlowSource");
        EXPECT_LE(events.size(), 1u);  // photons of the files before stay delivered

        writer.Save(folder.File("missing.spc"));
        EXPECT_TRUE(StreamEvents(reader).empty());
        reader.Scan();
        EXPECT_EQ(reader.GetPhotonsCount(0), 0.0);
        std::filesystem::remove(folder.File("missing.spc"));
    }
}

// Only the first record of the first file may hold the clock (0.1 ns units,
// below 10000); 10000 is read again as an ordinary invalid record, and so is
// 0, which would leave the reader without a macro-time unit.
TEST_P(SpcLayoutTest, ScanTakesClockFromFirstRecordAndCountsPerChannel)
{
    const TLayoutCase c = GetParam();
    const double period = static_cast<double>(SpcOverflowPeriod(c.Layout));
    struct TCase {
        uint32_t Clock;
        double MTClock;
    };
    for (const TCase& clockCase : {TCase{95, 9.5e-9}, TCase{10000, 1e-9}, TCase{0, 1e-9}}) {
        SCOPED_TRACE(clockCase.Clock);
        TSpcWriter writer(c.Layout);
        writer.Clock(clockCase.Clock).Photon(0, 100, 0).Photon(2, 200, 0).Overflows(1).Photon(2, 50, 7);
        const std::string path = folder_.File("clock.spc");
        writer.Save(path);
        auto reader = MakeReader(c.Layout);
        reader->MTClock = 1e-9;
        reader->SetFileNames(path);
        reader->Scan();
        EXPECT_EQ(reader->Error.State, 0);
        EXPECT_DOUBLE_EQ(reader->MTClock, clockCase.MTClock);
        EXPECT_EQ(reader->GetPhotonsCount(0), 1);
        EXPECT_EQ(reader->GetPhotonsCount(1), 0);
        EXPECT_EQ(reader->GetPhotonsCount(2), 2);
        EXPECT_DOUBLE_EQ(reader->GetDuration(0), 100 * clockCase.MTClock);
        EXPECT_DOUBLE_EQ(reader->GetDuration(2), (period + 50) * clockCase.MTClock);
    }
}

// The calculator's counting pass counts while the reader decodes: every
// photon once and the last time of each channel, across batches of records,
// overflows and records that hold no photon.
TEST_P(SpcLayoutTest, CalculatorScanCountsEveryPhotonAsWritten)
{
    const TLayoutCase c = GetParam();
    TSpcWriter writer(c.Layout);
    const auto channels = static_cast<std::size_t>(c.MaxChannel) + 1;
    std::vector<double> counts(channels, 0.0), last(channels, 0.0);
    uint64_t t = 0;
    for (int i = 0; i < 10000; ++i) {  // more than two batches
        const auto channel = static_cast<std::size_t>(i * 7) % channels;
        t += 1 + static_cast<uint64_t>(i * 37 % 5000);
        writer.PhotonAt(static_cast<int>(channel), t, i % (c.MaxMicro + 1));
        if (i % 1000 == 0) writer.Invalid();
        counts[channel] += 1;
        last[channel] = static_cast<double>(t);
    }
    const std::string path = folder_.File("count.spc");
    writer.Save(path);
    auto reader = MakeReader(c.Layout);
    reader->SetFileNames(path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(reader.get());
    calculator.Scan();
    ASSERT_EQ(reader->Error.State, 0) << reader->Error.Message;
    for (std::size_t channel = 0; channel < channels; ++channel) {
        EXPECT_EQ(reader->GetPhotonsCount(static_cast<int>(channel)), counts[channel]) << channel;
        EXPECT_DOUBLE_EQ(reader->GetDuration(static_cast<int>(channel)), last[channel] * reader->MTClock) << channel;
    }
}

// A measurement without a photon says so in its scan, and no later pass
// reads it as an empty stream.
TEST_P(SpcLayoutTest, AFileWithoutPhotonsSaysSoInItsScan)
{
    const TLayoutCase c = GetParam();
    struct TCase {
        const char* Name;
        std::function<void(TSpcWriter&)> Write;
    };
    const TCase cases[] = {
        {"no bytes", [](TSpcWriter&) {}},
        {"clock only", [](TSpcWriter& w) { w.Clock(250); }},
        {"no photon records", [](TSpcWriter& w) { w.Clock(250).Overflows(3).Invalid(); }},
    };
    for (const TCase& fileCase : cases) {
        SCOPED_TRACE(fileCase.Name);
        TSpcWriter writer(c.Layout);
        fileCase.Write(writer);
        const std::string path = folder_.File("empty.spc");
        writer.Save(path);
        auto reader = MakeReader(c.Layout);
        reader->SetFileNames(path);
        reader->Scan();
        EXPECT_EQ(reader->Error.State, 2);
        EXPECT_EQ(reader->Error.Message, "The file holds no photons.");
        EXPECT_TRUE(StreamEvents(*reader).empty());
        EXPECT_EQ(reader->Error.Message, "The file holds no photons.");
    }
    // One photon is a measurement.
    TSpcWriter writer(c.Layout);
    writer.Clock(250).Photon(1, 10, 0);
    writer.Save(folder_.File("one.spc"));
    auto reader = MakeReader(c.Layout);
    reader->SetFileNames(folder_.File("one.spc"));
    reader->Scan();
    EXPECT_EQ(reader->Error.State, 0) << reader->Error.Message;
}

TEST(SpcFlowSource, ScanFailsOnPhotonEarlierThanThePrevious)
{
    TTempFolder folder;
    TSpcWriter writer(TSpcLayout::Spc4x1);
    writer.Photon(0, 1500, 0).Photon(1, 1500, 0).Photon(0, 1400, 0);
    writer.Save(folder.File("a.spc"));
    TSPC4x1FlowSource reader;
    reader.SetFileNames(folder.File("a.spc"));
    reader.Scan();
    EXPECT_EQ(reader.Error.State, 2);
    EXPECT_EQ(reader.Error.Message, "Flow error in 1500 cycle.");
    EXPECT_EQ(reader.Error.Place, "TSPC4x1FlowSource");
}

}  // namespace

namespace {

// The percentage spreads 0..100 over the bytes of all files: for file i of n,
// trunc(P * (100 / n) / S + trunc(i * (100 / n))), P the byte position of the
// record (1 for the first). With a clock that always lets a report through,
// every batch of records reports the position of its last record.
TEST(SpcFlowSource, ProgressSpreadsOverTheBytesOfAllFiles)
{
    TTempFolder folder;
    constexpr int kRecords = 5000;  // two batches per file: 4096 and 904 records
    TSpcWriter writer(TSpcLayout::Spc830);
    for (int i = 0; i < kRecords; ++i) writer.Photon(0, 1, 0);
    std::string names;
    for (const char* name : {"a.spc", "b.spc", "c.spc"}) {
        writer.Save(folder.File(name));
        names += folder.File(name) + "\n";
    }
    TSPC830FlowSource reader;
    reader.SetFileNames(names);
    std::vector<int> percents;
    reader.OnProgress = [&](int percent) {
        percents.push_back(percent);
        return false;
    };
    TFakeClock clock(/*step=*/200);
    EXPECT_EQ(StreamEvents(reader).size(), 3u * kRecords);
    EXPECT_EQ(reader.Error.State, 0);
    // S = 20000 bytes; last records of the batches at P = 16381 and 19997;
    // file starts trunc(0), trunc(33.3...) = 33, trunc(66.6...) = 66.
    EXPECT_EQ(percents, (std::vector<int>{0, 27, 33, 60, 66, 93, 99, 100}));
}

}  // namespace
