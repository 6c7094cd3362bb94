#pragma once
// Little-endian words of photon records and file headers, read the same way
// by every reader whatever the host's byte order.

#include <cstdint>

namespace recordbytes {

inline uint32_t LoadUInt32(const uint8_t* p)
{
    // Byte by byte so that the host's byte order does not matter; compilers
    // turn this into one load on little-endian machines.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace recordbytes
