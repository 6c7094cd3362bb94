#include "rtl/Dynlib.h"

#include <dlfcn.h>

#include <mutex>
#include <set>

namespace rtl {

namespace {

thread_local std::string lastError;

void RememberError()
{
    const char* message = ::dlerror();
    lastError = message ? message : "unknown error";
}

}  // namespace

TLibHandle LoadLibrary(const std::string& path)
{
    // Local binding keeps each plug-in's copy of the layers to itself.
    TLibHandle handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) RememberError();
    return handle;
}

void* GetProcAddress(TLibHandle library, const char* name)
{
    if (library == nullptr || name == nullptr) return nullptr;
    ::dlerror();
    void* entry = ::dlsym(library, name);
    if (entry == nullptr) RememberError();
    return entry;
}

bool FreeLibrary(TLibHandle library)
{
    if (library == nullptr) return false;
    if (::dlclose(library) != 0) {
        RememberError();
        return false;
    }
    return true;
}

bool KeepLibraryForProcess(const std::string& path)
{
    static std::mutex guard;
    // Never destroyed: the loads it stands for outlast every static object,
    // and the libraries go when the process does.
    static auto* kept = new std::set<std::string>;
    const std::lock_guard<std::mutex> lock(guard);
    if (kept->count(path) != 0) return true;
    if (LoadLibrary(path) == nullptr) return false;
    kept->insert(path);
    return true;
}

bool IsLibraryLoaded(const std::string& path)
{
    TLibHandle handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    // RTLD_NOLOAD still counts a reference; give it back.
    ::dlclose(handle);
    return true;
}

std::string LastLibraryError()
{
    return lastError;
}

}  // namespace rtl
