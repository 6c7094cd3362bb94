/*
 * Maps ini-style calls onto the rtl registry functions: each section is a subkey of the key path
 * under Root, reads fall back to the caller's default when the rtl read gives no value, and writes
 * create the section's key before storing the value and report failure through the `error` text.
 */
#include "gui/Settings.h"

namespace gui {

// An empty section names the key path itself; a section "Chart" under the path "A\B" gives
// "A\B\Chart".
std::string TRegistryIniFile::Key(const std::string& section) const
{
    return section.empty() ? FKeyPath : FKeyPath + "\\" + section;
}

bool TRegistryIniFile::SectionExists(const std::string& section) const
{
    return rtl::RegKeyExists(Root, Key(section));
}

bool TRegistryIniFile::EraseSection(const std::string& section) const
{
    return rtl::RegDeleteKey(Root, Key(section));
}

int TRegistryIniFile::ReadInteger(const std::string& section, const std::string& name, int defaultValue) const
{
    return rtl::RegReadInteger(Root, Key(section), name).value_or(defaultValue);
}

bool TRegistryIniFile::ReadBool(const std::string& section, const std::string& name, bool defaultValue) const
{
    // Booleans are stored as integers 0 and 1; any nonzero integer reads as true, so a stored 2
    // gives true.
    return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

std::string TRegistryIniFile::ReadString(const std::string& section, const std::string& name,
                                         const std::string& defaultValue) const
{
    return rtl::RegReadText(Root, Key(section), name).value_or(defaultValue);
}

bool TRegistryIniFile::WriteInteger(const std::string& section, const std::string& name, int value,
                                    std::string& error) const
{
    // RegCreateKey fills `error` itself when it fails; only a failed write of the value gets this
    // file's own message.
    if (!rtl::RegCreateKey(Root, Key(section), error)) return false;
    if (!rtl::RegWriteInteger(Root, Key(section), name, value)) {
        error = "Cannot write the value '" + name + "' to the settings store";
        return false;
    }
    return true;
}

bool TRegistryIniFile::WriteBool(const std::string& section, const std::string& name, bool value,
                                 std::string& error) const
{
    return WriteInteger(section, name, value ? 1 : 0, error);
}

bool TRegistryIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value,
                                   std::string& error) const
{
    if (!rtl::RegCreateKey(Root, Key(section), error)) return false;
    if (!rtl::RegWriteText(Root, Key(section), name, value)) {
        error = "Cannot write the value '" + name + "' to the settings store";
        return false;
    }
    return true;
}

}  // namespace gui
