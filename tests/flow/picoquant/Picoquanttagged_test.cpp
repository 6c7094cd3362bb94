// Tagged "PQTTTR" files: the tag header, the values it sets and the six
// record layouts with their overflow rules.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "Picoquanttestsupport.h"

using namespace picoquantfiles;

namespace {

// The fixture mixes in PicoQuantFiles, so each test writes its input through Write into a
// temporary folder that lives as long as the test object.
class PicoQuantTagged : public ::testing::Test, protected PicoQuantFiles {};

// One expected photon: the channel the reader reports, its time (for T3, sync count plus the dtime
// fraction of a sync period) and its micro time, which comes out as 4095 minus dtime.
struct TExpectedEvent {
    int channel;
    double time;
    int microTime;
};

TEST_F(PicoQuantTagged, EachRecordTypeAppliesItsOwnOverflowRule)
{
    // Global resolution 25 ns and 4 ps bins: a dtime channel is 0.00016 sync periods.
    const double correction = 4e-12 / 2.5e-8;
    // Each case gives raw 32-bit records of one layout and lists only the events that must come
    // out. Overflows, markers and specials add no event, so the event list is shorter than the
    // record list.
    const struct {
        const char* name;
        int64_t recordType;
        // HydraHarp T3 worked through: version 1 adds 1024 per overflow record whatever its count,
        // so counts 3 and 0 give 2*1024. Version 2 multiplies 1024 by the count and takes a count
        // of 0 as 1, giving 3*1024+1024. Channel 2 with dtime 500 and nsync 10 gives
        // 10+500*0.00016 = 10.08 and micro time 4095-500 = 3595.
        std::vector<uint32_t> records;
        // HydraHarp T2 reports input 0 as channel 1 and input 3 as channel 4, while the other
        // layouts keep the channel as written. A T2 version 1 overflow adds 33552000 once; version
        // 2 adds 33554432 per count. A PicoHarp T3 overflow adds 65536 (65537 = 65536+1), and a
        // PicoHarp T2 overflow adds 210698240 (210698340-100).
        std::vector<TExpectedEvent> events;
    } cases[] = {
        {"HydraHarp T3 v1",
         rectype::HydraHarpT3V1,
         {HydraHarpT3Record(false, 2, 500, 10), HydraHarpT3Record(true, 63, 0, 3),
          HydraHarpT3Record(true, 0, 0, 9),  // sync special: skipped
          HydraHarpT3Record(true, 63, 0, 0), HydraHarpT3Record(false, 0, 0, 5)},
         {{2, 10 + 500 * correction, 4095 - 500}, {0, 2 * 1024 + 5, 4095}}},
        {"HydraHarp T3 v2",
         rectype::HydraHarpT3V2,
         {HydraHarpT3Record(false, 2, 500, 10), HydraHarpT3Record(true, 63, 0, 3), HydraHarpT3Record(true, 0, 0, 9),
          HydraHarpT3Record(true, 63, 0, 0), HydraHarpT3Record(false, 0, 0, 5)},
         {{2, 10 + 500 * correction, 4095 - 500}, {0, 3 * 1024 + 1024 + 5, 4095}}},
        {"HydraHarp T2 v1",
         rectype::HydraHarpT2V1,
         {HydraHarpT2Record(false, 0, 7), HydraHarpT2Record(true, 63, 2), HydraHarpT2Record(true, 0, 11),
          HydraHarpT2Record(false, 3, 7)},
         {{1, 7, 0}, {4, 33552000.0 + 7, 0}}},
        {"HydraHarp T2 v2",
         rectype::HydraHarpT2V2,
         {HydraHarpT2Record(false, 0, 7), HydraHarpT2Record(true, 63, 2), HydraHarpT2Record(true, 0, 11),
          HydraHarpT2Record(true, 63, 0), HydraHarpT2Record(false, 3, 7)},
         {{1, 7, 0}, {4, 3 * 33554432.0 + 7, 0}}},
        {"PicoHarp T3",
         rectype::PicoHarpT3,
         {PicoHarpT3Record(1, 500, 10), PicoHarpT3Marker(2), PicoHarpT3Overflow(), PicoHarpT3Record(3, 0, 1)},
         {{1, 10.08, 3595}, {3, 65537, 4095}}},
        {"PicoHarp T2",
         rectype::PicoHarpT2,
         {PicoHarpT2Record(5, 9),  // inputs above 4 do not exist on this layout
          PicoHarpT2Overflow(), PicoHarpT2Marker(1), PicoHarpT2Record(1, 100)},
         {{1, 210698340, 0}}},
    };
    for (const auto& c : cases) {
        // All six layouts run in one test, so the trace names the failing one.
        SCOPED_TRACE(c.name);
        TPicoQuantFlowSource reader;
        reader.SetFileName(Write("r.ptu", PtuFile(c.recordType, 2.5e-8, 4e-12, c.records)));
        const TPicoQuantRun run = StreamReader(reader);
        // A refused file ends the whole test here, before any event is indexed.
        ASSERT_EQ(run.State, 0) << run.Message;
        // The counts must match before the loop indexes both lists.
        ASSERT_EQ(run.Events.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(run.Events[i].Channel, c.events[i].channel) << i;
            // A tolerance is needed because 500*0.00016 added in floating point is not exact.
            EXPECT_NEAR(run.Events[i].Time, c.events[i].time, 1e-9) << i;
            EXPECT_EQ(run.Events[i].MicroTime, c.events[i].microTime) << i;
        }
        // MTClock takes the global resolution unchanged. ADCBinTime is the 4e-12 s resolution
        // expressed in nanoseconds, 0.004.
        EXPECT_EQ(reader.MTClock, 2.5e-8);
        EXPECT_DOUBLE_EQ(reader.ADCBinTime, 0.004);
    }
}

TEST_F(PicoQuantTagged, TagsBecomeDescriptionLines)
{
    // Date-time tags are formatted under LC_TIME, so the C locale pins the "03/15/23" form
    // expected below.
    std::setlocale(LC_TIME, "C");
    // The writer's version text becomes the first description line.
    TPtuWriter writer("2.0");
    writer.Bool("Flag_On", true)
        .Bool("Flag_Off", false)
        .Int("Count  ", -42)
        .BitSet("Bits", 5)
        .Color("Colour", 0xFF00FF)
        .Empty("Nothing")
        .Float("MeasDesc_Resolution", 1.6e-11)
        .DateTime("Created", 45000.25)
        .DateTime("Day", 45000.0)
        .DateTime("Clock", 0.5)
        .FloatArray("Curve", {1.0, 2.0})
        .Ansi("Comment", "hello")
        .Wide("Wide", u"\u00e9t\u00e9")
        .Blob("Blob", {1, 2, 3})
        .Int("TTResultFormat_TTTRRecType", rectype::HydraHarpT2V2)
        .End();
    TPicoQuantFlowSource reader;
    // File({}) writes no records, so the read succeeds on the header alone.
    reader.SetFileName(Write("tags.ptu", writer.File({})));
    const TPicoQuantRun run = StreamReader(reader);
    ASSERT_EQ(run.State, 0) << run.Message;
    // Traced from the writer: "Count  " loses its trailing blanks, and booleans print True or
    // False. Color, Empty, FloatArray and Blob tags add no line. 45000.25 prints a date and
    // 06:00:00 (a quarter day), 45000.0 prints only the date and 0.5 only 12:00:00. The wide text
    // comes out as UTF-8.
    EXPECT_EQ(reader.Description,
              "PQTTTR Version: 2.0"
              "\r\nFlag_On:  True\r\nFlag_Off:  False\r\nCount:  -42\r\nBits:  5"
              "\r\nMeasDesc_Resolution:  1.6E-11"
              "\r\nCreated:  03/15/23 06:00:00\r\nDay:  03/15/23\r\nClock:  12:00:00"
              "\r\nComment:  hello\r\nWide:  \xC3\xA9t\xC3\xA9"
              "\r\nTTResultFormat_TTTRRecType:  16843268");
    // MeasurementsDate ends up as the text of the last date-time tag read, Clock.
    EXPECT_EQ(reader.MeasurementsDate, "12:00:00");
    // MeasDesc_Resolution 1.6e-11 s in nanoseconds is 0.016.
    EXPECT_DOUBLE_EQ(reader.ADCBinTime, 0.016);
    // No global resolution tag: the clock set before the read stays.
    EXPECT_EQ(reader.MTClock, 1.25e-10);
    // T2 records have no micro time; HydraHarp channels reach 64.
    EXPECT_EQ(reader.ADCChannelsCount, 2);
    EXPECT_EQ(reader.RoutingChannelsCount, 65);
}

TEST_F(PicoQuantTagged, PayloadSizesAtTheirLimits)
{
    // Empty texts give an empty value; an array's byte count is the low word
    // of the value, whatever the high word holds.
    TPtuWriter writer;
    // For 0x0000000700000010 the low word 0x10 gives the 16 bytes of 0xEE that follow. "After:  7"
    // can only be read correctly if exactly those 16 bytes are skipped. The array itself adds no
    // line.
    writer.Tag("EmptyAnsi", -1, tagtype::AnsiString, 0)
        .Tag("EmptyWide", -1, tagtype::WideString, 0)
        .Tag("Curve", -1, tagtype::Float8Array, 0x0000000700000010ull, TBytes(16, 0xEE))
        .Int("After", 7)
        .End();
    TPicoQuantFlowSource reader;
    reader.SetFileName(Write("limits.ptu", writer.File({})));
    // HeaderOnly with a null consumer reads only the tags. Failures then show in reader.Error
    // rather than in a TPicoQuantRun.
    reader.HeaderOnly = true;
    reader.Stream(nullptr);
    EXPECT_EQ(reader.Error.State, 0) << reader.Error.Message;
    EXPECT_EQ(reader.Description, "PQTTTR Version: 1.0.00\r\nEmptyAnsi:  \r\nEmptyWide:  \r\nAfter:  7");
}

TEST_F(PicoQuantTagged, OverflowsBeyondAnyMeasurementDoNotBreakTheRead)
{
    // 8200 version-2 overflows of the largest count pass 2^63 time units; the
    // file is nonsense, but reading it must stay well defined.
    std::vector<uint32_t> records(8200, HydraHarpT2Record(true, 63, 0x1FFFFFF));
    // One real photon after the overflows must still come out, as channel 1 from input 0.
    records.push_back(HydraHarpT2Record(false, 0, 1));
    const TPicoQuantRun run = StreamFile(Write("wild.ptu", PtuFile(rectype::HydraHarpT2V2, 1e-12, 1e-12, records)));
    EXPECT_EQ(run.State, 0) << run.Message;
    // Only the count and channel are checked; the time past 2^63 units is left unchecked.
    ASSERT_EQ(run.Events.size(), 1u);
    EXPECT_EQ(run.Events[0].Channel, 1);
}

TEST_F(PicoQuantTagged, HeaderOnlyOfAT2FileSetsWhatReadingItWould)
{
    TPicoQuantFlowSource reader;
    reader.SetFileName(Write("t2.ptu", PtuFile(rectype::PicoHarpT2, 4e-12, 4e-12, {PicoHarpT2Record(1, 1)})));
    reader.HeaderOnly = true;
    reader.Stream(nullptr);
    EXPECT_EQ(reader.Error.State, 0) << reader.Error.Message;
    // The T2 layout alone, without reading a record, already gives 2 ADC channels and the global
    // resolution as MTClock.
    EXPECT_EQ(reader.ADCChannelsCount, 2);
    EXPECT_EQ(reader.MTClock, 4e-12);
    // The record-count tag written by PtuFile is the last description line.
    EXPECT_TRUE(reader.Description.ends_with("TTResult_NumberOfRecords:  1")) << reader.Description;
}

TEST_F(PicoQuantTagged, HydraHarpChannelsAboveSixteenAreCounted)
{
    TPicoQuantFlowSource reader;
    // Inputs 62 and 63 map to routing channels 63 and 64, and input 0 maps to channel 1.
    reader.SetFileName(Write("hh.ptu", PtuFile(rectype::HydraHarpT2V2, 1e-12, 1e-12,
                                               {
                                                   HydraHarpT2Record(false, 62, 10),
                                                   HydraHarpT2Record(false, 63, 20),
                                                   HydraHarpT2Record(false, 0, 30),
                                               })));
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    // Scan pulls every record through the calculator, which fills the per-channel counts and
    // durations queried below.
    calculator.Scan();
    ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;
    ASSERT_EQ(reader.RoutingChannelsCount, 65);
    EXPECT_EQ(reader.GetPhotonsCount(63), 1.0);
    EXPECT_EQ(reader.GetPhotonsCount(64), 1.0);
    EXPECT_EQ(reader.GetPhotonsCount(1), 1.0);
    // Channel 64's only photon sits at 20 time units of 1e-12 s, so its duration is 20e-12 s.
    EXPECT_DOUBLE_EQ(reader.GetDuration(64), 20e-12);
}

TEST_F(PicoQuantTagged, WithoutRecordCountNothingIsReadButTheFileEndsNormally)
{
    TPicoQuantFlowSource reader;
    reader.SetFileName(
        Write("nocount.ptu", PtuFile(rectype::PicoHarpT3, 2.5e-8, 4e-12, {PicoHarpT3Record(1, 1, 1)}, false)));
    std::vector<int> progress;
    // The callback only collects each percent it is given.
    reader.OnProgress = [&](int percent) {
        progress.push_back(percent);
        return false;
    };
    const TPicoQuantRun run = StreamReader(reader);
    EXPECT_EQ(run.State, 0) << run.Message;
    EXPECT_TRUE(run.Events.empty());
    // Progress is still reported at start and end, 0 then 100, with nothing between.
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
}

TEST_F(PicoQuantTagged, RefusedHeadersSayWhy)
{
    // Every case except the unknown record type starts its message with this line.
    const std::string invalid = "File 'bad.ptu' does not contain valid data.\r\n";
    // A size of 1<<40 bytes of text lies beyond 4 GiB, and the file holds none of it.
    TBytes hugeAnsi = TPtuWriter().Tag("Comment", -1, tagtype::AnsiString, 1ull << 40).End().File({});
    // 0x80000000 bytes is 2 GiB.
    TBytes farBlob = TPtuWriter().Tag("Blob", -1, tagtype::BinaryBlob, 0x80000000ull).End().File({});
    TBytes hugeArray = TPtuWriter().Tag("Curve", -1, tagtype::Float8Array, 0xFFFFFFFFFFFFFFF8ull).End().File({});
    // 64 bytes are declared but only 2 are supplied, and there is no Header_End.
    TBytes shortText = TPtuWriter().Tag("Comment", -1, tagtype::AnsiString, 64, {'a', 'b'}).File({});
    const struct {
        const char* name;
        TBytes bytes;
        // Expected exact message text. A zero or NaN global resolution fails the positive check. A
        // NaN or -HUGE_VAL resolution fails the finite check.
        std::string message;
    } cases[] = {
        {"unknown type", TPtuWriter().Tag("Odd", -1, 0x30000008, 0).End().File({}),
         invalid + "Illegal Type identifier found."},
        {"no Header_End", TPtuWriter().Int("A", 1).File({}), invalid + "Incomplete file."},
        {"text beyond 4 GiB", hugeAnsi, invalid + "Incomplete file."},
        {"blob of 2 GiB", farBlob, invalid + "Incomplete file."},
        {"array of 2^64 bytes", hugeArray, invalid + "Incomplete file."},
        {"text cut short", shortText, invalid + "Incomplete file."},
        {"record type", PtuFile(0x00010305, 1e-9, 1e-12, {}), "Can not import the file 'bad.ptu"},
        {"zero clock", PtuFile(rectype::HydraHarpT3V2, 0.0, 1e-12, {HydraHarpT3Record(false, 1, 1, 1)}),
         invalid + "MeasDesc_GlobalResolution is not a positive number: no time can be computed."},
        {"undefined clock", PtuFile(rectype::HydraHarpT3V2, std::nan(""), 1e-12, {HydraHarpT3Record(false, 1, 1, 1)}),
         invalid + "MeasDesc_GlobalResolution is not a positive number: no time can be computed."},
        {"undefined resolution",
         PtuFile(rectype::HydraHarpT3V2, 1e-9, std::nan(""), {HydraHarpT3Record(false, 1, 1, 1)}),
         invalid + "MeasDesc_Resolution is not a finite number: no time can be computed."},
        {"infinite resolution", PtuFile(rectype::PicoHarpT3, 1e-9, -HUGE_VAL, {PicoHarpT3Record(1, 1, 1)}),
         invalid + "MeasDesc_Resolution is not a finite number: no time can be computed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPicoQuantFlowSource reader;
        reader.SetFileName(Write("bad.ptu", c.bytes));
        const TPicoQuantRun run = StreamReader(reader);
        // A refused file ends with state 2 and passes no event on.
        EXPECT_EQ(run.State, 2);
        EXPECT_EQ(run.Message, c.message);
        EXPECT_TRUE(run.Events.empty());
    }
}

}  // namespace
