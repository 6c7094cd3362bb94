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
// Takes one load of the library that lasts until the process ends, the first
// time a path is asked for; later calls for that path take none, so a
// library kept this way is opened once in the process however often it is
// loaded and freed meanwhile. False when it does not load.
bool KeepLibraryForProcess(const std::string& path);
// True while the library at `path` is loaded in the process.
bool IsLibraryLoaded(const std::string& path);
// The loader's text for the calling thread's last failed LoadLibrary,
// GetProcAddress or FreeLibrary ("" before any); a text of 1,024 characters
// or more keeps its start and its end, with " ... " between.
std::string LastLibraryError();

}  // namespace rtl
