#pragma once
// The frame every test plug-in shares: a list of the objects it made and
// the report of each creation and destruction to the test program.
//
// Built with PROBE_LIBRARY (a name for the reports) and PROBE_TYPE (the
// object's type name).

#include <dlfcn.h>

#include <algorithm>
#include <vector>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace probe {

using TEventSink = void (*)(const char*, const char*, const void*);

inline void Report(const char* event, const void* object)
{
    // Looked up on every call: the test program may or may not export it.
    auto sink = reinterpret_cast<TEventSink>(dlsym(RTLD_DEFAULT, "VelkorProbeEvent"));
    if (sink != nullptr) sink(PROBE_LIBRARY, event, object);
}

inline std::vector<const void*>& LiveObjects()
{
    static std::vector<const void*> objects;
    return objects;
}

template <typename T>
T* Created(T* object)
{
    LiveObjects().push_back(object);
    Report("create", object);
    return object;
}

// Deletes an object; reports whether this library made it.
template <typename T>
int Free(T* object)
{
    if (object == nullptr) return 0;
    auto& live = LiveObjects();
    auto it = std::find(live.begin(), live.end(), static_cast<const void*>(object));
    const bool own = it != live.end();
    if (own) live.erase(it);
    Report(own ? "free" : "free-foreign", object);
    delete object;
    return 1;
}

}  // namespace probe
