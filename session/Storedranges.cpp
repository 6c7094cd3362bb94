#include "session/Storedranges.h"

#include <algorithm>
#include <string_view>

#include "SysLib/Conversions.h"
#include "SysLib/Ioconfig.h"
#include "rtl/Exceptions.h"
#include "session/Configlines.h"

TStoredRangeValues ReadStoredRangeValues(const std::string& configText, const std::vector<std::string>& keys)
{
    // Only the lines of the keys asked for are indexed: a large text of
    // other lines costs no more than its split.
    const TConfigLines lines(configText, nullptr, [&keys](std::string_view key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    });
    TStoredRangeValues read;
    int from = 0;
    for (const std::string& key : keys) {
        const TKeyLines::TKeyLine* line = lines.Find(key, TConfigSection::Options, from);
        if (line == nullptr) {
            read.Unread.push_back(MissingParameterText(key));
            read.Values.emplace_back();
            continue;
        }
        from = line->Line + 1;
        // Accept a file written under either separator: a ',' decimal is
        // read as the '.' every stored number should have had.
        const std::string text = ReplaceChar(std::string(lines.Value(*line)), ',', '.');
        try {
            read.Values.emplace_back(PointTextToFloat(text));
        } catch (const rtl::Exception& e) {
            read.Unread.push_back(UnreadParameterText(key, e.what()));
            read.Values.emplace_back();
        }
    }
    return read;
}
