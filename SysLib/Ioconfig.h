#pragma once
// Readers of text written by the program or by a counting board's software.
//
// TIOConfigFile reads lines of "key<separator>value". A key is found by a
// case-sensitive substring search over the lines, either from the top or on
// from the line of the previous hit, so that a caller reads the keys of a
// file in the order they were written. A missing key shows a warning box
// ("Import Error") and leaves the outputs of the Read forms unchanged. Values
// that are no number raise rtl::EConvertError to the caller.
//
// TKeyLines splits a text into its lines once and finds any key's line from
// any line on without a scan, so that reading every key of a large or odd
// text stays linear in its size, whatever order its keys stand in.
//
// TStringDataLoader reads successive numbers out of one stored line.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Stringlist.h"

// Marks the text-in-memory constructor of TIOConfigFile.
struct TConfigText {
    std::string Text;
};

class TIOConfigFile {
public:
    // Loads the file's lines; raises rtl::EFileError when it cannot be read.
    TIOConfigFile(const std::string& fileName, const std::string& separator);
    // Takes the lines of a text held in memory.
    TIOConfigFile(const TConfigText& text, const std::string& separator);
    virtual ~TIOConfigFile() = default;
    TIOConfigFile(const TIOConfigFile&) = delete;
    TIOConfigFile& operator=(const TIOConfigFile&) = delete;

    // Replaces the lines; the current line stays.
    void SetText(const std::string& text);
    int LineCount() const { return Lines->Count(); }
    const std::string& Separator() const { return FSeparator; }

    // Line i, or "" outside the lines; a reference into the lines, valid
    // until they are replaced.
    const std::string& GetLine(int i) const;
    // Advances the current line and returns it ("" past the end).
    std::string GetNextLine();
    void SetCurrentLine(int i) { CurrentLine = i; }
    int GetCurrentLine() const { return CurrentLine; }

    // First line from the top containing `key`, or -1; becomes current.
    int FindParameter(const std::string& key);
    // First line after the current one containing `key`, or -1. Without a
    // hit the current line moves to max(line count, current + 1).
    int FindNextParameter(const std::string& key);

    // The text after the first separator of the key's line, trimmed; "" and
    // a warning box when the key is missing (the current line then stays).
    virtual std::string GetString(const std::string& key, bool fromCurrent = false);
    virtual void ReadString(std::string& out, const std::string& key, bool fromCurrent = false);
    // 0 for an empty value or a missing key.
    virtual int GetInt(const std::string& key, bool fromCurrent = false);
    virtual void ReadInt(int& out, const std::string& key, bool fromCurrent = false);
    // Written as 0 and 1; any non-zero integer is true.
    virtual void ReadBool(bool& out, const std::string& key, bool fromCurrent = false);
    // Numbers written with '.'; 0 for an empty value or a missing key.
    virtual double GetDouble(const std::string& key, bool fromCurrent = false);
    virtual void ReadDouble(double& out, const std::string& key, bool fromCurrent = false);

protected:
    // The value text, or nothing when the key is missing (box shown).
    bool LookUp(const std::string& key, bool fromCurrent, std::string& value);

    int CurrentLine = -1;
    std::string FSeparator;
    std::unique_ptr<rtl::TStringList> Lines;
};

// Calls `line(index, text)` for each line of `text`, split as
// rtl::TStringList::SetText splits it (CR LF, LF or CR; a final line break
// makes no empty line), without copying a line; stops early when `line`
// returns false. A template, so that the call per line of a large text is
// a direct one.
template <class TLine>
void ForEachTextLine(std::string_view text, TLine&& line)
{
    std::size_t start = 0;
    const std::size_t size = text.size();
    // Lines past the count an int holds are no settings file's; the split
    // ends there.
    for (int index = 0; start < size && index < std::numeric_limits<int>::max(); ++index) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), size);
        if (!line(index, text.substr(start, end - start))) return;
        start = end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
}

// The lines of a "key<separator>value" text indexed by key: the text before
// the first separator, matched whole and with case. Holds views into the
// text, which must outlive it; nothing is kept for a line without the
// separator, so that a text of many empty lines costs no memory.
class TKeyLines {
public:
    struct TKeyLine {
        std::string_view Key;
        int Line = -1;
        // The whole line.
        std::string_view Text;
    };
    // `each` (when given) sees every line as it is split, so that a caller
    // who looks at other lines too needs no second split; `wanted` (when
    // given) says which keys are kept, so that a text of many lines that
    // only look like keys costs no more than its split.
    TKeyLines(std::string_view text, char separator, const std::function<void(int, std::string_view)>& each = nullptr,
              const std::function<bool(std::string_view)>& wanted = nullptr);

    int LineCount() const { return Count; }
    // The first line of `key` in [from, to); nullptr when there is none.
    const TKeyLine* Find(std::string_view key, int from = 0, int to = std::numeric_limits<int>::max()) const;
    // The text after the first separator of a line found, blanks and control
    // characters trimmed.
    std::string_view Value(const TKeyLine& line) const;

private:
    char Separator;
    int Count = 0;
    // Sorted by key, then line.
    std::vector<TKeyLine> Index;
};

// The warning of a key that is not in the text: "Could not find the
// parameter 'key'".
std::string MissingParameterText(const std::string& key);
// A key whose value could not be converted: the key, then the conversion's
// own message ("'M' is not a valid floating point value").
std::string UnreadParameterText(const std::string& key, const std::string& conversionMessage);

class TStringDataLoader {
public:
    explicit TStringDataLoader(const std::string& text);

    void Reset() { Position = 1; }
    bool AtEnd() const { return Position > Length; }
    // Digits, '+', '-', '.', ',', 'E' and 'e'.
    static bool IsNumberChar(char c);
    // The next run of number characters as a double ('.' read as the decimal
    // point whatever the locale), or 0 at the end of the line. A run that is
    // no number raises rtl::EConvertError.
    double NextNumber();

    const std::string& Text() const { return FText; }
    int GetPosition() const { return Position; }

private:
    std::string FText;
    // 1-based index of the next character to look at.
    int Position = 1;
    // Length of the text without trailing blanks and control characters.
    int Length = 0;
    // Reused between numbers so that reading a long line does not allocate
    // per value.
    std::string Run;
};
