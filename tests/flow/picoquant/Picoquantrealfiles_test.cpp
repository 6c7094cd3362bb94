// Measurements recorded on real instruments: every file streams to its end
// with the photon counts and channels other decoders find, and the first
// records match independent decodes.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Picoquanttestsupport.h"
#include "../Realfiles.h"

namespace {

// Streams measurement files stored under the test-data folder through TPicoQuantFlowSource. It
// compares the results with known photon counts, channel sets, clocks and header text, and with
// reference decodes read from comma-separated files in the reference subfolder. TFlowCalculator
// drives a full scan for the counts, while StreamFile and the run's Events serve the
// record-by-record checks. The fixture requires the folder before each test.
const std::string kFolder = testdata::Path("picoquant/");

class PicoQuantRealFiles : public TRealFilesTest {
protected:
    // RequireFolder runs before every test of this fixture.
    void SetUp() override { RequireFolder(kFolder); }
};

// "a,b[,c]" lines of a reference decode.
std::vector<std::vector<long long>> ReadReference(const std::string& name)
{
    // A missing reference file yields no rows, which the callers' size checks then report. A field
    // that is not a number makes std::stoll throw.
    std::ifstream in(kFolder + "reference/" + name);
    std::vector<std::vector<long long>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<long long> row;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) row.push_back(std::stoll(field));
        rows.push_back(row);
    }
    return rows;
}

TEST_F(PicoQuantRealFiles, EveryFileStreamsWithItsPhotonsAndChannels)
{
    const struct {
        const char* name;
        long long photons;  // -1: not published, only checked to be plenty
        // Only the keys matter here: a listed channel must have photons, and an unlisted one must
        // have none.
        std::map<int, bool> channels;
        double clock;
        // Fragments that must each appear somewhere in the reader's Description.
        std::vector<std::string> description;
    } cases[] = {
        {"hydraharp_t3_v1.ptu", 94560, {{0, true}, {1, true}}, 4e-7, {"TTResult_NumberOfRecords:  "}},
        {"hydraharp_t3_v2.ptu", 77883, {{0, true}, {1, true}}, 2e-7, {"MeasDesc_Resolution:  "}},
        {"hydraharp_t2_v2.ptu",
         305565,
         {{1, true}},
         1e-12,
         {"\r\nTTResult_NumberOfRecords:  435319", "\r\nHW_Type:  HydraHarp 400", "\r\nFile_Comment:  T2 Mode",
          "\r\nMeasDesc_Resolution:  8E-12", "\r\nHWSync_Offset:  -10000", "\r\nMeasDesc_StopOnOvfl:  False",
          "\r\nTTResultFormat_TTTRRecType:  16843268"}},
        {"picoharp_t2.ptu", 920177, {{0, true}, {1, true}}, 4e-12, {"PQTTTR Version: "}},
        {"picoharp_fcs.pt3",
         986400 - 13063,
         {{1, true}, {2, true}},
         1e-9,
         {"Ident            :PicoHarp 300", "\r\nResolution       :0.0160000007599592", "\r\nRecords    :986400"}},
        {"timeharp_v50.t3r",
         -1,
         {{0, true}},
         1e-7,
         {"Ident            :TimeHarp 200", "\r\nHardwareVersion  :2.4", "\r\nSyncLevel     :-300",
          "\r\nGlobclock  :100", "\r\nSyncRate   :4999168", "\r\nTTTRCFDRate :7624", "\r\nStopAfter  :9344",
          "\r\nStopReason :3", "\r\nRecords    :86997"}},
        {"timeharp_v60.t3r",
         -1,
         {{0, true}, {1, true}},
         1e-7,
         {"Ident            :TimeHarp 200", "\r\nHardwareVersion :2.5", "\r\nRecords    :394162"}},
    };
    // picoharp_fcs.pt3 declares 986,400 records but expects 986,400 − 13,063 = 973,337 photons, so
    // records that carry no photon must not be counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPicoQuantFlowSource reader;
        reader.SetFileName(kFolder + c.name);
        TFlowCalculator calculator;
        // The calculator pulls the whole file through the reader; the per-channel counts are read
        // only after Scan returns.
        calculator.SetFlowSource(&reader);
        calculator.Scan();
        ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;
        double total = 0.0;
        // Only channels below RoutingChannelsCount are checked and summed.
        for (int channel = 0; channel < reader.RoutingChannelsCount; ++channel) {
            const double count = reader.GetPhotonsCount(channel);
            total += count;
            EXPECT_EQ(count > 0.0, c.channels.count(channel) > 0) << "channel " << channel;
        }
        if (c.photons >= 0) {
            EXPECT_EQ(total, static_cast<double>(c.photons));
        } else {
            // Files without a published count only need more than 10,000 photons in total.
            EXPECT_GT(total, 10000.0);
        }
        // The sync period of T3 files is measured, so it is only near the nominal one.
        EXPECT_NEAR(reader.MTClock, c.clock, c.clock * 1e-4);
        for (const std::string& text : c.description)
            EXPECT_NE(reader.Description.find(text), std::string::npos) << text << "\n" << reader.Description;
    }
}

TEST_F(PicoQuantRealFiles, CountingScanFindsThePhotonsAPassDelivers)
{
    for (const char* name : {"hydraharp_t3_v1.ptu", "hydraharp_t3_v2.ptu", "hydraharp_t2_v2.ptu", "picoharp_t2.ptu",
                             "picoharp_fcs.pt3", "timeharp_v50.t3r", "timeharp_v60.t3r"}) {
        SCOPED_TRACE(name);
        TPicoQuantFlowSource reader;
        reader.SetFileName(kFolder + name);
        ExpectScanAgreesWithStream(reader);
    }
}

TEST_F(PicoQuantRealFiles, TaggedDescriptionHoldsEveryHeaderValueOfTheReference)
{
    TPicoQuantFlowSource reader;
    reader.SetFileName(kFolder + "hydraharp_t2_v2.ptu");
    // Only the header is needed to build the tagged description.
    reader.HeaderOnly = true;
    reader.Stream(nullptr);
    ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;

    // "key = value" per tag; array entries carry "[i]", which the
    // description does not show. Numbers in exponent form and dates are
    // written differently there and are left to the other tests.
    std::ifstream in(kFolder + "reference/hydraharp_t2_v2.ptu.header");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find(" = ");
        ASSERT_NE(equals, std::string::npos) << line;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 3);
        if (const std::size_t bracket = key.find('['); bracket != std::string::npos) key.resize(bracket);
        if (value == "null" || value.starts_with("0x") || value.find('E') != std::string::npos) continue;
        // Booleans appear capitalized in the description, so the reference spelling is changed
        // before the search.
        if (value == "true") value = "True";
        if (value == "false") value = "False";
        // Each tag line starts after CR LF and has two spaces after the colon.
        EXPECT_NE(reader.Description.find("\r\n" + key + ":  " + value), std::string::npos) << line;
        ++checked;
    }
    // More than 50 matches proves that the reference was found and parsed, not just skipped.
    EXPECT_GT(checked, 50);
}

TEST_F(PicoQuantRealFiles, FirstTimeHarpRecordsMatchTheReferenceDecode)
{
    const auto reference = ReadReference("timeharp_v50.t3r.data");
    // The reference holds exactly the first 100 events.
    ASSERT_EQ(reference.size(), 100u);
    const TPicoQuantRun run = StreamFile(kFolder + "timeharp_v50.t3r");
    ASSERT_EQ(run.State, 0) << run.Message;
    ASSERT_GE(run.Events.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        EXPECT_EQ(run.Events[i].Channel, reference[i][0]) << i;
        // Times are compared exactly: TimeHarp Times are whole macro ticks stored in a double.
        EXPECT_EQ(run.Events[i].Time, static_cast<double>(reference[i][1])) << i;
        EXPECT_EQ(run.Events[i].MicroTime, reference[i][2]) << i;
    }
}

TEST_F(PicoQuantRealFiles, FirstHydraHarpT2RecordsMatchWithTheVersion2OverflowPeriod)
{
    // The reference decoder adds the version-1 period (33,552,000) per
    // overflow; version 2 adds 33,554,432, so each overflow before a photon
    // puts the reference 2,432 ps behind.
    const auto reference = ReadReference("hydraharp_t2_v2.ptu.data");
    ASSERT_EQ(reference.size(), 100u);
    const TPicoQuantRun run = StreamFile(kFolder + "hydraharp_t2_v2.ptu");
    ASSERT_EQ(run.State, 0) << run.Message;
    ASSERT_GE(run.Events.size(), reference.size());
    // This event lies past one overflow period of 33,554,432, so the reference has it at
    // 42,010,976 − 2,432 = 42,008,544.
    EXPECT_EQ(run.Events[1].Time, 42010976.0);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const auto time = static_cast<long long>(run.Events[i].Time);  // 1 ps units
        // The number of whole periods elapsed, taken as the count of overflows before this photon.
        const long long overflows = time / 33554432;
        // The reader numbers channels one higher than the reference does.
        EXPECT_EQ(run.Events[i].Channel - 1, reference[i][0]) << i;
        EXPECT_EQ(time - overflows * 2432, reference[i][1]) << i;
    }
}

}  // namespace
