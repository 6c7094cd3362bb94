#include "rtl/Dynlib.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <set>

namespace rtl {

namespace {

// The calling thread's last failure text. A plain array, not a string: a
// thread_local with a destructor registers it on the thread's first use, and
// the C++ runtime aborts the process when that registration finds no memory.
constexpr std::size_t ErrorCapacity = 1024;
thread_local char lastError[ErrorCapacity];

void RememberError()
{
    const char* message = ::dlerror();
    if (message == nullptr) message = "unknown error";
    const std::size_t length = std::strlen(message);
    if (length < ErrorCapacity) {
        std::memcpy(lastError, message, length + 1);
        return;
    }
    // The loader's text starts with the library's path and ends with the
    // reason: an overlong one keeps both ends and drops the middle.
    static constexpr char Gap[] = " ... ";
    constexpr std::size_t gapLength = sizeof Gap - 1;
    constexpr std::size_t head = (ErrorCapacity - 1 - gapLength) / 2;
    constexpr std::size_t tail = ErrorCapacity - 1 - gapLength - head;
    std::memcpy(lastError, message, head);
    std::memcpy(lastError + head, Gap, gapLength);
    std::memcpy(lastError + head + gapLength, message + length - tail, tail);
    lastError[ErrorCapacity - 1] = '\0';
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
