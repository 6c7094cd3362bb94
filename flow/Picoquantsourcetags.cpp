// The tagged ("PQTTTR") PicoQuant files: a header of typed 48-byte tags up
// to "Header_End", then 32-bit records of one of six layouts.

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "flow/Picoquantbytes.h"
#include "flow/Picoquantsource.h"
#include "rtl/Numbertext.h"

namespace {

namespace tag {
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
}  // namespace tag

using TLayout = TPicoQuantFlowSource::TRecordLayout;

// Record type codes of "TTResultFormat_TTTRRecType" and their layouts.
bool LayoutOfRecordType(int64_t recordType, TLayout& layout)
{
    switch (recordType) {
    case 0x00010303: layout = TLayout::TaggedPicoHarpT3; return true;
    case 0x00010203: layout = TLayout::TaggedPicoHarpT2; return true;
    case 0x00010304: layout = TLayout::HydraHarpT3V1; return true;
    case 0x01010304: layout = TLayout::HydraHarpT3V2; return true;
    case 0x00010204: layout = TLayout::HydraHarpT2V1; return true;
    case 0x01010204: layout = TLayout::HydraHarpT2V2; return true;
    default: return false;
    }
}

bool IsT2(TLayout layout)
{
    return layout == TLayout::TaggedPicoHarpT2 || layout == TLayout::HydraHarpT2V1 || layout == TLayout::HydraHarpT2V2;
}

// Channels a layout can deliver: HydraHarp channel fields have six bits and
// T2 numbers them from 1.
int ChannelsOfLayout(TLayout layout)
{
    switch (layout) {
    case TLayout::HydraHarpT2V1:
    case TLayout::HydraHarpT2V2: return 65;
    case TLayout::HydraHarpT3V1:
    case TLayout::HydraHarpT3V2: return 64;
    default: return 16;
    }
}

// Days since 30 December 1899 (the fraction the time of day) as the locale's
// date, time, or both.
std::string DateTimeText(double days)
{
    // Outside the years 1..9999 there is no calendar date to show.
    if (!std::isfinite(days) || days < -693593.0 || days >= 2958466.0) return rtl::FloatToStr(days);
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    long long milliseconds = std::llround(fraction * 86400000.0);
    if (milliseconds >= 86400000) milliseconds = 86399999;

    // Civil date from a day count (proleptic Gregorian calendar).
    long long z = static_cast<long long>(whole) - 25569 + 719468;  // days since 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    std::tm time{};
    time.tm_year = static_cast<int>(year - 1900);
    time.tm_mon = static_cast<int>(month - 1);
    time.tm_mday = static_cast<int>(day);
    time.tm_hour = static_cast<int>(milliseconds / 3600000);
    time.tm_min = static_cast<int>(milliseconds / 60000 % 60);
    time.tm_sec = static_cast<int>(milliseconds / 1000 % 60);
    const char* format = days < 1.0 ? "%X" : (fraction == 0.0 ? "%x" : "%x %X");
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, format, &time);
    return std::string(text, length);
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16LE up to the first zero character, as UTF-8 (the texts of this
// system); a lone surrogate becomes U+FFFD.
std::string WideText(const std::vector<uint8_t>& payload)
{
    std::string out;
    const std::size_t units = payload.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        uint32_t unit = payload[2 * i] | payload[2 * i + 1] << 8;
        if (unit == 0) break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            const uint32_t next = payload[2 * i + 2] | payload[2 * i + 3] << 8;
            if (next >= 0xDC00 && next < 0xE000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        AppendUtf8(out, unit);
    }
    return out;
}

// Bytes left from the current position to the end of the file.
uint64_t BytesLeft(std::FILE* file)
{
    struct stat status;
    const off_t position = ftello(file);
    if (position < 0 || fstat(fileno(file), &status) != 0 || status.st_size < position) return 0;
    return static_cast<uint64_t>(status.st_size - position);
}

std::string TrimRight(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

}  // namespace

void TPicoQuantFlowSource::ReadTaggedFile(std::FILE* file, TEventsConsumer consumer, void* context)
{
    using namespace picoquantbytes;
    int64_t records = -1;
    int64_t recordType = 0;
    bool clockRefused = false;
    bool resolutionRefused = false;
    std::vector<uint8_t> payload;

    for (;;) {
        if (!ReadExact(file, Tag, sizeof Tag)) {
            FailInvalid("Incomplete file.");
            return;
        }
        const std::string ident = FixedText(Tag, 32);
        const uint32_t type = LoadUInt32(Tag + 36);
        const uint64_t value = LoadUInt64(Tag + 40);
        const auto line = [&](const std::string& text) { Description += "\r\n" + TrimRight(ident) + ":  " + text; };

        switch (type) {
        case tag::Bool: line(value != 0 ? "True" : "False"); break;
        case tag::Int8:
            line(std::to_string(static_cast<int64_t>(value)));
            if (ident == "TTResult_NumberOfRecords")
                records = static_cast<int64_t>(value);
            else if (ident == "TTResultFormat_TTTRRecType")
                recordType = static_cast<int64_t>(value);
            break;
        case tag::BitSet64: line(std::to_string(static_cast<int64_t>(value))); break;
        case tag::Color8:
        case tag::Empty: break;
        case tag::Float8: {
            const double number = LoadDouble(Tag + 40);
            line(rtl::FloatToStr(number));
            if (ident == "MeasDesc_Resolution") {
                // The micro-time unit: not a number or infinite would make
                // every time that uses it the same.
                if (std::isfinite(number))
                    ADCBinTime = number * 1e9;
                else
                    resolutionRefused = true;
            } else if (ident == "MeasDesc_GlobalResolution") {
                // The macro-time unit: zero, negative or not a number would
                // turn every time and duration into nonsense.
                if (std::isfinite(number) && number > 0.0)
                    MTClock = number;
                else
                    clockRefused = true;
            }
            break;
        }
        case tag::DateTime: {
            const std::string text = DateTimeText(LoadDouble(Tag + 40));
            line(text);
            MeasurementsDate = text;
            break;
        }
        case tag::Float8Array:
        case tag::BinaryBlob:
        case tag::AnsiString:
        case tag::WideString: {
            // An array gives its byte count in the low word alone. The length
            // comes from the file: refuse anything the file cannot hold or no
            // header needs, before allocating or seeking.
            const uint64_t size = type == tag::Float8Array ? (value & 0xFFFFFFFFu) : value;
            if (size > kMaxTagPayload || size > BytesLeft(file)) {
                FailInvalid("Incomplete file.");
                return;
            }
            if (type == tag::Float8Array || type == tag::BinaryBlob) {
                if (fseeko(file, static_cast<off_t>(size), SEEK_CUR) != 0) {
                    FailInvalid("Incomplete file.");
                    return;
                }
                break;
            }
            payload.assign(static_cast<std::size_t>(size), 0);
            if (!ReadExact(file, payload.data(), payload.size())) {
                FailInvalid("Incomplete file.");
                return;
            }
            line(type == tag::AnsiString ? FixedText(payload.data(), payload.size()) : WideText(payload));
            break;
        }
        default: FailInvalid("Illegal Type identifier found."); return;
        }
        if (ident == "Header_End") break;
    }

    TRecordLayout layout = TRecordLayout::TaggedPicoHarpT2;  // read from the header when supported
    const bool supported = LayoutOfRecordType(recordType, layout);
    if (supported) {
        // A header read must report what reading the records would set.
        if (IsT2(layout)) ADCChannelsCount = 2;
        // Every channel the layout can deliver gets its entry in the
        // per-channel tables, so no photon is dropped from a count.
        if (ChannelsOfLayout(layout) > RoutingChannelsCount) AllocateChannelArrays(ChannelsOfLayout(layout));
    }
    if (clockRefused) {
        FailInvalid("MeasDesc_GlobalResolution is not a positive number: no time can be computed.");
        return;
    }
    if (resolutionRefused) {
        FailInvalid("MeasDesc_Resolution is not a finite number: no time can be computed.");
        return;
    }
    if (HeaderOnly) return;
    if (!supported) {
        Error.State = 2;
        Error.Message = "Can not import the file '" + ShortName();
        return;
    }
    Correction = ADCBinTime * 1e-9 / MTClock;
    ReadAllRecords(file, layout, records, consumer, context,
                   "File '" + ShortName() + "' may does not contain valid data.\r\nUnexpected end of the file.");
}
