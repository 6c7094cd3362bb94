#pragma once
// Readers of the FIFO files that the SPC counting boards write in
// time-tagged mode. A measurement may be split over several files, read in
// sequence as one stream with the macro-time offset carried from file to
// file. The three boards differ only in record layout and constants.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flow/Flowsource.h"

class TSPCFlowSource : public TFlowSource {
public:
    // One name per line (CR, LF or CR LF). An empty text leaves the list and
    // gives State 2.
    virtual void SetFileNames(const std::string& text);
    // Every name followed by CR LF.
    virtual std::string& GetFileNames(std::string& result);

    void Scan() override;
    void Stream(TFlowCalculator* sink) override;

    std::vector<std::string> FileNames;  // in reading order
    int BufferSize = 524288;
    // Bytes per record: a property of the board's layout, never set.
    const int RecordSize;
    int OverflowPeriod = 0;  // macro-time units per counter overflow

protected:
    TSPCFlowSource(const char* className, int recordSize, int overflowPeriod, int routingChannels, int adcChannels);

    // The clock record of the first file, in 0.1 ns; false when the record
    // is not one.
    virtual bool ClockRecord(const uint8_t* record, uint32_t& clock) const = 0;

    // Macro-time units one micro-time channel moves a photon back.
    double Correction = 0.0;

    // The board's decoder run into the batch of events, with the batch's
    // bounds where its times do not step back; `kMaxMicro` is the largest
    // micro time of the layout. `decode` takes the output.
    template <int kMaxMicro, class TDecode>
    std::size_t DecodeEvents(TFlowEvent* events, TDecode decode);
    // The board's decoder run into a tally of at most `kChannels` channels,
    // with the order check while Scan runs.
    template <std::size_t kChannels, class TDecode>
    std::size_t TallyPhotons(TPhotonTally& tally, TDecode decode);

private:
    // Reads every file of the list through the consumer; false when the pass
    // ended early (Error says why).
    bool ReadFiles(TEventsConsumer consumer, void* context, bool readClock);

    // Scan runs: the counting decoders check the order of the times; where
    // the check stands between batches (the last macro time of the current
    // overflow period, or UINT32_MAX and the time of the photon before).
    bool CheckingOrder = false;
    uint32_t OrderFloor = UINT32_MAX;
    double OrderPrevious = 0.0;

    std::string ClassName;
};

// SPC 402/432 and SPC 6x0 with 256 channels: 32-bit records.
class TTeskFlowSource final : public TSPCFlowSource {
public:
    TTeskFlowSource();
    std::string& GetBoardName(std::string& result) override { return result = "SPC 402/432"; }

protected:
    std::size_t DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events) override;
    std::size_t TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally) override;
    bool ClockRecord(const uint8_t* record, uint32_t& clock) const override;
};

// SPC 830: 32-bit records.
class TSPC830FlowSource final : public TSPCFlowSource {
public:
    TSPC830FlowSource();
    std::string& GetBoardName(std::string& result) override { return result = "SPC 830"; }

protected:
    std::size_t DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events) override;
    std::size_t TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally) override;
    bool ClockRecord(const uint8_t* record, uint32_t& clock) const override;
};

// SPC 401/431 and SPC 6x0 with 4096 channels: 6-byte records.
class TSPC4x1FlowSource final : public TSPCFlowSource {
public:
    TSPC4x1FlowSource();
    std::string& GetBoardName(std::string& result) override { return result = "SPC 401/431"; }

protected:
    std::size_t DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events) override;
    std::size_t TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally) override;
    bool ClockRecord(const uint8_t* record, uint32_t& clock) const override;
};
