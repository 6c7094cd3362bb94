#pragma once
// Reader of one PicoQuant time-tagged photon file: PicoHarp 300 (.pt2/.pt3,
// formats 2.0 and 1.1), TimeHarp 200 (.t3r, formats 5.0-5.3 and 6.0) and the
// tagged "PQTTTR" files with PicoHarp or HydraHarp T2/T3 records. The header
// gives the clocks; its values are summarised in Description.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "flow/Flowsource.h"

class TPicoQuantFlowSource : public TFlowSource {
public:
    TPicoQuantFlowSource();
    ~TPicoQuantFlowSource() override = default;

    void Scan() override {}
    void Stream(TFlowCalculator* sink) override;
    std::string& GetBoardName(std::string& result) override;
    virtual void SetFileName(const std::string& fileName);

    std::string FileName;

    // Record layouts, one decoder each; chosen once per file.
    enum class TRecordLayout {
        PicoHarpT2,  // .pt2: time tags of 4 ps
        PicoHarpT3,  // .pt3: absolute time in ns
        TimeHarp,    // .t3r: time tags of Globclock
        TaggedPicoHarpT2,
        TaggedPicoHarpT3,
        HydraHarpT2V1,
        HydraHarpT2V2,
        HydraHarpT3V1,
        HydraHarpT3V2,
    };

    // Tag payloads (texts, arrays, blocks) above this size are refused rather
    // than allocated or skipped: no instrument writes header items that big.
    static constexpr uint64_t kMaxTagPayload = 64ull << 20;

protected:
    std::size_t DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events) override;
    std::size_t TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally) override;

private:
    // Each returns normally; failures set Error.
    void ReadPicoHarpFile(std::FILE* file, bool version2, TEventsConsumer consumer, void* context);
    void ReadTimeHarpFile(std::FILE* file, bool version6, TEventsConsumer consumer, void* context);
    void ReadTaggedFile(std::FILE* file, TEventsConsumer consumer, void* context);
    // The record loop shared by every format; `recordsMissing` is the message
    // for a file that ends before its announced number of records.
    void ReadAllRecords(std::FILE* file, TRecordLayout layout, int64_t records, TEventsConsumer consumer, void* context,
                        const std::string& recordsMissing);

    // "File '<name>' does not contain valid data.\r\n<reason>", State 2.
    void FailInvalid(const std::string& reason);
    std::string ShortName() const;

    // Calls `run` with the record decoder of the file's layout: a callable
    // (record, overflow, event) that fills the event and returns 1 for a
    // photon, 0 for any other record.
    template <typename TRun>
    std::size_t WithDecoder(TRun run);
    // `kWatchOrder`: a layout whose times carry no micro time, so that they
    // run forward unless the file is damaged; the batch's bounds are then
    // its first and last time while they do.
    template <bool kWatchOrder, typename Decode>
    std::size_t DecodeWith(const uint8_t* records, std::size_t count, TFlowEvent* events, Decode decode);
    template <typename Decode>
    std::size_t TallyWith(const uint8_t* records, std::size_t count, TPhotonTally& tally, Decode decode);

    // Decoder state of the running pass.
    TRecordLayout Layout = TRecordLayout::PicoHarpT3;
    uint64_t Overflow = 0;    // exact, in time-tag / sync / Globclock units
    double SyncPeriod = 0.0;  // .pt3: ns per sync period
    double Resolution = 0.0;  // .pt3: ns per dtime channel
    double Correction = 0.0;  // tagged T3: macro-time units per dtime channel
    int MicroTimeTop = 0;     // ADCChannelsCount - 1 for the reversed micro time
    // The tag being parsed.
    uint8_t Tag[48] = {};
};
