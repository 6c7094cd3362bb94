#pragma once
// The program's configuration file "Velkor.ini": the import configuration,
// the selection ranges of the macro-time frame and the analysis options as
// "key=value" lines (CR LF between lines, none after the last).
//
// Writing gives the whole text at once so that the file is replaced whole or
// not at all. Reading goes through the key reader, but a key matches only a
// line that starts with "key=": the general substring rule would let
// "IATDTimeStep" find the line of "LogIATDTimeStep", or a file path that
// contains a key's text. Numbers are written with '.' whatever the locale
// and read with '.' or ','.

#include <array>
#include <string>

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

// Reads the configuration and the options keys into the records, and the
// sliding range into the options. A missing key gives the box "Could not
// find the parameter 'key'" ("Import Error") and leaves its field; a value
// that is no number raises rtl::EConvertError (the fields read before it
// keep their new values). A CI probability outside 0 <= p < 1 as it is
// shown gives the box "CIProbability must be between 0 and 1" ("Import
// Error") and leaves its field. A file list whose end line is missing ends
// at the next line of the file's layout (a key, a section, another list).
void ReadConfiguration(const std::string& text, TTeskDataSetInfo& info, TOptionsInfo& options);

// The eight stored range values of the text, without any box: a missing or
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

// Writes the text whole (temporary file, then rename), creating the
// folder when needed; false (nothing replaced) when that fails.
bool SaveConfigurationFile(const std::string& fileName, const std::string& text);
