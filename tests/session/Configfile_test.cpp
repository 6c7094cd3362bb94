// The configuration file's text and its reading, without a window: the
// exact bytes of the defaults, a round trip of every stored field, missing
// keys, keys that are prefixes or suffixes of others, decimal commas, file
// lists; and the rules of loading a measurement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "session/Configfile.h"
#include "session/Measurementimport.h"
#include "Messagerecorder.h"
#include "session/Optionsinfo.h"
#include "flow/Picoquantsource.h"
#include "flow/Spcflowsource.h"
#include "session/Tdsinfo.h"
#include "Tempfolder.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

namespace {

std::string Crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\r\n" : "") + lines[i];
    return text;
}

std::unique_ptr<rtl::TStringList> List(const std::vector<std::string>& lines)
{
    auto list = std::make_unique<rtl::TStringList>();
    for (const std::string& line : lines) list->Add(line);
    return list;
}

std::vector<std::string> Lines(const rtl::TStringList* list)
{
    std::vector<std::string> lines;
    if (list != nullptr)
        for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
    return lines;
}

// The text with the line of `key` taken out.
std::string WithoutKey(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find("\r\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find("\r\n", at + 2);
    return end == std::string::npos ? text.substr(0, at) : text.substr(0, at) + text.substr(end);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

}  // namespace

TEST(ConfigFile, DefaultsGiveTheExactBytes)
{
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    const std::string expected = Crlf({
        "[Configuration]",
        "IsPolarization=1",
        "IsConvolution=1",
        "IsBackground=0",
        "UseSampleAsBackground=0",
        "IsSolution=0",
        "MTClock=5E-8",
        "TimeStep=1",
        "NumberOfDetectors=2",
        "ADCChannelsCount=256",
        "ActiveChannelsSet=0",
        "Channel1Router=0",
        "Channel2Router=1",
        "Channel1Shift=0",
        "Channel2Shift=0",
        "Channel3Shift=0",
        "Channel4Shift=0",
        "ScatterShift12=0",
        "ScatterShift34=0",
        "SampleGFactor12=1",
        "SampleGFactor34=1",
        "SampleDFactor=1",
        "ScatterGFactor12=1",
        "ScatterGFactor34=1",
        "ScatterDFactor=1",
        "EnTrD=1",
        "EnTrL=0",
        "EnTrFAcceptor=1",
        "EnTrFDonor=1",
        "SampleTeskDataType=SPC 830",
        "IsReference=0",
        "ReferenceLifeTime=1",
        "CalcAbsTime=0",
        "",
        "[Options]",
        "InitialRangeBegin=0",
        "InitialRangeEnd=0",
        "SlidingRangeBegin=0",
        "SlidingRangeEnd=0",
        "CompoundRangeBegin=0",
        "CompoundRangeEnd=0",
        "BackgroundRangeBegin=0",
        "BackgroundRangeEnd=0",
        "SlidingUnitsType=0",
        "SlidingStep=1",
        "SlidingWindowWidth=10",
        "Binning=1",
        "ACNormalize=1",
        "LinearACTimeStep=0.0002",
        "LinearACChannelsCount=175",
        "LogACTimeStep=2E-7",
        "LogACChannelsCount=175",
        "ACType=0",
        "ChannelsSetOrder=1",
        "IATDTimeStep=5E-8",
        "IATDOffset=0",
        "IATDChannelsCount=64",
        "LogIATDTimeStep=5E-8",
        "LogIATDOffset=0",
        "LogIATDChannelsCount=200",
        "IATDType=0",
        "IATDCoincidencePeakNo=19",
        "IATDNumberOfPeaks=8",
        "IATDMode=1",
        "MacroTimeChartsVisibility=1",
        "FluorLifeTimeDependenceChartVisibility=1",
        "TripletLifeTimeDependenceChartVisibility=1",
        "IATDDependenceChartVisibility=1",
        "CrosscorrDependenceChartVisibility=1",
        "CIProbability=0.67",
    });
    EXPECT_EQ(ConfigurationText(info, options, TStoredRanges{}), expected);
}

// A record and options with every stored field off its default.
struct TChangedRecords {
    TTeskDataSetInfo Info;
    TOptionsInfo Options{nullptr};
    TStoredRanges Ranges{};

    TChangedRecords()
    {
        Info.IsPolarization = false;
        Info.IsConvolution = true;
        Info.IsBackground = true;
        Info.UseSampleAsBackground = false;
        Info.IsSolution = true;
        Info.IsReference = true;
        Info.ReferenceLifeTime = 3.75;
        Info.CalcAbsTime = true;
        Info.MTClock = 1.25e-8;
        Info.TimeStep = 0.0125;
        Info.NumberOfDetectors = 4;
        Info.ADCChannelsCount = 4096;
        Info.ActiveChannelsSet = 1;
        AssignRouters(Info, {5, 6, 7, 4});
        Info.Channel1Shift = 1.5;
        Info.Channel2Shift = -2.25;
        Info.Channel3Shift = 3;
        Info.Channel4Shift = 4.5;
        Info.ScatterShift12 = 0.5;
        Info.ScatterShift34 = -0.75;
        Info.SampleGFactor12 = 1.1;
        Info.SampleGFactor34 = 1.2;
        Info.SampleDFactor = 1.3;
        Info.ScatterGFactor12 = 0.9;
        Info.ScatterGFactor34 = 0.8;
        Info.ScatterDFactor = 0.7;
        Info.EnTrD = 2.5;
        Info.EnTrL = 0.125;
        Info.EnTrFAcceptor = 0.6;
        Info.EnTrFDonor = 0.4;
        Info.SampleTeskDataType = "SPC 401/431";
        Info.SetupFilesList = List({"/data/setup.set"});
        Info.SampleFilesList = List({"/data/s000.spc", "/data/s001.spc"});
        Info.ConvFilesList = List({"/data/c000.spc"});
        Info.BackgrFilesList = List({"/data/b 000.spc"});

        Options.SlidingUnitsType = 2;
        Options.SlidingStep = 0.5;
        Options.SlidingWindowWidth = 2.5;
        Options.Binning = 4;
        Options.ACNormalize = false;
        Options.LinearACTimeStep = 1e-5;
        Options.LinearACChannelsCount = 99;
        Options.LogACTimeStep = 3e-7;
        Options.LogACChannelsCount = 77;
        Options.ACType = true;
        Options.ChannelsSetOrder = 0;
        Options.IATDTimeStep = 7e-8;
        Options.IATDOffset = 1e-9;
        Options.IATDChannelsCount = 32;
        Options.LogIATDTimeStep = 9e-8;
        Options.LogIATDOffset = 2e-9;
        Options.LogIATDChannelsCount = 150;
        Options.IATDType = true;
        Options.IATDCoincidencePeakNo = 3;
        Options.IATDNumberOfPeaks = 5;
        Options.IATDMode = 2;
        Options.MacroTimeChartsVisibility = false;
        Options.FluorLifeTimeDependenceChartVisibility = false;
        Options.TripletLifeTimeDependenceChartVisibility = true;
        Options.IATDDependenceChartVisibility = false;
        Options.CrosscorrDependenceChartVisibility = false;
        Options.CIProbability = 0.95;
        Ranges = {TStoredRange{1.5, 8.25}, TStoredRange{2, 3.5}, TStoredRange{0.25, 0.75}, TStoredRange{9, 12}};
    }
};

TEST(ConfigFile, RoundTripRestoresEveryStoredField)
{
    TMessageRecorder boxes;
    const TChangedRecords written;
    const std::string text = ConfigurationText(written.Info, written.Options, written.Ranges);

    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    EXPECT_TRUE(ReadConfiguration(text, info, options).Complete());
    EXPECT_TRUE(boxes.Boxes.empty());
    const TTeskDataSetInfo& w = written.Info;
    EXPECT_EQ(info.IsPolarization, w.IsPolarization);
    EXPECT_EQ(info.IsConvolution, w.IsConvolution);
    EXPECT_EQ(info.IsBackground, w.IsBackground);
    EXPECT_EQ(info.UseSampleAsBackground, w.UseSampleAsBackground);
    EXPECT_EQ(info.IsSolution, w.IsSolution);
    EXPECT_EQ(info.IsReference, w.IsReference);
    EXPECT_EQ(info.ReferenceLifeTime, w.ReferenceLifeTime);
    EXPECT_EQ(info.CalcAbsTime, w.CalcAbsTime);
    EXPECT_EQ(info.MTClock, w.MTClock);
    EXPECT_EQ(info.TimeStep, w.TimeStep);
    EXPECT_EQ(info.NumberOfDetectors, 4);
    EXPECT_EQ(info.ADCChannelsCount, 4096);
    EXPECT_EQ(info.ActiveChannelsSet, 1);
    EXPECT_EQ(RouterKeys(info).size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(RouterKeys(info)[i].Key, RouterKeys(w)[i].Key);
        EXPECT_EQ(RouterKeys(info)[i].Router, RouterKeys(w)[i].Router);
    }
    const double TTeskDataSetInfo::*numbers[] = {
        &TTeskDataSetInfo::Channel1Shift,
        &TTeskDataSetInfo::Channel2Shift,
        &TTeskDataSetInfo::Channel3Shift,
        &TTeskDataSetInfo::Channel4Shift,
        &TTeskDataSetInfo::ScatterShift12,
        &TTeskDataSetInfo::ScatterShift34,
        &TTeskDataSetInfo::SampleGFactor12,
        &TTeskDataSetInfo::SampleGFactor34,
        &TTeskDataSetInfo::SampleDFactor,
        &TTeskDataSetInfo::ScatterGFactor12,
        &TTeskDataSetInfo::ScatterGFactor34,
        &TTeskDataSetInfo::ScatterDFactor,
        &TTeskDataSetInfo::EnTrD,
        &TTeskDataSetInfo::EnTrL,
        &TTeskDataSetInfo::EnTrFAcceptor,
        &TTeskDataSetInfo::EnTrFDonor,
    };
    for (auto member : numbers) EXPECT_EQ(info.*member, w.*member);
    EXPECT_EQ(info.SampleTeskDataType, "SPC 401/431");
    EXPECT_EQ(Lines(info.SetupFilesList.get()), Lines(w.SetupFilesList.get()));
    EXPECT_EQ(Lines(info.SampleFilesList.get()), Lines(w.SampleFilesList.get()));
    EXPECT_EQ(Lines(info.ConvFilesList.get()), Lines(w.ConvFilesList.get()));
    EXPECT_EQ(Lines(info.BackgrFilesList.get()), Lines(w.BackgrFilesList.get()));

    const TOptionsInfo& o = written.Options;
    EXPECT_EQ(options.SlidingRangeBegin, 1.5);
    EXPECT_EQ(options.SlidingRangeEnd, 8.25);
    EXPECT_EQ(options.SlidingUnitsType, o.SlidingUnitsType);
    EXPECT_EQ(options.SlidingStep, o.SlidingStep);
    EXPECT_EQ(options.SlidingWindowWidth, o.SlidingWindowWidth);
    EXPECT_EQ(options.Binning, o.Binning);
    EXPECT_EQ(options.ACNormalize, o.ACNormalize);
    EXPECT_EQ(options.LinearACTimeStep, o.LinearACTimeStep);
    EXPECT_EQ(options.LinearACChannelsCount, o.LinearACChannelsCount);
    EXPECT_EQ(options.LogACTimeStep, o.LogACTimeStep);
    EXPECT_EQ(options.LogACChannelsCount, o.LogACChannelsCount);
    EXPECT_EQ(options.ACType, o.ACType);
    EXPECT_EQ(options.ChannelsSetOrder, o.ChannelsSetOrder);
    EXPECT_EQ(options.IATDTimeStep, o.IATDTimeStep);
    EXPECT_EQ(options.IATDOffset, o.IATDOffset);
    EXPECT_EQ(options.IATDChannelsCount, o.IATDChannelsCount);
    EXPECT_EQ(options.LogIATDTimeStep, o.LogIATDTimeStep);
    EXPECT_EQ(options.LogIATDOffset, o.LogIATDOffset);
    EXPECT_EQ(options.LogIATDChannelsCount, o.LogIATDChannelsCount);
    EXPECT_EQ(options.IATDType, o.IATDType);
    EXPECT_EQ(options.IATDCoincidencePeakNo, o.IATDCoincidencePeakNo);
    EXPECT_EQ(options.IATDNumberOfPeaks, o.IATDNumberOfPeaks);
    EXPECT_EQ(options.IATDMode, o.IATDMode);
    EXPECT_EQ(options.MacroTimeChartsVisibility, o.MacroTimeChartsVisibility);
    EXPECT_EQ(options.FluorLifeTimeDependenceChartVisibility, o.FluorLifeTimeDependenceChartVisibility);
    EXPECT_EQ(options.TripletLifeTimeDependenceChartVisibility, o.TripletLifeTimeDependenceChartVisibility);
    EXPECT_EQ(options.IATDDependenceChartVisibility, o.IATDDependenceChartVisibility);
    EXPECT_EQ(options.CrosscorrDependenceChartVisibility, o.CrosscorrDependenceChartVisibility);
    EXPECT_EQ(options.CIProbability, o.CIProbability);

    EXPECT_EQ(StoredRangesOfText(text), written.Ranges);
}

TEST(ConfigFile, AMissingKeyIsSaidAndTheRestIsRead)
{
    TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    // Each key's neighbours are still read from the unchanged current line;
    // "IATDTimeStep" must not take the value of "LogIATDTimeStep".
    for (const std::string key : {"SampleGFactor34", "IATDTimeStep", "NumberOfDetectors", "CIProbability"}) {
        TMessageRecorder boxes;
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        const TConfigurationRead read = ReadConfiguration(WithoutKey(full, key), info, options);
        EXPECT_FALSE(read.NotSettings);
        EXPECT_EQ(read.Unread, std::vector<std::string>{"Could not find the parameter '" + key + "'"});
        // The reading shows no box: its caller shows one for the file.
        EXPECT_TRUE(boxes.Boxes.empty());
        EXPECT_EQ(info.SampleGFactor34, key == "SampleGFactor34" ? 1.0 : 1.2) << key;
        EXPECT_EQ(info.SampleDFactor, 1.3) << key;
        EXPECT_EQ(options.IATDTimeStep, key == "IATDTimeStep" ? 5e-8 : 7e-8) << key;
        EXPECT_EQ(options.LogIATDTimeStep, 9e-8) << key;
        EXPECT_EQ(options.CIProbability, key == "CIProbability" ? 0.67 : 0.95) << key;
    }
}

TEST(ConfigFile, KeysMatchOnlyAtTheStartOfALine)
{
    TMessageRecorder boxes;
    TChangedRecords written;
    // Paths that hold key texts and an end line inside a longer line.
    written.Info.SampleFilesList =
        List({"/m/MTClock=9/s.spc", "/m/x SampleFilesList end.spc", "/m/SetupFile=other.set"});
    const std::string text = ConfigurationText(written.Info, written.Options, written.Ranges);
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    EXPECT_TRUE(ReadConfiguration(text, info, options).Complete());
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(info.MTClock, 1.25e-8);
    EXPECT_EQ(Lines(info.SampleFilesList.get()), Lines(written.Info.SampleFilesList.get()));
    EXPECT_EQ(Lines(info.SetupFilesList.get()), std::vector<std::string>{"/data/setup.set"});
}

TEST(ConfigFile, NumbersAreWrittenWithAPointAndReadWithEither)
{
    TChangedRecords written;
    std::string text;
    {
        rtl::TDecimalSeparatorScope comma(',');
        text = ConfigurationText(written.Info, written.Options, written.Ranges);
    }
    EXPECT_NE(text.find("SampleGFactor12=1.1\r\n"), std::string::npos);
    EXPECT_NE(text.find("InitialRangeEnd=3.5\r\n"), std::string::npos);
    text = Replaced(text, "SampleGFactor12=1.1", "SampleGFactor12=1,5");
    text = Replaced(text, "InitialRangeEnd=3.5", "InitialRangeEnd=3,25");
    for (char separator : {'.', ','}) {
        rtl::TDecimalSeparatorScope scope(separator);
        TMessageRecorder boxes;
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        EXPECT_TRUE(ReadConfiguration(text, info, options).Complete());
        EXPECT_TRUE(boxes.Boxes.empty());
        EXPECT_EQ(info.SampleGFactor12, 1.5);
        EXPECT_EQ(StoredRangesOfText(text)[1].End, 3.25);
    }
}

TEST(ConfigFile, ListsAndRoutersFollowTheLayout)
{
    TChangedRecords written;
    // A scatter list is stored only with convolution, a background list only
    // with a background of its own.
    written.Info.IsConvolution = false;
    written.Info.UseSampleAsBackground = true;
    written.Info.NumberOfDetectors = 1;
    AssignRouters(written.Info, {6, 1, 2, 3});
    const std::string text = ConfigurationText(written.Info, written.Options, written.Ranges);
    EXPECT_EQ(text.find("ConvFilesList"), std::string::npos);
    EXPECT_EQ(text.find("BackgrFilesList"), std::string::npos);
    EXPECT_NE(text.find("\r\nChannel1Router=6\r\nChannel1Shift="), std::string::npos);

    TMessageRecorder boxes;
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    EXPECT_TRUE(ReadConfiguration(text, info, options).Complete());
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(info.Group1Routers.Count(), 1);
    EXPECT_EQ(info.Group1Routers.Value(0), 6);
    EXPECT_EQ(info.Group2Routers.Count(), 0);
    EXPECT_FALSE(info.ConvFilesList);
    EXPECT_FALSE(info.BackgrFilesList);

    // An empty line ends a block.
    const std::string cut = Replaced(text, "/data/s000.spc\r\n", "/data/s000.spc\r\n\r\n");
    TTeskDataSetInfo other;
    ReadConfiguration(cut, other, options);
    EXPECT_EQ(Lines(other.SampleFilesList.get()), std::vector<std::string>{"/data/s000.spc"});
}

// A list whose end line was lost ends at the next line of the layout: the
// keys after it stay keys, and a setting changed since is written and read
// back as it was set, not as the stale copy a swallowed block would keep.
TEST(ConfigFile, AListWithoutItsEndLineLosesNoOption)
{
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    struct TCase {
        const char* name;
        const char* cut;  // taken out of the written text
        std::vector<std::string> sample, scatter, background;
    };
    const std::vector<std::string> sample = {"/data/s000.spc", "/data/s001.spc"};
    const std::vector<std::string> scatter = {"/data/c000.spc"};
    const std::vector<std::string> background = {"/data/b 000.spc"};
    const TCase cases[] = {
        {"sample list before the scatter list", "SampleFilesList end\r\n\r\n", sample, scatter, background},
        {"scatter list before the background list", "ConvFilesList end\r\n\r\n", sample, scatter, background},
        {"background list before the options", "BackgrFilesList end\r\n\r\n", sample, scatter, background},
        {"scatter list before the first option key",
         "ConvFilesList end\r\n\r\nBackgrFilesList begin\r\n/data/b 000.spc\r\nBackgrFilesList "
         "end\r\n\r\n[Options]\r\n",
         sample,
         scatter,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder boxes;
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        ReadConfiguration(Replaced(full, c.cut, ""), info, options);
        EXPECT_EQ(Lines(info.SampleFilesList.get()), c.sample);
        EXPECT_EQ(Lines(info.ConvFilesList.get()), c.scatter);
        EXPECT_EQ(Lines(info.BackgrFilesList.get()), c.background);
        EXPECT_EQ(options.SlidingUnitsType, 2);

        // Changed, written and read again.
        options.SlidingUnitsType = 1;
        options.CIProbability = 0.5;
        const std::string again = ConfigurationText(info, options, written.Ranges);
        TTeskDataSetInfo info2;
        TOptionsInfo options2(nullptr);
        EXPECT_TRUE(ReadConfiguration(again, info2, options2).Complete());
        EXPECT_TRUE(boxes.Boxes.empty());
        EXPECT_EQ(options2.SlidingUnitsType, 1);
        EXPECT_EQ(options2.CIProbability, 0.5);
        EXPECT_EQ(options2.IATDMode, 2);
        EXPECT_EQ(Lines(info2.ConvFilesList.get()), c.scatter);
        EXPECT_EQ(StoredRangesOfText(again), written.Ranges);
    }
}

// A stored probability is checked as a typed one: one that is shown as 1, or
// lies outside 0 <= p < 1, is said and keeps the value the record had.
TEST(ConfigFile, AStoredProbabilityOutsideItsRangeIsRefused)
{
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    struct TCase {
        const char* stored;
        double read;  // what the record holds afterwards
        bool box;
    };
    const TCase cases[] = {
        {"0.9999999999999999", 0.67, true},
        {"1", 0.67, true},
        {"-0.5", 0.67, true},
        {"7E300", 0.67, true},
        {"0.999999999999999", 0.999999999999999, false},
        {"0", 0.0, false},
        {"0.95", 0.95, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        TMessageRecorder boxes;
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        const TConfigurationRead read = ReadConfiguration(
            Replaced(full, "CIProbability=0.95", std::string("CIProbability=") + c.stored), info, options);
        EXPECT_EQ(options.CIProbability, c.read);
        EXPECT_EQ(read.Unread, c.box ? std::vector<std::string>{"CIProbability must be between 0 and 1"}
                                     : std::vector<std::string>{});
        EXPECT_TRUE(boxes.Boxes.empty());
        // The fields before it are read.
        EXPECT_EQ(options.CrosscorrDependenceChartVisibility, false);
    }
}

// The lines of a text as the reader splits them.
std::vector<std::string> TextLines(const std::string& text)
{
    rtl::TStringList list;
    list.SetText(text);
    return Lines(&list);
}

// The key of a "key=value" line, "" for any other line.
std::string KeyOf(const std::string& line)
{
    const std::size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(0, equals);
}

// `text` with `count` bytes flipped at places and to values drawn from a
// fixed sequence, so every run damages the same bytes.
std::string Flipped(std::string text, int count, std::uint32_t seed)
{
    std::uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::size_t at = (state >> 8) % text.size();
        state = state * 1664525u + 1013904223u;
        text[at] = static_cast<char>(text[at] ^ (1 + (state >> 24) % 255));
    }
    return text;
}

std::string Junk(std::size_t size)
{
    std::string junk(size, '\0');
    std::uint32_t state = 11;
    for (char& c : junk) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return junk;
}

// A damaged file is read as the main window reads it at start: at most one
// box, naming the file and listing what could not be read, and every value
// whose line survived is taken, the others keep their defaults. Compared
// key by key with the file written from known records, after writing the
// records read back as the window does at exit.
TEST(ConfigFile, ADamagedFileGivesOneBoxAndEveryReadableValueIsTaken)
{
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    TTeskDataSetInfo defaultInfo;
    TOptionsInfo defaultOptions(nullptr);
    const std::vector<std::string> defaults =
        TextLines(ConfigurationText(defaultInfo, defaultOptions, TStoredRanges{}));
    const auto defaultLine = [&defaults](const std::string& key) -> std::optional<std::string> {
        for (const std::string& line : defaults)
            if (KeyOf(line) == key) return line;
        return std::nullopt;
    };
    // What an older program wrote: no measurement kind, no chart
    // visibilities, no probability.
    std::string older = full;
    for (const char* key : {"IsReference", "ReferenceLifeTime", "CalcAbsTime", "MacroTimeChartsVisibility",
                            "FluorLifeTimeDependenceChartVisibility", "TripletLifeTimeDependenceChartVisibility",
                            "IATDDependenceChartVisibility", "CrosscorrDependenceChartVisibility", "CIProbability"})
        older = WithoutKey(older, key);

    struct TCase {
        const char* name;
        std::string text;
        bool settings;       // read as a settings file
        std::size_t unread;  // lines the box counts (listed and "more")
    };
    const TCase cases[] = {
        {"empty", "", false, 0},
        {"4 kB of junk", Junk(4096), false, 0},
        {"a foreign settings file", "[General]\r\nlanguage=de\r\ngeometry=@ByteArray(1)\r\n", false, 0},
        // Cut inside the background list: the two sliding range keys and
        // the 27 options keys after them.
        {"cut at half", full.substr(0, full.size() / 2), true, 29},
        // The five visibilities and the probability; the measurement kind
        // is its default without a word, as such a file always meant.
        {"an older file", older, true, 6},
        // The flips damage the section line, the names of 17 keys read with
        // a box (NumberOfDetectors among them, so the routers read are
        // those of two detectors) and 5 values (EnTrD "2]5y",
        // ReferenceLifeTime "3\x10" "75", Binning, LogIATDTimeStep, and
        // EnTrFDonor, whose line end went and took in the line of
        // SampleTeskDataType, which is lost with it).
        {"40 flipped bytes", Flipped(full, 40, 5), true, 23},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder folder;
        const std::string fileName = folder.File("Velkor.ini");
        rtl::WriteFileAtomically(fileName, c.text);
        TMessageRecorder boxes;
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        const std::string text = ReadConfigurationFile(fileName, info, options);
        EXPECT_EQ(text, c.text);

        // The box.
        const bool complete = c.settings && c.unread == 0;
        ASSERT_EQ(boxes.Boxes.size(), complete ? 0u : 1u);
        std::vector<std::string> listed;
        if (!complete) {
            const rtl::TMessageBoxRequest& box = boxes.Boxes[0];
            EXPECT_EQ(box.Caption, "Import Error");
            EXPECT_EQ(box.Icon, rtl::TMsgIcon::Warning);
            const std::string outcome =
                "\n\nThe settings not read keep their default values; the whole file is "
                "written anew when the program closes.";
            ASSERT_GE(box.Text.size(), outcome.size());
            EXPECT_EQ(box.Text.substr(box.Text.size() - outcome.size()), outcome);
            if (!c.settings) {
                EXPECT_EQ(box.Text, "'" + fileName +
                                        "' is no settings file: it holds no [Configuration] section. Nothing was "
                                        "read from it." +
                                        outcome);
            } else {
                const std::string head = "Some settings could not be read from '" + fileName + "':\n\n";
                ASSERT_EQ(box.Text.rfind(head, 0), 0u) << box.Text;
                std::stringstream body(box.Text.substr(head.size(), box.Text.size() - head.size() - outcome.size()));
                for (std::string line; std::getline(body, line);) listed.push_back(line);
                // A long list ends in a count: the box stays on a screen.
                ASSERT_LE(listed.size(), MaxListedUnread);
                std::size_t counted = listed.size();
                if (int more = 0; !listed.empty() && std::sscanf(listed.back().c_str(), "and %d more.", &more) == 1) {
                    listed.pop_back();
                    counted = listed.size() + static_cast<std::size_t>(more);
                }
                EXPECT_EQ(counted, c.unread) << box.Text;
            }
        }

        // Written again, as at exit: each key line that survived whole is
        // its written value, each key with no line at all its default.
        const std::vector<std::string> damaged = c.settings ? TextLines(c.text) : std::vector<std::string>{};
        const auto survived = [&damaged](const std::string& line) {
            return std::find(damaged.begin(), damaged.end(), line) != damaged.end();
        };
        const auto present = [&damaged](const std::string& key) {
            return std::any_of(damaged.begin(), damaged.end(),
                               [&key](const std::string& line) { return line.rfind(key + "=", 0) == 0; });
        };
        TStoredRanges ranges = StoredRangesOfText(text);
        ranges[static_cast<std::size_t>(TRangeKind::Sliding)] = {options.SlidingRangeBegin, options.SlidingRangeEnd};
        const std::vector<std::string> again = TextLines(ConfigurationText(info, options, ranges));
        const auto rewritten = [&again](const std::string& key) -> std::optional<std::string> {
            for (const std::string& line : again)
                if (KeyOf(line) == key) return line;
            return std::nullopt;
        };
        // The router keys follow the layout read.
        const bool layout = survived("IsPolarization=0") && survived("NumberOfDetectors=4");
        int taken = 0;
        for (const std::string& line : TextLines(full)) {
            const std::string key = KeyOf(line);
            if (key.empty() || (!layout && key.find("Router") != std::string::npos)) continue;
            const bool whole = survived(line);
            if (whole) {
                EXPECT_EQ(rewritten(key), line);
                ++taken;
            } else if (!present(key)) {
                EXPECT_EQ(rewritten(key), defaultLine(key)) << key;
            }
            // Every key the box names lost its line.
            for (const std::string& said : listed) {
                if (said.find("parameter '" + key + "'") != std::string::npos) {
                    EXPECT_FALSE(whole) << said;
                }
            }
        }
        if (!c.settings) {
            EXPECT_EQ(taken, 0);
        }

        // The file lists: a block that survived whole is taken, one that
        // is gone leaves the list absent.
        using TListMember = std::unique_ptr<rtl::TStringList> TTeskDataSetInfo::*;
        for (const auto& [name, member] :
             {std::pair<std::string, TListMember>{"SampleFilesList", &TTeskDataSetInfo::SampleFilesList},
              std::pair<std::string, TListMember>{"ConvFilesList", &TTeskDataSetInfo::ConvFilesList},
              std::pair<std::string, TListMember>{"BackgrFilesList", &TTeskDataSetInfo::BackgrFilesList}}) {
            const rtl::TStringList* wrote = (written.Info.*member).get();
            std::string block = name + " begin\r\n";
            for (const std::string& file : Lines(wrote)) block += file + "\r\n";
            block += name + " end\r\n";
            if (c.settings && c.text.find(block) != std::string::npos) {
                EXPECT_EQ(Lines((info.*member).get()), Lines(wrote)) << name;
            } else if (!survived(name + " begin")) {
                EXPECT_EQ((info.*member).get(), nullptr) << name;
            }
        }
    }
}

// The records read back from a text and written again, as the window does
// at exit: the sliding range comes from the options, the others from the
// text's range keys.
std::string WrittenAgain(const std::string& text, TConfigurationRead& read)
{
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    read = ReadConfiguration(text, info, options);
    TStoredRanges ranges = StoredRangesOfText(text);
    ranges[static_cast<std::size_t>(TRangeKind::Sliding)] = {options.SlidingRangeBegin, options.SlidingRangeEnd};
    return ConfigurationText(info, options, ranges);
}

// The file's lines regrouped: each section's line, its key lines put in
// another order by `order`, then the lines of its file lists as they were.
template <class TOrder>
std::string Reordered(const std::string& text, TOrder order)
{
    std::vector<std::string> out;
    std::vector<std::string> keys;
    std::vector<std::string> rest;
    const auto flush = [&] {
        order(keys);
        out.insert(out.end(), keys.begin(), keys.end());
        out.insert(out.end(), rest.begin(), rest.end());
        keys.clear();
        rest.clear();
    };
    bool inList = false;
    for (const std::string& line : TextLines(text)) {
        if (!line.empty() && line.front() == '[') {
            flush();
            out.push_back(line);
            continue;
        }
        const bool listLine = inList || line.ends_with(" begin");
        inList = listLine && !line.ends_with(" end");
        (listLine || KeyOf(line).empty() ? rest : keys).push_back(line);
    }
    flush();
    return Crlf(out);
}

// The text with the lines of keys `a` and `b` swapped.
std::string Swapped(const std::string& text, const std::string& a, const std::string& b)
{
    std::vector<std::string> lines = TextLines(text);
    const auto line = [&lines](const std::string& key) {
        return std::find_if(lines.begin(), lines.end(), [&key](const std::string& l) { return KeyOf(l) == key; });
    };
    std::iter_swap(line(a), line(b));
    return Crlf(lines);
}

// The text with the file lists ahead of every key of their section.
std::string ListsFirst(const std::string& text)
{
    std::vector<std::string> lines = TextLines(text);
    const auto first = std::find(lines.begin(), lines.end(), "[Configuration]") + 1;
    const auto lists = std::find(lines.begin(), lines.end(), "SampleFilesList begin") - 1;
    const auto options = std::find(lines.begin(), lines.end(), "[Options]") - 1;
    std::rotate(first, lists, options);
    return Crlf(lines);
}

// Keys stand in any order: each is found on from the previous key, as the
// program writes them, else anywhere in its section. Every value is taken,
// so the records written again are the file's own values.
TEST(ConfigFile, KeysInAnyOrderGiveEveryValue)
{
    TMessageRecorder boxes;
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    const auto byName = [](std::vector<std::string>& keys) { std::sort(keys.begin(), keys.end()); };
    const auto reversed = [](std::vector<std::string>& keys) { std::reverse(keys.begin(), keys.end()); };
    const std::pair<const char*, std::string> cases[] = {
        {"MTClock and TimeStep swapped", Swapped(full, "MTClock", "TimeStep")},
        {"the first and last keys swapped",
         Swapped(Swapped(full, "IsPolarization", "SampleTeskDataType"), "SlidingRangeBegin", "CIProbability")},
        {"sorted by name", Reordered(full, byName)},
        {"reversed", Reordered(full, reversed)},
        {"lists first", ListsFirst(full)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ASSERT_NE(text, full);
        TConfigurationRead read;
        EXPECT_EQ(WrittenAgain(text, read), full);
        EXPECT_TRUE(read.Complete()) << (read.Unread.empty() ? "" : read.Unread[0]);
    }
    EXPECT_TRUE(boxes.Boxes.empty());

    // A key that stands twice: the line in the written order wins over one
    // above it, as a file read in order always took it.
    const std::string twice = Replaced(full, "[Configuration]\r\n", "[Configuration]\r\nTimeStep=99\r\n");
    TConfigurationRead read;
    EXPECT_EQ(WrittenAgain(twice, read), full);
    EXPECT_TRUE(read.Complete());
}

// Reading stays linear in the file's size: ten megabytes of line ends, or
// of lines that look like keys, before or inside a valid file are read
// within the test's normal run (no line is copied for a look-up, the text is
// split once), and every value is still taken.
TEST(ConfigFile, ALargeOrOddFileIsReadInOnePass)
{
    TMessageRecorder boxes;
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    constexpr std::size_t Size = 10 << 20;
    std::string keyLike;
    keyLike.reserve(Size);
    for (int i = 0; keyLike.size() < Size; ++i) keyLike += "k" + std::to_string(i % 1000) + "=\r\n";
    std::string crlf;
    for (std::size_t i = 0; i < Size / 2; ++i) crlf += "\r\n";
    const std::pair<const char*, std::string> cases[] = {
        {"CR LF before the file", crlf + full},
        {"key-like lines before the file", keyLike + full},
        {"line ends inside the options", Replaced(full, "[Options]\r\n", "[Options]\r\n" + std::string(Size, '\n'))},
    };
    TTempFolder folder;
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const std::string fileName = folder.File("Velkor.ini");
        rtl::WriteFileAtomically(fileName, text);
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        EXPECT_EQ(ReadConfigurationFile(fileName, info, options).size(), text.size());
        TStoredRanges ranges = StoredRangesOfText(text);
        ranges[static_cast<std::size_t>(TRangeKind::Sliding)] = {options.SlidingRangeBegin, options.SlidingRangeEnd};
        EXPECT_EQ(ConfigurationText(info, options, ranges), full);
    }
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST(ConfigFile, StoredRangesWithoutTheKeysAreZero)
{
    TMessageRecorder boxes;
    EXPECT_EQ(StoredRangesOfText("[Options]\r\nCompoundRangeEnd=4\r\nInitialRangeBegin=x"),
              (TStoredRanges{TStoredRange{}, TStoredRange{}, TStoredRange{0, 4}, TStoredRange{}}));
    EXPECT_TRUE(boxes.Boxes.empty());
}

// A settings file read as the program reads it at start, and the file it
// writes at exit.
struct TStartAndClose {
    std::string FileName;
    std::vector<rtl::TMessageBoxRequest> Boxes;  // at start
    std::string Written;                         // at exit
};

TStartAndClose StartAndClose(const std::string& text)
{
    TTempFolder folder;
    TStartAndClose run{folder.File("Velkor.ini"), {}, {}};
    rtl::WriteFileAtomically(run.FileName, text);
    TMessageRecorder boxes;
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    ReadConfigurationFile(run.FileName, info, options);
    TStoredRanges ranges = StoredRangesOfText(text);
    ranges[static_cast<std::size_t>(TRangeKind::Sliding)] = {options.SlidingRangeBegin, options.SlidingRangeEnd};
    run.Boxes = boxes.Boxes;
    run.Written = ConfigurationText(info, options, ranges);
    return run;
}

// "Apply stored Selection" on each tab of the frame reads the stored
// ranges, except the keys in `missing`: those give no value and are said in
// one box per tab.
void ExpectStoredSelection(const std::string& text, const TStoredRanges& stored,
                           const std::vector<std::string>& missing)
{
    TTempFolder folder;
    const std::string fileName = folder.File("Velkor.ini");
    rtl::WriteFileAtomically(fileName, text);
    const std::vector<std::vector<TRangeKind>> tabs = {
        {TRangeKind::Initial, TRangeKind::Sliding}, {TRangeKind::Compound}, {TRangeKind::Background}};
    for (const std::vector<TRangeKind>& tab : tabs) {
        std::vector<std::string> keys;
        std::vector<std::optional<double>> expected;
        std::string said;
        for (const TRangeKey& key : StoredRangeKeyLines) {
            if (std::find(tab.begin(), tab.end(), key.Kind) == tab.end()) continue;
            keys.emplace_back(key.Key);
            const TStoredRange& range = stored[static_cast<std::size_t>(key.Kind)];
            if (std::find(missing.begin(), missing.end(), key.Key) != missing.end()) {
                expected.emplace_back();
                said += std::string("\nCould not find the parameter '") + key.Key + "'";
            } else {
                expected.emplace_back(key.Begin ? range.Begin : range.End);
            }
        }
        SCOPED_TRACE(keys[0]);
        TMessageRecorder boxes;
        std::vector<std::optional<double>> values;
        ASSERT_TRUE(ReadStoredRangesFile(fileName, keys, values));
        EXPECT_EQ(values, expected);
        if (said.empty()) {
            EXPECT_TRUE(boxes.Boxes.empty());
            continue;
        }
        EXPECT_EQ(boxes.Boxes.size(), 1u);
        for (const rtl::TMessageBoxRequest& box : boxes.Boxes) {
            EXPECT_EQ(box.Text, "Some settings could not be read from '" + fileName + "':\n" + said +
                                    "\n\nThe ranges not read stay as they are.");
            EXPECT_EQ(box.Caption, "Import Error");
        }
    }
}

// Another settings file of other values (every stored one but a few flags
// differs from TChangedRecords'), kept under a section of another name, as
// an older copy pasted into the file would be.
std::string ForeignSection(const std::string& name)
{
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    info.IsReference = true;
    info.ReferenceLifeTime = 5;
    info.IsBackground = true;
    info.SetupFilesList = List({"/old/setup.set"});
    info.SampleFilesList = List({"/old/s.spc"});
    info.ConvFilesList = List({"/old/c.spc"});
    info.BackgrFilesList = List({"/old/b.spc"});
    const TStoredRanges ranges = {TStoredRange{101, 102}, TStoredRange{103, 104}, TStoredRange{105, 106},
                                  TStoredRange{107, 108}};
    const std::string text = Replaced(ConfigurationText(info, options, ranges), "[Configuration]", name);
    return Replaced(text, "\r\n\r\n[Options]", "");
}

// The text with its lines `first` to `last` moved to just after the line
// `header`.
std::string MovedUnder(const std::string& text, const std::string& first, const std::string& last,
                       const std::string& header)
{
    std::vector<std::string> lines = TextLines(text);
    const auto from = std::find(lines.begin(), lines.end(), first);
    const auto to = std::find(from, lines.end(), last);
    EXPECT_NE(to, lines.end()) << first;
    std::vector<std::string> moved(from, to + 1);
    lines.erase(from, to + 1);
    lines.insert(std::find(lines.begin(), lines.end(), header) + 1, moved.begin(), moved.end());
    return Crlf(lines);
}

// A section of another name, before or after either of ours, gives none of
// its values: every key, file list and stored range comes from its own
// section, whatever order the keys stand in, and the file written at exit
// is the file read, byte for byte.
TEST(ConfigFile, AnotherSectionGivesNoValue)
{
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    const std::string old = ForeignSection("[Old]");
    const auto reversed = [](std::vector<std::string>& keys) { std::reverse(keys.begin(), keys.end()); };
    const std::pair<const char*, std::string> orders[] = {
        {"as written", full},
        {"MTClock and TimeStep swapped", Swapped(full, "MTClock", "TimeStep")},
        {"the first and last keys swapped",
         Swapped(Swapped(full, "IsPolarization", "SampleTeskDataType"), "SlidingRangeBegin", "CIProbability")},
        {"reversed", Reordered(full, reversed)},
        {"lists first", ListsFirst(full)},
    };
    using TPlace = std::string (*)(const std::string& text, const std::string& old);
    const std::pair<const char*, TPlace> places[] = {
        {"before [Configuration]", [](const std::string& text, const std::string& old) { return old + "\r\n" + text; }},
        {"between the sections",
         [](const std::string& text, const std::string& old) {
             return Replaced(text, "[Options]", old + "\r\n[Options]");
         }},
        {"after [Options]", [](const std::string& text, const std::string& old) { return text + "\r\n" + old; }},
    };
    for (const auto& [order, ordered] : orders) {
        for (const auto& [place, put] : places) {
            SCOPED_TRACE(std::string(order) + ", [Old] " + place);
            const std::string text = put(ordered, old);
            const TStartAndClose run = StartAndClose(text);
            EXPECT_TRUE(run.Boxes.empty()) << (run.Boxes.empty() ? "" : run.Boxes[0].Text);
            EXPECT_EQ(run.Written, full);
            ExpectStoredSelection(text, written.Ranges, {});
        }
    }

    // A file without any section line is read as it always was.
    const std::string bare = Replaced(Replaced(full, "[Configuration]\r\n", ""), "\r\n\r\n[Options]", "");
    const TStartAndClose run = StartAndClose(bare);
    EXPECT_TRUE(run.Boxes.empty());
    EXPECT_EQ(run.Written, full);
    ExpectStoredSelection(bare, written.Ranges, {});
}

// A key, file list or range that its own section lacks is missing, though
// the other section and sections of other names before and after hold it:
// the start's box names a missing key, its field keeps its value, and the
// file written at exit holds that value.
TEST(ConfigFile, AKeyUnderAnotherSectionIsMissing)
{
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    const TTeskDataSetInfo defaultInfo;
    const TOptionsInfo defaultOptions(nullptr);
    const auto moved = [&full](const std::string& first, const std::string& last, const std::string& header) {
        return MovedUnder(full, first, last, header);
    };
    struct TCase {
        const char* name;
        std::string text;
        std::vector<std::string> missing;            // named in the start's box
        std::vector<std::string> missingRanges;      // named by "Apply stored Selection"
        std::function<void(TChangedRecords&)> read;  // the written records as read
    };
    const TCase cases[] = {
        {"a key of each section under the other",
         MovedUnder(moved("TimeStep=0.0125", "TimeStep=0.0125", "[Options]"), "IATDMode=2", "IATDMode=2",
                    "[Configuration]"),
         {"TimeStep", "IATDMode"},
         {},
         [&](TChangedRecords& r) {
             r.Info.TimeStep = defaultInfo.TimeStep;
             r.Options.IATDMode = defaultOptions.IATDMode;
         }},
        // Each section's first key, looked for from the top of the section.
        {"the first key of each section under the other",
         MovedUnder(moved("IsPolarization=0", "IsPolarization=0", "[Options]"), "SlidingRangeBegin=1.5",
                    "SlidingRangeBegin=1.5", "[Configuration]"),
         {"IsPolarization", "SlidingRangeBegin"},
         {"SlidingRangeBegin"},
         [&](TChangedRecords& r) {
             // Polarization with the second channel set reads the routers
             // of detectors 3 and 4.
             r.Info.IsPolarization = defaultInfo.IsPolarization;
             AssignRouters(r.Info, {5, 6, 7, 4});
             r.Ranges[static_cast<std::size_t>(TRangeKind::Sliding)].Begin = defaultOptions.SlidingRangeBegin;
         }},
        {"a stored range under [Configuration]",
         moved("CompoundRangeEnd=0.75", "CompoundRangeEnd=0.75", "[Configuration]"),
         {},
         {"CompoundRangeEnd"},
         [](TChangedRecords& r) { r.Ranges[static_cast<std::size_t>(TRangeKind::Compound)].End = 0; }},
        {"a file list under [Options]",
         moved("SampleFilesList begin", "SampleFilesList end", "[Options]"),
         {},
         {},
         [](TChangedRecords& r) { r.Info.SampleFilesList.reset(); }},
        {"a file list only in other sections",
         Replaced(full, "ConvFilesList begin\r\n/data/c000.spc\r\nConvFilesList end\r\n\r\n", ""),
         {},
         {},
         [](TChangedRecords& r) { r.Info.ConvFilesList.reset(); }},
        {"the setup file only in other sections",
         Replaced(full, "SetupFile=/data/setup.set\r\n", ""),
         {},
         {},
         [](TChangedRecords& r) { r.Info.SetupFilesList.reset(); }},
        // A missing measurement kind is its default without a word.
        {"a measurement kind under [Options]",
         moved("IsReference=1", "IsReference=1", "[Options]"),
         {},
         {},
         [&](TChangedRecords& r) { r.Info.IsReference = defaultInfo.IsReference; }},
        // Another section's line ends a list that lost its end line.
        {"a list without its end line before another section",
         Replaced(full, "BackgrFilesList end\r\n\r\n", "[Older]\r\n/old/b.spc\r\n"),
         {},
         {},
         [](TChangedRecords&) {}},
    };
    const std::string before = ForeignSection("[Old]");
    const std::string after = ForeignSection("[Older]");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = before + "\r\n" + c.text + "\r\n" + after;
        const TStartAndClose run = StartAndClose(text);
        TChangedRecords expected;
        c.read(expected);
        EXPECT_EQ(run.Written, ConfigurationText(expected.Info, expected.Options, expected.Ranges));
        if (c.missing.empty()) {
            EXPECT_TRUE(run.Boxes.empty()) << (run.Boxes.empty() ? "" : run.Boxes[0].Text);
        } else {
            std::string said;
            for (const std::string& key : c.missing) said += "\nCould not find the parameter '" + key + "'";
            EXPECT_EQ(run.Boxes.size(), 1u);
            for (const rtl::TMessageBoxRequest& box : run.Boxes) {
                EXPECT_EQ(box.Text, "Some settings could not be read from '" + run.FileName + "':\n" + said +
                                        "\n\nThe settings not read keep their default values; the whole file is "
                                        "written anew when the program closes.");
                EXPECT_EQ(box.Caption, "Import Error");
                EXPECT_EQ(box.Icon, rtl::TMsgIcon::Warning);
            }
        }
        ExpectStoredSelection(text, expected.Ranges, c.missingRanges);
    }
}

// A section line is matched as a person writes it: another case, blanks
// around the line or inside the brackets, an editor's byte-order mark at
// the start. Each still holds its own keys, and a section of another name
// before or after it gives none of its values (its TimeStep, ranges and
// lists differ from ours). A lost section line takes its keys only from
// where no section of another name stands; a misspelt one is such a
// section, so its keys are missing and said.
TEST(ConfigFile, SectionLinesAsAPersonWritesThem)
{
    const TChangedRecords written;
    const std::string full = ConfigurationText(written.Info, written.Options, written.Ranges);
    const std::string old = ForeignSection("[Old]");
    const std::string older = ForeignSection("[Older]");
    const auto lines = [&full](const std::string& configuration, const std::string& options) {
        return Replaced(Replaced(full, "[Configuration]", configuration), "[Options]", options);
    };
    const auto around = [&](const std::string& text) { return old + "\r\n" + text + "\r\n" + older; };
    // A mark at the start of the file: the other sections follow ours.
    const auto marked = [&](const std::string& configuration, const std::string& options) {
        return "\xEF\xBB\xBF" +
               Replaced(lines(configuration, options), "\r\n" + options, "\r\n" + old + "\r\n" + options) + "\r\n" +
               older;
    };
    struct TCase {
        const char* name;
        std::string text;
        bool configurationRead;
    };
    const TCase cases[] = {
        {"another case", around(lines("[configuration]", "[OPTIONS]")), true},
        {"blanks around the line", around(lines("  [Configuration]\t", "\t[Options] ")), true},
        {"blanks inside the brackets", around(lines("[ Configuration ]", "[\tOptions  ]")), true},
        {"a byte-order mark", marked("[Configuration]", "[Options]"), true},
        {"a byte-order mark, blanks and case", marked(" [ CONFIGURATION ] ", "[ options]"), true},
        {"the [Options] line lost", around(Replaced(full, "\r\n[Options]", "")), true},
        {"the [Configuration] line lost", Replaced(full, "[Configuration]\r\n", "") + "\r\n" + older + "\r\n" + old,
         true},
        {"a misspelt [Configuration] line", around(lines("[Configuratiom]", "[Options]")), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TStartAndClose run = StartAndClose(c.text);
        if (c.configurationRead) {
            EXPECT_TRUE(run.Boxes.empty()) << (run.Boxes.empty() ? "" : run.Boxes[0].Text);
            EXPECT_EQ(run.Written, full);
        } else {
            // Not one of its values is taken, from there or from [Old]: the
            // configuration is written back as the defaults, the options
            // as they were.
            ASSERT_EQ(run.Boxes.size(), 1u);
            EXPECT_NE(run.Boxes[0].Text.find("Could not find the parameter 'IsPolarization'"), std::string::npos);
            EXPECT_NE(run.Boxes[0].Text.find("Could not find the parameter 'TimeStep'"), std::string::npos);
            EXPECT_EQ(run.Boxes[0].Text.find("'SlidingStep'"), std::string::npos);
            TTeskDataSetInfo defaults;
            AssignRouters(defaults, {DefaultRouter(1), DefaultRouter(2), DefaultRouter(3), DefaultRouter(4)});
            EXPECT_EQ(run.Written, ConfigurationText(defaults, written.Options, written.Ranges));
        }
        ExpectStoredSelection(c.text, written.Ranges, {});
    }
}

TEST(ConfigFile, FileIsBesideTheProgramOrInTheConfigurationFolder)
{
    EXPECT_EQ(ConfigFileNameFor("/opt/velkor/bin/", true, "/home/u/.config"), "/opt/velkor/bin/Velkor.ini");
    EXPECT_EQ(ConfigFileNameFor("/opt/velkor/bin/", false, "/home/u/.config"), "/home/u/.config/Velkor/Velkor.ini");
}

TEST(MeasurementImport, FilePatternOfTheCaption)
{
    struct TCase {
        std::vector<std::string> Files;
        std::string Pattern;
    };
    const TCase cases[] = {
        {{"/d/sample001.spc", "/d/sample002.spc"}, "sample*.spc"},
        {{"/d/ab.ptu"}, "*.ptu"},
        {{"/d/run5000"}, "run5*"},
        {{}, ""},
    };
    for (const TCase& c : cases) {
        auto list = List(c.Files);
        EXPECT_EQ(DataTypeOfFileList(list.get()), c.Pattern);
    }
    EXPECT_EQ(DataTypeOfFileList(nullptr), "");
}

TEST(MeasurementImport, WhatALoadDoesToAMeasurement)
{
    using L = TMeasurementLoad;
    struct TCase {
        bool Force, HasReader, Reload, Recalc, Log;
        L Load;
    };
    const TCase cases[] = {
        {true, true, false, false, false, L::Reload},      {false, false, false, false, false, L::Reload},
        {false, true, true, false, false, L::Reload},      {false, true, false, true, true, L::Reload},
        {false, true, false, true, false, L::Recalculate}, {false, true, false, false, true, L::Keep},
    };
    for (const TCase& c : cases) EXPECT_EQ(MeasurementLoadOf(c.Force, c.HasReader, c.Reload, c.Recalc, c.Log), c.Load);
}

TEST(MeasurementImport, ReaderByBoardType)
{
    const auto files = List({"/d/a.spc", "/d/b.spc"});
    struct TCase {
        const char* Type;
        const char* Board;
    };
    for (const TCase& c :
         {TCase{"SPC 830", "SPC 830"}, TCase{"SPC 402/432", "SPC 402/432"}, TCase{"SPC 6x0/256ch", "SPC 402/432"},
          TCase{"SPC 401/431", "SPC 401/431"}, TCase{"SPC 6x0/4096ch", "SPC 401/431"}}) {
        auto source = CreateFlowSource(c.Type, *files);
        auto* spc = dynamic_cast<TSPCFlowSource*>(source.get());
        ASSERT_NE(spc, nullptr) << c.Type;
        std::string board;
        EXPECT_EQ(spc->GetBoardName(board), c.Board);
        EXPECT_EQ(spc->FileNames, (std::vector<std::string>{"/d/a.spc", "/d/b.spc"}));
    }
    auto pico = CreateFlowSource("PicoQuant", *files);
    ASSERT_NE(dynamic_cast<TPicoQuantFlowSource*>(pico.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TPicoQuantFlowSource*>(pico.get())->FileName, "/d/a.spc");
    EXPECT_EQ(CreateFlowSource("SPC 999", *files), nullptr);
}

TEST(ConfigFile, FileIsWrittenWholeOrNotAtAll)
{
    TTempFolder folder;
    const std::string name = folder.File("sub/Velkor.ini");
    ASSERT_EQ(SaveConfigurationFile(name, "a=1\r\nb=2").End, TSettingsWrite::Written);
    EXPECT_EQ(rtl::ReadWholeFile(name), "a=1\r\nb=2");
    ASSERT_EQ(SaveConfigurationFile(name, "c=3").End, TSettingsWrite::Written);
    EXPECT_EQ(rtl::ReadWholeFile(name), "c=3");

    // A target that cannot be replaced leaves nothing behind.
    std::filesystem::create_directory(folder.File("taken"));
    std::filesystem::create_directory(folder.File("taken/Velkor.ini"));
    const TSettingsWrite refused = SaveConfigurationFile(folder.File("taken/Velkor.ini"), "x=1");
    EXPECT_EQ(refused.End, TSettingsWrite::Failed);
    EXPECT_EQ(SettingsNotWrittenText(folder.File("taken/Velkor.ini"), refused),
              "Can not write settings to ini file \"" + folder.File("taken/Velkor.ini") +
                  "\".\n\nIs a directory.\n\nThe file was left as it was: the settings of this session are not "
                  "saved.");
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("taken/Velkor.ini")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("taken")), {}), 1);
}
