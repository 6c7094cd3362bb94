/*
 * Builds synthetic PicoQuant data files in memory for tests: fixed-layout PicoHarp and TimeHarp
 * headers, tag-based PTU headers, and packed 32-bit event records in several layouts. Each header
 * section is one TBlock, a zero-filled buffer written at byte offsets with least significant byte
 * first, and the sections are appended in file order. TPtuWriter collects a start block and then
 * tags in call order. End appends the closing tag, and File appends records to a copy, so one
 * writer can yield several files. WriteBytes puts bytes on disk and removes a file it could not
 * finish.
 */
#include "Picoquantfiles.h"

#include <cstdio>
#include <cstring>

#include "rtl/Exceptions.h"

namespace picoquantfiles {

namespace {

// A fixed-size block with little-endian writers at byte offsets.
class TBlock {
public:
    // The block starts zero-filled, so every field left unwritten and the tail of short text stay
    // zero.
    explicit TBlock(std::size_t size) : bytes_(size, 0) {}
    void Text(std::size_t offset, std::size_t width, const std::string& text)
    {
        // Text longer than width is cut to width. Shorter text keeps the zeros that follow it, but
        // text that fills the width gets no terminating zero.
        std::memcpy(bytes_.data() + offset, text.data(), std::min(width, text.size()));
    }
    // A negative value is written as its two's-complement bits through the cast.
    void Int32(std::size_t offset, int32_t value) { Unsigned(offset, static_cast<uint32_t>(value), 4); }
    void Float(std::size_t offset, float value)
    {
        uint32_t bits;
        // memcpy copies the float's bit pattern as an integer without aliasing the float.
        std::memcpy(&bits, &value, 4);
        Unsigned(offset, bits, 4);
    }
    void Unsigned(std::size_t offset, uint64_t value, int width)
    {
        // Byte i takes bits 8i to 8i+7, lowest byte first: value 0x01020304 at width 4 writes 04
        // 03 02 01.
        for (int i = 0; i < width; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void AppendTo(TBytes& out) const { out.insert(out.end(), bytes_.begin(), bytes_.end()); }

private:
    TBytes bytes_;
};

void AppendRecords(TBytes& out, const std::vector<uint32_t>& records)
{
    // Each record takes four bytes, lowest byte first, after whatever out already holds; reserve
    // avoids regrowing once per byte.
    out.reserve(out.size() + 4 * records.size());
    for (uint32_t record : records)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(record >> (8 * i)));
}

// The 208-byte binary header both instrument families share.
TBlock BinaryHeader(int32_t bits, int32_t routing, int32_t boards, int32_t mode, int32_t subMode, int32_t offset,
                    int32_t acquisition)
{
    // The seven values go at their fixed offsets; offsets 0, 16 and 28 stay zero.
    TBlock block(208);
    block.Int32(4, bits);
    block.Int32(8, routing);
    block.Int32(12, boards);
    block.Int32(20, mode);
    block.Int32(24, subMode);
    block.Int32(32, offset);
    block.Int32(36, acquisition);
    return block;
}

TBlock Identification(const std::string& ident, const std::string& version)
{
    // The 22 bytes are 16 of ident followed by 6 of version.
    TBlock block(22);
    block.Text(0, 16, ident);
    block.Text(16, 6, version);
    return block;
}

TBlock CreatorTextHeader(const std::string& name, const std::string& version, const std::string& fileTime,
                         const std::string& comment)
{
    // The 306 bytes are name 18, version 12, file time 18, a CR LF pair, and a 256-byte comment.
    TBlock block(306);
    block.Text(0, 18, name);
    block.Text(18, 12, version);
    block.Text(30, 18, fileTime);
    block.Text(48, 2, "\r\n");
    block.Text(50, 256, comment);
    return block;
}

}  // namespace

uint32_t PicoHarpT2Record(unsigned channel, uint32_t timeTag)
{
    // Channel in the top 4 bits, time tag in the low 28: channel 1 with time 5 gives 0x10000005.
    return (static_cast<uint32_t>(channel & 0xF) << 28) | (timeTag & 0x0FFFFFFF);
}
uint32_t PicoHarpT2Overflow()
{
    // Overflow and marker records both set all four channel bits. The overflow leaves the low bits
    // zero, and the marker puts its 4 marker bits there.
    return 0xF0000000u;
}
uint32_t PicoHarpT2Marker(unsigned markers)
{
    return 0xF0000000u | (markers & 0xF);
}

uint32_t PicoHarpT3Record(unsigned channel, unsigned dtime, unsigned nsync)
{
    // Channel in 4 bits, dtime in 12 bits at 16..27, nsync in the low 16 bits. The marker below
    // puts its bits in the dtime field.
    return (static_cast<uint32_t>(channel & 0xF) << 28) | ((dtime & 0xFFF) << 16) | (nsync & 0xFFFF);
}
uint32_t PicoHarpT3Overflow()
{
    return 0xF0000000u;
}
uint32_t PicoHarpT3Marker(unsigned markers)
{
    return 0xF0000000u | ((markers & 0xFFF) << 16);
}

uint32_t TimeHarpRecord(bool valid, unsigned route, unsigned data, unsigned timeTag)
{
    // Valid is bit 30, route is bits 28..29, data is 12 bits at 16, and the time tag is the low 16
    // bits. The overflow record below is bit 27 alone.
    return (valid ? 1u << 30 : 0u) | ((route & 3u) << 28) | ((data & 0xFFF) << 16) | (timeTag & 0xFFFF);
}
uint32_t TimeHarpOverflow()
{
    return 1u << 27;
}

uint32_t HydraHarpT2Record(bool special, unsigned channel, uint32_t timeTag)
{
    // Special is bit 31, channel is 6 bits at 25..30, and the time tag is the low 25 bits.
    return (special ? 1u << 31 : 0u) | ((channel & 0x3F) << 25) | (timeTag & 0x1FFFFFF);
}
uint32_t HydraHarpT3Record(bool special, unsigned channel, unsigned dtime, unsigned nsync)
{
    // The T3 layout keeps the same special and channel bits, with dtime in 15 bits at 10..24 and
    // nsync in the low 10 bits.
    return (special ? 1u << 31 : 0u) | ((channel & 0x3F) << 25) | ((dtime & 0x7FFF) << 10) | (nsync & 0x3FF);
}

// The header sections go in this order: identification, creator text, binary header, board, then
// TTTR.
TBytes PicoHarpHeader(const TPicoHarpHeaderValues& values, int32_t records)
{
    TBytes out;
    Identification(values.Ident, values.FormatVersion).AppendTo(out);
    CreatorTextHeader(values.CreatorName, values.CreatorVersion, values.FileTime, values.Comment).AppendTo(out);
    BinaryHeader(values.BitsPerRecord, values.RoutingChannels, values.NumberOfBoards, values.MeasurementMode,
                 values.SubMode, values.Offset, values.AcquisitionTime)
        .AppendTo(out);
    // rfind from position 0 tests for a prefix, so a version starting "2.0" chooses the 156-byte
    // board block, which also carries router fields at 52 and 56.
    const bool v2 = values.FormatVersion.rfind("2.0", 0) == 0;
    TBlock board(v2 ? 156 : 52);
    board.Text(0, 16, values.HardwareIdent);
    board.Text(16, 8, values.HardwareVersion);
    board.Int32(28, values.SyncDivider);
    board.Float(48, values.Resolution);
    if (v2) {
        board.Int32(52, values.RouterModelCode);
        board.Int32(56, values.RouterEnabled);
    }
    board.AppendTo(out);
    TBlock tttr(36);
    tttr.Int32(12, values.CntRate0);
    tttr.Int32(16, values.CntRate1);
    tttr.Int32(20, values.StopAfter);
    tttr.Int32(24, values.StopReason);
    // An unset NoOfRecords writes the real record count; setting it lets a header claim a
    // different count.
    tttr.Int32(28, values.NoOfRecords.value_or(records));
    tttr.Int32(32, values.ImgHdrSize);
    tttr.AppendTo(out);
    return out;
}

TBytes TimeHarpHeader(const TTimeHarpHeaderValues& values, int32_t records)
{
    TBytes out;
    Identification(values.Ident, values.FormatVersion).AppendTo(out);
    // A version starting "6.0" uses the shared creator text and a 48-byte board block. Any other
    // version uses a 282-byte text block that begins with the hardware version and a 24-byte board
    // block.
    const bool v6 = values.FormatVersion.rfind("6.0", 0) == 0;
    if (v6) {
        CreatorTextHeader(values.CreatorName, values.CreatorVersion, values.FileTime, values.Comment).AppendTo(out);
    } else {
        TBlock text(282);
        text.Text(0, 6, values.HardwareVersion);
        text.Text(6, 18, values.FileTime);
        text.Text(24, 2, "\r\n");
        text.Text(26, 256, values.Comment);
        text.AppendTo(out);
    }
    // A 4-byte channel count sits between the text and the binary header.
    TBlock channels(4);
    channels.Int32(0, values.Channels);
    channels.AppendTo(out);
    BinaryHeader(values.BitsPerRecord, values.RoutingChannels, values.NumberOfBoards, values.MeasurementMode,
                 values.SubMode, values.Offset, values.AcquisitionTime)
        .AppendTo(out);
    if (v6) {
        TBlock board(48);
        board.Text(0, 16, values.HardwareIdent);
        board.Text(16, 8, values.HardwareVersion);
        board.Int32(36, values.SyncLevel);
        board.Int32(40, values.CurveOffset);
        board.Float(44, values.Resolution);
        board.AppendTo(out);
    } else {
        TBlock board(24);
        board.Int32(12, values.SyncLevel);
        board.Int32(16, values.CurveOffset);
        board.Float(20, values.Resolution);
        board.AppendTo(out);
    }
    TBlock tttr(52);
    tttr.Int32(0, values.Globclock);
    tttr.Int32(28, values.SyncRate);
    tttr.Int32(32, values.TTTRCFDRate);
    tttr.Int32(36, values.StopAfter);
    tttr.Int32(40, values.StopReason);
    // As in PicoHarpHeader, the record count is written unless NoOfRecords overrides it.
    tttr.Int32(44, values.NoOfRecords.value_or(records));
    tttr.Int32(48, values.SpecialHeaderSize);
    tttr.AppendTo(out);
    return out;
}

TBytes PicoHarpFile(const TPicoHarpHeaderValues& values, const std::vector<uint32_t>& records)
{
    // The header's count comes from records.size(), so the header agrees with the records appended
    // after it.
    TBytes out = PicoHarpHeader(values, static_cast<int32_t>(records.size()));
    AppendRecords(out, records);
    return out;
}

TBytes TimeHarpFile(const TTimeHarpHeaderValues& values, const std::vector<uint32_t>& records)
{
    TBytes out = TimeHarpHeader(values, static_cast<int32_t>(records.size()));
    AppendRecords(out, records);
    return out;
}

TPtuWriter::TPtuWriter(const std::string& version)
{
    // The 16-byte start holds 8 bytes of identifying text, then up to 8 bytes of version, padded
    // with zeros.
    TBlock start(16);
    start.Text(0, 8, "PQTTTR");
    start.Text(8, 8, version);
    start.AppendTo(bytes_);
}

TPtuWriter& TPtuWriter::Tag(const std::string& ident, int32_t index, uint32_t type, uint64_t value,
                            const TBytes& payload)
{
    // Each tag entry is 48 bytes: a 32-byte name, an index, a 4-byte type and an 8-byte value,
    // followed by the payload bytes, if any. Returning *this lets calls chain.
    TBlock tag(48);
    tag.Text(0, 32, ident);
    tag.Int32(32, index);
    tag.Unsigned(36, type, 4);
    tag.Unsigned(40, value, 8);
    tag.AppendTo(bytes_);
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
}

TPtuWriter& TPtuWriter::Empty(const std::string& ident)
{
    // Each single-value writer passes index -1; only Int lets the caller choose an index.
    return Tag(ident, -1, tagtype::Empty, 0);
}
TPtuWriter& TPtuWriter::Bool(const std::string& ident, bool value)
{
    return Tag(ident, -1, tagtype::Bool, value ? 1 : 0);
}
TPtuWriter& TPtuWriter::Int(const std::string& ident, int64_t value, int32_t index)
{
    // Signed values are stored as their 64-bit two's-complement pattern.
    return Tag(ident, index, tagtype::Int8, static_cast<uint64_t>(value));
}
TPtuWriter& TPtuWriter::BitSet(const std::string& ident, int64_t value)
{
    return Tag(ident, -1, tagtype::BitSet64, static_cast<uint64_t>(value));
}
TPtuWriter& TPtuWriter::Color(const std::string& ident, uint64_t value)
{
    return Tag(ident, -1, tagtype::Color8, value);
}

namespace {
uint64_t DoubleBits(double value)
{
    // memcpy takes the double's 64 bits unchanged, for tags that store a floating value in the
    // value field.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}
}  // namespace

TPtuWriter& TPtuWriter::Float(const std::string& ident, double value)
{
    return Tag(ident, -1, tagtype::Float8, DoubleBits(value));
}
TPtuWriter& TPtuWriter::DateTime(const std::string& ident, double days)
{
    return Tag(ident, -1, tagtype::DateTime, DoubleBits(days));
}
TPtuWriter& TPtuWriter::FloatArray(const std::string& ident, const std::vector<double>& values)
{
    TBytes payload;
    for (double v : values) {
        const uint64_t bits = DoubleBits(v);
        for (int i = 0; i < 8; ++i) payload.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    // The value field holds the payload's byte length, e.g. 24 for three doubles.
    return Tag(ident, -1, tagtype::Float8Array, payload.size(), payload);
}
TPtuWriter& TPtuWriter::Ansi(const std::string& ident, const std::string& text)
{
    TBytes payload(text.begin(), text.end());
    // Rounding up to the next multiple of 8 always adds at least one zero byte: 5 characters give
    // 8 bytes and 8 characters give 16.
    payload.resize((payload.size() / 8 + 1) * 8, 0);
    return Tag(ident, -1, tagtype::AnsiString, payload.size(), payload);
}
TPtuWriter& TPtuWriter::Wide(const std::string& ident, const std::u16string& text)
{
    TBytes payload;
    for (char16_t c : text) {
        payload.push_back(static_cast<uint8_t>(c & 0xFF));
        payload.push_back(static_cast<uint8_t>(c >> 8));
    }
    // Each UTF-16 unit takes two bytes, low byte first, with the same padding as Ansi: 4 units
    // give 8 bytes, padded to 16.
    payload.resize((payload.size() / 8 + 1) * 8, 0);
    return Tag(ident, -1, tagtype::WideString, payload.size(), payload);
}
TPtuWriter& TPtuWriter::Blob(const std::string& ident, const TBytes& payload)
{
    return Tag(ident, -1, tagtype::BinaryBlob, payload.size(), payload);
}
TPtuWriter& TPtuWriter::End()
{
    return Empty("Header_End");
}

TBytes TPtuWriter::File(const std::vector<uint32_t>& records) const
{
    // Records are appended to a copy, so the writer's header bytes are kept and can be reused.
    TBytes out = bytes_;
    AppendRecords(out, records);
    return out;
}

namespace {
TPtuWriter StandardTags(int64_t recordType, double globalResolution, double resolution)
{
    TPtuWriter writer;
    // Every standard file starts with a comment, the record type and both resolutions as tags, in
    // this order.
    writer.Ansi("File_Comment", "synthetic file")
        .Int("TTResultFormat_TTTRRecType", recordType)
        .Float("MeasDesc_GlobalResolution", globalResolution)
        .Float("MeasDesc_Resolution", resolution);
    return writer;
}
}  // namespace

TBytes PtuFile(int64_t recordType, double globalResolution, double resolution, const std::vector<uint32_t>& records,
               bool withCount)
{
    TPtuWriter writer = StandardTags(recordType, globalResolution, resolution);
    // With withCount false the record-count tag is left out entirely.
    if (withCount) writer.Int("TTResult_NumberOfRecords", static_cast<int64_t>(records.size()));
    return writer.End().File(records);
}

TBytes PtuHeader(int64_t recordType, double globalResolution, double resolution, int64_t records)
{
    TPtuWriter writer = StandardTags(recordType, globalResolution, resolution);
    // The count tag takes the given number whatever it is, and no records follow the header.
    writer.Int("TTResult_NumberOfRecords", records).End();
    return writer.Bytes();
}

void WriteBytes(const std::string& path, const TBytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw rtl::EFileError("Cannot create file '" + path + "'");
    // An empty vector counts as written without calling fwrite; fclose is still checked.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // A file that could not be fully written or closed is removed before the throw, so no
        // partial file is left behind.
        std::remove(path.c_str());
        throw rtl::EFileError("Cannot write file '" + path + "'");
    }
}

}  // namespace picoquantfiles
