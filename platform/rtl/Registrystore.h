#pragma once
// A small file-backed stand-in for the user's registry: keys are paths
// ("Software\\Orvo\\Tesk Data Analyser\\Chart settings") compared without
// regard to case, each holding named 32-bit integer and text values. The
// current user's store lives in $XDG_CONFIG_HOME/Velkor/registry (default
// ~/.config). Every change rewrites the file through a temporary file and a
// rename; a missing or corrupt file reads as an empty store.

#include <cstdint>
#include <optional>
#include <string>

namespace rtl {

enum class TRegRoot { CurrentUser, LocalMachine };
enum class TRegValueType { Integer, Text };

// Path of the file behind a root.
std::string RegistryStoreFile(TRegRoot root);

// Creates the key and its parents (or finds it). False with `error` set when
// the store cannot be written.
bool RegCreateKey(TRegRoot root, const std::string& key, std::string& error);
bool RegKeyExists(TRegRoot root, const std::string& key);
bool RegDeleteKey(TRegRoot root, const std::string& key);
// The type of a value; nullopt when the key or the value is absent.
std::optional<TRegValueType> RegValueType(TRegRoot root, const std::string& key, const std::string& name);
std::optional<int32_t> RegReadInteger(TRegRoot root, const std::string& key, const std::string& name);
std::optional<std::string> RegReadText(TRegRoot root, const std::string& key, const std::string& name);
// Write a value under an existing key; false when the key is absent or the
// store cannot be written.
bool RegWriteInteger(TRegRoot root, const std::string& key, const std::string& name, int32_t value);
bool RegWriteText(TRegRoot root, const std::string& key, const std::string& name, const std::string& value);

}  // namespace rtl
