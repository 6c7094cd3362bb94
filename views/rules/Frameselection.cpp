#include "views/rules/Frameselection.h"

#include "SysLib/Conversions.h"
#include "rtl/Exceptions.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "rtl/Stringlist.h"

namespace views {

TIntervalPlace MasterOf(TRangeKind kind)
{
    switch (kind) {
    case TRangeKind::Sliding: return {TFrameTab::Sample, TFrameChart::Channels, 0};
    case TRangeKind::Initial: return {TFrameTab::Sample, TFrameChart::Channels, 1};
    case TRangeKind::Compound: return {TFrameTab::Scatter, TFrameChart::Channels, 0};
    default: return {TFrameTab::Background, TFrameChart::Channels, 0};
    }
}

int IntervalsOfTab(TFrameTab tab)
{
    return tab == TFrameTab::Sample ? 2 : 1;
}

std::optional<TIntervalPlace> CouplingPartner(const TIntervalPlace& dragged)
{
    if (dragged.Chart == TFrameChart::Calculated || dragged.Index < 0 || dragged.Index >= IntervalsOfTab(dragged.Tab))
        return std::nullopt;
    TIntervalPlace partner = dragged;
    partner.Chart = dragged.Chart == TFrameChart::Channels ? TFrameChart::Total : TFrameChart::Channels;
    return partner;
}

std::vector<TRangeStep> StoredRangeSteps(double currentBegin, double currentEnd, std::optional<double> begin,
                                         std::optional<double> end)
{
    (void)currentBegin;
    std::vector<TRangeStep> steps;
    if (begin && end) {
        if (*begin > *end) return steps;
        if (*begin > currentEnd) return {{false, *end}, {true, *begin}};
        return {{true, *begin}, {false, *end}};
    }
    if (begin) steps.push_back({true, *begin});
    if (end) steps.push_back({false, *end});
    return steps;
}

std::vector<TRangeKey> StoredRangeKeyTable(TFrameTab tab)
{
    switch (tab) {
    case TFrameTab::Sample:
        return {{"InitialRangeBegin", TRangeKind::Initial, true},
                {"InitialRangeEnd", TRangeKind::Initial, false},
                {"SlidingRangeBegin", TRangeKind::Sliding, true},
                {"SlidingRangeEnd", TRangeKind::Sliding, false}};
    case TFrameTab::Scatter:
        return {{"CompoundRangeBegin", TRangeKind::Compound, true}, {"CompoundRangeEnd", TRangeKind::Compound, false}};
    default:
        return {{"BackgroundRangeBegin", TRangeKind::Background, true},
                {"BackgroundRangeEnd", TRangeKind::Background, false}};
    }
}

std::vector<std::string> StoredRangeKeys(TFrameTab tab)
{
    std::vector<std::string> keys;
    for (const TRangeKey& key : StoredRangeKeyTable(tab)) keys.push_back(key.Key);
    return keys;
}

namespace {

std::string TrimBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::optional<double>> ReadStoredRanges(const std::string& configText, const std::vector<std::string>& keys)
{
    rtl::TStringList lines;
    lines.SetText(configText);
    std::vector<std::optional<double>> values;
    int current = -1;
    bool first = true;
    for (const std::string& key : keys) {
        const std::string prefix = key + "=";
        int hit = -1;
        for (int i = first ? 0 : current + 1; i < lines.Count(); ++i)
            if (lines.Strings(i).compare(0, prefix.size(), prefix) == 0) {
                hit = i;
                break;
            }
        first = false;
        if (hit < 0) {
            rtl::MessageBox("Could not find the parameter '" + key + "'", "Import Error", rtl::TMsgIcon::Warning,
                            rtl::TMsgButtons::Ok);
            values.emplace_back();
            continue;
        }
        current = hit;
        // Accept a file written under either separator: a ',' decimal is
        // read as the '.' every stored number should have had.
        const std::string text = ReplaceChar(TrimBlanks(lines.Strings(hit).substr(prefix.size())), ',', '.');
        try {
            values.emplace_back(PointTextToFloat(text));
        } catch (const rtl::Exception& e) {
            rtl::MessageBox(e.what(), "Convert Error", rtl::TMsgIcon::Warning, rtl::TMsgButtons::Ok);
            values.emplace_back();
        }
    }
    return values;
}

int FindTimeIndex(const double* times, int count, bool lowerBracket, double x)
{
    if (count <= 1 || x <= times[0]) return 0;
    if (x >= times[count - 1]) return count - 1;
    int lo = 0, hi = count - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] == x) return mid;
        if (x >= times[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lowerBracket ? lo : hi;
}

TPointRange ColorRange(const double* times, int count, double begin, double end)
{
    if (count <= 0) return {};
    const int first = FindTimeIndex(times, count, false, begin);
    int last = FindTimeIndex(times, count, true, end);
    if (last == count - 1) ++last;
    if (first >= last) return {first, first};
    return {first, last};
}

std::optional<std::pair<double, double>> BurstOfLine(const std::string& line)
{
    const std::size_t at = line.find('=');
    if (at == std::string::npos) return std::nullopt;
    double begin = 0, end = 0;
    if (!rtl::TryStrToFloat(line.substr(0, at), begin) || !rtl::TryStrToFloat(line.substr(at + 1), end))
        return std::nullopt;
    return std::make_pair(begin, end);
}

}  // namespace views
