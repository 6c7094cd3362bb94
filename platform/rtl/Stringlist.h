#pragma once
// A list of text lines with an optional object pointer beside each line, and
// Name=Value access on the lines. Names are compared without regard to case;
// the first matching line wins.

#include <string>
#include <vector>

namespace rtl {

class TStringList {
public:
    int Count() const { return static_cast<int>(Lines.size()); }
    bool Empty() const { return Lines.empty(); }

    // Index checks raise EListError "List index out of bounds (i)".
    const std::string& Strings(int index) const;
    void SetStrings(int index, const std::string& text);
    void* Objects(int index) const;
    void SetObjects(int index, void* object);

    int Add(const std::string& text);
    int AddObject(const std::string& text, void* object);
    // Inserts before index; index == Count() appends.
    void Insert(int index, const std::string& text, void* object = nullptr);
    void Delete(int index);
    void Clear();
    void Move(int from, int to);
    void Exchange(int a, int b);

    // Case-insensitive search of a whole line; -1 when absent.
    int IndexOf(const std::string& text) const;
    // Case-insensitive search by the part before the first '='; -1 when absent.
    int IndexOfName(const std::string& name) const;
    int IndexOfObject(const void* object) const;

    // The part before the first '=' (empty when the line has none).
    std::string Names(int index) const;
    // The part after the first '=' (empty when the line has none).
    std::string ValueFromIndex(int index) const;
    // The value of the first line named `name`; empty when absent.
    std::string Values(const std::string& name) const;
    // Sets the value of the first line named `name`, appending "name=value"
    // when absent; an empty value deletes the line.
    void SetValues(const std::string& name, const std::string& value);

    // Every line followed by CR LF.
    std::string Text() const;
    // Splits on CR LF, LF or CR; a final line break makes no empty line.
    void SetText(const std::string& text);
    // Lines joined with ',' (quoted where they hold blanks, commas or quotes).
    std::string CommaText() const;

    // Raise EFileError with the file's name when it cannot be read or written.
    // SaveToFile writes a temporary file and renames it, so a file is written
    // whole or not at all.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    void Assign(const TStringList& other) { Lines = other.Lines; }

private:
    struct TLine {
        std::string Text;
        void* Object = nullptr;
    };
    void CheckIndex(int index) const;
    std::vector<TLine> Lines;
};

}  // namespace rtl
