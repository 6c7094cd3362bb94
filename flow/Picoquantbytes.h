#pragma once
// Little-endian fields and fixed-width texts of PicoQuant file headers. Every
// field is read from a block already in memory, so no header value can reach
// past the bytes the file really held.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "flow/Recordbytes.h"

namespace picoquantbytes {

using recordbytes::LoadUInt32;

inline int32_t LoadInt32(const uint8_t* p)
{
    return static_cast<int32_t>(LoadUInt32(p));
}

inline uint64_t LoadUInt64(const uint8_t* p)
{
    return static_cast<uint64_t>(LoadUInt32(p)) | static_cast<uint64_t>(LoadUInt32(p + 4)) << 32;
}

inline float LoadFloat(const uint8_t* p)
{
    const uint32_t bits = LoadUInt32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double LoadDouble(const uint8_t* p)
{
    const uint64_t bits = LoadUInt64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The characters of a fixed-width field up to its first zero byte, never
// beyond the field.
inline std::string FixedText(const uint8_t* p, std::size_t width)
{
    // An empty payload may come with no buffer at all.
    if (width == 0) return {};
    const void* zero = std::memchr(p, 0, width);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - p) : width;
    return std::string(reinterpret_cast<const char*>(p), length);
}

inline bool ReadExact(std::FILE* file, void* buffer, std::size_t size)
{
    return size == 0 || std::fread(buffer, 1, size, file) == size;
}

// Leading and trailing blanks and control characters removed.
inline std::string TrimControls(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

}  // namespace picoquantbytes
