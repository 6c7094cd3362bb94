/*
 * Builds the reflected CRC-64 byte table once at compile time and folds bytes into a TCRC64
 * register by table lookup.
 */
#include "SysLib/Crc.h"

namespace {

constexpr std::array<uint64_t, 256> BuildTable()
{
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ TCRC64::Polynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint64_t, 256> CrcTable = BuildTable();

}  // namespace

const std::array<uint64_t, 256>& TCRC64::Table()
{
    return CrcTable;
}

uint64_t TCRC64::Update(const void* data, int32_t length, bool continueRunning)
{
    if (!continueRunning) Reset();
    if (length <= 0 || data == nullptr) return Value;
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t value = Value;
    // Each byte XORs the register's low byte to pick an entry, which is XORed with the register
    // shifted right eight bits.
    for (int32_t i = 0; i < length; ++i) value = CrcTable[(bytes[i] ^ value) & 0xFF] ^ (value >> 8);
    Value = value;
    return Value;
}
