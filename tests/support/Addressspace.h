#pragma once
// The process's address space, as an address-space limit counts it.

#include <cstddef>
#include <cstdio>

// In bytes; 0 where it cannot be read.
inline std::size_t AddressSpace()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    std::size_t kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmSize: %zu kB", &kib) == 1) break;
    std::fclose(status);
    return kib * 1024;
}
