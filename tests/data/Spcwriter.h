#pragma once
// Writers of synthetic SPC FIFO files in the three record layouts, so that
// every test builds its own small fixture.

#include <cstdint>
#include <string>
#include <vector>

enum class TSpcLayout {
    Tesk,    // SPC 402/432, SPC 6x0 256ch: 32-bit, micro 0-7, macro 8-24, route 25-27
    Spc830,  // SPC 830: 32-bit, macro 0-11, route 12-15, micro 16-27
    Spc4x1   // SPC 401/431, SPC 6x0 4096ch: 6 bytes
};

// Macro-time units of one counter overflow in a layout.
uint64_t SpcOverflowPeriod(TSpcLayout layout);
// Bytes per record.
int SpcRecordSize(TSpcLayout layout);

class TSpcWriter {
public:
    explicit TSpcWriter(TSpcLayout layout) : layout_(layout) {}

    // A photon record; `overflow` also sets the record's overflow flag.
    TSpcWriter& Photon(int channel, uint32_t macro, int micro, bool overflow = false);
    // 32-bit layouts: an overflow-count record (both flags, count in bits
    // 0-27). 6-byte layout: `count` invalid records with the overflow flag.
    TSpcWriter& Overflows(uint32_t count);
    // A record with the invalid flag alone (no photon, no overflow).
    TSpcWriter& Invalid(uint32_t macro = 0);
    // The clock record (invalid flag, clock in 0.1 ns).
    TSpcWriter& Clock(uint32_t tenthsOfNanosecond);
    // SPC 830 marker record (invalid and marker flags), optionally with the
    // overflow flag; `low` fills bits 0-11.
    TSpcWriter& Marker(int markerChannel, bool overflow, uint32_t low = 0);
    // A 32-bit word as it is (32-bit layouts).
    TSpcWriter& Word(uint32_t word);

    // A photon at an absolute macro time (not earlier than the previous one
    // written this way): overflow records are added as needed.
    TSpcWriter& PhotonAt(int channel, uint64_t macroTime, int micro);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::size_t RecordsCount() const { return bytes_.size() / SpcRecordSize(layout_); }
    // Writes the records; `extraBytes` appends that many bytes of a cut record.
    void Save(const std::string& path, int extraBytes = 0) const;

private:
    void Put32(uint32_t word);
    void Put48(uint16_t word0, uint8_t byte2, uint8_t byte3, uint16_t word45);

    TSpcLayout layout_;
    std::vector<uint8_t> bytes_;
    uint64_t overflows_ = 0;  // overflows written so far (for PhotonAt)
};

// Writes a long SPC 830 stream of `photons` photons on routing channels 0
// and 1 with pseudo-random gaps (mean `meanGap` macro-time units) and micro
// times, in blocks, without holding the file in memory. Returns the last
// photon's macro time.
uint64_t WriteSpc830Stream(const std::string& path, uint64_t photons, double meanGap, uint32_t seed);
