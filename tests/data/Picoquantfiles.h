#pragma once
// Writers of synthetic PicoQuant photon files, byte for byte in the layouts
// the reader expects: PicoHarp 300 (.pt2/.pt3, formats 2.0 and 1.1), TimeHarp
// 200 (.t3r, formats 5.x and 6.0) and tagged "PQTTTR" files. Tests build each
// fixture in a temporary folder; the benchmark streams a large one to disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace picoquantfiles {

using TBytes = std::vector<uint8_t>;

// --- records -------------------------------------------------------------

// PicoHarp T2: bits 0-27 time tag, bits 28-31 channel (15 = special).
uint32_t PicoHarpT2Record(unsigned channel, uint32_t timeTag);
// Special record with marker bits 0: a time-tag overflow.
uint32_t PicoHarpT2Overflow();
uint32_t PicoHarpT2Marker(unsigned markers);

// PicoHarp T3: bits 0-15 nsync, bits 16-27 dtime, bits 28-31 channel.
uint32_t PicoHarpT3Record(unsigned channel, unsigned dtime, unsigned nsync);
uint32_t PicoHarpT3Overflow();
uint32_t PicoHarpT3Marker(unsigned markers);

// TimeHarp: bits 0-15 time tag, 16-27 data, 28-29 route, bit 30 valid.
uint32_t TimeHarpRecord(bool valid, unsigned route, unsigned data, unsigned timeTag);
// Invalid record with bit 11 of the data field set.
uint32_t TimeHarpOverflow();

// HydraHarp T2: bits 0-24 time tag, 25-30 channel, bit 31 special.
uint32_t HydraHarpT2Record(bool special, unsigned channel, uint32_t timeTag);
// HydraHarp T3: bits 0-9 nsync, 10-24 dtime, 25-30 channel, bit 31 special.
uint32_t HydraHarpT3Record(bool special, unsigned channel, unsigned dtime, unsigned nsync);

// --- PicoHarp 300 and TimeHarp 200 files ---------------------------------

struct TPicoHarpHeaderValues {
    std::string Ident = "PicoHarp 300";
    std::string FormatVersion = "2.0";  // "2.0" or "1.1" choose the board-header size
    std::string CreatorName = "Synthetic";
    std::string CreatorVersion = "1.0";
    std::string FileTime = "12/12/26 10:00:00";
    std::string Comment = "synthetic file";
    int32_t BitsPerRecord = 32;
    int32_t RoutingChannels = 4;
    int32_t NumberOfBoards = 1;
    int32_t MeasurementMode = 3;
    int32_t SubMode = 0;
    int32_t Offset = 0;
    int32_t AcquisitionTime = 1000;
    std::string HardwareIdent = "PicoHarp 300";
    std::string HardwareVersion = "2.0";
    int32_t SyncDivider = 1;
    float Resolution = 0.004f;
    int32_t RouterModelCode = 0;
    int32_t RouterEnabled = 0;
    int32_t CntRate0 = 40000000;
    int32_t CntRate1 = 1000;
    int32_t StopAfter = 1000;
    int32_t StopReason = 0;
    std::optional<int32_t> NoOfRecords;  // unset: the number of records written
    int32_t ImgHdrSize = 0;
};

struct TTimeHarpHeaderValues {
    std::string Ident = "TimeHarp 200";
    std::string FormatVersion = "6.0";      // "6.0" or "5.0" .. "5.3"
    std::string CreatorName = "Synthetic";  // 6.0 only
    std::string CreatorVersion = "1.0";     // 6.0 only
    std::string HardwareVersion = "2.5";    // 5.x text header, 6.0 board header
    std::string FileTime = "12/12/26 10:00:00";
    std::string Comment = "synthetic file";
    int32_t Channels = 4096;
    int32_t BitsPerRecord = 32;
    int32_t RoutingChannels = 4;
    int32_t NumberOfBoards = 1;
    int32_t MeasurementMode = 2;
    int32_t SubMode = 0;
    int32_t Offset = 0;
    int32_t AcquisitionTime = 1000;
    std::string HardwareIdent = "TimeHarp 200";  // 6.0 only
    int32_t SyncLevel = -100;
    int32_t CurveOffset = 0;
    float Resolution = 0.0365f;
    int32_t Globclock = 100;
    int32_t SyncRate = 5000000;
    int32_t TTTRCFDRate = 10000;
    int32_t StopAfter = 1000;
    int32_t StopReason = 0;
    std::optional<int32_t> NoOfRecords;
    int32_t SpecialHeaderSize = 0;
};

// Header only (everything before the first record).
TBytes PicoHarpHeader(const TPicoHarpHeaderValues& values, int32_t records);
TBytes TimeHarpHeader(const TTimeHarpHeaderValues& values, int32_t records);
// Header followed by the records.
TBytes PicoHarpFile(const TPicoHarpHeaderValues& values, const std::vector<uint32_t>& records);
TBytes TimeHarpFile(const TTimeHarpHeaderValues& values, const std::vector<uint32_t>& records);

// --- tagged files ---------------------------------------------------------

namespace tagtype {
constexpr uint32_t Empty = 0xFFFF0008;
constexpr uint32_t Bool = 0x00000008;
constexpr uint32_t Int8 = 0x10000008;
constexpr uint32_t BitSet64 = 0x11000008;
constexpr uint32_t Color8 = 0x12000008;
constexpr uint32_t Float8 = 0x20000008;
constexpr uint32_t DateTime = 0x21000008;
constexpr uint32_t Float8Array = 0x2001FFFF;
constexpr uint32_t AnsiString = 0x4001FFFF;
constexpr uint32_t WideString = 0x4002FFFF;
constexpr uint32_t BinaryBlob = 0xFFFFFFFF;
}  // namespace tagtype

namespace rectype {
constexpr int64_t PicoHarpT3 = 0x00010303;
constexpr int64_t PicoHarpT2 = 0x00010203;
constexpr int64_t HydraHarpT3V1 = 0x00010304;
constexpr int64_t HydraHarpT3V2 = 0x01010304;
constexpr int64_t HydraHarpT2V1 = 0x00010204;
constexpr int64_t HydraHarpT2V2 = 0x01010204;
}  // namespace rectype

// Builds the tag section of a tagged file, tag after tag in call order.
class TPtuWriter {
public:
    explicit TPtuWriter(const std::string& version = "1.0.00");

    // Any tag: 48 bytes, then the payload (for the variable-length types).
    TPtuWriter& Tag(const std::string& ident, int32_t index, uint32_t type, uint64_t value, const TBytes& payload = {});
    TPtuWriter& Empty(const std::string& ident);
    TPtuWriter& Bool(const std::string& ident, bool value);
    TPtuWriter& Int(const std::string& ident, int64_t value, int32_t index = -1);
    TPtuWriter& BitSet(const std::string& ident, int64_t value);
    TPtuWriter& Color(const std::string& ident, uint64_t value);
    TPtuWriter& Float(const std::string& ident, double value);
    // Days since 30 December 1899, the fraction being the time of day.
    TPtuWriter& DateTime(const std::string& ident, double days);
    TPtuWriter& FloatArray(const std::string& ident, const std::vector<double>& values);
    // The text zero-padded to a multiple of 8 bytes, as the instruments write it.
    TPtuWriter& Ansi(const std::string& ident, const std::string& text);
    TPtuWriter& Wide(const std::string& ident, const std::u16string& text);
    TPtuWriter& Blob(const std::string& ident, const TBytes& payload);
    // The closing "Header_End" tag (empty type).
    TPtuWriter& End();

    const TBytes& Bytes() const { return bytes_; }
    // The tag section followed by the records.
    TBytes File(const std::vector<uint32_t>& records) const;

private:
    TBytes bytes_;
};

// A complete tagged file with the usual tags: record type, resolutions,
// number of records (unless `withCount` is false) and the closing tag.
TBytes PtuFile(int64_t recordType, double globalResolution, double resolution, const std::vector<uint32_t>& records,
               bool withCount = true);
// Just the tag section of such a file, for files streamed record by record.
TBytes PtuHeader(int64_t recordType, double globalResolution, double resolution, int64_t records);

// --- disk -------------------------------------------------------------------

// Writes the bytes to `path` (whole file); throws rtl::EFileError on failure.
void WriteBytes(const std::string& path, const TBytes& bytes);

}  // namespace picoquantfiles
