/*
 * Wraps the rtl registry store so that each call records its outcome in LibErrorState. Every
 * function first calls Enter with its own name and then either Fail with a code and detail or
 * Succeed, never both. ReadRegInteger checks the key, the value's presence, its type and finally
 * the read, and returns the default at the first failure.
 */
#include "SysLib/Registry.h"

#include "SysLib/Errors.h"

namespace {

// Builds the failure detail for a value: subkey "Software\App" and name "Count" give
// "Software\App\Count".
std::string ValuePath(const std::string& subkey, const std::string& name)
{
    return subkey + "\\" + name;
}

}  // namespace

void CreateRegKey(rtl::TRegRoot root, const std::string& subkey)
{
    LibErrorState.Enter("CreateRegKey");
    std::string error;
    // On a store failure, the store's own message becomes the detail under leWindowsError.
    if (!rtl::RegCreateKey(root, subkey, error)) {
        LibErrorState.Fail(leWindowsError, error);
        return;
    }
    LibErrorState.Succeed();
}

bool RegValueExists(rtl::TRegRoot root, const std::string& subkey, const std::string& name)
{
    LibErrorState.Enter("RegValueExists");
    if (!rtl::RegKeyExists(root, subkey)) {
        LibErrorState.Fail(leRegistryKey, subkey);
        return false;
    }
    // A missing key is a failure, but a missing value is a successful answer of false.
    const bool exists = rtl::RegValueType(root, subkey, name).has_value();
    LibErrorState.Succeed();
    return exists;
}

int32_t ReadRegInteger(rtl::TRegRoot root, const std::string& subkey, const std::string& name, int32_t defaultValue)
{
    LibErrorState.Enter("ReadRegInteger");
    if (!rtl::RegKeyExists(root, subkey)) {
        LibErrorState.Fail(leRegistryKey, subkey);
        return defaultValue;
    }
    const auto type = rtl::RegValueType(root, subkey, name);
    if (!type) {
        LibErrorState.Fail(leRegistryValue, ValuePath(subkey, name));
        return defaultValue;
    }
    // The type is checked before reading, so a value of another type fails with
    // leRegistryValueType and the default is returned.
    if (*type != rtl::TRegValueType::Integer) {
        LibErrorState.Fail(leRegistryValueType, ValuePath(subkey, name));
        return defaultValue;
    }
    const auto value = rtl::RegReadInteger(root, subkey, name);
    if (!value) {
        LibErrorState.Fail(leRegistryValue, ValuePath(subkey, name));
        return defaultValue;
    }
    LibErrorState.Succeed();
    return *value;
}

bool WriteRegInteger(rtl::TRegRoot root, const std::string& subkey, const std::string& name, int32_t value)
{
    LibErrorState.Enter("WriteRegInteger");
    // The key is never created here, so CreateRegKey must have run first.
    if (!rtl::RegKeyExists(root, subkey)) {
        LibErrorState.Fail(leRegistryKey, subkey);
        return false;
    }
    // The store writes the value through to its file, so a success here is
    // already on disk.
    if (!rtl::RegWriteInteger(root, subkey, name, value)) {
        LibErrorState.Fail(leRegistryValue, ValuePath(subkey, name));
        return false;
    }
    LibErrorState.Succeed();
    return true;
}
