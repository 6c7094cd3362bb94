/*
 * Keeps registry-style keys and their named values (32-bit integers or texts) in one text file per
 * root, in the user's config folder. Every public call loads the whole file afresh, finds or
 * changes entries by case-insensitive path and name, and for a change writes the whole store back;
 * nothing is kept between calls. Key paths are normalized, so extra or doubled backslashes name
 * the same key. A value can only be written to a key that already exists, so RegCreateKey must
 * come before the first RegWriteInteger or RegWriteText on a new key.
 */
#include "rtl/Registrystore.h"

#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The store is a text file of sections, one per key, each followed by its
// values:
//
//   [Software\Orvo\Tesk Data Analyser\Chart settings]
//   Left axis=i:12
//   Title=s:Counts per bin
//
// Names, keys and texts escape '%', CR, LF, '=', '[' and ']' as %XX so that
// every line stays one line. A line that does not parse is skipped; a missing
// or unreadable file is an empty store.

namespace rtl {

namespace {

// One named value; Type says which of Integer or Text holds its data, and the other field stays at
// its default.
struct TRegValue {
    std::string Name;
    TRegValueType Type = TRegValueType::Integer;
    int32_t Integer = 0;
    std::string Text;
};

// Values keep the order they were first put in, and Save writes them in that order.
struct TRegKey {
    std::string Path;  // components joined by '\', no empty component
    std::vector<TRegValue> Values;
};

using TStore = std::vector<TRegKey>;

std::string Escape(const std::string& text)
{
    // Each listed character becomes '%' and two uppercase hex digits of its byte, e.g. '=' gives
    // "%3D"; every other byte, non-ASCII included, passes through unchanged.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '\r' || c == '\n' || c == '=' || c == '[' || c == ']') {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Reverses Escape; returns false when a '%' is not followed by two hex digits, e.g. "50%" or
// "%G1", and Load then skips the line.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must exist: at i = size - 3 the second digit is the last character, which is
        // still accepted.
        if (i + 2 >= text.size()) return false;
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// "\\Software\\\\Orvo\\" and "Software\\Orvo" name the same key.
std::string NormalizeKey(const std::string& key)
{
    // Splits on '\' and keeps only non-empty parts, so leading, trailing and doubled separators
    // vanish; a key of only backslashes gives "".
    std::string out;
    size_t start = 0;
    // The "<=" takes the part after the last backslash too; for an empty key the loop runs once
    // and adds nothing.
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) {
            if (!out.empty()) out.push_back('\\');
            out.append(key, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

// A value of that name (letter case aside) is replaced, otherwise the value
// is appended.
void PutValue(std::vector<TRegValue>& values, TRegValue value)
{
    // A replaced value keeps its position but takes the new name's spelling.
    for (TRegValue& existing : values)
        if (SameText(existing.Name, value.Name)) {
            existing = std::move(value);
            return;
        }
    values.push_back(std::move(value));
}

std::string HomeFolder()
{
    // Falls back from HOME to the password entry's home folder, then to /tmp.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

std::string StoreFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME when set and non-empty, otherwise ~/.config, as the XDG base directory rules
    // give.
    const std::string base = (config && *config) ? std::string(config) : HomeFolder() + "/.config";
    return IncludeTrailingPathDelimiter(base) + "Velkor";
}

TStore Load(TRegRoot root)
{
    TStore store;
    std::string contents;
    // A file that cannot be read gives an empty store, not an error; Save refuses to write over
    // such a file.
    try {
        contents = ReadWholeFile(RegistryStoreFile(root));
    } catch (const EFileError&) {
        return store;
    }
    // current is cleared at each section header before the store can grow, so it never points into
    // a reallocated vector.
    TRegKey* current = nullptr;
    size_t start = 0;
    std::string first, second;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        std::string line = contents.substr(start, end - start);
        // Moves past the '\n'; a file without a final newline still yields its last line.
        start = end + 1;
        // Lets files with CRLF line ends read like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[') {
            current = nullptr;
            // A bad header leaves current null, so the value lines under it are skipped until the
            // next good header.
            if (line.back() != ']' || line.size() < 2 || !Unescape(line.substr(1, line.size() - 2), first)) continue;
            const std::string path = NormalizeKey(first);
            if (path.empty()) continue;
            // A header repeated in the file, in any letter case, merges its values into the first
            // key of that path.
            for (TRegKey& key : store)
                if (SameText(key.Path, path)) current = &key;
            if (current == nullptr) {
                store.push_back(TRegKey{path, {}});
                current = &store.back();
            }
            continue;
        }
        // A value line is name=T:data; in "Title=s:Counts" equals is 5, the type letter is at 6,
        // ':' at 7 and data starts at 8. The first '=' ends the name because '=' inside a name is
        // escaped.
        const size_t equals = line.find('=');
        if (current == nullptr || equals == std::string::npos || line.size() < equals + 3 || line[equals + 2] != ':' ||
            !Unescape(line.substr(0, equals), first))
            continue;
        TRegValue value;
        value.Name = first;
        const std::string data = line.substr(equals + 3);
        // The character filter lets "1-2" through, but TryStrToInt then rejects it.
        if (line[equals + 1] == 'i') {
            int number = 0;
            // Only plain decimal digits: the file is ours, anything else is damage.
            if (data.empty() || data.find_first_not_of("-0123456789") != std::string::npos ||
                !TryStrToInt(data, number))
                continue;
            value.Type = TRegValueType::Integer;
            value.Integer = number;
        } else if (line[equals + 1] == 's') {
            if (!Unescape(data, second)) continue;
            value.Type = TRegValueType::Text;
            value.Text = second;
        } else {
            continue;
        }
        // A name repeated under one key keeps the later line's value.
        PutValue(current->Values, std::move(value));
    }
    return store;
}

// Writes the whole store; false with `error` set when it cannot.
bool Save(TRegRoot root, const TStore& store, std::string& error)
{
    std::string contents;
    for (const TRegKey& key : store) {
        contents += "[" + Escape(key.Path) + "]\n";
        for (const TRegValue& value : key.Values) {
            contents += Escape(value.Name);
            if (value.Type == TRegValueType::Integer)
                contents += "=i:" + std::to_string(value.Integer) + "\n";
            else
                contents += "=s:" + Escape(value.Text) + "\n";
        }
    }
    // A store that exists but cannot be read was loaded as empty: writing
    // now would replace every setting in it with the one being changed.
    const std::string file = RegistryStoreFile(root);
    // Only a file that exists but cannot be read stops the save; a missing file is simply created.
    if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), R_OK) != 0) {
        error = "Cannot read file \"" + file + "\". " + std::strerror(errno);
        return false;
    }
    const std::string folder = StoreFolder();
    // Create the folder and its parents.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "Cannot create folder \"" + part + "\". " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    try {
        WriteFileAtomically(file, contents);
    } catch (const EFileError& e) {
        error = e.Message();
        return false;
    }
    return true;
}

TRegKey* FindKey(TStore& store, const std::string& key)
{
    // The first key whose path matches, letter case aside, is returned.
    const std::string path = NormalizeKey(key);
    for (TRegKey& candidate : store)
        if (SameText(candidate.Path, path)) return &candidate;
    return nullptr;
}

std::optional<TRegValue> FindValue(TRegRoot root, const std::string& key, const std::string& name)
{
    // The file is read again for every lookup, so changes written by other calls are always seen.
    TStore store = Load(root);
    const TRegKey* found = FindKey(store, key);
    if (found == nullptr) return std::nullopt;
    for (const TRegValue& value : found->Values)
        if (SameText(value.Name, name)) return value;
    return std::nullopt;
}

bool WriteValue(TRegRoot root, const std::string& key, TRegValue value)
{
    TStore store = Load(root);
    TRegKey* found = FindKey(store, key);
    // A missing key is not created here; the caller gets false, and Save's error text is dropped.
    if (found == nullptr || NormalizeKey(key).empty()) return false;
    PutValue(found->Values, std::move(value));
    std::string error;
    return Save(root, store, error);
}

}  // namespace

std::string RegistryStoreFile(TRegRoot root)
{
    // CurrentUser has its own file; every other root shares the machine file in the same folder.
    return StoreFolder() + (root == TRegRoot::CurrentUser ? "/registry" : "/registry-machine");
}

bool RegCreateKey(TRegRoot root, const std::string& key, std::string& error)
{
    const std::string path = NormalizeKey(key);
    if (path.empty()) {
        error = "Invalid registry key \"" + key + "\"";
        return false;
    }
    TStore store = Load(root);
    bool added = false;
    // Visits each ancestor prefix, for "A\B\C" first "A", then "A\B", then "A\B\C", appending the
    // missing ones so parents come before children.
    for (size_t slash = path.find('\\');; slash = path.find('\\', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (FindKey(store, part) == nullptr) {
            store.push_back(TRegKey{part, {}});
            added = true;
        }
        if (slash == std::string::npos) break;
    }
    // Writes only when a key was added; an existing key returns true without touching the file.
    return !added || Save(root, store, error);
}

bool RegKeyExists(TRegRoot root, const std::string& key)
{
    TStore store = Load(root);
    return FindKey(store, key) != nullptr;
}

bool RegDeleteKey(TRegRoot root, const std::string& key)
{
    const std::string path = NormalizeKey(key);
    if (path.empty()) return false;
    TStore store = Load(root);
    const size_t before = store.size();
    // The key goes with everything below it.
    std::erase_if(store, [&](const TRegKey& candidate) {
        // Matches the key itself or any key whose path continues with '\' after it, so deleting
        // "A" removes "A\B" but not "AB".
        return SameText(candidate.Path, path) ||
               (candidate.Path.size() > path.size() && candidate.Path[path.size()] == '\\' &&
                SameText(candidate.Path.substr(0, path.size()), path));
    });
    // Nothing matched, so the file is left as it was.
    if (store.size() == before) return false;
    std::string error;
    return Save(root, store, error);
}

std::optional<TRegValueType> RegValueType(TRegRoot root, const std::string& key, const std::string& name)
{
    const std::optional<TRegValue> value = FindValue(root, key, name);
    if (!value) return std::nullopt;
    return value->Type;
}

std::optional<int32_t> RegReadInteger(TRegRoot root, const std::string& key, const std::string& name)
{
    const std::optional<TRegValue> value = FindValue(root, key, name);
    // A value of the other type reads as absent, just like a missing one.
    if (!value || value->Type != TRegValueType::Integer) return std::nullopt;
    return value->Integer;
}

std::optional<std::string> RegReadText(TRegRoot root, const std::string& key, const std::string& name)
{
    const std::optional<TRegValue> value = FindValue(root, key, name);
    if (!value || value->Type != TRegValueType::Text) return std::nullopt;
    return value->Text;
}

// False when the key does not exist yet or the store cannot be written.
bool RegWriteInteger(TRegRoot root, const std::string& key, const std::string& name, int32_t value)
{
    TRegValue entry;
    entry.Name = name;
    entry.Type = TRegValueType::Integer;
    entry.Integer = value;
    return WriteValue(root, key, std::move(entry));
}

bool RegWriteText(TRegRoot root, const std::string& key, const std::string& name, const std::string& value)
{
    TRegValue entry;
    entry.Name = name;
    entry.Type = TRegValueType::Text;
    entry.Text = value;
    return WriteValue(root, key, std::move(entry));
}

}  // namespace rtl
