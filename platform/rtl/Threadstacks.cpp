/*
 * Reads and changes the process-wide default thread attributes through the glibc calls
 * pthread_getattr_default_np and pthread_setattr_default_np, touching only their stack size. Each
 * function works on a fetched copy of the defaults and destroys that copy before it returns.
 */
#include "rtl/Threadstacks.h"

#include <pthread.h>

namespace rtl {

bool SetThreadStackSize(std::size_t bytes) noexcept
{
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return false;
    const bool set =
        ::pthread_attr_setstacksize(&attributes, bytes) == 0 && ::pthread_setattr_default_np(&attributes) == 0;
    ::pthread_attr_destroy(&attributes);
    return set;
}

std::size_t ThreadStackSize() noexcept
{
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return 0;
    std::size_t bytes = 0;
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
    return bytes;
}

}  // namespace rtl
