// The scan a measurement's import runs on SPC files: the reader's own scan,
// which counts while it decodes. It must give what a scan event by event
// gives: the clock of the first record, the photons and the last time of
// every channel, and the first photon earlier than the one before it
// (the counts up to it and the message), here worked out from the photons
// a characteristic pass delivers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session/Measurementimport.h"
#include "flow/Flowcalculator.h"
#include "flow/Spcflowsource.h"
#include "rtl/Numbertext.h"
#include "rtl/Stringlist.h"
#include "Eventcollector.h"
#include "Tempfolder.h"
#include "Testdata.h"

namespace {

const std::string kFolder = testdata::Path("spc/");

struct TScanResult {
    int State = 0;
    std::string Message;
    double MTClock = 0.0;
    std::vector<double> Counts;
    std::vector<double> Durations;
};

std::unique_ptr<TFlowSource> MakeReader(const std::string& boardType, const std::vector<std::string>& files)
{
    rtl::TStringList list;
    for (const std::string& file : files) list.Add(file);
    auto reader = CreateFlowSource(boardType, list);
    // As the import sets up the sample's reader: the scan leaves the
    // micro-time correction out whatever the configuration says.
    reader->MTClock = 5e-8;
    reader->ADCBinTime = 0.05;
    reader->CalcAbsoluteArrivalTime = true;
    return reader;
}

// What the import's scan leaves in a new reader.
TScanResult ImportScan(const std::string& boardType, const std::vector<std::string>& files)
{
    auto reader = MakeReader(boardType, files);
    TFlowCalculator calculator;
    calculator.SetFlowSource(reader.get());
    ScanFlowSource(*reader, calculator);
    return {reader->Error.State, reader->Error.Message, reader->MTClock, reader->PhotonsCounts, reader->Durations};
}

// The same worked out photon by photon: the photons as a pass without the
// correction delivers them, the clock from the first record's bytes.
TScanResult ScanPhotonByPhoton(const std::string& boardType, const std::vector<std::string>& files)
{
    auto reader = MakeReader(boardType, files);
    reader->CalcAbsoluteArrivalTime = false;
    TFlowCalculator calculator;
    calculator.SetFlowSource(reader.get());
    auto* collector =
        static_cast<TEventCollector*>(calculator.AdoptCharacteristic(std::make_unique<TEventCollector>()));
    calculator.Calculate();
    EXPECT_EQ(calculator.FailureMessage(), "");

    TScanResult result;
    result.MTClock = reader->MTClock;
    // The 32-bit layouts: the invalid flag and a clock of 1 to 9999 tenths
    // of a nanosecond in bits 0-23.
    if (std::FILE* file = std::fopen(files.front().c_str(), "rb")) {
        uint8_t bytes[4] = {};
        if (std::fread(bytes, 1, 4, file) == 4 && (bytes[3] & 0x80) != 0) {
            const uint32_t clock = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
            if (clock > 0 && clock < 10000) result.MTClock = clock * 1e-10;
        }
        std::fclose(file);
    }
    const auto channels = static_cast<std::size_t>(reader->RoutingChannelsCount);
    result.Counts.assign(channels, 0.0);
    result.Durations.assign(channels, 0.0);
    double previous = 0.0;
    for (const TFlowEvent& event : collector->Events) {
        const auto channel = static_cast<std::size_t>(event.Channel);
        if (channel < channels) {
            result.Counts[channel] += 1;
            result.Durations[channel] = event.Time;
        }
        if (previous > event.Time) {
            result.State = 2;
            result.Message = "Flow error in " + rtl::FloatToStr(previous) + " cycle.";
            return result;
        }
        previous = event.Time;
    }
    for (double& duration : result.Durations) duration *= result.MTClock;
    bool none = true;
    for (double count : result.Counts) none = none && count == 0;
    if (none) {
        result.State = 2;
        result.Message = "The file holds no photons.";
    }
    return result;
}

void ExpectSameScan(const std::string& boardType, const std::vector<std::string>& files)
{
    const TScanResult imported = ImportScan(boardType, files);
    const TScanResult expected = ScanPhotonByPhoton(boardType, files);
    EXPECT_EQ(imported.State, expected.State);
    EXPECT_EQ(imported.Message, expected.Message);
    EXPECT_EQ(imported.MTClock, expected.MTClock);
    EXPECT_EQ(imported.Counts, expected.Counts);
    EXPECT_EQ(imported.Durations, expected.Durations);
}

TEST(ImportScan, RealSpcFilesGiveWhatAScanPhotonByPhotonGives)
{
    SKIP_WITHOUT_TESTDATA(kFolder);
    struct TCase {
        const char* Board;
        std::vector<std::string> Files;
    };
    const TCase cases[] = {
        {"SPC 830", {"spc132_smfret.spc"}},
        {"SPC 830", {"test_noise.spc"}},
        // One measurement in two files: the offset runs on into the second.
        {"SPC 830", {"spc132_dna_m000.spc", "spc132_dna_m001.spc"}},
        {"SPC 6x0/256ch", {"spc630_256ch.spc"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Files.front());
        std::vector<std::string> files;
        for (const std::string& name : c.Files) files.push_back(kFolder + name);
        ExpectSameScan(c.Board, files);
    }
}

// SPC 830 photon records: macro time in bits 0-11, channel 12-15, micro
// time 16-27; an overflow record has bit 30 alone.
uint32_t Photon830(uint32_t macro, uint32_t channel, uint32_t micro = 0)
{
    return macro | channel << 12 | micro << 16;
}
constexpr uint32_t kOverflow830 = 0x40000000u;

void WriteWords(const std::string& path, const std::vector<uint32_t>& words)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (uint32_t word : words) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
        std::fwrite(bytes, 1, 4, file);
    }
    std::fclose(file);
}

// Times that step back: within an overflow period, right after an overflow
// and after several, equal times (no step), and from the first file into
// the second. Each scan ends at the first step back with its message and
// the photons counted up to it.
TEST(ImportScan, TimesThatStepBackEndTheScanWithItsMessage)
{
    TTempFolder folder;
    struct TCase {
        const char* Name;
        std::vector<uint32_t> First;
        std::vector<uint32_t> Second;  // a second file when not empty
        const char* Message;
    };
    const TCase cases[] = {
        {"within a period",
         {Photon830(1500, 0), Photon830(1500, 1), Photon830(1400, 0), Photon830(1600, 1)},
         {},
         "Flow error in 1500 cycle."},
        {"equal times and overflows", {Photon830(4000, 0), Photon830(4000, 1), kOverflow830, Photon830(5, 1)}, {}, ""},
        // An overflow flag on the photon itself: it already counts.
        {"after an overflow",
         {Photon830(4000, 0), kOverflow830 | Photon830(4090, 1), Photon830(10, 0)},
         {},
         "Flow error in 8186 cycle."},
        {"after overflows without a photon",
         {Photon830(3000, 0), kOverflow830, kOverflow830, Photon830(100, 1), Photon830(99, 0)},
         {},
         "Flow error in 8292 cycle."},
        {"into the second file",
         {kOverflow830, Photon830(2000, 0)},
         {Photon830(1999, 1), Photon830(3000, 0)},
         "Flow error in 6096 cycle."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> files = {folder.File("first.spc")};
        WriteWords(files[0], c.First);
        if (!c.Second.empty()) {
            files.push_back(folder.File("second.spc"));
            WriteWords(files[1], c.Second);
        }
        const TScanResult imported = ImportScan("SPC 830", files);
        EXPECT_EQ(imported.Message, c.Message);
        EXPECT_EQ(imported.State, *c.Message == '\0' ? 0 : 2);
        ExpectSameScan("SPC 830", files);
    }
}

}  // namespace
