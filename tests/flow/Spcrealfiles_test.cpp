// Photon files recorded on real boards, checked against the board maker's own
// export and against counts from independent decoders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "flow/Flowcalculator.h"
#include "Flowtestsupport.h"
#include "Realfiles.h"
#include "flow/Spcflowsource.h"

namespace {

// Folder of the recorded SPC files; it ends in a slash, so file names are appended directly.
const std::string kFolder = testdata::Path("spc/");

class SpcRealFiles : public TRealFilesTest {
protected:
    // Every test of this fixture hands the folder to RequireFolder before its body runs.
    void SetUp() override { RequireFolder(kFolder); }
};

// Without the real files every test that reads them skips, and so does
// this one; a run that must have them (CI sets VELKOR_REQUIRE_TESTDATA=1)
// fails here, with the one message that names the folder expected.
TEST(RealFiles, TestDataFolderIsPresent)
{
    // Checks the root folder and both subfolders in turn; the first one missing ends the test, as
    // a skip unless testdata::Required() holds, otherwise as a failure.
    for (const char* folder : {"", "/spc", "/picoquant"}) {
        const std::filesystem::path path(testdata::Folder() + folder);
        if (std::filesystem::is_directory(path)) continue;
        // The absolute, normalised path names the folder without relative steps such as "..".
        const std::string where = std::filesystem::absolute(path).lexically_normal().string();
        if (!testdata::Required()) GTEST_SKIP() << testdata::NoTestData << where;
        FAIL() << "The folder of real photon files was not found: '" << where
               << "'. The tests that read recorded files expect the shared test data in "
                  "../shared/testdata beside the checkout (or in the folder VELKOR_TESTDATA names); this run "
                  "(VELKOR_REQUIRE_TESTDATA) needs them.";
    }
}

TEST_F(SpcRealFiles, NoiseMeasurementMatchesTheBoardExport)
{
    TSPC830FlowSource reader;
    reader.SetFileNames(kFolder + "test_noise.spc");
    const auto events = StreamEvents(reader);
    ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;

    // Each line of the export holds a macro time and an inverted micro time; reading stops at the
    // end of the file or at the first pair that does not parse.
    std::ifstream exported(kFolder + "test_noise.asc");
    ASSERT_TRUE(exported.is_open());
    std::size_t index = 0;
    double macro = 0;
    int invertedMicro = 0;
    while (exported >> macro >> invertedMicro) {
        // Guards the index before events is read, so a longer export fails here instead of reading
        // past the stream.
        ASSERT_LT(index, events.size());
        ASSERT_EQ(events[index].Time, macro) << "photon " << index;
        // The export writes the micro time as 4095 minus the ADC channel.
        ASSERT_EQ(events[index].MicroTime, 4095 - invertedMicro) << "photon " << index;
        ASSERT_EQ(events[index].Channel, 0);
        ++index;
    }
    // Both counts are checked: the export lists 6114 photons, and the stream holds none beyond
    // them.
    EXPECT_EQ(index, 6114u);
    EXPECT_EQ(events.size(), index);

    // The reader's own scan takes the clock from the first record.
    reader.Scan();
    EXPECT_EQ(reader.Error.State, 0) << reader.Error.Message;
    // 9.5e-9 s is the clock stored in the file's first record, in 0.1 ns units.
    EXPECT_DOUBLE_EQ(reader.MTClock, 9.5e-9);
    EXPECT_EQ(reader.GetPhotonsCount(0), 6114);
    // The duration is the last macro time multiplied by MTClock, about 16.15 seconds.
    EXPECT_NEAR(reader.GetDuration(0), 16.15, 0.01);
}

// Spc830 picks the SPC 830 reader, otherwise the Tesk reader; Photons is the expected total and
// Channels the channels that hold at least one photon.
struct TRealFile {
    const char* Name;
    bool Spc830;
    double Photons;
    std::set<int> Channels;
};

TEST_F(SpcRealFiles, StreamWithTheListedCountsAndChannels)
{
    const TRealFile files[] = {{"spc132_smfret.spc", true, 183657, {0, 1, 8, 9}},
                               {"spc630_256ch.spc", false, 294884, {0, 2, 4, 6}}};
    for (const TRealFile& file : files) {
        SCOPED_TRACE(file.Name);
        std::unique_ptr<TSPCFlowSource> reader;
        if (file.Spc830)
            reader = std::make_unique<TSPC830FlowSource>();
        else
            reader = std::make_unique<TTeskFlowSource>();
        reader->SetFileNames(kFolder + file.Name);
        TFlowCalculator calculator;
        calculator.SetFlowSource(reader.get());
        // The calculator's counting pass fills the reader's per-channel counts while the reader
        // decodes.
        calculator.Scan();
        ASSERT_EQ(reader->Error.State, 0) << reader->Error.Message;
        double total = 0;
        std::set<int> channels;
        // Sums the counts over every routing channel and keeps the channels whose count is above
        // zero.
        for (int channel = 0; channel < reader->RoutingChannelsCount; ++channel) {
            total += reader->GetPhotonsCount(channel);
            if (reader->GetPhotonsCount(channel) > 0) channels.insert(channel);
        }
        EXPECT_EQ(total, file.Photons);
        EXPECT_EQ(channels, file.Channels);

        // The reader's own scan agrees and finds the photons in time order.
        reader->Scan();
        EXPECT_EQ(reader->Error.State, 0) << reader->Error.Message;
        double scanned = 0;
        for (int channel = 0; channel < reader->RoutingChannelsCount; ++channel)
            scanned += reader->GetPhotonsCount(channel);
        EXPECT_EQ(scanned, file.Photons);
    }
}

TEST_F(SpcRealFiles, CountingScanFindsThePhotonsAPassDelivers)
{
    // Three SPC 830 files, then one file in the Tesk layout.
    for (const char* name : {"spc132_smfret.spc", "spc132_dna_m000.spc", "test_noise.spc"}) {
        SCOPED_TRACE(name);
        TSPC830FlowSource reader;
        reader.SetFileNames(kFolder + name);
        ExpectScanAgreesWithStream(reader);
    }
    TTeskFlowSource reader;
    reader.SetFileNames(kFolder + "spc630_256ch.spc");
    ExpectScanAgreesWithStream(reader);
}

TEST_F(SpcRealFiles, SmFretMeasurementLastsAbout62Seconds)
{
    TSPC830FlowSource reader;
    reader.SetFileNames(kFolder + "spc132_smfret.spc");
    reader.Scan();
    ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;
    // This file's first record gives a clock of 13.5 ns.
    EXPECT_DOUBLE_EQ(reader.MTClock, 13.5e-9);
    double duration = 0;
    // The longest channel duration is taken as the length of the measurement.
    for (int channel = 0; channel < reader.RoutingChannelsCount; ++channel)
        duration = std::max(duration, reader.GetDuration(channel));
    EXPECT_NEAR(duration, 62.3, 0.1);
}

}  // namespace
