#pragma once
// Test plug-ins report every object they create and free to the test
// program, so that a test sees which library made and destroyed what even
// after the library has been unloaded again.
//
// The test program exports VelkorProbeEvent (Probeevents.cpp); a plug-in
// finds it in the running process and stays silent when it is absent.

#include <string>
#include <vector>

// Events: "create"; "free" for an object the freeing library made itself;
// "free-foreign" for one it did not make.
extern "C" __attribute__((visibility("default"))) void VelkorProbeEvent(const char* library, const char* event,
                                                                        const void* object);

struct TProbeEvent {
    std::string library;
    std::string event;
    const void* object;
};

std::vector<TProbeEvent>& ProbeEvents();
// How many events of this kind the library reported ("" matches any library).
int ProbeCount(const std::string& library, const std::string& event);
