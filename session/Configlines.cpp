#include "session/Configlines.h"

#include <algorithm>

namespace {

constexpr std::array<std::string_view, 2> SectionHeaders = {"[Configuration]", "[Options]"};

}  // namespace

bool IsSectionLine(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

void TConfigLines::Note(int index, std::string_view line)
{
    if (!IsSectionLine(line)) return;
    if (Open >= 0) {
        Ranges[static_cast<std::size_t>(Open)].End = index;
        Open = -1;
    }
    // A section line of ours met again opens nothing: the first one holds
    // the section, as the first line of a key holds its value.
    for (std::size_t s = 0; s < SectionHeaders.size(); ++s) {
        TRange& range = Ranges[s];
        if (line == SectionHeaders[s] && range.Begin == 0) {
            range.Begin = index + 1;
            Open = static_cast<int>(s);
        }
    }
}

const TKeyLines::TKeyLine* TConfigLines::Find(std::string_view key, TConfigSection section, int from) const
{
    const TRange& range = RangeOf(section);
    if (from <= range.Begin) return Keys.Find(key, range.Begin, range.End);
    if (const auto* line = Keys.Find(key, from, range.End)) return line;
    return Keys.Find(key, range.Begin, std::min(from, range.End));
}

bool TConfigLines::Holds(TConfigSection section, int line) const
{
    const TRange& range = RangeOf(section);
    return line >= range.Begin && line < range.End;
}
