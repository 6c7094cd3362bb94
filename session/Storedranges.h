#pragma once
// The selection ranges of the macro-time frame that the configuration file
// keeps: the four range kinds, their keys in the order the file holds them,
// and reading stored values back on the user's request. Reading shows no
// box: it says what went wrong, and the window that asked shows it.

#include <array>
#include <optional>
#include <string>
#include <vector>

// The four ranges generation reads.
enum class TRangeKind { Sliding, Initial, Compound, Background };

// One stored range value: its key, the range and which end.
struct TRangeKey {
    const char* Key;
    TRangeKind Kind;
    bool Begin;
};

// Every stored range key, in the order the file holds them.
inline constexpr std::array<TRangeKey, 8> StoredRangeKeyLines = {{
    {"InitialRangeBegin", TRangeKind::Initial, true},
    {"InitialRangeEnd", TRangeKind::Initial, false},
    {"SlidingRangeBegin", TRangeKind::Sliding, true},
    {"SlidingRangeEnd", TRangeKind::Sliding, false},
    {"CompoundRangeBegin", TRangeKind::Compound, true},
    {"CompoundRangeEnd", TRangeKind::Compound, false},
    {"BackgroundRangeBegin", TRangeKind::Background, true},
    {"BackgroundRangeEnd", TRangeKind::Background, false},
}};

// The values of the keys asked for, one per key (none for a key that could
// not be read), and one line for each key that could not be read, in the
// order it was met.
struct TStoredRangeValues {
    std::vector<std::optional<double>> Values;
    std::vector<std::string> Unread;
};

// Reads the stored range values of `keys` from the configuration text. A
// key matches only a line that starts with the key and "=" (so
// "IATDTimeStep" never finds "LogIATDTimeStep", nor a file path that
// contains a key's text), and only in the "[Options]" section
// (session/Configlines.h); the first key is looked for from the section's
// top, every following one from the line after the previous hit, as the
// keys are written in that order, and when it is not there anywhere in the
// section, so keys in any order are read. Values are read with '.' or ','
// as the decimal separator. A missing key gives the line "Could not find
// the parameter 'key'" and no value; a value that is no number gives
// "Could not read the parameter 'key': <conversion message>" and no value.
TStoredRangeValues ReadStoredRangeValues(const std::string& configText, const std::vector<std::string>& keys);
