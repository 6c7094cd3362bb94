#pragma once
// Integer settings in the user's registry store. None of these raise: the
// outcome is left in LibErrorState (Code 0 success; 2 the store failed and
// Detail holds its message; 103 the key cannot be opened; 104 the value
// cannot be read or written; 105 the value is not an integer).

#include <cstdint>
#include <string>

#include "rtl/Registrystore.h"

// Creates the key (and its parents), or finds it.
void CreateRegKey(rtl::TRegRoot root, const std::string& subkey);
// False with Code 103 when the key is missing; otherwise whether the value
// exists, with Code 0 either way.
bool RegValueExists(rtl::TRegRoot root, const std::string& subkey, const std::string& name);
// The value, or `defaultValue` on any failure.
int32_t ReadRegInteger(rtl::TRegRoot root, const std::string& subkey, const std::string& name, int32_t defaultValue);
// Writes under an existing key only; it does not create the key.
bool WriteRegInteger(rtl::TRegRoot root, const std::string& subkey, const std::string& name, int32_t value);
