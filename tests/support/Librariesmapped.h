#pragma once
// How many shared objects the process has mapped so far: the dynamic
// linker's own count, raised by every library it really loads (a further
// load of a library already in memory does not count).

#include <link.h>

#include <cstddef>

inline unsigned long long LibrariesMapped()
{
    unsigned long long adds = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            *static_cast<unsigned long long*>(data) = info->dlpi_adds;
            return 1;
        },
        &adds);
    return adds;
}
