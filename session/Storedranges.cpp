#include "session/Storedranges.h"

#include "SysLib/Conversions.h"
#include "SysLib/Ioconfig.h"
#include "rtl/Exceptions.h"
#include "rtl/Stringlist.h"

namespace {

std::string TrimBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

TStoredRangeValues ReadStoredRangeValues(const std::string& configText, const std::vector<std::string>& keys)
{
    rtl::TStringList lines;
    lines.SetText(configText);
    TStoredRangeValues read;
    int current = -1;
    bool first = true;
    for (const std::string& key : keys) {
        const std::string prefix = key + "=";
        const auto find = [&lines, &prefix](int from) {
            for (int i = from; i < lines.Count(); ++i)
                if (lines.Strings(i).compare(0, prefix.size(), prefix) == 0) return i;
            return -1;
        };
        // On from the previous key, as the keys are written; else anywhere,
        // for a file whose lines were put in another order.
        int hit = find(first ? 0 : current + 1);
        if (hit < 0 && !first) hit = find(0);
        first = false;
        if (hit < 0) {
            read.Unread.push_back(MissingParameterText(key));
            read.Values.emplace_back();
            continue;
        }
        current = hit;
        // Accept a file written under either separator: a ',' decimal is
        // read as the '.' every stored number should have had.
        const std::string text = ReplaceChar(TrimBlanks(lines.Strings(hit).substr(prefix.size())), ',', '.');
        try {
            read.Values.emplace_back(PointTextToFloat(text));
        } catch (const rtl::Exception& e) {
            read.Unread.push_back(UnreadParameterText(key, e.what()));
            read.Values.emplace_back();
        }
    }
    return read;
}
