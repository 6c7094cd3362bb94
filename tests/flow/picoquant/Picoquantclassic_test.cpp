// PicoHarp 300 (.pt2/.pt3) and TimeHarp 200 (.t3r) files: headers, the
// values they set, record decoding and the messages of refused files.

#include <gtest/gtest.h>

#include <cmath>

#include "Picoquanttestsupport.h"

using namespace picoquantfiles;

namespace {

// Builds small PicoHarp and TimeHarp files through the PicoQuantFiles helpers, writes them to the
// fixture folder and streams each one through a fresh TPicoQuantFlowSource. The tests then check
// the delivered events, the clock and ADC values the header sets, the assembled Description text
// and the exact refusal messages. StreamReader runs a whole pass and returns a TPicoQuantRun
// holding State, Message and Events. Setting HeaderOnly and calling Stream(nullptr) reads only the
// header. Each case makes its own reader, so no state passes from one case to the next.
class PicoQuantClassic : public ::testing::Test, protected PicoQuantFiles {};

// Every refusal message is "File '" plus the bare file name, then this suffix, then the reason, so
// the tests append each expected reason to it.
const std::string kInvalid = "' does not contain valid data.\r\n";

TEST_F(PicoQuantClassic, NewReaderWantsAFileAndBlankNameFailsToOpen)
{
    // A reader made without a file name already reports State 2, so a pass started before
    // SetFileName cannot look successful.
    TPicoQuantFlowSource reader;
    EXPECT_EQ(reader.Error.State, 2);
    EXPECT_EQ(reader.Error.Message, "File name of the flow source is not defined.");
    EXPECT_EQ(reader.Error.Place, "TPicoQuantFlowSource");
    std::string board;
    EXPECT_EQ(reader.GetBoardName(board), "PicoQuant");

    // SetFileName trims spaces and tabs, so a blank name becomes "" and the pending error clears;
    // opening still fails, and the message quotes the empty name.
    reader.SetFileName(" \t ");
    EXPECT_EQ(reader.Error.State, 0);
    EXPECT_EQ(reader.FileName, "");
    TPicoQuantRun run = StreamReader(reader);
    EXPECT_EQ(run.State, 2);
    EXPECT_EQ(run.Message, "Cannot open file ''");

    // Leading spaces and the trailing CR LF are trimmed too, and the open error names only
    // "missing.pt3", without the folder part of the path.
    reader.SetFileName("  " + folder_.Path() + "/missing.pt3\r\n");
    run = StreamReader(reader);
    EXPECT_EQ(run.Message, "Cannot open file 'missing.pt3'");
    EXPECT_EQ(reader.Error.Place, "TPicoQuantFlowSource");
}

TEST_F(PicoQuantClassic, PicoHarpT3GivesAbsoluteTimesInNanoseconds)
{
    // Both format versions must decode the same records to the same times.
    for (const char* version : {"2.0", "1.1"}) {
        SCOPED_TRACE(version);
        TPicoHarpHeaderValues values;
        values.FormatVersion = version;
        // Records here take (channel, dtime, nsync). One overflow adds 65536 sync periods to every
        // later nsync, while the marker yields no event.
        const std::string path =
            Write("t3.pt3", PicoHarpFile(values, {
                                                     PicoHarpT3Record(1, 500, 10),
                                                     PicoHarpT3Marker(4),  // a marker moves nothing
                                                     PicoHarpT3Overflow(),
                                                     PicoHarpT3Record(0, 0, 0),
                                                     PicoHarpT3Record(14, 7, 2),
                                                 }));
        TPicoQuantFlowSource reader;
        reader.SetFileName(path);
        const TPicoQuantRun run = StreamReader(reader);
        ASSERT_EQ(run.State, 0) << run.Message;
        ASSERT_EQ(run.Events.size(), 3u);
        EXPECT_EQ(run.Events[0].Channel, 1);
        // With the default CntRate0 of 40,000,000 the sync period is 25 ns, so Time is 10 × 25 +
        // 500 × double(0.004f) = 252.0000000949949 ns.
        EXPECT_DOUBLE_EQ(run.Events[0].Time, 252.0000000949949);
        // MicroTime counts down from the last ADC channel: 4095 − 500 = 3595, and a dtime of 0
        // gives 4095 below.
        EXPECT_EQ(run.Events[0].MicroTime, 3595);
        // A zero nsync after one overflow gives 65536 × 25 = 1,638,400 ns.
        EXPECT_DOUBLE_EQ(run.Events[1].Time, 1638400.0);
        EXPECT_EQ(run.Events[1].MicroTime, 4095);
        EXPECT_EQ(run.Events[2].Channel, 14);
        EXPECT_DOUBLE_EQ(run.Events[2].Time, 7 * double(0.004f) + (65536 + 2) * 25.0);
        // An MTClock of 1e-9 states that PicoHarp T3 Times are in nanoseconds; ADCBinTime keeps
        // the header Resolution widened from float.
        EXPECT_EQ(reader.MTClock, 1e-9);
        EXPECT_EQ(reader.ADCBinTime, double(0.004f));
        EXPECT_EQ(reader.ADCChannelsCount, 4096);
        EXPECT_EQ(reader.MeasurementsDate, "12/12/26 10:00:00");
    }
}

TEST_F(PicoQuantClassic, PicoHarpT2CountsTimeTagOverflows)
{
    TPicoHarpHeaderValues values;
    values.MeasurementMode = 2;
    // A T2 overflow adds 210,698,240 time-tag units, so the photon tagged 100 after one overflow
    // lands at 210,698,340; the marker between them gives no event.
    const std::string path = Write("t2.pt2", PicoHarpFile(values, {
                                                                      PicoHarpT2Record(0, 5),
                                                                      PicoHarpT2Overflow(),
                                                                      PicoHarpT2Marker(3),
                                                                      PicoHarpT2Record(1, 100),
                                                                  }));
    TPicoQuantFlowSource reader;
    reader.SetFileName(path);
    const TPicoQuantRun run = StreamReader(reader);
    ASSERT_EQ(run.State, 0) << run.Message;
    ASSERT_EQ(run.Events.size(), 2u);
    EXPECT_EQ(run.Events[0].Time, 5.0);
    EXPECT_EQ(run.Events[1].Channel, 1);
    EXPECT_EQ(run.Events[1].Time, 210698340.0);
    EXPECT_EQ(run.Events[1].MicroTime, 0);
    // T2 Times are in 4 ps units. There is no microtime, so MicroTime is 0 and the ADC is reported
    // as 2 channels with a bin of 1.0.
    EXPECT_EQ(reader.MTClock, 4e-12);
    EXPECT_EQ(reader.ADCBinTime, 1.0);
    EXPECT_EQ(reader.ADCChannelsCount, 2);
}

TEST_F(PicoQuantClassic, DescriptionListsTheHeaderWithItsLabels)
{
    TPicoHarpHeaderValues pt3;
    // Router values show up in the PicoHarp board lines of the description.
    pt3.RouterModelCode = 2;
    pt3.RouterEnabled = 1;
    TTimeHarpHeaderValues th6;
    // 0.03125 is exact in float, so the description prints it without the float tail that 0.004
    // shows.
    th6.Resolution = 0.03125f;
    TTimeHarpHeaderValues th5 = th6;
    th5.FormatVersion = "5.3";
    // The six binary-header lines appear in both TimeHarp descriptions, but the accepted PicoHarp
    // case shows none of them.
    const std::string binaryLines =
        "\r\nBits per Record  :32\r\nRoutingChannels  :4\r\nMeasurement Mode :2"
        "\r\nSub-Mode         :0\r\nOffset           :0\r\nAcquisitionTime  :1000";
    const std::string timeHarpTttr =
        "\r\nGlobclock  :100\r\nSyncRate   :5000000\r\nTTTRCFDRate :10000"
        "\r\nStopAfter  :1000\r\nStopReason :0\r\nRecords    :1";
    // Lines are joined by CR LF with none after the last. A 5.x TimeHarp file lists
    // HardwareVersion right after Ident and shows no creator lines and no Resolution.
    const struct {
        std::string name;
        TBytes bytes;
        std::string description;
    } cases[] = {
        {"a.pt3", PicoHarpFile(pt3, {PicoHarpT3Record(1, 1, 1)}),
         "Ident            :PicoHarp 300\r\nCreator Name     :Synthetic\r\nCreator Version  :1.0"
         "\r\nsynthetic file\r\nHardwareIdent   :PicoHarp 300\r\nHardwareVersion :2.0"
         "\r\nSyncDivider     :1\r\nResolution       :0.00400000018998981"
         "\r\nRouterModelCode :2\r\nRouterEnabled   :1"
         "\r\nCntRate0   :40000000\r\nCntRate1   :1000\r\nStopAfter  :1000\r\nStopReason :0"
         "\r\nRecords    :1"},
        {"b.t3r", TimeHarpFile(th6, {TimeHarpRecord(true, 0, 1, 1)}),
         "Ident            :TimeHarp 200\r\nCreator Name     :Synthetic\r\nCreator Version  :1.0"
         "\r\nsynthetic file" +
             binaryLines +
             "\r\nHardwareIdent   :TimeHarp 200\r\nHardwareVersion :2.5\r\nSyncLevel     :-100"
             "\r\nCurveOffset         :0\r\nResolution       :0.03125" +
             timeHarpTttr},
        {"c.t3r", TimeHarpFile(th5, {TimeHarpRecord(true, 0, 1, 1)}),
         "Ident            :TimeHarp 200\r\nHardwareVersion  :2.5\r\nsynthetic file" + binaryLines +
             "\r\nSyncLevel     :-100\r\nCurveOffset         :0" + timeHarpTttr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPicoQuantFlowSource reader;
        reader.SetFileName(Write(c.name, c.bytes));
        const TPicoQuantRun run = StreamReader(reader);
        EXPECT_EQ(run.State, 0) << run.Message;
        EXPECT_EQ(reader.Description, c.description);
    }
}

TEST_F(PicoQuantClassic, TimeHarpRecordsOfBothFormatFamilies)
{
    // The 6.0 format and two 5.x versions must decode these records identically.
    for (const char* version : {"6.0", "5.0", "5.2"}) {
        SCOPED_TRACE(version);
        TTimeHarpHeaderValues values;
        values.FormatVersion = version;
        // A Globclock of 50 gives an MTClock of 5e-8, a 50 ns macro tick.
        values.Globclock = 50;
        // Records take (valid, channel, microtime, time tag).
        const std::string path =
            Write("th.t3r",
                  TimeHarpFile(values, {
                                           TimeHarpRecord(true, 2, 300, 5),
                                           TimeHarpRecord(false, 1, 7, 9),  // invalid without the overflow bit: skipped
                                           TimeHarpOverflow(),
                                           TimeHarpRecord(true, 0, 10, 1),
                                       }));
        TPicoQuantFlowSource reader;
        reader.SetFileName(path);
        const TPicoQuantRun run = StreamReader(reader);
        ASSERT_EQ(run.State, 0) << run.Message;
        ASSERT_EQ(run.Events.size(), 2u);
        EXPECT_EQ(run.Events[0].Channel, 2);
        // TimeHarp Times stay in macro ticks rather than nanoseconds: tag 5 gives 5.0, and after
        // one overflow tag 1 gives 65536 + 1 = 65537. MicroTime is the raw 300, not counted down.
        EXPECT_EQ(run.Events[0].Time, 5.0);
        EXPECT_EQ(run.Events[0].MicroTime, 300);
        EXPECT_EQ(run.Events[1].Channel, 0);
        EXPECT_EQ(run.Events[1].Time, 65537.0);
        EXPECT_EQ(run.Events[1].MicroTime, 10);
        EXPECT_DOUBLE_EQ(reader.MTClock, 5e-8);
        // Resolution is left at its default, which reaches ADCBinTime widened from float.
        EXPECT_EQ(reader.ADCBinTime, double(0.0365f));
    }
}

TEST_F(PicoQuantClassic, RefusedHeadersSayWhy)
{
    // Each variant below changes one or two fields of a default header so that one specific
    // refusal is reached.
    TPicoHarpHeaderValues v11t2;
    v11t2.FormatVersion = "1.1";
    v11t2.MeasurementMode = 2;
    TPicoHarpHeaderValues badVersion;
    badVersion.FormatVersion = "3.0";
    TPicoHarpHeaderValues foreign;
    foreign.Ident = "HydraHarp 400";
    TPicoHarpHeaderValues image;
    image.ImgHdrSize = 8;
    TPicoHarpHeaderValues imageT2 = image;
    imageT2.MeasurementMode = 2;
    TPicoHarpHeaderValues noSync;
    noSync.CntRate0 = 0;
    TTimeHarpHeaderValues twoBoards6;
    twoBoards6.NumberOfBoards = 2;
    TTimeHarpHeaderValues twoBoards5 = twoBoards6;
    twoBoards5.FormatVersion = "5.1";
    TTimeHarpHeaderValues t3Mode;
    t3Mode.MeasurementMode = 3;
    TTimeHarpHeaderValues thImage5;
    thImage5.FormatVersion = "5.0";
    thImage5.SpecialHeaderSize = 4;
    TTimeHarpHeaderValues noClock;
    noClock.Globclock = 0;
    TTimeHarpHeaderValues thVersion;
    thVersion.FormatVersion = "5.4";
    TPicoHarpHeaderValues noResolution;
    noResolution.Resolution = std::nanf("");
    TTimeHarpHeaderValues infiniteResolution;
    infiniteResolution.Resolution = HUGE_VALF;

    // "Can not" and "Cannot" both occur and are matched exactly; the PicoHarp image header is
    // refused with "Can not" in T3 mode and "Cannot" in T2 mode.
    const struct {
        TBytes bytes;
        std::string reason;
    } cases[] = {
        {PicoHarpFile(v11t2, {}), "Can not import data of this mode."},
        {PicoHarpFile(badVersion, {}), "Can not import data of this version."},
        {PicoHarpFile(foreign, {}), "Cannot identify type of the file."},
        {PicoHarpFile(image, {}), "Can not load Special Header.\r\nProbably it is an image."},
        {PicoHarpFile(imageT2, {}), "Cannot load Special Header.\r\nProbably it is an image."},
        {PicoHarpFile(noSync, {PicoHarpT3Record(1, 1, 1)}), "The sync rate (CntRate0) is 0: no time can be computed."},
        {TimeHarpFile(twoBoards6, {}), "Number of boards must be 1."},
        {TimeHarpFile(twoBoards5, {}), "Number of boards must be 1."},
        {TimeHarpFile(t3Mode, {}), "Can not import data of this mode."},
        {TimeHarpFile(thImage5, {}), "Cannot load Special Header.\r\nProbably it is an image."},
        {TimeHarpFile(noClock, {TimeHarpRecord(true, 0, 1, 1)}),
         "The global clock (Globclock) is 0: no time can be computed."},
        {TimeHarpFile(thVersion, {}), "Can not import data of this version."},
        {PicoHarpFile(noResolution, {PicoHarpT3Record(1, 1, 1)}),
         "The resolution (Resolution) is NAN: no time can be computed."},
        {TimeHarpFile(infiniteResolution, {TimeHarpRecord(true, 0, 1, 1)}),
         "The resolution (Resolution) is INF: no time can be computed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TPicoQuantFlowSource reader;
        reader.SetFileName(Write("refused.pt3", c.bytes));
        // The marker in Error.Place shows that a refusal leaves Place as it was.
        reader.Error.Place = "kept";
        const TPicoQuantRun run = StreamReader(reader);
        EXPECT_EQ(run.State, 2);
        EXPECT_EQ(run.Message, "File 'refused.pt3" + kInvalid + c.reason);
        // A refused file delivers no events, even when it carries a record.
        EXPECT_TRUE(run.Events.empty());
        EXPECT_EQ(reader.Error.Place, "kept");
        // A refused clock leaves the constructor's clock in force.
        EXPECT_EQ(reader.MTClock, 1.25e-10);
    }

    // The six binary-header lines explain a refused mode; the board count of
    // a TimeHarp 6.0 file is checked before them, of a 5.x file after them.
    TPicoQuantFlowSource reader;
    reader.SetFileName(Write("mode.pt3", PicoHarpFile(v11t2, {})));
    StreamReader(reader);
    EXPECT_TRUE(reader.Description.ends_with(
        "\r\nsynthetic file\r\nBits per Record  :32\r\nRoutingChannels  :4\r\nMeasurement Mode :2"
        "\r\nSub-Mode         :0\r\nOffset           :0\r\nAcquisitionTime  :1000"))
        << reader.Description;
    // One reader serves the next three files, and each check looks only at the Description left by
    // the latest pass.
    reader.SetFileName(Write("boards6.t3r", TimeHarpFile(twoBoards6, {})));
    StreamReader(reader);
    EXPECT_TRUE(reader.Description.ends_with("synthetic file")) << reader.Description;
    reader.SetFileName(Write("boards5.t3r", TimeHarpFile(twoBoards5, {})));
    StreamReader(reader);
    EXPECT_TRUE(reader.Description.ends_with("AcquisitionTime  :1000")) << reader.Description;
}

TEST_F(PicoQuantClassic, HeaderOnlyReadsTheHeaderWithoutProgressOrSink)
{
    TPicoHarpHeaderValues pt2;
    pt2.MeasurementMode = 2;
    TTimeHarpHeaderValues t3r;
    t3r.Globclock = 25;
    t3r.Resolution = 0.25f;
    const struct {
        TBytes bytes;
        double clock, binTime;
        int adcChannels;
    } cases[] = {
        {PicoHarpFile(TPicoHarpHeaderValues{}, {PicoHarpT3Record(1, 1, 1)}), 1e-9, double(0.004f), 4096},
        {PicoHarpFile(pt2, {PicoHarpT2Record(1, 1)}), 4e-12, 1.0, 2},
        {TimeHarpFile(t3r, {TimeHarpRecord(true, 1, 1, 1)}), 25e-9, 0.25, 4096},
    };
    for (const auto& c : cases) {
        TPicoQuantFlowSource reader;
        reader.SetFileName(Write("header.pt3", c.bytes));
        int progressCalls = 0;
        // The count shows that a header-only read never reports progress; returning false would
        // let a pass go on.
        reader.OnProgress = [&](int) {
            ++progressCalls;
            return false;
        };
        reader.HeaderOnly = true;
        // No sink is passed, so a header-only read must not touch one.
        reader.Stream(nullptr);
        EXPECT_EQ(reader.Error.State, 0) << reader.Error.Message;
        EXPECT_EQ(progressCalls, 0);
        // For the TimeHarp case, a Globclock of 25 gives 25e-9, and its Resolution 0.25 is exact
        // in float, so ADCBinTime is exactly 0.25.
        EXPECT_DOUBLE_EQ(reader.MTClock, c.clock);
        EXPECT_EQ(reader.ADCBinTime, c.binTime);
        EXPECT_EQ(reader.ADCChannelsCount, c.adcChannels);
        EXPECT_EQ(reader.MeasurementsDate, "12/12/26 10:00:00");
        // Ending on the Records line shows the TTTR header was read to its end.
        EXPECT_TRUE(reader.Description.ends_with("Records    :1")) << reader.Description;
    }
}

}  // namespace
