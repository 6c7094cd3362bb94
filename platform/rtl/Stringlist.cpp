/*
 * Keeps each line and its object pointer together in one vector entry, so inserting, moving,
 * swapping and deleting never separate them. Every indexed access goes through CheckIndex, which
 * raises EListError outside 0..Count()-1, while Insert makes its own check so that it can also
 * take Count(). The Name=Value helpers split each line at its first '=' and find names through
 * IndexOfName, so Values and SetValues act on the first matching line. Text and SetText convert
 * between the list and CR LF text, and the file methods are built on those two.
 */
#include "rtl/Stringlist.h"

#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

#include <algorithm>

namespace rtl {

void TStringList::CheckIndex(int index) const
{
    // Negative indices are refused here as well, so the size_t casts in the callers never see a
    // wrapped value.
    if (index < 0 || index >= Count()) throw EListError(index);
}

const std::string& TStringList::Strings(int index) const
{
    CheckIndex(index);
    return Lines[static_cast<size_t>(index)].Text;
}

void TStringList::SetStrings(int index, const std::string& text)
{
    CheckIndex(index);
    Lines[static_cast<size_t>(index)].Text = text;
}

void* TStringList::Objects(int index) const
{
    CheckIndex(index);
    return Lines[static_cast<size_t>(index)].Object;
}

void TStringList::SetObjects(int index, void* object)
{
    CheckIndex(index);
    Lines[static_cast<size_t>(index)].Object = object;
}

int TStringList::Add(const std::string& text)
{
    return AddObject(text, nullptr);
}

int TStringList::AddObject(const std::string& text, void* object)
{
    Lines.push_back(TLine{text, object});
    // The new line is always last, so appending to a list of 3 lines returns 3.
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text, void* object)
{
    // Index == Count() passes here, unlike in CheckIndex, so that Insert can append.
    if (index < 0 || index > Count()) throw EListError(index);
    Lines.insert(Lines.begin() + index, TLine{text, object});
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Lines.erase(Lines.begin() + index);
}

void TStringList::Clear()
{
    Lines.clear();
}

void TStringList::Move(int from, int to)
{
    // An equal pair returns before either index is checked.
    if (from == to) return;
    CheckIndex(from);
    CheckIndex(to);
    // The entry is taken out before the erase, so `to` counts positions in the shorter list:
    // Move(0, 2) on A,B,C erases A to give B,C, then inserts at 2 to give B,C,A.
    TLine line = std::move(Lines[static_cast<size_t>(from)]);
    Lines.erase(Lines.begin() + from);
    Lines.insert(Lines.begin() + to, std::move(line));
}

void TStringList::Exchange(int a, int b)
{
    CheckIndex(a);
    CheckIndex(b);
    std::swap(Lines[static_cast<size_t>(a)], Lines[static_cast<size_t>(b)]);
}

int TStringList::IndexOf(const std::string& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Lines[static_cast<size_t>(i)].Text, text)) return i;
    return -1;
}

int TStringList::IndexOfName(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = Lines[static_cast<size_t>(i)].Text;
        const size_t equals = line.find('=');
        // Only a line whose first '=' sits exactly name.size() characters in is compared, so
        // "Colour=red" matches "colour" but not "Col", and no substring is built for lines of the
        // wrong length.
        if (equals != std::string::npos && equals == name.size() && SameText(line.substr(0, equals), name)) return i;
    }
    return -1;
}

int TStringList::IndexOfObject(const void* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (Lines[static_cast<size_t>(i)].Object == object) return i;
    return -1;
}

std::string TStringList::Names(int index) const
{
    const std::string& line = Strings(index);
    const size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(0, equals);
}

std::string TStringList::ValueFromIndex(int index) const
{
    const std::string& line = Strings(index);
    const size_t equals = line.find('=');
    // Only the first '=' splits, so "a=b=c" has the value "b=c".
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

std::string TStringList::Values(const std::string& name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValues(const std::string& name, const std::string& value)
{
    const int index = IndexOfName(name);
    // An empty value removes the line rather than storing "name=", so Values then reads empty
    // either way.
    if (value.empty()) {
        if (index >= 0) Delete(index);
    } else if (index < 0) {
        Add(name + "=" + value);
    } else {
        // The line is rebuilt from the caller's spelling, so setting "Colour" over "COLOUR=red"
        // renames the line as well.
        SetStrings(index, name + "=" + value);
    }
}

std::string TStringList::Text() const
{
    // Sizes are summed first so the result is reserved once: lines "ab" and "" need 4 + 2 = 6
    // bytes.
    size_t size = 0;
    for (const TLine& line : Lines) size += line.Text.size() + 2;
    std::string text;
    text.reserve(size);
    for (const TLine& line : Lines) {
        text += line.Text;
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(const std::string& text)
{
    // The old lines go first, so an empty text leaves an empty list.
    Lines.clear();
    size_t start = 0;
    const size_t size = text.size();
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != '\r' && text[end] != '\n') ++end;
        Lines.push_back(TLine{text.substr(start, end - start), nullptr});
        // CR followed by LF counts as one break, and any other CR or LF as one each: "a\r\n\nb"
        // gives "a", "" and "b".
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ++end;
        // The loop ends once start reaches the size, so "a\n" gives only "a", with no trailing
        // empty line.
        start = end + 1;
    }
}

std::string TStringList::CommaText() const
{
    // A single empty line is written as two quotes, so it is not confused with an empty list,
    // which gives "".
    if (Count() == 1 && Lines[0].Text.empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0) out.push_back(',');
        const std::string& line = Lines[i].Text;
        const bool quote = std::any_of(line.begin(), line.end(), [](char c) {
            // The byte is read as unsigned, so bytes above 127 (such as UTF-8) do not force
            // quoting, while blanks and control characters do.
            return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
        });
        if (!quote) {
            out += line;
            continue;
        }
        out.push_back('"');
        for (char c : line) {
            // A quote inside the line is doubled, so a"b is written as "a""b".
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

void TStringList::LoadFromFile(const std::string& fileName)
{
    // ReadWholeFile runs before SetText clears anything, so a read that raises leaves the list as
    // it was.
    SetText(ReadWholeFile(fileName));
}

void TStringList::SaveToFile(const std::string& fileName) const
{
    // The whole text is built in memory before anything is written.
    WriteFileAtomically(fileName, Text());
}

}  // namespace rtl
