/*
 * Reads "key<separator>value" settings text and the numbers of stored lines. TIOConfigFile keeps
 * its lines in a string list and a current-line cursor, which FindParameter, FindNextParameter,
 * GetNextLine and LookUp share. Every Get and Read form goes through LookUp, which shows a warning
 * box for a missing key and puts the cursor back. TKeyLines builds its key-sorted index of views
 * once, in its constructor, and Find searches it by binary search. TStringDataLoader moves a
 * 1-based position through its text, one run of number characters per NextNumber call.
 */
#include "SysLib/Ioconfig.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "SysLib/Conversions.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

namespace {

// Blanks and control characters, as trimmed around values and lines.
bool IsBlankOrControl(char c)
{
    // The cast stops bytes from 128 up from counting as negative, so they are kept rather than
    // trimmed.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimBlanks(std::string_view text)
{
    std::size_t first = 0;
    // An empty or all-blank text ends with first equal to last, which gives an empty view.
    std::size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first])) ++first;
    while (last > first && IsBlankOrControl(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace

TIOConfigFile::TIOConfigFile(const std::string& fileName, const std::string& separator)
    : FSeparator(separator), Lines(std::make_unique<rtl::TStringList>())
{
    Lines->LoadFromFile(fileName);
}

TIOConfigFile::TIOConfigFile(const TConfigText& text, const std::string& separator)
    : FSeparator(separator), Lines(std::make_unique<rtl::TStringList>())
{
    Lines->SetText(text.Text);
}

void TIOConfigFile::SetText(const std::string& text)
{
    Lines->SetText(text);
}

const std::string& TIOConfigFile::GetLine(int i) const
{
    static const std::string None;
    // Out-of-range indexes get a static empty string, so the returned reference never dangles.
    if (i < 0 || i >= Lines->Count()) return None;
    return Lines->Strings(i);
}

std::string TIOConfigFile::GetNextLine()
{
    // Stop counting at the end so that repeated calls past it cannot overflow.
    if (CurrentLine < Lines->Count()) ++CurrentLine;
    // At the end CurrentLine equals Count, which GetLine answers with "". With 3 lines and current
    // 2, the call moves to 3 and returns "".
    return GetLine(CurrentLine);
}

int TIOConfigFile::FindParameter(const std::string& key)
{
    // The reset comes first, so a miss both returns -1 and leaves -1 as the current line.
    CurrentLine = -1;
    for (int i = 0; i < Lines->Count(); ++i) {
        if (Lines->Strings(i).find(key) != std::string::npos) {
            CurrentLine = i;
            break;
        }
    }
    return CurrentLine;
}

int TIOConfigFile::FindNextParameter(const std::string& key)
{
    const int count = Lines->Count();
    // The max with 0 starts at the top when SetCurrentLine left the cursor below -1.
    const int start = std::max(CurrentLine + 1, 0);
    for (int i = start; i < count; ++i) {
        if (Lines->Strings(i).find(key) != std::string::npos) {
            CurrentLine = i;
            return i;
        }
    }
    // A miss moves the cursor past the end. With 5 lines and current 2, start is 3 and the cursor
    // becomes 5, so later calls miss at once until FindParameter or SetCurrentLine moves it back.
    CurrentLine = std::max(count, start);
    return -1;
}

bool TIOConfigFile::LookUp(const std::string& key, bool fromCurrent, std::string& value)
{
    // FindNextParameter moves the cursor to the end on a miss, so it is saved here to be restored.
    const int remembered = CurrentLine;
    const int index = fromCurrent ? FindNextParameter(key) : FindParameter(key);
    if (index < 0) {
        rtl::MessageBox(MissingParameterText(key), "Import Error", rtl::TMsgIcon::Warning, rtl::TMsgButtons::Ok);
        CurrentLine = remembered;
        value.clear();
        return false;
    }
    std::string_view line = Lines->Strings(index);
    // A line without the separator gives the whole trimmed line, key included. With "=", " Rate =
    // 2.5 " gives "2.5", but "Rate 2.5" gives "Rate 2.5".
    if (!FSeparator.empty()) {
        const std::size_t at = line.find(FSeparator);
        if (at != std::string_view::npos) line.remove_prefix(at + FSeparator.size());
    }
    value = TrimBlanks(line);
    return true;
}

std::string TIOConfigFile::GetString(const std::string& key, bool fromCurrent)
{
    std::string value;
    LookUp(key, fromCurrent, value);
    return value;
}

void TIOConfigFile::ReadString(std::string& out, const std::string& key, bool fromCurrent)
{
    std::string value;
    // On a miss out stays unchanged, but a found empty value still overwrites it.
    if (LookUp(key, fromCurrent, value)) out = value;
}

int TIOConfigFile::GetInt(const std::string& key, bool fromCurrent)
{
    const std::string value = GetString(key, fromCurrent);
    return value.empty() ? 0 : rtl::StrToInt(value);
}

void TIOConfigFile::ReadInt(int& out, const std::string& key, bool fromCurrent)
{
    const std::string value = GetString(key, fromCurrent);
    // An empty value, found or missing, leaves out unchanged.
    if (!value.empty()) out = rtl::StrToInt(value);
}

void TIOConfigFile::ReadBool(bool& out, const std::string& key, bool fromCurrent)
{
    const std::string value = GetString(key, fromCurrent);
    if (!value.empty()) out = rtl::StrToInt(value) != 0;
}

double TIOConfigFile::GetDouble(const std::string& key, bool fromCurrent)
{
    const std::string value = GetString(key, fromCurrent);
    return value.empty() ? 0.0 : PointTextToFloat(value);
}

void TIOConfigFile::ReadDouble(double& out, const std::string& key, bool fromCurrent)
{
    const std::string value = GetString(key, fromCurrent);
    if (!value.empty()) out = PointTextToFloat(value);
}

TKeyLines::TKeyLines(std::string_view text, char separator, const std::function<void(int, std::string_view)>& each,
                     const std::function<bool(std::string_view)>& wanted)
    : Separator(separator)
{
    // Count follows every line split, including lines without the separator. wanted sees only the
    // text before the separator.
    ForEachTextLine(text, [this, &each, &wanted](int index, std::string_view line) {
        if (each) each(index, line);
        const std::size_t at = line.find(Separator);
        if (at != std::string_view::npos && (!wanted || wanted(line.substr(0, at))))
            Index.push_back(TKeyLine{line.substr(0, at), index, line});
        Count = index + 1;
        return true;
    });
    // Lines were added in order: a stable sort by key keeps each key's lines
    // in order.
    std::stable_sort(Index.begin(), Index.end(), [](const TKeyLine& a, const TKeyLine& b) { return a.Key < b.Key; });
}

const TKeyLines::TKeyLine* TKeyLines::Find(std::string_view key, int from, int to) const
{
    const auto hit =
        std::lower_bound(Index.begin(), Index.end(), std::pair(key, from),
                         [](const TKeyLine& entry, const std::pair<std::string_view, int>& wanted) {
                             return std::tie(entry.Key, entry.Line) < std::tie(wanted.first, wanted.second);
                         });
    // A hit at or past to counts as none.
    if (hit == Index.end() || hit->Key != key || hit->Line >= to) return nullptr;
    return &*hit;
}

std::string_view TKeyLines::Value(const TKeyLine& line) const
{
    // Key.size() + 1 skips the key and exactly one separator character. The separator was found
    // there, so the offset stays inside Text.
    return TrimBlanks(line.Text.substr(line.Key.size() + 1));
}

std::string MissingParameterText(const std::string& key)
{
    return "Could not find the parameter '" + key + "'";
}

std::string UnreadParameterText(const std::string& key, const std::string& conversionMessage)
{
    return "Could not read the parameter '" + key + "': " + conversionMessage;
}

TStringDataLoader::TStringDataLoader(const std::string& text) : FText(text)
{
    std::size_t length = FText.size();
    while (length > 0 && IsBlankOrControl(FText[length - 1])) --length;
    // Lines beyond 2 GB are no stored curve; reading stops at that length.
    Length = static_cast<int>(std::min<std::size_t>(length, 0x7FFFFFFF));
}

bool TStringDataLoader::IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'E' || c == 'e';
}

double TStringDataLoader::NextNumber()
{
    while (Position <= Length && !IsNumberChar(FText[static_cast<std::size_t>(Position - 1)])) ++Position;
    Run.clear();
    const char separator = rtl::DecimalSeparator();
    while (Position <= Length) {
        const char c = FText[static_cast<std::size_t>(Position - 1)];
        if (!IsNumberChar(c)) break;
        // '.' becomes the locale's decimal separator so StrToFloat reads it. Under ',' the text
        // "1.5e3" becomes "1,5e3". A ',' in the text passes unchanged.
        Run += c == '.' ? separator : c;
        ++Position;
    }
    // Run is empty only when the skip reached Length, which yields 0.
    return Run.empty() ? 0.0 : rtl::StrToFloat(Run);
}
