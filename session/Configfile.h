#pragma once
// The program's configuration file "Velkor.ini": the import configuration,
// the selection ranges of the macro-time frame and the analysis options as
// "key=value" lines (CR LF between lines, none after the last).
//
// Writing gives the whole text at once so that the file is replaced whole or
// not at all. Reading finds a key only on a line that starts with "key=":
// the general substring rule would let "IATDTimeStep" find the line of
// "LogIATDTimeStep", or a file path that contains a key's text. Numbers are written with '.' whatever the locale
// and read with '.' or ','.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "session/Storedranges.h"

class TOptionsInfo;
class TTeskDataSetInfo;

// One stored selection range, seconds.
struct TStoredRange {
    double Begin = 0.0;
    double End = 0.0;
    bool operator==(const TStoredRange&) const = default;
};
// Indexed by TRangeKind: Sliding, Initial, Compound, Background.
using TStoredRanges = std::array<TStoredRange, 4>;

// The whole file text for the records and ranges.
std::string ConfigurationText(const TTeskDataSetInfo& info, const TOptionsInfo& options, const TStoredRanges& ranges);

// What a read of the configuration could not take, one line per
// parameter in the order it was met: "Could not find the parameter 'key'",
// "Could not read the parameter 'key': <conversion message>", or the
// refusal of a stored value. NotSettings: the text holds neither the
// "[Configuration]" section nor any line of the file's own layout, so
// nothing was read from it.
struct TConfigurationRead {
    bool NotSettings = false;
    std::vector<std::string> Unread;
    bool Complete() const { return !NotSettings && Unread.empty(); }
};

// Whether the text is a configuration at all: a "[Configuration]" or
// "[Options]" line, a file list's begin or end line, or a line of one of
// its keys. A file whose section line alone was damaged still is one.
bool IsConfigurationText(const std::string& text);

// Reads the configuration and the options keys into the records, and the
// sliding range into the options; shows no box. Each key is taken only
// from its own section, "[Configuration]" or "[Options]" (what a section
// holds, and what a file that lacks one gives: session/Configlines.h): on
// from the line of the previous key found, as the program writes them, and
// when it is not there anywhere in that section, so keys in any order are
// read. A key that its section lacks is missing, whatever another section
// holds. A missing key, or a value that is no number, leaves its
// field as it was and is said in the result; reading goes on with the next
// key. Every value that can be read is taken. The text is split into lines
// once and no line is searched twice for a key, so a large or odd file
// reads in time linear in its size. A CI probability outside
// 0 <= p < 1 as it is shown leaves its field and is said as
// "CIProbability must be between 0 and 1". A file list whose end line is
// missing ends at the next line of the file's layout (a key, a section,
// another list). A text that is no configuration (IsConfigurationText)
// changes nothing.
TConfigurationRead ReadConfiguration(const std::string& text, TTeskDataSetInfo& info, TOptionsInfo& options);

// The one box ("Import Error") of a read of `fileName` that was not
// complete: it names the file, says that it is no settings file or lists
// what could not be read (at most MaxListedUnread lines, the last of them
// "and N more." when there are more), and ends with `outcome`, what
// became of the settings not read.
std::string UnreadSettingsText(const std::string& fileName, const TConfigurationRead& read, const std::string& outcome);
inline constexpr std::size_t MaxListedUnread = 12;
// Shows that box with the warning icon; nothing for a complete read.
void ShowUnreadSettings(const std::string& fileName, const TConfigurationRead& read, const std::string& outcome);

// Reads the file, when it exists, into the records as ReadConfiguration
// does and shows at most one box for it (ShowUnreadSettings). Returns the
// text read, "" when there is no file; a file that cannot be read raises
// rtl::EFileError.
std::string ReadConfigurationFile(const std::string& fileName, TTeskDataSetInfo& info, TOptionsInfo& options);

// The frame's "Apply stored Selection" from the file: one value per key
// (ReadStoredRangeValues; none at all from a file that is no
// configuration), with at most one box for what could not be read. False,
// and no box, when there is no file; a file that cannot be read raises
// rtl::EFileError.
bool ReadStoredRangesFile(const std::string& fileName, const std::vector<std::string>& keys,
                          std::vector<std::optional<double>>& values);

// The eight stored range values of the text's "[Options]" section, each
// the first line of its key there, without any box: a missing or
// unreadable value gives 0. The writer keeps these for the ranges the frame
// does not hold.
TStoredRanges StoredRangesOfText(const std::string& text);

// Where the program keeps the file: beside the program when that folder can
// be written, else in "<configHome>/Velkor/" (configHome: $XDG_CONFIG_HOME,
// or "<home>/.config").
std::string ConfigFileNameFor(const std::string& programFolder, bool programFolderWritable,
                              const std::string& configHome);
// The file of the running program; tests set ConfigFileNameOverride (an
// empty text means: no configuration file at all).
std::string ProgramConfigFileName();
extern const std::string* ConfigFileNameOverride;

// How a write of the settings file ended. Made without memory, so that a
// write that ran out of it can still be told once memory has been freed.
struct TSettingsWrite {
    enum TEnd { Written, WriteProtected, NoMemory, Failed };
    TEnd End = Written;
    // Failed: the system's error number of the cause; 0 for a failure the
    // system did not number, whose text is Message.
    int Error = 0;
    std::string Message;
};

// Writes the text whole (temporary file, then rename), creating the folder
// when needed. Nothing raises: a write-protected file is not replaced, and
// whatever fails (memory included) leaves an older file as it was.
TSettingsWrite SaveConfigurationFile(const std::string& fileName, const std::string& text) noexcept;
// The same for the text of the records and ranges, made here, so that the
// memory that making it takes is part of the write.
TSettingsWrite SaveConfiguration(const std::string& fileName, const TTeskDataSetInfo& info, const TOptionsInfo& options,
                                 const TStoredRanges& ranges) noexcept;
// The box of a write that did not put the file in place: "Can not write
// settings to ini file", the file, the cause ("No space left on device",
// "The file is write-protected", "Not enough memory") and that the file
// was left as it was.
std::string SettingsNotWrittenText(const std::string& fileName, const TSettingsWrite& write);
