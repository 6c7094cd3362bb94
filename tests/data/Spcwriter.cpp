/*
 * Encodes synthetic SPC FIFO records into a little-endian byte buffer, in the two 32-bit layouts
 * or the 6-byte layout. Each TSpcWriter call appends records to bytes_ through Put32 or Put48.
 * Overflow records, overflow-flagged photons and overflow-flagged markers raise overflows_.
 * PhotonAt compares that counter with the number of counter wraps a wanted absolute macro time
 * needs, then writes the remainder as the photon's macro field. Save copies the buffer to disk
 * with optional trailing filler bytes, while WriteSpc830Stream builds a long random SPC 830 stream
 * block by block without a writer object.
 */
#include "Spcwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace {

// Bit 31, the invalid flag: the record carries no photon; together with the flags below it marks
// overflow-count, clock and marker records.
constexpr uint32_t kInvalid = 0x80000000u;
constexpr uint32_t kOverflow = 0x40000000u;
constexpr uint32_t kMarker = 0x10000000u;

// Each field is masked to its width, so an out-of-range value wraps inside its field instead of
// spilling into the next one; for example SPC 830, channel 1, macro 5, micro 7 gives 5 | 0x1000 |
// 0x70000 = 0x00071005.
uint32_t Encode32(TSpcLayout layout, int channel, uint32_t macro, int micro)
{
    const auto route = static_cast<uint32_t>(channel);
    const auto adc = static_cast<uint32_t>(micro);
    if (layout == TSpcLayout::Tesk) return (adc & 0xFFu) | (macro & 0x1FFFFu) << 8 | (route & 0x7u) << 25;
    return (macro & 0xFFFu) | (route & 0xFu) << 12 | (adc & 0xFFFu) << 16;
}

}  // namespace

// The period is 2 to the width of the macro field: 17 bits in the Tesk layout, 12 bits for the SPC
// 830 and 24 bits (8 in byte 2, 16 in bytes 4-5) in the 6-byte layout.
uint64_t SpcOverflowPeriod(TSpcLayout layout)
{
    switch (layout) {
    case TSpcLayout::Tesk: return 131072;
    case TSpcLayout::Spc830: return 4096;
    case TSpcLayout::Spc4x1: return 16777216;
    }
    return 0;
}

int SpcRecordSize(TSpcLayout layout)
{
    return layout == TSpcLayout::Spc4x1 ? 6 : 4;
}

// Least significant byte first whatever the host, so 0x00071005 becomes 05 10 07 00.
void TSpcWriter::Put32(uint32_t word)
{
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Byte order of a 6-byte record: word0 low and high, byte 2, byte 3, then word45 low and high.
void TSpcWriter::Put48(uint16_t word0, uint8_t byte2, uint8_t byte3, uint16_t word45)
{
    bytes_.push_back(static_cast<uint8_t>(word0));
    bytes_.push_back(static_cast<uint8_t>(word0 >> 8));
    bytes_.push_back(byte2);
    bytes_.push_back(byte3);
    bytes_.push_back(static_cast<uint8_t>(word45));
    bytes_.push_back(static_cast<uint8_t>(word45 >> 8));
}

TSpcWriter& TSpcWriter::Photon(int channel, uint32_t macro, int micro, bool overflow)
{
    if (layout_ == TSpcLayout::Spc4x1) {
        // In the 6-byte layout the micro time takes bits 0-11 of the first word and 0x2000 is the
        // overflow flag; Invalid and Clock use 0x1000 as the invalid flag, and Overflows sets
        // both.
        const auto word0 = static_cast<uint16_t>((micro & 0xFFF) | (overflow ? 0x2000 : 0));
        Put48(word0, static_cast<uint8_t>(macro >> 16), static_cast<uint8_t>(channel),
              static_cast<uint16_t>(macro & 0xFFFFu));
    } else {
        Put32(Encode32(layout_, channel, macro, micro) | (overflow ? kOverflow : 0u));
    }
    // Counting flagged photons keeps overflows_ in step with what a reader will count, so later
    // PhotonAt calls do not add the same wrap twice.
    if (overflow) ++overflows_;
    return *this;
}

TSpcWriter& TSpcWriter::Overflows(uint32_t count)
{
    if (layout_ == TSpcLayout::Spc4x1) {
        // This layout has no count field: each overflow takes its own 6-byte record.
        for (uint32_t i = 0; i < count; ++i) Put48(0x3000, 0, 0, 0);
    } else {
        // Only 28 bits of the count fit in the record, while overflows_ still grows by the full
        // count.
        Put32(kInvalid | kOverflow | (count & 0x0FFFFFFFu));
    }
    overflows_ += count;
    return *this;
}

TSpcWriter& TSpcWriter::Invalid(uint32_t macro)
{
    if (layout_ == TSpcLayout::Spc4x1)
        Put48(0x1000, static_cast<uint8_t>(macro >> 16), 0, static_cast<uint16_t>(macro));
    else
        Put32(kInvalid | Encode32(layout_, 0, macro, 0));
    return *this;
}

TSpcWriter& TSpcWriter::Clock(uint32_t tenthsOfNanosecond)
{
    // The 6-byte clock record holds only the low 16 bits of the clock; the 32-bit layouts keep 24
    // bits.
    if (layout_ == TSpcLayout::Spc4x1)
        Put48(0x1000, static_cast<uint8_t>(tenthsOfNanosecond), static_cast<uint8_t>(tenthsOfNanosecond >> 8), 0);
    else
        Put32(kInvalid | (tenthsOfNanosecond & 0x00FFFFFFu));
    return *this;
}

// Always a 32-bit word, whatever the layout: marker channel in bits 12-15, `low` in bits 0-11.
TSpcWriter& TSpcWriter::Marker(int markerChannel, bool overflow, uint32_t low)
{
    Put32(kInvalid | kMarker | (overflow ? kOverflow : 0u) | (static_cast<uint32_t>(markerChannel) & 0xFu) << 12 |
          (low & 0xFFFu));
    if (overflow) ++overflows_;
    return *this;
}

TSpcWriter& TSpcWriter::Word(uint32_t word)
{
    Put32(word);
    return *this;
}

TSpcWriter& TSpcWriter::PhotonAt(int channel, uint64_t macroTime, int micro)
{
    // Example, SPC 830 with no overflow written yet: macroTime 10000 needs 2 wraps, so one
    // overflow record with count 2 precedes a photon with macro 10000 % 4096 = 1808.
    const uint64_t period = SpcOverflowPeriod(layout_);
    const uint64_t wanted = macroTime / period;
    if (wanted > overflows_) Overflows(static_cast<uint32_t>(wanted - overflows_));
    return Photon(channel, static_cast<uint32_t>(macroTime % period), micro);
}

// The buffer is copied so Save stays const; negative extraBytes counts as zero, and the 0x5A
// filler bytes stand for a record cut short at the end of the file.
void TSpcWriter::Save(const std::string& path, int extraBytes) const
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("Cannot create file '" + path + "'");
    std::vector<uint8_t> bytes = bytes_;
    bytes.insert(bytes.end(), static_cast<std::size_t>(std::max(extraBytes, 0)), 0x5A);
    // An empty buffer skips fwrite, so an empty file counts as written; a failed write or close
    // throws but leaves the file on disk.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) throw std::runtime_error("Cannot write file '" + path + "'");
}

uint64_t WriteSpc830Stream(const std::string& path, uint64_t photons, double meanGap, uint32_t seed)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("Cannot create file '" + path + "'");
    std::mt19937 random(seed);
    std::exponential_distribution<double> gap(1.0 / meanGap);
    std::uniform_int_distribution<int> micro(0, 4095);
    std::vector<uint32_t> block;
    block.reserve(1 << 18);
    uint64_t time = 0;
    uint64_t overflows = 0;
    bool ok = true;
    for (uint64_t i = 0; i < photons && ok; ++i) {
        // Each gap is truncated to whole units, so gaps below 1 give photons that share a macro
        // time.
        time += static_cast<uint64_t>(gap(random));
        const uint64_t wanted = time / 4096;
        // When the time crosses one or more multiples of 4096, a single overflow record carries
        // the number of wraps since the previous photon.
        if (wanted > overflows) {
            block.push_back(kInvalid | kOverflow | static_cast<uint32_t>(wanted - overflows));
            overflows = wanted;
        }
        block.push_back(
            Encode32(TSpcLayout::Spc830, static_cast<int>(i & 1u), static_cast<uint32_t>(time % 4096), micro(random)));
        // Each loop pass adds at most two words, so flushing at 2^18 - 2 words keeps the block
        // within its reserved capacity; the last photon always flushes, and a failed write ends
        // the loop.
        if (block.size() >= (1u << 18) - 2 || i + 1 == photons) {
            // Records are little-endian whatever the host.
            std::vector<uint8_t> bytes(block.size() * 4);
            for (std::size_t k = 0; k < block.size(); ++k)
                for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = static_cast<uint8_t>(block[k] >> (8 * b));
            ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            block.clear();
        }
    }
    if (std::fclose(file) != 0 || !ok) throw std::runtime_error("Cannot write file '" + path + "'");
    // With zero photons the file is created empty and 0 is returned.
    return time;
}
