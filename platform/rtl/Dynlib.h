#pragma once
// Dynamic libraries: load, find an entry, free. Each LoadLibrary is one load;
// the library is unloaded when every load has been freed.

#include <string>

namespace rtl {

using TLibHandle = void*;

// Null when the library cannot be loaded; LastLibraryError says why.
TLibHandle LoadLibrary(const std::string& path);
// Null when the entry is absent.
void* GetProcAddress(TLibHandle library, const char* name);
bool FreeLibrary(TLibHandle library);
// True while the library at `path` is loaded in the process.
bool IsLibraryLoaded(const std::string& path);
std::string LastLibraryError();

}  // namespace rtl
