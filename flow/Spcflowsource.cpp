#include "flow/Spcflowsource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "flow/Flowcalculator.h"
#include "flow/Recordbytes.h"
#include "rtl/Numbertext.h"
#include "rtl/Passguard.h"

namespace {

using recordbytes::LoadUInt32;

constexpr uint32_t kInvalid32 = 0x80000000u;
constexpr uint32_t kOverflow32 = 0x40000000u;
constexpr uint32_t kOverflowCount32 = 0x0FFFFFFFu;
constexpr uint32_t kClockBits32 = 0x00FFFFFFu;
constexpr uint32_t kClockLimit = 10000;

// A clock, in 0.1 ns, that a clock record may carry. Zero is no clock: it
// would leave the reader without a macro-time unit, and every later pass
// divides by it.
inline bool IsClockValue(uint32_t clock)
{
    return clock > 0 && clock < kClockLimit;
}

// The clock record of the 32-bit layouts: the invalid flag with the clock in
// the low 24 bits; a value from the limit on is no clock.
bool ClockRecord32(const uint8_t* record, uint32_t& clock)
{
    const uint32_t word = LoadUInt32(record);
    if (!(word & kInvalid32) || !IsClockValue(word & kClockBits32)) return false;
    clock = word & kClockBits32;
    return true;
}

// The consumer of a pass that counts while it decodes: no event reaches it.
bool CountedOnly(void*, const TFlowEvent*, std::size_t, const TTimeBounds*)
{
    return true;
}

// Lines as the platform's string-list text assignment splits them: CR LF, LF
// or CR end a line, and a final line break makes no empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

// A photon's time before the micro-time correction: its macro time plus
// the overflow offset.
inline double UncorrectedTime(uint32_t macro, double moved)
{
    return static_cast<double>(macro) + moved;
}

// A photon's time: its macro time plus the overflow offset, moved back by
// its micro time times the correction. One expression for every output, so
// that a counting pass ends with the very times a characteristic pass sees.
inline double PhotonTime(uint32_t macro, double moved, int micro, double correction)
{
    return UncorrectedTime(macro, moved) - micro * correction;
}

// Where a decoder puts a photon: into the batch of events, or into a
// counting pass's tally. Each board's decoder is written once for every
// output; Photon returns false to end the batch there.
//
// Into the events, watching whether the times before the correction step
// back (only a damaged file's do): while they do not, the batch's times lie
// between its first and its last. `kCorrected`: the pass moves photons back
// by their micro times; without, a time is the uncorrected one itself (a
// correction of 0 would change no bit of it).
template <bool kCorrected>
struct TEventsOut {
    TFlowEvent* Next;
    double Previous = -std::numeric_limits<double>::infinity();  // the last uncorrected time
    bool SteppedBack = false;

    void Moving(double) {}
    bool Photon(unsigned channel, uint32_t macro, double moved, int micro, double correction)
    {
        const double uncorrected = UncorrectedTime(macro, moved);
        if (uncorrected < Previous) [[unlikely]]
            SteppedBack = true;
        Previous = uncorrected;
        TFlowEvent& event = *Next++;
        event.Channel = static_cast<int>(channel);
        event.Time = kCorrected ? uncorrected - micro * correction : uncorrected;
        event.MicroTime = micro;
        return true;
    }
};

// A batch's photons per channel and each channel's last photon as it was
// read; its time is worked out once per channel when the batch is closed.
// `kChannels` bounds the channel field of the layout.
template <std::size_t kChannels>
struct TBatchCounts {
    struct TLastPhoton {
        uint32_t Macro = 0;
        int Micro = 0;
        double Moved = 0.0;
    };
    uint32_t Photons[kChannels] = {};
    TLastPhoton Last[kChannels];

    // Adds the batch to the tally, the last times with the correction the
    // decoder was given; returns the number of photons.
    std::size_t Close(TPhotonTally& tally, double correction) const
    {
        std::size_t total = 0;
        for (std::size_t channel = 0; channel < kChannels; ++channel) {
            if (Photons[channel] == 0) continue;
            total += Photons[channel];
            const TLastPhoton& last = Last[channel];
            tally.AddPhotons(static_cast<unsigned>(channel), Photons[channel],
                             PhotonTime(last.Macro, last.Moved, last.Micro, correction));
        }
        return total;
    }
};

// Where the order check of the reader's own scan stands between batches.
// Within one overflow period a time steps back exactly when the macro time
// does, so a photon is compared as an integer with the macro time before
// it; the first photon after an offset change (Floor kAfterOverflow, above
// every macro time) is compared as a time with Previous.
struct TOrderCheck {
    static constexpr uint32_t kAfterOverflow = UINT32_MAX;
    uint32_t Floor = kAfterOverflow;
    double Previous = 0.0;  // the photon before, while Floor is kAfterOverflow
};

// Counts into a batch's counts. `kCheckOrder`: the reader's own scan, whose
// times carry no correction and which ends at the first photon earlier than
// the one before it (counted like the others).
template <std::size_t kChannels, bool kCheckOrder>
struct TCountOut {
    TBatchCounts<kChannels>& Counts;
    TOrderCheck Order;
    bool SteppedBack = false;

    // The offset is about to move on from `moved`.
    void Moving(double moved)
    {
        if constexpr (kCheckOrder) {
            if (Order.Floor != TOrderCheck::kAfterOverflow) Order.Previous = UncorrectedTime(Order.Floor, moved);
            Order.Floor = TOrderCheck::kAfterOverflow;
        }
    }
    bool Photon(unsigned channel, uint32_t macro, double moved, int micro, double)
    {
        ++Counts.Photons[channel];
        Counts.Last[channel] = {macro, micro, moved};
        if constexpr (kCheckOrder) {
            if (macro < Order.Floor) [[unlikely]] {
                const double previous =
                    Order.Floor == TOrderCheck::kAfterOverflow ? Order.Previous : UncorrectedTime(Order.Floor, moved);
                if (previous > UncorrectedTime(macro, moved)) {
                    Order.Previous = previous;
                    SteppedBack = true;
                    return false;
                }
            }
            Order.Floor = macro;
        }
        return true;
    }
};

// SPC 402/432 and SPC 6x0 with 256 channels. Overflow bookkeeping moves
// `offset` on; a photon's time is its macro time plus the offset, moved
// back by its micro time times `correction`.
template <class TOut>
void DecodeTesk(const uint8_t* records, std::size_t count, double period, double correction, double& offset, TOut& out)
{
    double moved = offset;
    for (std::size_t i = 0; i < count; ++i, records += 4) {
        const uint32_t word = LoadUInt32(records);
        if (word & (kInvalid32 | kOverflow32)) [[unlikely]] {
            if (word & kOverflow32) {
                out.Moving(moved);
                // Both flags: the record counts the overflows that occurred.
                if (word & kInvalid32)
                    moved += static_cast<double>(word & kOverflowCount32) * period;
                else
                    moved += period;
            }
            if (word & kInvalid32) continue;
        }
        if (!out.Photon((word >> 25) & 0x7u, (word >> 8) & 0x1FFFFu, moved, static_cast<int>(word & 0xFFu), correction))
            break;
    }
    offset = moved;
}

// SPC 830 and the boards with its 32-bit layout.
template <class TOut>
void DecodeSpc830(const uint8_t* records, std::size_t count, double period, double correction, double& offset,
                  TOut& out)
{
    // Bit 28 flags a marker record of the board: never a photon, and with the
    // overflow flag it stands for one overflow, not for an overflow count.
    constexpr uint32_t kMarker = 0x10000000u;
    constexpr uint32_t kNoPhoton = kInvalid32 | kMarker;
    double moved = offset;
    for (std::size_t i = 0; i < count; ++i, records += 4) {
        const uint32_t word = LoadUInt32(records);
        if (word & (kNoPhoton | kOverflow32)) [[unlikely]] {
            if (word & kOverflow32) {
                out.Moving(moved);
                if ((word & kNoPhoton) == kInvalid32)
                    moved += static_cast<double>(word & kOverflowCount32) * period;
                else
                    moved += period;
            }
            if (word & kNoPhoton) continue;
        }
        if (!out.Photon((word >> 12) & 0xFu, word & 0xFFFu, moved, static_cast<int>((word >> 16) & 0xFFFu), correction))
            break;
    }
    offset = moved;
}

// SPC 4x1 with 48-bit records.
template <class TOut>
void DecodeSpc4x1(const uint8_t* records, std::size_t count, double period, double correction, double& offset,
                  TOut& out)
{
    constexpr uint8_t kInvalid = 0x10;
    constexpr uint8_t kOverflow = 0x20;
    double moved = offset;
    for (std::size_t i = 0; i < count; ++i, records += 6) {
        const uint8_t flags = records[1];
        // This layout has no overflow-count form: the flag is one overflow,
        // also on an invalid record.
        if (flags & kOverflow) {
            out.Moving(moved);
            moved += period;
        }
        if (flags & kInvalid) continue;
        const int micro = static_cast<int>((records[0] | (flags & 0x0Fu) << 8));
        const uint32_t macro = static_cast<uint32_t>(records[2]) << 16 | static_cast<uint32_t>(records[4]) |
                               static_cast<uint32_t>(records[5]) << 8;
        if (!out.Photon(records[3], macro, moved, micro, correction)) break;
    }
    offset = moved;
}

}  // namespace

// ------------------------------------------------------------------ TSPCFlowSource

TSPCFlowSource::TSPCFlowSource(const char* className, int recordSize, int overflowPeriod, int routingChannels,
                               int adcChannels)
    : RecordSize(recordSize), OverflowPeriod(overflowPeriod), ClassName(className)
{
    ADCBinTime = 1.0;
    MTClock = 5e-8;
    ADCChannelsCount = adcChannels;
    AllocateChannelArrays(routingChannels);
    Error.Set(2, "File names of the flow source are empty.", ClassName);
}

void TSPCFlowSource::SetFileNames(const std::string& text)
{
    if (text.empty()) {
        Error.Set(2, "File names of the flow source is empty.", ClassName);
        return;
    }
    FileNames = SplitLines(text);
    Error.Set(0, "", ClassName);
}

std::string& TSPCFlowSource::GetFileNames(std::string& result)
{
    result.clear();
    for (const std::string& name : FileNames) result += name + "\r\n";
    return result;
}

bool TSPCFlowSource::ReadFiles(TEventsConsumer consumer, void* context, bool readClock)
{
    Offset = 0.0;
    const std::size_t files = FileNames.size();
    const double perFile = 100.0 / static_cast<double>(files);
    const auto recordSize = static_cast<std::size_t>(RecordSize);
    for (std::size_t i = 0; i < files; ++i) {
        TPhotonFile file = OpenPhotonFile(FileNames[i], ClassName);
        if (!file) return false;
        TProgressSpan span;
        span.Start = static_cast<double>(static_cast<int64_t>(static_cast<double>(i) * perFile));
        span.Scale = perFile;
        span.Size = static_cast<double>(FileLength(file.get()));
        span.FirstPosition = 1.0;
        span.Step = static_cast<double>(recordSize);
        if (readClock && i == 0) {
            uint8_t record[8] = {};
            uint32_t clock = 0;
            if (std::fread(record, 1, recordSize, file.get()) == recordSize && ClockRecord(record, clock))
                MTClock = clock * 1e-10;
            else
                std::rewind(file.get());
        }
        uint64_t records = 0;
        if (ReadRecords(file.get(), recordSize, UINT64_MAX, span, consumer, context, records) != TRecordsEnd::Completed)
            return false;
    }
    return true;
}

void TSPCFlowSource::Stream(TFlowCalculator* sink)
{
    if (Error.State == 2 && !ForgetMemoryFailure()) return;
    if (sink == nullptr) {
        Error.Set(2, "The flow source has no receiver for its photons.", ClassName);
        return;
    }
    if (CalcAbsoluteArrivalTime && !(MTClock > 0.0)) {
        Error.Set(2, "The macro-time clock of the flow source must be positive.", ClassName);
        return;
    }
    try {
        StartProgress();
        Correction = CalcAbsoluteArrivalTime ? ADCBinTime / MTClock * 1e-9 : 0.0;
        if (!ReadFiles(&TFlowSource::DeliverToCalculator, sink, false)) return;
        FinishProgress();
    } catch (const std::exception& error) {
        KeepPassFailure(error, sink);
        Error.Place = ClassName;
    }
}

void TSPCFlowSource::Scan()
{
    if (Error.State == 2 && !ForgetMemoryFailure()) return;
    std::fill(PhotonsCounts.begin(), PhotonsCounts.end(), 0.0);
    std::fill(Durations.begin(), Durations.end(), 0.0);
    try {
        StartProgress();
        // The order check and the durations use the stored macro time alone.
        Correction = 0.0;
        // Counted while the records are decoded, as in a calculator's
        // counting pass, with the order check besides: no event is made per
        // photon.
        const rtl::TPassGuard counting(CountingPass);
        const rtl::TPassGuard checking(CheckingOrder);
        OrderFloor = UINT32_MAX;
        OrderPrevious = 0.0;
        if (!ReadFiles(&CountedOnly, nullptr, true)) return;
        for (double& duration : Durations) duration *= MTClock;
        FinishProgress();
        // Without a photon there is no duration, no trace and nothing to
        // generate; every later pass is refused with this message.
        if (std::all_of(PhotonsCounts.begin(), PhotonsCounts.end(), [](double count) { return count == 0.0; }))
            Error.Set(2, "The file holds no photons.", ClassName);
    } catch (const std::exception& error) {
        KeepPassFailure(error, nullptr);
        Error.Place = ClassName;
    }
}

template <int kMaxMicro, class TDecode>
std::size_t TSPCFlowSource::DecodeEvents(TFlowEvent* events, TDecode decode)
{
    if (Correction == 0.0) {
        TEventsOut<false> out{events};
        decode(out);
        const auto photons = static_cast<std::size_t>(out.Next - events);
        if (photons > 0 && !out.SteppedBack) SetBatchBounds(events[0].Time, out.Previous);
        return photons;
    }
    TEventsOut<true> out{events};
    decode(out);
    const auto photons = static_cast<std::size_t>(out.Next - events);
    // A positive correction moves a photon back by at most kMaxMicro
    // channels: no time lies below the first one moved back that far, nor
    // above the last uncorrected one. Any other correction leaves the
    // bounds to the consumer.
    if (photons > 0 && !out.SteppedBack && Correction > 0.0 && std::isfinite(Correction))
        SetBatchBounds(events[0].Time - kMaxMicro * Correction, out.Previous);
    return photons;
}

template <std::size_t kChannels, class TDecode>
std::size_t TSPCFlowSource::TallyPhotons(TPhotonTally& tally, TDecode decode)
{
    TBatchCounts<kChannels> counts;
    if (!CheckingOrder) {
        TCountOut<kChannels, false> out{counts, {}};
        decode(out);
        return counts.Close(tally, Correction);
    }
    TCountOut<kChannels, true> out{counts, {OrderFloor, OrderPrevious}};
    decode(out);
    // Also after a step back: the photons up to the one that stepped back
    // are counted, as an event-by-event scan counts them before its check.
    const std::size_t photons = counts.Close(tally, Correction);
    OrderFloor = out.Order.Floor;
    OrderPrevious = out.Order.Previous;
    if (out.SteppedBack) FailRecords("Flow error in " + rtl::FloatToStr(OrderPrevious) + " cycle.", ClassName);
    return photons;
}

// ------------------------------------------------------------------ TTeskFlowSource

TTeskFlowSource::TTeskFlowSource() : TSPCFlowSource("TTeskFlowSource", 4, 131072, 8, 256) {}

std::size_t TTeskFlowSource::DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events)
{
    return DecodeEvents<255>(events,
                             [&](auto& out) { DecodeTesk(records, count, OverflowPeriod, Correction, Offset, out); });
}

std::size_t TTeskFlowSource::TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally)
{
    return TallyPhotons<8>(tally,
                           [&](auto& out) { DecodeTesk(records, count, OverflowPeriod, Correction, Offset, out); });
}

bool TTeskFlowSource::ClockRecord(const uint8_t* record, uint32_t& clock) const
{
    return ClockRecord32(record, clock);
}

// ---------------------------------------------------------------- TSPC830FlowSource

TSPC830FlowSource::TSPC830FlowSource() : TSPCFlowSource("TSPC830FlowSource", 4, 4096, 16, 4096) {}

std::size_t TSPC830FlowSource::DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events)
{
    return DecodeEvents<4095>(
        events, [&](auto& out) { DecodeSpc830(records, count, OverflowPeriod, Correction, Offset, out); });
}

std::size_t TSPC830FlowSource::TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally)
{
    return TallyPhotons<16>(tally,
                            [&](auto& out) { DecodeSpc830(records, count, OverflowPeriod, Correction, Offset, out); });
}

bool TSPC830FlowSource::ClockRecord(const uint8_t* record, uint32_t& clock) const
{
    return ClockRecord32(record, clock);
}

// ---------------------------------------------------------------- TSPC4x1FlowSource

TSPC4x1FlowSource::TSPC4x1FlowSource() : TSPCFlowSource("TSPC4x1FlowSource", 6, 16777216, 256, 4096) {}

std::size_t TSPC4x1FlowSource::DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events)
{
    return DecodeEvents<4095>(
        events, [&](auto& out) { DecodeSpc4x1(records, count, OverflowPeriod, Correction, Offset, out); });
}

std::size_t TSPC4x1FlowSource::TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally)
{
    return TallyPhotons<256>(tally,
                             [&](auto& out) { DecodeSpc4x1(records, count, OverflowPeriod, Correction, Offset, out); });
}

bool TSPC4x1FlowSource::ClockRecord(const uint8_t* record, uint32_t& clock) const
{
    const uint32_t word = static_cast<uint32_t>(record[2]) | static_cast<uint32_t>(record[3]) << 8;
    if (!(record[1] & 0x10) || !IsClockValue(word)) return false;
    clock = word;
    return true;
}
