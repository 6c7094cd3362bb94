#pragma once
// Running CRC-64 over the reflected ECMA-182 polynomial. The register starts
// as all ones and is returned as it stands, without the final inversion of
// the common CRC-64/XZ variant: the result is that checksum's bitwise
// complement ("123456789" gives 0x66A2364420E6C605).

#include <array>
#include <cstdint>

class TCRC64 {
public:
    static constexpr uint64_t Polynomial = 0xC96C5795D7870F42ULL;
    static constexpr uint64_t InitialValue = ~uint64_t{0};

    uint64_t Value = InitialValue;

    void Reset() { Value = InitialValue; }
    // Folds `length` bytes into the register (nothing for length <= 0) and
    // returns it. Without `continueRunning` the register is reset first.
    uint64_t Update(const void* data, int32_t length, bool continueRunning);

    // The byte table, shared by every register.
    static const std::array<uint64_t, 256>& Table();
};
