// Files cut short, foreign or damaged: every one ends with a message, the
// photons before a cut stay delivered, and a stop ends the pass cleanly.

#include <gtest/gtest.h>

#include <random>

#include "Picoquanttestsupport.h"
#include "rtl/Hooks.h"

using namespace picoquantfiles;

namespace {

// Feeds the reader truncated, random and corrupted copies of generated PicoHarp, TimeHarp and PTU
// files and checks the outcome of every pass. The outcome is either a refusal with a message, the
// events decoded before a cut, or a stop requested from OnProgress. EveryFormat supplies one
// complete file per format, along with its header size and the message expected for a cut inside
// the records. Each test writes its variants to the fixture folder and streams them with
// StreamFile or StreamReader.
class PicoQuantRobustness : public ::testing::Test, protected PicoQuantFiles {};

struct TFormatCase {
    const char* name;
    TBytes bytes;
    // Bytes before the first record, measured by building the header alone for the same three
    // records.
    std::size_t headerSize;
    const char* endMessage;  // for a file cut inside its records
};

std::vector<TFormatCase> EveryFormat()
{
    TPicoHarpHeaderValues pt2;
    pt2.MeasurementMode = 2;
    TPicoHarpHeaderValues pt3v1;
    pt3v1.FormatVersion = "1.1";
    TTimeHarpHeaderValues th5;
    th5.FormatVersion = "5.0";
    // Each format gets three 4-byte records, so every file is headerSize + 12 bytes.
    const std::vector<uint32_t> t3 = {PicoHarpT3Record(1, 5, 5), PicoHarpT3Record(2, 6, 6), PicoHarpT3Record(3, 7, 7)};
    const std::vector<uint32_t> th = {TimeHarpRecord(true, 1, 5, 5), TimeHarpRecord(true, 2, 6, 6),
                                      TimeHarpRecord(true, 3, 7, 7)};
    const std::vector<uint32_t> hh = {HydraHarpT3Record(false, 1, 5, 5), HydraHarpT3Record(false, 2, 6, 6),
                                      HydraHarpT3Record(false, 3, 7, 7)};
    const char* classicEnd = "' does not contain valid data.\r\nUnexpected end of the file.";
    // The tagged reader words its end-of-file message differently, so each case carries its own
    // suffix.
    const char* taggedEnd = "' may does not contain valid data.\r\nUnexpected end of the file.";
    return {
        {"pt3 2.0", PicoHarpFile(TPicoHarpHeaderValues{}, t3), PicoHarpHeader(TPicoHarpHeaderValues{}, 3).size(),
         classicEnd},
        {"pt3 1.1", PicoHarpFile(pt3v1, t3), PicoHarpHeader(pt3v1, 3).size(), classicEnd},
        {"pt2", PicoHarpFile(pt2, {PicoHarpT2Record(1, 5), PicoHarpT2Record(2, 6), PicoHarpT2Record(3, 7)}),
         PicoHarpHeader(pt2, 3).size(), classicEnd},
        {"t3r 6.0", TimeHarpFile(TTimeHarpHeaderValues{}, th), TimeHarpHeader(TTimeHarpHeaderValues{}, 3).size(),
         classicEnd},
        {"t3r 5.0", TimeHarpFile(th5, th), TimeHarpHeader(th5, 3).size(), classicEnd},
        {"ptu", PtuFile(rectype::HydraHarpT3V2, 1e-7, 1e-12, hh),
         PtuHeader(rectype::HydraHarpT3V2, 1e-7, 1e-12, 3).size(), taggedEnd},
    };
}

TEST_F(PicoQuantRobustness, EveryCutEndsWithAMessageAndKeepsThePhotonsBeforeIt)
{
    for (const TFormatCase& format : EveryFormat()) {
        SCOPED_TRACE(format.name);
        // Confirms the three-records-of-4-bytes layout that the event count below relies on.
        ASSERT_EQ(format.bytes.size(), format.headerSize + 12);
        // Every length runs from 0 to one byte short of the whole file. For example, headerSize +
        // 7 keeps one whole record plus part of another, so the pass gives 1 event and then the
        // end-of-file message.
        for (std::size_t length = 0; length < format.bytes.size(); ++length) {
            SCOPED_TRACE(length);
            const TBytes cut(format.bytes.begin(), format.bytes.begin() + length);
            const TPicoQuantRun run = StreamFile(Write("cut.bin", cut));
            ASSERT_EQ(run.State, 2);
            ASSERT_TRUE(run.Message.starts_with("File 'cut.bin'")) << run.Message;
            if (length < format.headerSize) {
                EXPECT_TRUE(run.Events.empty());
            } else {
                EXPECT_EQ(run.Message, std::string("File 'cut.bin") + format.endMessage);
                EXPECT_EQ(run.Events.size(), (length - format.headerSize) / 4);
            }
        }
        // The uncut file must still give all three events, so the failures above come from the cut
        // alone.
        const TPicoQuantRun whole = StreamFile(Write("whole.bin", format.bytes));
        EXPECT_EQ(whole.State, 0) << whole.Message;
        EXPECT_EQ(whole.Events.size(), 3u);
    }
}

TEST_F(PicoQuantRobustness, HeaderCutsNameTheMissingBlock)
{
    TTimeHarpHeaderValues th5;
    th5.FormatVersion = "5.2";
    TPicoHarpHeaderValues v11;
    v11.FormatVersion = "1.1";
    TPicoHarpHeaderValues t2;
    t2.MeasurementMode = 2;
    const TBytes pt3 = PicoHarpFile(TPicoHarpHeaderValues{}, {});
    const TBytes pt3v11 = PicoHarpFile(v11, {});
    const TBytes pt2 = PicoHarpFile(t2, {});
    const TBytes t3r6 = TimeHarpFile(TTimeHarpHeaderValues{}, {});
    const TBytes t3r5 = TimeHarpFile(th5, {});
    // Each length stops inside a different header block. The reason names that block, and the "Can
    // not" or "Cannot" spelling is part of the expected text.
    const struct {
        // These are references to the files built above, which outlive the array.
        const TBytes& bytes;
        std::size_t length;
        const char* reason;
    } cases[] = {
        {pt3, 0, "Cannot load text header."},
        {pt3, 21, "Cannot load text header."},
        {pt3, 22 + 305, "Can not load text header."},
        {pt3, 328 + 207, "Cannot load binary header."},
        {pt3, 536 + 155, "Can not load board header."},
        {pt3, 692 + 35, "Can not load TTTR header."},
        {pt3v11, 328 + 207, "Can not load binary header."},
        {pt3v11, 536 + 51, "Can not load board header."},
        {pt3v11, 588 + 35, "Can not load TTTR header."},
        {pt2, 692 + 35, "Cannot load TTTR header."},
        {t3r6, 22 + 305, "Cannot load text header."},
        {t3r6, 328 + 3, "Can not load parameter 'Channels'."},
        {t3r6, 332 + 207, "Can not load board header."},
        {t3r6, 540 + 47, "Can not load board header."},
        {t3r6, 588 + 51, "Can not load TTTR header."},
        {t3r5, 22 + 281, "Can not load text header."},
        {t3r5, 540 - 24 + 23, "Cannot load board header."},
        {t3r5, 540 + 51, "Cannot load TTTR header."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const TPicoQuantRun run = StreamFile(Write("h.pt3", TBytes(c.bytes.begin(), c.bytes.begin() + c.length)));
        EXPECT_EQ(run.State, 2);
        EXPECT_EQ(run.Message, std::string("File 'h.pt3' does not contain valid data.\r\n") + c.reason);
    }
}

TEST_F(PicoQuantRobustness, GarbageOfEveryKindEndsInAnErrorWithoutCrashing)
{
    // The fixed seed makes every run see the same bytes.
    std::mt19937 random(20261212);
    const auto noise = [&](std::size_t size) {
        TBytes bytes(size);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        return bytes;
    };
    const auto withPrefix = [&](const std::string& prefix, std::size_t size) {
        TBytes bytes = noise(size);
        std::copy(prefix.begin(), prefix.end(), bytes.begin());
        return bytes;
    };
    // An empty file, pure noise, and noise behind the eight-byte tagged prefix.
    std::vector<TBytes> files = {{}, noise(3000), withPrefix(std::string("PQTTTR\0\0", 8), 3000)};
    // 2 idents × 4 versions × 8 copies add 64 files, each a known identifier, four zero bytes and
    // a version string followed by noise. Every one must be refused with State 2.
    for (const char* ident : {"PicoHarp 300", "TimeHarp 200"})
        for (const char* version : {"2.0", "1.1", "6.0", "5.0"})
            for (int copy = 0; copy < 8; ++copy)
                files.push_back(withPrefix(std::string(ident) + std::string(4, '\0') + version, 3000));
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const TPicoQuantRun run = StreamFile(Write("noise.bin", files[i]));
        EXPECT_EQ(run.State, 2);
        EXPECT_FALSE(run.Message.empty());
    }

    // Damage inside a valid tagged header: any byte may change; the reader
    // must end normally or with a message, never crash.
    const TBytes valid =
        PtuFile(rectype::HydraHarpT2V2, 1e-12, 1e-12, {HydraHarpT2Record(false, 1, 5), HydraHarpT2Record(true, 63, 1)});
    for (int trial = 0; trial < 300; ++trial) {
        TBytes damaged = valid;
        for (int flips = 0; flips < 3; ++flips)
            damaged[16 + random() % (damaged.size() - 16)] = static_cast<uint8_t>(random());
        const TPicoQuantRun run = StreamFile(Write("damaged.ptu", damaged));
        EXPECT_TRUE(run.State == 0 || (run.State == 2 && !run.Message.empty()));
    }
}

TEST_F(PicoQuantRobustness, StopKeepsThePhotonsDeliveredBefore)
{
    // 50,000 identical records make a pass long enough to report progress more than once.
    std::vector<uint32_t> records(50000, PicoHarpT3Record(1, 5, 5));
    const std::string path = Write("long.pt3", PicoHarpFile(TPicoHarpHeaderValues{}, records));
    uint32_t now = 0;
    // Each tick call advances the fake clock by 60, so time appears to pass at every check without
    // real waiting. The previous hook is saved.
    const rtl::TTickHook savedTick = rtl::SetTickCountHook([&] { return now += 60; });
    TPicoQuantFlowSource reader;
    reader.SetFileName(path);
    std::vector<int> progress;
    reader.OnProgress = [&](int percent) {
        progress.push_back(percent);
        // Returning true on the second report requests the stop.
        return progress.size() > 1;
    };
    const TPicoQuantRun run = StreamReader(reader);
    // The hook is restored right after the pass, before any ASSERT can return from the test and
    // leave the fake clock installed.
    rtl::SetTickCountHook(savedTick);
    // A stop ends with State 1 and "Break by user.", keeping the events delivered so far.
    EXPECT_EQ(run.State, 1);
    EXPECT_EQ(run.Message, "Break by user.");
    EXPECT_GT(run.Events.size(), 0u);
    EXPECT_LT(run.Events.size(), records.size());
    ASSERT_EQ(progress.size(), 2u);
    // The first report is 0, and the stop comes before any report of 100.
    EXPECT_EQ(progress[0], 0);
    EXPECT_NE(progress.back(), 100);
}

}  // namespace
