#pragma once
// Ini-style access to the user's registry store: one key path, sections
// below it, typed values read with a default. Windows keep their chart
// settings and marker sizes here.

#include "rtl/Registrystore.h"

#include <string>

namespace gui {

class TRegistryIniFile {
public:
    explicit TRegistryIniFile(std::string keyPath, rtl::TRegRoot root = rtl::TRegRoot::CurrentUser)
        : FKeyPath(std::move(keyPath)), Root(root)
    {
    }

    const std::string& KeyPath() const { return FKeyPath; }
    bool SectionExists(const std::string& section) const;
    // Removes the section with its values; false when it did not exist.
    bool EraseSection(const std::string& section) const;

    // A missing value, or one of another type, gives the default.
    int ReadInteger(const std::string& section, const std::string& name, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& name, bool defaultValue) const;
    std::string ReadString(const std::string& section, const std::string& name, const std::string& defaultValue) const;
    // Writing creates the section; false with `error` set when the store
    // cannot be written.
    bool WriteInteger(const std::string& section, const std::string& name, int value, std::string& error) const;
    bool WriteBool(const std::string& section, const std::string& name, bool value, std::string& error) const;
    bool WriteString(const std::string& section, const std::string& name, const std::string& value,
                     std::string& error) const;

private:
    std::string Key(const std::string& section) const;

    std::string FKeyPath;
    rtl::TRegRoot Root;
};

}  // namespace gui
