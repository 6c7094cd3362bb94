/*
 * Reads PicoHarp 300 and TimeHarp 200 photon files, and passes PQTTTR-tagged files to
 * ReadTaggedFile, then turns their 32-bit records into photon events. Stream tells the formats
 * apart by their leading bytes. Each per-format reader parses the fixed headers into Description
 * and the clock fields, then hands the record body to ReadAllRecords. ReadAllRecords sets Layout,
 * Overflow and MicroTimeTop and calls ReadRecords with 4-byte records. DecodeRecords and
 * TallyRecords turn one batch into events or per-channel counts through the decoder WithDecoder
 * picks from Layout, and they carry Overflow from one batch to the next so a pass keeps a single
 * time line.
 */
#include "flow/Picoquantsource.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "flow/Flowcalculator.h"
#include "flow/Picoquantbytes.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

namespace {

// Place recorded with the errors this reader sets itself.
const char* const kPlace = "TPicoQuantFlowSource";

// Overflow counts run in unsigned 64 bits so that a damaged file with
// absurd overflows wraps instead of overflowing; read back as signed, every
// count a real measurement reaches is exact.
inline double Units(uint64_t count)
{
    // A wrapped count above 2^63 - 1 reads back as a negative number of units rather than an
    // undefined overflow.
    return static_cast<double>(static_cast<int64_t>(count));
}

// A header-only read or a caller without a calculator: the events go nowhere.
bool DiscardEvents(void*, const TFlowEvent*, std::size_t, const TTimeBounds*)
{
    // Reports true for every batch, whatever it holds.
    return true;
}

std::string IntText(int32_t value)
{
    return std::to_string(value);
}

// Resolution is stored as a 32-bit float and shown with the digits its
// double value has, as the instruments' own software shows it.
std::string ResolutionText(float value)
{
    // The float is widened to double first, so the text shows the widened value's digits.
    return rtl::FloatToStr(static_cast<double>(value));
}

// Reads the TTTR header, whose last field is the size of a special (image)
// header that this reader cannot follow. Returns why the file cannot be read,
// or an empty text. `cannot` keeps each format's own wording of the message.
std::string ReadTTTRHeader(std::FILE* file, uint8_t* header, std::size_t size, const char* cannot)
{
    // `size` includes the trailing 4-byte special-header size, which is read from the block's last
    // four bytes.
    if (!picoquantbytes::ReadExact(file, header, size)) return std::string(cannot) + " load TTTR header.";
    // Any nonzero special-header size refuses the file, including a negative one.
    if (picoquantbytes::LoadInt32(header + size - 4) != 0)
        return std::string(cannot) + " load Special Header.\r\nProbably it is an image.";
    return {};
}

}  // namespace

// These defaults hold until a header read replaces them; the error stays at state 2 until
// SetFileName gets a non-empty name.
TPicoQuantFlowSource::TPicoQuantFlowSource()
{
    ADCBinTime = 0.004;
    MTClock = 1.25e-10;
    ADCChannelsCount = 4096;
    AllocateChannelArrays(16);
    Error.Set(2, "File name of the flow source is not defined.", kPlace);
}

// Gives the same name whatever file is loaded.
std::string& TPicoQuantFlowSource::GetBoardName(std::string& result)
{
    result = "PicoQuant";
    return result;
}

// The emptiness check runs before trimming, so a name made only of blanks is stored as an empty
// FileName with state 0.
void TPicoQuantFlowSource::SetFileName(const std::string& fileName)
{
    if (fileName.empty()) {
        Error.Set(2, "File name of the flow source is not defined.", kPlace);
        return;
    }
    // Only control characters and blanks at either end are cut; inner ones stay.
    FileName = picoquantbytes::TrimControls(fileName);
    Error.Set(0, "", kPlace);
}

std::string TPicoQuantFlowSource::ShortName() const
{
    return rtl::ExtractFileName(FileName);
}

// Every header failure in the readers below goes through here, so all of them share the "does not
// contain valid data" wording.
void TPicoQuantFlowSource::FailInvalid(const std::string& reason)
{
    // Place stays what it was: only a failed open names the reader.
    Error.State = 2;
    // ShortName drops the directory, so the message shows only the file's own name.
    Error.Message = "File '" + ShortName() + "' does not contain valid data.\r\n" + reason;
}

// Stream identifies the format, reads its headers and, unless HeaderOnly is set, its records; each
// failure leaves Error at state 2 or whatever KeepPassFailure sets.
void TPicoQuantFlowSource::Stream(TFlowCalculator* sink)
{
    using namespace picoquantbytes;
    // This reader streams whatever its State; a pass that ran out of memory
    // must not make the next one read as failed too.
    if (Error.State == 2) ForgetMemoryFailure();
    // Without a calculator (a header read) nothing may be delivered anywhere.
    const TEventsConsumer consumer = sink ? &TFlowSource::DeliverToCalculator : &DiscardEvents;
    // Null when there is no calculator, which DiscardEvents ignores.
    void* const context = sink;
    try {
        // When the open fails, the return below sets no error of its own.
        TPhotonFile file = OpenPhotonFile(FileName, kPlace);
        if (!file) return;

        // The first 16 bytes are tried as a PQTTTR magic plus an 8-character version; only the
        // first 6 magic bytes are compared.
        uint8_t magic[8];
        uint8_t version[8];
        if (ReadExact(file.get(), magic, 8) && ReadExact(file.get(), version, 8) &&
            std::memcmp(magic, "PQTTTR", 6) == 0) {
            // Description is started here, and the readers below only append to it.
            Description = "PQTTTR Version: " + FixedText(version, 8);
            ReadTaggedFile(file.get(), consumer, context);
            return;
        }

        // A 16-byte identification text followed by the format version, whose first three
        // characters are compared.
        uint8_t identification[22];
        // Rewinding is needed because the magic test may already have read 16 bytes; a file
        // shorter than 16 bytes also arrives here.
        if (std::fseek(file.get(), 0, SEEK_SET) != 0 || !ReadExact(file.get(), identification, 22)) {
            FailInvalid("Cannot load text header.");
            return;
        }
        Description = "Ident            :" + FixedText(identification, 16);
        const uint8_t* formatVersion = identification + 16;
        const auto versionIs = [formatVersion](const char* text) { return std::memcmp(formatVersion, text, 3) == 0; };
        // Only the first 12 characters of the identification are matched, so any trailing text
        // after the model name is accepted.
        if (std::memcmp(identification, "PicoHarp 300", 12) == 0) {
            if (versionIs("2.0"))
                ReadPicoHarpFile(file.get(), true, consumer, context);
            else if (versionIs("1.1"))
                ReadPicoHarpFile(file.get(), false, consumer, context);
            else
                FailInvalid("Can not import data of this version.");
        } else if (std::memcmp(identification, "TimeHarp 200", 12) == 0) {
            // Versions 5.0 to 5.3 share the older, shorter header layout; 6.0 uses the longer one.
            if (versionIs("6.0"))
                ReadTimeHarpFile(file.get(), true, consumer, context);
            else if (versionIs("5.0") || versionIs("5.1") || versionIs("5.2") || versionIs("5.3"))
                ReadTimeHarpFile(file.get(), false, consumer, context);
            else
                FailInvalid("Can not import data of this version.");
        } else {
            FailInvalid("Cannot identify type of the file.");
        }
    } catch (const std::exception& error) {
        // Any exception thrown while reading headers or records, such as a failed allocation, is
        // routed here.
        KeepPassFailure(error, sink, "Can not import data.\r\n");
    }
}

// PicoHarp file body after the 22-byte identification: text, binary, board and TTTR headers in
// that order, then the records.
void TPicoQuantFlowSource::ReadPicoHarpFile(std::FILE* file, bool version2, TEventsConsumer consumer, void* context)
{
    using namespace picoquantbytes;
    // Text header layout: creator name 0-17, creator version 18-29, date 30-47, comment 50-305.
    uint8_t text[306];
    if (!ReadExact(file, text, sizeof text)) {
        FailInvalid("Can not load text header.");
        return;
    }
    // MeasurementsDate is set before any later check can fail, so a refused file still leaves its
    // date behind.
    MeasurementsDate = FixedText(text + 30, 18);
    Description += "\r\nCreator Name     :" + FixedText(text, 18) +
                   "\r\nCreator Version  :" + FixedText(text + 18, 12) + "\r\n" + FixedText(text + 50, 256);

    uint8_t binary[208];
    if (!ReadExact(file, binary, sizeof binary)) {
        FailInvalid(version2 ? "Cannot load binary header." : "Can not load binary header.");
        return;
    }
    // The measurement mode at +20 chooses the record layout: 2 (only in version 2.0) means T2, 3
    // means T3, and any other value is refused.
    const int32_t mode = LoadInt32(binary + 20);
    const bool t2 = version2 && mode == 2;
    if (!t2 && mode != 3) {
        // The binary fields are described only for a refused mode, so the user can see which mode
        // the file holds.
        Description += "\r\nBits per Record  :" + IntText(LoadInt32(binary + 4)) +
                       "\r\nRoutingChannels  :" + IntText(LoadInt32(binary + 8)) +
                       "\r\nMeasurement Mode :" + IntText(mode) +
                       "\r\nSub-Mode         :" + IntText(LoadInt32(binary + 24)) +
                       "\r\nOffset           :" + IntText(LoadInt32(binary + 32)) +
                       "\r\nAcquisitionTime  :" + IntText(LoadInt32(binary + 36));
        FailInvalid("Can not import data of this mode.");
        return;
    }

    // Sized for the version 2 board header; version 1.1 fills only its first 52 bytes.
    uint8_t board[156];
    const std::size_t boardSize = version2 ? 156 : 52;
    if (!ReadExact(file, board, boardSize)) {
        FailInvalid("Can not load board header.");
        return;
    }
    // Resolution at +48 lies inside the 52 bytes both versions read.
    const float resolution = LoadFloat(board + 48);
    Description += "\r\nHardwareIdent   :" + FixedText(board, 16) + "\r\nHardwareVersion :" + FixedText(board + 16, 8) +
                   "\r\nSyncDivider     :" + IntText(LoadInt32(board + 28)) +
                   "\r\nResolution       :" + ResolutionText(resolution);
    // The router fields at +52 and +56 exist only in the 156-byte version 2 header; a version 1.1
    // read never gets that far into the buffer.
    if (version2 && LoadInt32(board + 52) > 0)
        Description += "\r\nRouterModelCode :" + IntText(LoadInt32(board + 52)) +
                       "\r\nRouterEnabled   :" + IntText(LoadInt32(board + 56));

    // 36 bytes, with the special-header size in the last 4 at +32.
    uint8_t tttr[36];
    if (const std::string failure = ReadTTTRHeader(file, tttr, sizeof tttr, t2 ? "Cannot" : "Can not");
        !failure.empty()) {
        FailInvalid(failure);
        return;
    }
    // CntRate0 at +12 is used as the sync rate and clocks every T3 time.
    const int32_t syncRate = LoadInt32(tttr + 12);
    // Record count at +28, read as signed; ReadAllRecords skips reading when it is 0 or negative.
    const int32_t records = LoadInt32(tttr + 28);
    Description += "\r\nCntRate0   :" + IntText(syncRate) + "\r\nCntRate1   :" + IntText(LoadInt32(tttr + 16)) +
                   "\r\nStopAfter  :" + IntText(LoadInt32(tttr + 20)) +
                   "\r\nStopReason :" + IntText(LoadInt32(tttr + 24)) + "\r\nRecords    :" + IntText(records);

    if (t2) {
        // T2 time tags are counted in a fixed clock and carry no micro time, so the channel count
        // is 2.
        MTClock = 4e-12;
        ADCBinTime = 1.0;
        ADCChannelsCount = 2;
    } else {
        // The sync rate is the clock of every T3 time: without it no photon
        // has a time, so refuse the file instead of dividing by zero.
        if (syncRate <= 0) {
            // The rate is checked here because SyncPeriod below divides by it.
            FailInvalid("The sync rate (CntRate0) is " + IntText(syncRate) + ": no time can be computed.");
            return;
        }
        // Every T3 time adds the micro time in this unit.
        if (!std::isfinite(resolution)) {
            // Only NaN and infinities are refused; zero or negative values pass.
            FailInvalid("The resolution (Resolution) is " + ResolutionText(resolution) + ": no time can be computed.");
            return;
        }
        // The T3 branch leaves ADCChannelsCount unchanged, so MicroTimeTop later comes from
        // whatever value it holds.
        MTClock = 1e-9;
        ADCBinTime = resolution;
        // For example, a sync rate of 10,000,000 gives a period of 100, which multiplies each sync
        // count in the T3 decoder.
        SyncPeriod = 1e9 / syncRate;
        Resolution = resolution;
    }
    if (HeaderOnly) return;
    // The headers have already been consumed, so the file position is at the first record.
    ReadAllRecords(file, t2 ? TRecordLayout::PicoHarpT2 : TRecordLayout::PicoHarpT3, records, consumer, context,
                   "File '" + ShortName() + "' does not contain valid data.\r\nUnexpected end of the file.");
}

// TimeHarp file body after the identification: text header, 4-byte channel count, binary, board
// and TTTR headers, then the records.
void TPicoQuantFlowSource::ReadTimeHarpFile(std::FILE* file, bool version6, TEventsConsumer consumer, void* context)
{
    using namespace picoquantbytes;
    // Sized for the 306-byte version 6 header; versions 5.x read only 282 bytes into it.
    uint8_t text[306];
    if (!ReadExact(file, text, version6 ? 306 : 282)) {
        FailInvalid(version6 ? "Cannot load text header." : "Can not load text header.");
        return;
    }
    if (version6) {
        MeasurementsDate = FixedText(text + 30, 18);
        Description += "\r\nCreator Name     :" + FixedText(text, 18) +
                       "\r\nCreator Version  :" + FixedText(text + 18, 12) + "\r\n" + FixedText(text + 50, 256);
    } else {
        // Older layout: hardware version 0-5, date 6-23, comment 26-281.
        MeasurementsDate = FixedText(text + 6, 18);
        Description += "\r\nHardwareVersion  :" + FixedText(text, 6) + "\r\n" + FixedText(text + 26, 256);
    }

    // The channel count is read only to move past it.
    uint8_t channels[4];
    if (!ReadExact(file, channels, 4)) {
        FailInvalid("Can not load parameter 'Channels'.");
        return;
    }

    uint8_t binary[208];
    if (!ReadExact(file, binary, sizeof binary)) {
        FailInvalid("Can not load board header.");
        return;
    }
    // Only mode 2 is accepted for TimeHarp files, and the records then use the TimeHarp layout.
    if (LoadInt32(binary + 20) != 2) {
        FailInvalid("Can not import data of this mode.");
        return;
    }
    const bool oneBoard = LoadInt32(binary + 12) == 1;
    // Version 6 refuses a multi-board file before describing it, while older versions describe the
    // binary fields first and refuse below.
    if (version6 && !oneBoard) {
        FailInvalid("Number of boards must be 1.");
        return;
    }
    Description += "\r\nBits per Record  :" + IntText(LoadInt32(binary + 4)) +
                   "\r\nRoutingChannels  :" + IntText(LoadInt32(binary + 8)) +
                   "\r\nMeasurement Mode :" + IntText(LoadInt32(binary + 20)) +
                   "\r\nSub-Mode         :" + IntText(LoadInt32(binary + 24)) +
                   "\r\nOffset           :" + IntText(LoadInt32(binary + 32)) +
                   "\r\nAcquisitionTime  :" + IntText(LoadInt32(binary + 36));
    if (!oneBoard) {
        FailInvalid("Number of boards must be 1.");
        return;
    }

    // Version 6 reads 48 bytes with resolution at +44; older versions read 24 bytes with
    // resolution at +20.
    uint8_t board[48];
    float resolution = 0.0f;
    if (version6) {
        if (!ReadExact(file, board, 48)) {
            FailInvalid("Can not load board header.");
            return;
        }
        resolution = LoadFloat(board + 44);
        Description += "\r\nHardwareIdent   :" + FixedText(board, 16) +
                       "\r\nHardwareVersion :" + FixedText(board + 16, 8) +
                       "\r\nSyncLevel     :" + IntText(LoadInt32(board + 36)) +
                       "\r\nCurveOffset         :" + IntText(LoadInt32(board + 40)) +
                       "\r\nResolution       :" + ResolutionText(resolution);
    } else {
        if (!ReadExact(file, board, 24)) {
            FailInvalid("Cannot load board header.");
            return;
        }
        resolution = LoadFloat(board + 20);
        Description += "\r\nSyncLevel     :" + IntText(LoadInt32(board + 12)) +
                       "\r\nCurveOffset         :" + IntText(LoadInt32(board + 16));
    }

    // 52 bytes, with the global clock at +0, the record count at +44 and the special-header size
    // at +48.
    uint8_t tttr[52];
    if (const std::string failure = ReadTTTRHeader(file, tttr, sizeof tttr, version6 ? "Can not" : "Cannot");
        !failure.empty()) {
        FailInvalid(failure);
        return;
    }
    const int32_t globclock = LoadInt32(tttr);
    const int32_t records = LoadInt32(tttr + 44);
    Description += "\r\nGlobclock  :" + IntText(globclock) + "\r\nSyncRate   :" + IntText(LoadInt32(tttr + 28)) +
                   "\r\nTTTRCFDRate :" + IntText(LoadInt32(tttr + 32)) +
                   "\r\nStopAfter  :" + IntText(LoadInt32(tttr + 36)) +
                   "\r\nStopReason :" + IntText(LoadInt32(tttr + 40)) + "\r\nRecords    :" + IntText(records);

    // The global clock is the macro-time unit: a clock of 0 would make every
    // duration 0 and every rate infinite.
    if (globclock <= 0) {
        FailInvalid("The global clock (Globclock) is " + IntText(globclock) + ": no time can be computed.");
        return;
    }
    // The micro-time unit, used by times with the absolute arrival time.
    if (!std::isfinite(resolution)) {
        FailInvalid("The resolution (Resolution) is " + ResolutionText(resolution) + ": no time can be computed.");
        return;
    }
    // For example, a global clock of 100 makes MTClock 1e-7.
    MTClock = globclock * 1e-9;
    ADCBinTime = resolution;
    if (HeaderOnly) return;
    ReadAllRecords(file, TRecordLayout::TimeHarp, records, consumer, context,
                   "File '" + ShortName() + "' does not contain valid data.\r\nUnexpected end of the file.");
}

// Common tail of every reader: it resets the decoding state for a new pass, and it ends the
// progress only when every expected record has arrived.
void TPicoQuantFlowSource::ReadAllRecords(std::FILE* file, TRecordLayout layout, int64_t records,
                                          TEventsConsumer consumer, void* context, const std::string& recordsMissing)
{
    Layout = layout;
    // Overflow accumulates across batches; each pass must start again from zero.
    Overflow = 0;
    // The T3 decoders invert micro times against this top: with 4096 channels, a dtime of 10
    // becomes micro time 4085.
    MicroTimeTop = ADCChannelsCount - 1;
    StartProgress();
    // With no records, or a negative count, nothing is read and the progress still finishes.
    if (records > 0) {
        TProgressSpan span;
        span.Size = static_cast<double>(records);
        uint64_t read = 0;
        const TRecordsEnd end = ReadRecords(file, 4, static_cast<uint64_t>(records), span, consumer, context, read);
        // Any end other than Completed leaves the error state as ReadRecords left it, without
        // finishing the progress.
        if (end != TRecordsEnd::Completed) return;
        // A file holding fewer records than its header states counts as truncated.
        if (read < static_cast<uint64_t>(records)) {
            Error.State = 2;
            Error.Message = recordsMissing;
            return;
        }
    }
    FinishProgress();
}

// kWatchOrder turns on the ordering check; a decoder returns 1 for a photon and 0 for any other
// record.
template <bool kWatchOrder, typename Decode>
std::size_t TPicoQuantFlowSource::DecodeWith(const uint8_t* records, std::size_t count, TFlowEvent* events,
                                             Decode decode)
{
    // Every decoder writes its candidate event at the next free slot and says
    // whether it was a photon; the slot is reused when it was not.
    std::size_t photons = 0;
    // A local copy is used in the loop and written back after it, so the next batch goes on from
    // the same overflow.
    uint64_t overflow = Overflow;
    // Starting at minus infinity means the first photon can never count as a step back.
    double previous = -std::numeric_limits<double>::infinity();
    bool steppedBack = false;
    for (std::size_t i = 0; i < count; ++i) {
        TFlowEvent& event = events[photons];
        const int photon = decode(picoquantbytes::LoadUInt32(records + 4 * i), overflow, event);
        if constexpr (kWatchOrder) {
            if (photon != 0) {
                // One out-of-order photon is enough to withhold the bounds for the whole batch.
                steppedBack |= event.Time < previous;
                previous = event.Time;
            }
        }
        photons += photon;
    }
    Overflow = overflow;
    // The bounds are the first and last photon times, set only when times never decreased; an
    // empty batch sets none.
    if (kWatchOrder && photons > 0 && !steppedBack) SetBatchBounds(events[0].Time, previous);
    return photons;
}

// Captures the per-layout constants once and hands `run` a decoder lambda suited to the current
// Layout.
template <typename TRun>
std::size_t TPicoQuantFlowSource::WithDecoder(TRun run)
{
    // Taken once per batch, so the lambdas use the value that ReadAllRecords set.
    const int top = MicroTimeTop;
    switch (Layout) {
    case TRecordLayout::PicoHarpT2:
    case TRecordLayout::TaggedPicoHarpT2: {
        // The tagged files carry only inputs 0-4 on this layout.
        const unsigned lastChannel = Layout == TRecordLayout::PicoHarpT2 ? 14 : 4;
        return run([lastChannel](uint32_t r, uint64_t& overflow, TFlowEvent& e) {
            const unsigned channel = r >> 28;
            // Channel 15 marks special records: those with low nibble 0 are overflows, and all
            // others are skipped.
            if (channel == 15) {
                if ((r & 0xF) == 0) overflow += 210698240;
                return 0;
            }
            if (channel > lastChannel) return 0;
            e.Channel = static_cast<int>(channel);
            // Times are whole clock units: overflow plus the 28-bit tag.
            e.Time = Units(overflow + (r & 0x0FFFFFFF));
            e.MicroTime = 0;
            return 1;
        });
    }
    case TRecordLayout::PicoHarpT3: {
        const double period = SyncPeriod;
        const double resolution = Resolution;
        return run([=](uint32_t r, uint64_t& overflow, TFlowEvent& e) {
            const unsigned channel = r >> 28;
            // A 12-bit dtime (0-4095) in bits 16-27, above a 16-bit sync count; each overflow adds
            // 65536 = 2^16, one full wrap of that count.
            const unsigned dtime = (r >> 16) & 0xFFF;
            if (channel == 15) {
                if (dtime == 0) overflow += 65536;
                return 0;
            }
            e.Channel = static_cast<int>(channel);
            // Time is micro time times resolution plus sync count times SyncPeriod, so photons
            // within one batch need not come out in order.
            e.Time = dtime * resolution + Units(overflow + (r & 0xFFFF)) * period;
            e.MicroTime = top - static_cast<int>(dtime);
            return 1;
        });
    }
    case TRecordLayout::TaggedPicoHarpT3: {
        // Correction is captured once, so its value at the start of the batch applies to every
        // record in it.
        const double correction = Correction;
        return run([=](uint32_t r, uint64_t& overflow, TFlowEvent& e) {
            const unsigned channel = r >> 28;
            const unsigned dtime = (r >> 16) & 0xFFF;
            if (channel == 15) {
                if (dtime == 0) overflow += 65536;
                return 0;
            }
            e.Channel = static_cast<int>(channel);
            // Here the sync count stays in whole units and only the dtime is scaled by Correction.
            e.Time = Units(overflow + (r & 0xFFFF)) + dtime * correction;
            e.MicroTime = top - static_cast<int>(dtime);
            return 1;
        });
    }
    case TRecordLayout::TimeHarp:
        return run([](uint32_t r, uint64_t& overflow, TFlowEvent& e) {
            // A clear bit 30 marks a non-photon record; it counts as an overflow only when bit 27
            // is set.
            if ((r & (1u << 30)) == 0) {
                if (r & (1u << 27)) overflow += 65536;
                return 0;
            }
            e.Channel = static_cast<int>((r >> 28) & 3);
            e.Time = Units(overflow + (r & 0xFFFF));
            // Unlike the T3 layouts, the micro time is kept as stored, not inverted against
            // MicroTimeTop.
            e.MicroTime = static_cast<int>((r >> 16) & 0xFFF);
            return 1;
        });
    case TRecordLayout::HydraHarpT2V1:
    case TRecordLayout::HydraHarpT2V2: {
        const bool version2 = Layout == TRecordLayout::HydraHarpT2V2;
        return run([version2](uint32_t r, uint64_t& overflow, TFlowEvent& e) {
            // A 6-bit channel field and a 25-bit time tag, with bit 31 flagging special records.
            const unsigned channel = (r >> 25) & 0x3F;
            const uint64_t timeTag = r & 0x1FFFFFF;
            if (r & 0x80000000u) {
                // In version 2 an overflow record carries how many wraps of 2^25 it stands for,
                // with 0 read as one; version 1 adds a fixed step.
                if (channel == 63) overflow += version2 ? 33554432 * (timeTag == 0 ? 1 : timeTag) : 33552000;
                return 0;
            }
            // Shifted by one, so field values 0-63 become channels 1-64.
            e.Channel = static_cast<int>(channel) + 1;
            e.Time = Units(overflow + timeTag);
            e.MicroTime = 0;
            return 1;
        });
    }
    case TRecordLayout::HydraHarpT3V1:
    case TRecordLayout::HydraHarpT3V2: {
        const bool version2 = Layout == TRecordLayout::HydraHarpT3V2;
        const double correction = Correction;
        return run([=](uint32_t r, uint64_t& overflow, TFlowEvent& e) {
            const unsigned channel = (r >> 25) & 0x3F;
            // A 10-bit sync count, so one wrap is 1024; version 2 overflow records multiply it by
            // their count when that count is nonzero.
            const uint64_t nsync = r & 0x3FF;
            const unsigned dtime = (r >> 10) & 0x7FFF;
            if (r & 0x80000000u) {
                if (channel == 63) overflow += version2 && nsync != 0 ? 1024 * nsync : 1024;
                return 0;
            }
            e.Channel = static_cast<int>(channel);
            e.Time = Units(overflow + nsync) + dtime * correction;
            // dtime has 15 bits, so any value above top makes the micro time negative.
            e.MicroTime = top - static_cast<int>(dtime);
            return 1;
        });
    }
    }
    // Reached only for a layout the switch does not list, which yields zero photons.
    return 0;
}

// Decodes one batch into events and returns how many photons it wrote; events must have room for
// `count` entries.
std::size_t TPicoQuantFlowSource::DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events)
{
    // The T3 layouts add the micro time to every time: those go without
    // bounds, and the calculator finds them itself.
    const bool timeTags = Layout != TRecordLayout::PicoHarpT3 && Layout != TRecordLayout::TaggedPicoHarpT3 &&
                          Layout != TRecordLayout::HydraHarpT3V1 && Layout != TRecordLayout::HydraHarpT3V2;
    // Time-tag layouts also get the ordering check, which may set batch bounds; the T3 layouts
    // skip it.
    return WithDecoder([&](auto decode) {
        return timeTags ? DecodeWith<true>(records, count, events, decode)
                        : DecodeWith<false>(records, count, events, decode);
    });
}

template <typename Decode>
std::size_t TPicoQuantFlowSource::TallyWith(const uint8_t* records, std::size_t count, TPhotonTally& tally,
                                            Decode decode)
{
    // Counts per channel and keeps each channel's last photon record with
    // the overflow it was read under; the time of that one is decoded when
    // the batch is closed, by the same decoder, so the counting pass ends
    // with the times a characteristic pass sees without working out a time
    // per photon.
    constexpr unsigned kChannels = 65;  // every layout's channel field, plus one
    // Counts are per batch, so 32 bits suffice while a batch holds fewer than 2^32 records.
    uint32_t photons[kChannels] = {};
    uint32_t lastRecord[kChannels];
    uint64_t lastOverflow[kChannels];
    uint64_t overflow = Overflow;
    TFlowEvent event;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t record = picoquantbytes::LoadUInt32(records + 4 * i);
        // Non-photon records still update the local overflow inside the decoder.
        if (!decode(record, overflow, event)) continue;
        const unsigned channel = static_cast<unsigned>(event.Channel);
        // A negative channel becomes a large unsigned value here and is dropped along with any
        // channel of 65 or more.
        if (channel >= kChannels) [[unlikely]]
            continue;
        ++photons[channel];
        lastRecord[channel] = record;
        // A photon record leaves the overflow unchanged, so this is the overflow its own time was
        // decoded under.
        lastOverflow[channel] = overflow;
    }
    Overflow = overflow;
    std::size_t total = 0;
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        if (photons[channel] == 0) continue;
        total += photons[channel];
        // Decoding from a copy leaves the batch's final overflow untouched.
        uint64_t at = lastOverflow[channel];
        decode(lastRecord[channel], at, event);
        // Only channels that got photons in this batch are reported, each with the time of its
        // last photon.
        tally.AddPhotons(channel, photons[channel], event.Time);
    }
    return total;
}

// Counts one batch per channel through the decoder for the current Layout and returns the photon
// total.
std::size_t TPicoQuantFlowSource::TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally)
{
    return WithDecoder([&](auto decode) { return TallyWith(records, count, tally, decode); });
}
