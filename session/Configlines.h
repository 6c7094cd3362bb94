#pragma once
// The key lines of the configuration text by section, so that a key is
// taken only from its own section: "[Configuration]" or "[Options]".
//
// A section line is matched as a person writes it: blanks around the line
// and inside the brackets, any case, and a byte-order mark at the start of
// the text (an editor's UTF-8 mark) are all the same line.
//
// A section holds the lines after its own line up to the next section line
// of any name. A section of another name (an older copy kept as "[Old]",
// another program's settings pasted in) gives nothing to ours, wherever it
// stands. A text that lacks one of our section lines (a file with no
// section lines at all, or one whose section line was lost) takes that
// section's keys from the lines no section of another name holds: those
// before the first section line and those of the other section of ours,
// with which it shares no key name. A section of another name never gives
// a value, even where it stands in the place of a lost line of ours: it
// could as well be an older copy, whose values would silently replace the
// user's.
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

// A section's own line: "[Configuration]", "[Options]" or another's, with
// blanks around it or inside its brackets.
bool IsSectionLine(std::string_view line);
// The line of "[Configuration]" or "[Options]", written as IsSectionLine takes.
bool IsOwnSectionLine(std::string_view line);
// The text without the UTF-8 byte-order mark an editor may put at its
// start; a view of the same text, so that offsets into it stay offsets
// into the text.
std::string_view WithoutByteOrderMark(std::string_view text);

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
              WithoutByteOrderMark(text), '=',
              [this, &each](int index, std::string_view line) {
                  if (!line.empty() && (line.front() == '[' || line.front() == ' ' || line.front() == '\t'))
                      Note(index, line);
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
    // Lines [Begin, End).
    struct TRange {
        int Begin = 0;
        int End = NoLine;
    };
    // Where a section's keys are looked for, in the order of the text: its
    // own lines, or, while its line is not met, the lines before the first
    // section line and those of the other section of ours.
    struct TSpan {
        std::array<TRange, 2> Parts{};
        std::size_t Count = 0;
    };

    // Notes a line that may be a section line.
    void Note(int index, std::string_view line);
    TSpan SpanOf(TConfigSection section) const;

    // Our sections' own lines, after the line up to the next section line;
    // Begin 0 while the line is not met.
    std::array<TRange, 2> Ranges{};
    // The first section line of any name.
    int FirstSection = NoLine;
    // The section of ours whose end is not met yet, -1 for none.
    int Open = -1;
    // Built after the members above: its split calls Note.
    TKeyLines Keys;
};
