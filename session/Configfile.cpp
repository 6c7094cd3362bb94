#include "session/Configfile.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "SysLib/Conversions.h"
#include "SysLib/Ioconfig.h"
#include "session/Configlines.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

const std::string* ConfigFileNameOverride = nullptr;

namespace {

const char* const LineEnd = "\r\n";

std::string Bool(bool value)
{
    return value ? "1" : "0";
}
std::string Int(int value)
{
    return rtl::IntToStr(value);
}
// Every number is written with '.', so that the file reads back under any
// locale.
std::string Number(double value)
{
    return FloatToPointText(value);
}

void AddList(std::vector<std::string>& lines, const rtl::TStringList* list, const std::string& name)
{
    if (list == nullptr || list->Count() == 0) return;
    lines.emplace_back();
    lines.push_back(name + " begin");
    for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
    lines.push_back(name + " end");
}

// Every key the file holds, in both sections.
constexpr const char* KnownKeys[] = {
    "IsPolarization",
    "IsConvolution",
    "IsBackground",
    "UseSampleAsBackground",
    "IsSolution",
    "MTClock",
    "TimeStep",
    "NumberOfDetectors",
    "ADCChannelsCount",
    "ActiveChannelsSet",
    "Channel1Router",
    "Channel2Router",
    "Channel3Router",
    "Channel4Router",
    "Channel1Shift",
    "Channel2Shift",
    "Channel3Shift",
    "Channel4Shift",
    "ScatterShift12",
    "ScatterShift34",
    "SampleGFactor12",
    "SampleGFactor34",
    "SampleDFactor",
    "ScatterGFactor12",
    "ScatterGFactor34",
    "ScatterDFactor",
    "EnTrD",
    "EnTrL",
    "EnTrFAcceptor",
    "EnTrFDonor",
    "SampleTeskDataType",
    "SetupFile",
    "IsReference",
    "ReferenceLifeTime",
    "CalcAbsTime",
    "InitialRangeBegin",
    "InitialRangeEnd",
    "SlidingRangeBegin",
    "SlidingRangeEnd",
    "CompoundRangeBegin",
    "CompoundRangeEnd",
    "BackgroundRangeBegin",
    "BackgroundRangeEnd",
    "SlidingUnitsType",
    "SlidingStep",
    "SlidingWindowWidth",
    "Binning",
    "ACNormalize",
    "LinearACTimeStep",
    "LinearACChannelsCount",
    "LogACTimeStep",
    "LogACChannelsCount",
    "ACType",
    "ChannelsSetOrder",
    "IATDTimeStep",
    "IATDOffset",
    "IATDChannelsCount",
    "LogIATDTimeStep",
    "LogIATDOffset",
    "LogIATDChannelsCount",
    "IATDType",
    "IATDCoincidencePeakNo",
    "IATDNumberOfPeaks",
    "IATDMode",
    "MacroTimeChartsVisibility",
    "FluorLifeTimeDependenceChartVisibility",
    "TripletLifeTimeDependenceChartVisibility",
    "IATDDependenceChartVisibility",
    "CrosscorrDependenceChartVisibility",
    "CIProbability",
};
constexpr const char* ListNames[] = {"SampleFilesList", "ConvFilesList", "BackgrFilesList"};

bool IsKnownKey(std::string_view key)
{
    // Looked up for every line of a file, which may be a large one.
    static const std::vector<std::string_view> sorted = [] {
        std::vector<std::string_view> keys(std::begin(KnownKeys), std::end(KnownKeys));
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

// The list whose begin (or end) line `line` is; -1 for any other line.
int ListOfLine(std::string_view line, std::string_view suffix)
{
    for (std::size_t i = 0; i < std::size(ListNames); ++i) {
        const std::string_view name = ListNames[i];
        if (line.size() == name.size() + suffix.size() && line.substr(0, name.size()) == name &&
            line.substr(name.size()) == suffix)
            return static_cast<int>(i);
    }
    return -1;
}

// A line of the file's own layout, which no file path is: a section
// header, a list's begin or end line, or a known key's line.
bool IsLayoutLine(std::string_view line)
{
    if (IsOwnSectionLine(line)) return true;
    if (ListOfLine(line, " begin") >= 0 || ListOfLine(line, " end") >= 0) return true;
    const std::size_t equals = line.find('=');
    return equals != std::string_view::npos && IsKnownKey(line.substr(0, equals));
}

// ASCII letters compared without case, as a string list compares names.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The key reader of this file: "key=" at the start of a line, numbers with
// '.' or ','. The text is split once; a key is taken only from its own
// section (TConfigLines), looked for on from the line of the previous key
// found, as the program writes them, and when it is not there anywhere in
// its section, so that a file whose lines were reordered (by hand, or
// sorted by a tool) still gives every value. What cannot be found or
// converted is kept in Unread rather than shown, so that a damaged file
// gives one box for all of it and every value after a bad one is still
// taken.
class TConfigReader {
public:
    explicit TConfigReader(const std::string& text)
        : Text(text),
          Lines(
              text, [this](int index, std::string_view line) { Look(index, line); }, IsKnownKey)
    {
        // The measurement kind's keys are the configuration's too.
        for (const auto& [index, line] : KindCandidates)
            if (Lines.Holds(TConfigSection::Configuration, index)) Kind.Add(std::string(line));
        KindCandidates.clear();
    }

    // Whether any line belongs to the file's layout.
    bool Settings() const { return LayoutSeen; }
    // The lines of the measurement kind's keys, as its reader takes them.
    const rtl::TStringList& KindLines() const { return Kind; }

    void ReadIn(TConfigSection section) { Reading = section; }
    int GetCurrentLine() const { return Current; }
    void SetCurrentLine(int line) { Current = line; }
    // Whether the key has a line, looked for as a value is.
    bool Has(const std::string& key) const { return Line(key, true) != nullptr; }

    void ReadString(std::string& out, const std::string& key, bool fromCurrent = false)
    {
        if (const auto value = Find(key, fromCurrent)) out = *value;
    }
    void ReadInt(int& out, const std::string& key, bool fromCurrent = false)
    {
        Convert(key, fromCurrent, [&out](const std::string& value) { out = rtl::StrToInt(value); });
    }
    void ReadBool(bool& out, const std::string& key, bool fromCurrent = false)
    {
        Convert(key, fromCurrent, [&out](const std::string& value) { out = rtl::StrToInt(value) != 0; });
    }
    void ReadDouble(double& out, const std::string& key, bool fromCurrent = false)
    {
        Convert(key, fromCurrent, [&out](const std::string& value) { out = NumberOfText(value); });
    }

    static double NumberOfText(const std::string& text) { return PointTextToFloat(ReplaceChar(text, ',', '.')); }

    // Reads a file-list block into the list: every line after the begin
    // line up to the end line, an empty line or the end of the text. The
    // begin line is looked for in the configuration section, on from
    // `from`, then anywhere in it. A block whose end line was lost ends at
    // the next line of the layout or the next section, so that it never
    // takes in the keys after it: written back, they would sit inside the
    // list ahead of their own lines and be read from there. A block that is
    // not there leaves the list as it was.
    void ReadList(int from, int list, std::unique_ptr<rtl::TStringList>& out) const
    {
        const std::vector<TBegin>& begins = Begins[static_cast<std::size_t>(list)];
        const auto held = [this](const TBegin& b) { return Lines.Holds(TConfigSection::Configuration, b.Line); };
        auto begin =
            std::find_if(begins.begin(), begins.end(), [&](const TBegin& b) { return b.Line >= from && held(b); });
        if (begin == begins.end()) begin = std::find_if(begins.begin(), begins.end(), held);
        if (begin == begins.end()) return;
        auto entries = std::make_unique<rtl::TStringList>();
        ForEachTextLine(std::string_view(Text).substr(begin->After), [&entries, list](int, std::string_view line) {
            if (line.empty() || ListOfLine(line, " end") == list || IsLayoutLine(line) || IsSectionLine(line))
                return false;
            entries->Add(std::string(line));
            return true;
        });
        out = std::move(entries);
    }

    std::vector<std::string> Unread;

private:
    // A list's begin line and where the line after it starts in the text.
    struct TBegin {
        int Line;
        std::size_t After;
    };

    // Notes the lines other than key lines that reading needs, as the text
    // is split.
    void Look(int index, std::string_view line)
    {
        if (line.empty()) return;
        if (!LayoutSeen && IsLayoutLine(line)) LayoutSeen = true;
        if (const int list = ListOfLine(line, " begin"); list >= 0) {
            const std::size_t after = static_cast<std::size_t>(line.data() + line.size() - Text.data());
            const std::size_t next =
                after < Text.size() && Text[after] == '\r' && after + 1 < Text.size() && Text[after + 1] == '\n'
                    ? after + 2
                    : after + 1;
            Begins[static_cast<std::size_t>(list)].push_back(TBegin{index, std::min(next, Text.size())});
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view name = line.substr(0, equals);
            if (SameName(name, "IsReference") || SameName(name, "ReferenceLifeTime") || SameName(name, "CalcAbsTime"))
                KindCandidates.emplace_back(index, line);
        }
    }

    // The key's line in the section being read: on from the current line
    // (or from the section's top), else anywhere in the section.
    const TKeyLines::TKeyLine* Line(const std::string& key, bool fromCurrent) const
    {
        return Lines.Find(key, Reading, fromCurrent ? Current + 1 : 0);
    }

    std::optional<std::string> Find(const std::string& key, bool fromCurrent)
    {
        const TKeyLines::TKeyLine* line = Line(key, fromCurrent);
        if (line == nullptr) {
            Unread.push_back(MissingParameterText(key));
            return std::nullopt;
        }
        Current = line->Line;
        return std::string(Lines.Value(*line));
    }
    // The key's value through `store`; the field keeps its value when the
    // key is missing or its value does not convert. The program never
    // writes an empty number, so one is said like any other that does not
    // convert.
    template <class TStore>
    void Convert(const std::string& key, bool fromCurrent, TStore store)
    {
        const auto value = Find(key, fromCurrent);
        if (!value) return;
        try {
            store(*value);
        } catch (const rtl::EConvertError& e) {
            Unread.push_back(UnreadParameterText(key, e.what()));
        }
    }

    const std::string& Text;
    bool LayoutSeen = false;
    std::array<std::vector<TBegin>, std::size(ListNames)> Begins;
    // Lines of the measurement kind's keys anywhere in the text; Kind keeps
    // those of the configuration section.
    std::vector<std::pair<int, std::string_view>> KindCandidates;
    rtl::TStringList Kind;
    // Built after the members above: its split calls Look, which fills them.
    TConfigLines Lines;
    TConfigSection Reading = TConfigSection::Configuration;
    int Current = -1;
};

// A line of the box no longer than a screen is wide: a damaged value can
// be a long run of bytes.
std::string Elided(const std::string& line)
{
    constexpr std::size_t MaxLength = 100;
    return line.size() <= MaxLength ? line : line.substr(0, MaxLength - 3) + "...";
}

}  // namespace

std::string ConfigurationText(const TTeskDataSetInfo& info, const TOptionsInfo& options, const TStoredRanges& ranges)
{
    std::vector<std::string> lines;
    auto add = [&lines](const std::string& key, const std::string& value) { lines.push_back(key + "=" + value); };
    lines.emplace_back("[Configuration]");
    add("IsPolarization", Bool(info.IsPolarization));
    add("IsConvolution", Bool(info.IsConvolution));
    add("IsBackground", Bool(info.IsBackground));
    add("UseSampleAsBackground", Bool(info.UseSampleAsBackground));
    add("IsSolution", Bool(info.IsSolution));
    add("MTClock", Number(info.MTClock));
    add("TimeStep", Number(info.TimeStep));
    add("NumberOfDetectors", Int(info.NumberOfDetectors));
    add("ADCChannelsCount", Int(info.ADCChannelsCount));
    add("ActiveChannelsSet", Int(info.ActiveChannelsSet));
    for (const TRouterKey& router : RouterKeys(info)) add(router.Key, Int(router.Router));
    add("Channel1Shift", Number(info.Channel1Shift));
    add("Channel2Shift", Number(info.Channel2Shift));
    add("Channel3Shift", Number(info.Channel3Shift));
    add("Channel4Shift", Number(info.Channel4Shift));
    add("ScatterShift12", Number(info.ScatterShift12));
    add("ScatterShift34", Number(info.ScatterShift34));
    add("SampleGFactor12", Number(info.SampleGFactor12));
    add("SampleGFactor34", Number(info.SampleGFactor34));
    add("SampleDFactor", Number(info.SampleDFactor));
    add("ScatterGFactor12", Number(info.ScatterGFactor12));
    add("ScatterGFactor34", Number(info.ScatterGFactor34));
    add("ScatterDFactor", Number(info.ScatterDFactor));
    add("EnTrD", Number(info.EnTrD));
    add("EnTrL", Number(info.EnTrL));
    add("EnTrFAcceptor", Number(info.EnTrFAcceptor));
    add("EnTrFDonor", Number(info.EnTrFDonor));
    add("SampleTeskDataType", info.SampleTeskDataType);
    if (info.SetupFilesList && info.SetupFilesList->Count() > 0) add("SetupFile", info.SetupFilesList->Strings(0));
    // Whether the second measurement is a reference dye and the sample's
    // absolute-time flag change what the stored files yield.
    rtl::TStringList kindLines;
    WriteMeasurementKindKeys(info, kindLines);
    for (int i = 0; i < kindLines.Count(); ++i) lines.push_back(kindLines.Strings(i));

    AddList(lines, info.SampleFilesList.get(), "SampleFilesList");
    if (info.IsConvolution) AddList(lines, info.ConvFilesList.get(), "ConvFilesList");
    if (info.IsBackground && !info.UseSampleAsBackground) AddList(lines, info.BackgrFilesList.get(), "BackgrFilesList");

    lines.emplace_back();
    lines.emplace_back("[Options]");
    for (const TRangeKey& range : StoredRangeKeyLines) {
        const TStoredRange& stored = ranges[static_cast<std::size_t>(range.Kind)];
        add(range.Key, Number(range.Begin ? stored.Begin : stored.End));
    }
    add("SlidingUnitsType", Int(options.SlidingUnitsType));
    add("SlidingStep", Number(options.SlidingStep));
    add("SlidingWindowWidth", Number(options.SlidingWindowWidth));
    add("Binning", Number(options.Binning));
    add("ACNormalize", Bool(options.ACNormalize));
    add("LinearACTimeStep", Number(options.LinearACTimeStep));
    add("LinearACChannelsCount", Int(options.LinearACChannelsCount));
    add("LogACTimeStep", Number(options.LogACTimeStep));
    add("LogACChannelsCount", Int(options.LogACChannelsCount));
    add("ACType", Bool(options.ACType));
    add("ChannelsSetOrder", Int(options.ChannelsSetOrder));
    add("IATDTimeStep", Number(options.IATDTimeStep));
    add("IATDOffset", Number(options.IATDOffset));
    add("IATDChannelsCount", Int(options.IATDChannelsCount));
    add("LogIATDTimeStep", Number(options.LogIATDTimeStep));
    add("LogIATDOffset", Number(options.LogIATDOffset));
    add("LogIATDChannelsCount", Int(options.LogIATDChannelsCount));
    add("IATDType", Bool(options.IATDType));
    add("IATDCoincidencePeakNo", Int(options.IATDCoincidencePeakNo));
    add("IATDNumberOfPeaks", Int(options.IATDNumberOfPeaks));
    add("IATDMode", Int(options.IATDMode));
    add("MacroTimeChartsVisibility", Bool(options.MacroTimeChartsVisibility));
    add("FluorLifeTimeDependenceChartVisibility", Bool(options.FluorLifeTimeDependenceChartVisibility));
    add("TripletLifeTimeDependenceChartVisibility", Bool(options.TripletLifeTimeDependenceChartVisibility));
    add("IATDDependenceChartVisibility", Bool(options.IATDDependenceChartVisibility));
    add("CrosscorrDependenceChartVisibility", Bool(options.CrosscorrDependenceChartVisibility));
    add("CIProbability", Number(options.CIProbability));

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += LineEnd;
        text += lines[i];
    }
    return text;
}

bool IsConfigurationText(const std::string& text)
{
    bool found = false;
    ForEachTextLine(WithoutByteOrderMark(text), [&found](int, std::string_view line) {
        found = IsLayoutLine(line);
        return !found;
    });
    return found;
}

TConfigurationRead ReadConfiguration(const std::string& text, TTeskDataSetInfo& info, TOptionsInfo& options)
{
    TConfigurationRead read;
    TConfigReader reader(text);
    if (!reader.Settings()) {
        read.NotSettings = true;
        return read;
    }
    reader.ReadBool(info.IsPolarization, "IsPolarization");
    reader.ReadBool(info.IsConvolution, "IsConvolution", true);
    reader.ReadBool(info.IsBackground, "IsBackground", true);
    reader.ReadBool(info.UseSampleAsBackground, "UseSampleAsBackground", true);
    reader.ReadBool(info.IsSolution, "IsSolution", true);
    reader.ReadDouble(info.MTClock, "MTClock", true);
    reader.ReadDouble(info.TimeStep, "TimeStep", true);
    reader.ReadInt(info.NumberOfDetectors, "NumberOfDetectors", true);
    reader.ReadInt(info.ADCChannelsCount, "ADCChannelsCount", true);

    info.Group1Routers.Clear();
    info.Group2Routers.Clear();
    reader.ReadInt(info.ActiveChannelsSet, "ActiveChannelsSet", true);
    // The program writes 0 (detectors 1 and 2) or 1 (detectors 3 and 4). Any
    // other value comes from an edited file: the router keys below take
    // every value but 0 for detectors 3 and 4, so the photons are theirs,
    // and so must be every factor and label that reads the value.
    info.ActiveChannelsSet = info.ActiveChannelsSet != 0 ? 1 : 0;
    // The layout just read names the router keys; each key's digit is its
    // page channel.
    std::array<int, 4> routers = {DefaultRouter(1), DefaultRouter(2), DefaultRouter(3), DefaultRouter(4)};
    for (const TRouterKey& key : RouterKeys(info)) {
        const int channel = key.Key[7] - '1';  // "ChannelNRouter"
        reader.ReadInt(routers[static_cast<std::size_t>(channel)], key.Key, true);
    }
    AssignRouters(info, routers);

    reader.ReadDouble(info.Channel1Shift, "Channel1Shift", true);
    reader.ReadDouble(info.Channel2Shift, "Channel2Shift", true);
    reader.ReadDouble(info.Channel3Shift, "Channel3Shift", true);
    reader.ReadDouble(info.Channel4Shift, "Channel4Shift", true);
    reader.ReadDouble(info.ScatterShift12, "ScatterShift12", true);
    reader.ReadDouble(info.ScatterShift34, "ScatterShift34", true);
    reader.ReadDouble(info.SampleGFactor12, "SampleGFactor12", true);
    reader.ReadDouble(info.SampleGFactor34, "SampleGFactor34", true);
    reader.ReadDouble(info.SampleDFactor, "SampleDFactor", true);
    reader.ReadDouble(info.ScatterGFactor12, "ScatterGFactor12", true);
    reader.ReadDouble(info.ScatterGFactor34, "ScatterGFactor34", true);
    reader.ReadDouble(info.ScatterDFactor, "ScatterDFactor", true);
    reader.ReadDouble(info.EnTrD, "EnTrD", true);
    reader.ReadDouble(info.EnTrL, "EnTrL", true);
    reader.ReadDouble(info.EnTrFAcceptor, "EnTrFAcceptor", true);
    reader.ReadDouble(info.EnTrFDonor, "EnTrFDonor", true);
    reader.ReadString(info.SampleTeskDataType, "SampleTeskDataType", true);

    const int blockStart = reader.GetCurrentLine();
    if (reader.Has("SetupFile")) {
        info.SetupFilesList = std::make_unique<rtl::TStringList>();
        std::string setupFile;
        reader.ReadString(setupFile, "SetupFile", true);
        if (!setupFile.empty()) info.SetupFilesList->Add(setupFile);
        reader.SetCurrentLine(blockStart);
    }
    for (std::string& unread : ReadMeasurementKindKeys(info, reader.KindLines()))
        reader.Unread.push_back(std::move(unread));
    reader.ReadList(blockStart + 1, 0, info.SampleFilesList);
    reader.ReadList(blockStart + 1, 1, info.ConvFilesList);
    reader.ReadList(blockStart + 1, 2, info.BackgrFilesList);

    reader.ReadIn(TConfigSection::Options);
    reader.ReadDouble(options.SlidingRangeBegin, "SlidingRangeBegin");
    reader.ReadDouble(options.SlidingRangeEnd, "SlidingRangeEnd", true);
    int byteValue = options.SlidingUnitsType;
    reader.ReadInt(byteValue, "SlidingUnitsType", true);
    options.SlidingUnitsType = static_cast<std::uint8_t>(byteValue);
    reader.ReadDouble(options.SlidingStep, "SlidingStep", true);
    reader.ReadDouble(options.SlidingWindowWidth, "SlidingWindowWidth", true);
    reader.ReadInt(options.Binning, "Binning", true);
    reader.ReadBool(options.ACNormalize, "ACNormalize", true);
    reader.ReadDouble(options.LinearACTimeStep, "LinearACTimeStep", true);
    reader.ReadInt(options.LinearACChannelsCount, "LinearACChannelsCount", true);
    reader.ReadDouble(options.LogACTimeStep, "LogACTimeStep", true);
    reader.ReadInt(options.LogACChannelsCount, "LogACChannelsCount", true);
    reader.ReadBool(options.ACType, "ACType", true);
    reader.ReadInt(options.ChannelsSetOrder, "ChannelsSetOrder", true);
    reader.ReadDouble(options.IATDTimeStep, "IATDTimeStep", true);
    reader.ReadDouble(options.IATDOffset, "IATDOffset", true);
    reader.ReadInt(options.IATDChannelsCount, "IATDChannelsCount", true);
    reader.ReadDouble(options.LogIATDTimeStep, "LogIATDTimeStep", true);
    reader.ReadDouble(options.LogIATDOffset, "LogIATDOffset", true);
    reader.ReadInt(options.LogIATDChannelsCount, "LogIATDChannelsCount", true);
    reader.ReadBool(options.IATDType, "IATDType", true);
    reader.ReadInt(options.IATDCoincidencePeakNo, "IATDCoincidencePeakNo", true);
    reader.ReadInt(options.IATDNumberOfPeaks, "IATDNumberOfPeaks", true);
    byteValue = options.IATDMode;
    reader.ReadInt(byteValue, "IATDMode", true);
    options.IATDMode = static_cast<std::uint8_t>(byteValue);
    reader.ReadBool(options.MacroTimeChartsVisibility, "MacroTimeChartsVisibility", true);
    reader.ReadBool(options.FluorLifeTimeDependenceChartVisibility, "FluorLifeTimeDependenceChartVisibility", true);
    reader.ReadBool(options.TripletLifeTimeDependenceChartVisibility, "TripletLifeTimeDependenceChartVisibility", true);
    reader.ReadBool(options.IATDDependenceChartVisibility, "IATDDependenceChartVisibility", true);
    reader.ReadBool(options.CrosscorrDependenceChartVisibility, "CrosscorrDependenceChartVisibility", true);
    // The probability is checked as a typed one is: a stored value outside
    // 0 <= p < 1 as shown (0.9999999999999999 reads as 1) is refused.
    const std::size_t unreadBefore = reader.Unread.size();
    double ci = options.CIProbability;
    reader.ReadDouble(ci, "CIProbability", true);
    if (reader.Unread.size() == unreadBefore) {
        if (const auto accepted = AcceptedCIProbability(ci))
            options.CIProbability = *accepted;
        else
            reader.Unread.emplace_back("CIProbability must be between 0 and 1");
    }
    read.Unread = std::move(reader.Unread);
    return read;
}

std::string UnreadSettingsText(const std::string& fileName, const TConfigurationRead& read, const std::string& outcome)
{
    std::string text;
    if (read.NotSettings) {
        text = "'" + fileName + "' is no settings file: it holds no [Configuration] section. Nothing was read from it.";
    } else {
        text = "Some settings could not be read from '" + fileName + "':\n";
        // A screen of 768 pixels must still show the box's button: a long
        // list ends in a count.
        const std::size_t count = read.Unread.size();
        const std::size_t listed = count <= MaxListedUnread ? count : MaxListedUnread - 1;
        for (std::size_t i = 0; i < listed; ++i) text += "\n" + Elided(read.Unread[i]);
        if (listed < count) text += "\nand " + rtl::IntToStr(static_cast<int>(count - listed)) + " more.";
    }
    return text + "\n\n" + outcome;
}

void ShowUnreadSettings(const std::string& fileName, const TConfigurationRead& read, const std::string& outcome)
{
    if (read.Complete()) return;
    rtl::MessageBox(UnreadSettingsText(fileName, read, outcome), "Import Error", rtl::TMsgIcon::Warning,
                    rtl::TMsgButtons::Ok);
}

std::string ReadConfigurationFile(const std::string& fileName, TTeskDataSetInfo& info, TOptionsInfo& options)
{
    if (fileName.empty() || !rtl::FileExists(fileName)) return {};
    std::string text = rtl::ReadWholeFile(fileName);
    ShowUnreadSettings(fileName, ReadConfiguration(text, info, options),
                       "The settings not read keep their default values; the whole file is written anew when the "
                       "program closes.");
    return text;
}

bool ReadStoredRangesFile(const std::string& fileName, const std::vector<std::string>& keys,
                          std::vector<std::optional<double>>& values)
{
    if (fileName.empty() || !rtl::FileExists(fileName)) return false;
    const std::string text = rtl::ReadWholeFile(fileName);
    TConfigurationRead unread;
    if (IsConfigurationText(text)) {
        TStoredRangeValues read = ReadStoredRangeValues(text, keys);
        values = std::move(read.Values);
        unread.Unread = std::move(read.Unread);
    } else {
        // Nothing is taken from a file of something else.
        unread.NotSettings = true;
        values.assign(keys.size(), std::nullopt);
    }
    ShowUnreadSettings(fileName, unread, "The ranges not read stay as they are.");
    return true;
}

TStoredRanges StoredRangesOfText(const std::string& text)
{
    TStoredRanges ranges{};
    const TConfigLines lines(text, nullptr, IsKnownKey);
    for (const TRangeKey& range : StoredRangeKeyLines) {
        const TKeyLines::TKeyLine* line = lines.Find(range.Key, TConfigSection::Options);
        if (line == nullptr) continue;
        double value = 0.0;
        try {
            value = TConfigReader::NumberOfText(std::string(lines.Value(*line)));
        } catch (const rtl::EConvertError&) {
            value = 0.0;
        }
        TStoredRange& stored = ranges[static_cast<std::size_t>(range.Kind)];
        (range.Begin ? stored.Begin : stored.End) = value;
    }
    return ranges;
}

std::string ConfigFileNameFor(const std::string& programFolder, bool programFolderWritable,
                              const std::string& configHome)
{
    if (programFolderWritable) return rtl::IncludeTrailingPathDelimiter(programFolder) + "Velkor.ini";
    return rtl::IncludeTrailingPathDelimiter(configHome) + "Velkor/Velkor.ini";
}

std::string ProgramConfigFileName()
{
    if (ConfigFileNameOverride != nullptr) return *ConfigFileNameOverride;
    const std::string folder = rtl::ExtractFilePath(rtl::ExecutableFileName());
    const bool writable = !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        configHome = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        configHome = std::string(home) + "/.config";
    return ConfigFileNameFor(folder, writable, configHome);
}

namespace {

// What failed, from inside a catch. The message of a failure the system
// did not number is copied, which may itself find no memory.
TSettingsWrite FailedWrite() noexcept
{
    TSettingsWrite write;
    write.End = TSettingsWrite::Failed;
    try {
        throw;
    } catch (const rtl::ESystemFileError& error) {
        write.Error = error.Code();
    } catch (const std::bad_alloc&) {
        write.End = TSettingsWrite::NoMemory;
    } catch (const std::exception& error) {
        try {
            write.Message = error.what();
        } catch (const std::bad_alloc&) {
            write.End = TSettingsWrite::NoMemory;
        }
    } catch (...) {
    }
    return write;
}

}  // namespace

TSettingsWrite SaveConfigurationFile(const std::string& fileName, const std::string& text) noexcept
{
    TSettingsWrite write;
    try {
        if (rtl::IsWriteProtected(fileName)) {
            write.End = TSettingsWrite::WriteProtected;
            return write;
        }
        std::error_code ignored;
        const std::string folder = rtl::ExtractFilePath(fileName);
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
        rtl::WriteFileAtomically(fileName, text);
    } catch (...) {
        return FailedWrite();
    }
    return write;
}

TSettingsWrite SaveConfiguration(const std::string& fileName, const TTeskDataSetInfo& info, const TOptionsInfo& options,
                                 const TStoredRanges& ranges) noexcept
{
    try {
        return SaveConfigurationFile(fileName, ConfigurationText(info, options, ranges));
    } catch (...) {
        return FailedWrite();
    }
}

std::string SettingsNotWrittenText(const std::string& fileName, const TSettingsWrite& write)
{
    std::string cause;
    switch (write.End) {
    case TSettingsWrite::Written: return {};
    case TSettingsWrite::WriteProtected: cause = "The file is write-protected."; break;
    case TSettingsWrite::NoMemory: cause = "Not enough memory."; break;
    case TSettingsWrite::Failed:
        if (write.Error != 0)
            cause = std::string(std::strerror(write.Error)) + ".";
        else
            cause = write.Message.empty() ? "Unknown error." : write.Message;
        break;
    }
    return "Can not write settings to ini file \"" + fileName + "\".\n\n" + cause +
           "\n\nThe file was left as it was: the settings of this session are not saved.";
}
