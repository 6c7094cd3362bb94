#pragma once
// The key lines of the configuration text by section, so that a key is
// taken only from its own section: "[Configuration]" or "[Options]".
//
// A section holds the lines after its own line up to the next section line
// of any name. A section of another name (an older copy kept as "[Old]",
// another program's settings pasted in) gives nothing to ours, wherever it
// stands. A text that lacks one of the two section lines (a file with no
// section lines at all, or one whose section line was lost or damaged, so
// that its keys now stand under another) takes that section's keys from
// the whole text, as such a file was always read: a section of another
// name can then give them, the other of ours cannot, as the two share no
// key name.
//
// The text is split once (TKeyLines) and the sections are noted as it is
// split, so that a look-up is a binary search and costs no copy, however
// many lines or section lines the text holds.

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>

#include "SysLib/Ioconfig.h"

enum class TConfigSection { Configuration, Options };

// A section's own line: "[Configuration]", "[Options]" or another's.
bool IsSectionLine(std::string_view line);

class TConfigLines {
public:
    // `wanted` as for TKeyLines; `each(index, line)` (when given) sees
    // every line as it is split. A template, so that a caller's look at
    // every line of a large text costs no call through a function object
    // beside the split's own.
    template <class TEach = std::nullptr_t>
    explicit TConfigLines(std::string_view text, TEach each = nullptr,
                          const std::function<bool(std::string_view)>& wanted = nullptr)
        : Keys(
              text, '=',
              [this, &each](int index, std::string_view line) {
                  if (!line.empty() && line.front() == '[') Note(index, line);
                  if constexpr (!std::is_same_v<TEach, std::nullptr_t>) each(index, line);
              },
              wanted)
    {
    }

    // The key's line in the section: the first on from line `from`, as the
    // program writes the keys in order, else the first anywhere in the
    // section, for a file whose lines were put in another order; nullptr
    // when the section holds none.
    const TKeyLines::TKeyLine* Find(std::string_view key, TConfigSection section, int from = 0) const;
    // Whether line `line` belongs to the section.
    bool Holds(TConfigSection section, int line) const;
    // The value of a line found, as TKeyLines::Value.
    std::string_view Value(const TKeyLines::TKeyLine& line) const { return Keys.Value(line); }

private:
    static constexpr int NoLine = std::numeric_limits<int>::max();
    // A section's lines, [Begin, End): after its own line up to the next
    // section line; every line while its own line is not met.
    struct TRange {
        int Begin = 0;
        int End = NoLine;
    };

    // Notes a line that starts with '['.
    void Note(int index, std::string_view line);
    const TRange& RangeOf(TConfigSection section) const { return Ranges[static_cast<std::size_t>(section)]; }

    std::array<TRange, 2> Ranges{};
    // The section of ours whose end is not met yet, -1 for none.
    int Open = -1;
    // Built after the members above: its split calls Note.
    TKeyLines Keys;
};
