/*
 * Keeps every event that plug-ins report in one list for the whole process, in arrival order.
 */
#include "Probeevents.h"

std::vector<TProbeEvent>& ProbeEvents()
{
    static std::vector<TProbeEvent> events;
    return events;
}

int ProbeCount(const std::string& library, const std::string& event)
{
    int count = 0;
    for (const TProbeEvent& e : ProbeEvents())
        if ((library.empty() || e.library == library) && e.event == event) ++count;
    return count;
}

// Copies both texts into strings, so they stay readable after the library is unloaded.
extern "C" void VelkorProbeEvent(const char* library, const char* event, const void* object)
{
    ProbeEvents().push_back({library, event, object});
}
