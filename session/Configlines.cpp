#include "session/Configlines.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 2> SectionNames = {"Configuration", "Options"};

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Whether the line is a section line; its name, between the brackets with
// blanks trimmed, into `name`.
bool SectionName(std::string_view line, std::string_view& name)
{
    line = Trimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = Trimmed(line.substr(1, line.size() - 2));
    return true;
}

bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool IsSectionLine(std::string_view line)
{
    std::string_view name;
    return SectionName(line, name);
}

bool IsOwnSectionLine(std::string_view line)
{
    std::string_view name;
    return SectionName(line, name) && std::any_of(SectionNames.begin(), SectionNames.end(),
                                                  [name](std::string_view own) { return SameLetters(name, own); });
}

std::string_view WithoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (text.substr(0, mark.size()) == mark) text.remove_prefix(mark.size());
    return text;
}

void TConfigLines::Note(int index, std::string_view line)
{
    std::string_view name;
    if (!SectionName(line, name)) return;
    if (FirstSection == NoLine) FirstSection = index;
    if (Open >= 0) {
        Ranges[static_cast<std::size_t>(Open)].End = index;
        Open = -1;
    }
    // A section line of ours met again opens nothing: the first one holds
    // the section, as the first line of a key holds its value.
    for (std::size_t s = 0; s < SectionNames.size(); ++s) {
        TRange& range = Ranges[s];
        if (SameLetters(name, SectionNames[s]) && range.Begin == 0) {
            range.Begin = index + 1;
            Open = static_cast<int>(s);
        }
    }
}

TConfigLines::TSpan TConfigLines::SpanOf(TConfigSection section) const
{
    const std::size_t own = static_cast<std::size_t>(section);
    TSpan span;
    if (Ranges[own].Begin > 0) {
        span.Parts[span.Count++] = Ranges[own];
        return span;
    }
    // Without its line, the section's keys stand where no section of
    // another name holds them. The lines before the first section line
    // come first in the text.
    if (FirstSection > 0) span.Parts[span.Count++] = TRange{0, FirstSection};
    const TRange& other = Ranges[1 - own];
    if (other.Begin > 0) span.Parts[span.Count++] = other;
    return span;
}

const TKeyLines::TKeyLine* TConfigLines::Find(std::string_view key, TConfigSection section, int from) const
{
    const TSpan span = SpanOf(section);
    for (std::size_t i = 0; i < span.Count; ++i) {
        const TRange& part = span.Parts[i];
        if (part.End <= from) continue;
        if (const auto* line = Keys.Find(key, std::max(from, part.Begin), part.End)) return line;
    }
    for (std::size_t i = 0; i < span.Count; ++i) {
        const TRange& part = span.Parts[i];
        if (part.Begin >= from) break;
        if (const auto* line = Keys.Find(key, part.Begin, std::min(from, part.End))) return line;
    }
    return nullptr;
}

bool TConfigLines::Holds(TConfigSection section, int line) const
{
    const TSpan span = SpanOf(section);
    for (std::size_t i = 0; i < span.Count; ++i)
        if (line >= span.Parts[i].Begin && line < span.Parts[i].End) return true;
    return false;
}
