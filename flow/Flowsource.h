#pragma once
// Photon-file readers: the photon event and error record every stream class
// shares, and the reader base with the record loop that every reader runs.
//
// A reader decodes its files in large blocks. The base owns the file and
// buffer loop, the progress throttle and the stop flag; a reader supplies one
// batch decoder (a virtual call per batch of records, never per photon) that
// turns whole records into events and keeps its overflow bookkeeping in
// `Offset`. The decoded events go to the sink a batch at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFlowCalculator;

// One photon as a reader hands it on. Valid only during the sink's call.
struct TFlowEvent {
    int Channel = 0;    // routing channel (detector)
    double Time = 0.0;  // macro-time units since the start of the first file
    int MicroTime = 0;  // ADC channel of the micro time; 0 in T2 files
};

// Error record of readers, calculators and characteristics.
// State: 0 no error, 1 stopped or warning, 2 error.
struct TFCError {
    uint8_t State = 0;
    std::string Message;
    std::string Place;

    void Set(uint8_t state, const std::string& message, const std::string& place)
    {
        State = state;
        Message = message;
        Place = place;
    }
};

// How a run of records maps onto the 0..100 of the progress handler:
// percent = trunc(position * Scale / Size + Start), position =
// FirstPosition + Step * (records done before the one just read).
// A byte-based reader sets Step to its record size; a record-counting one
// sets FirstPosition 0, Step 1, Scale 100 and Size the number of records.
struct TProgressSpan {
    double Start = 0.0;
    double Scale = 100.0;
    double Size = 1.0;
    double FirstPosition = 0.0;
    double Step = 1.0;

    int Percent(uint64_t recordIndex) const
    {
        if (Size <= 0.0) return static_cast<int>(Start);
        const double position = FirstPosition + Step * static_cast<double>(recordIndex);
        return static_cast<int>(position * Scale / Size + Start);
    }
};

// How a run of records ended.
enum class TRecordsEnd {
    Completed,  // every whole record read (a shorter rest is ignored)
    Stopped,    // the progress handler asked to stop: State 1 "Break by user."
    Failed      // the decoder or the consumer set State 2
};

// Where a batch's times lie, as the reader that decoded it knows: no time
// of the batch is below Low or above High (an undefined time lies nowhere).
// The bounds may be wider than the times; they never cut one off.
struct TTimeBounds {
    double Low = 0.0;
    double High = 0.0;
};

// Where a pass delivers its decoded events, a batch at a time, with the
// bounds of their times when the reader knows them (null otherwise).
// Returns false to end the pass (it has then set the reader's Error).
using TEventsConsumer = bool (*)(void* context, const TFlowEvent* events, std::size_t count, const TTimeBounds* bounds);

// The photons of a counting pass per channel, with the time of the last one
// (channels from `channels` on are skipped). Photons are counted as
// integers and added once per batch, in Close: whole numbers stay exact
// either way, and an integer step does not wait for the previous double
// addition of the same channel.
class TPhotonTally {
public:
    TPhotonTally(double* counts, double* lastTimes, std::size_t channels)
        : Counts(counts), LastTimes(lastTimes), Channels(channels)
    {
    }
    void Add(unsigned channel, double time)
    {
        if (channel >= Channels) return;
        if (channel < kCounted)
            ++Batch[channel];
        else
            Counts[channel] += 1.0;
        LastTimes[channel] = time;
    }
    // Adds the photons counted since the last Close.
    void Close();
    // Adds `photons` photons of the channel at once, the last at `lastTime`
    // (a decoder that counts a whole batch itself).
    void AddPhotons(unsigned channel, uint32_t photons, double lastTime)
    {
        if (channel >= Channels) return;
        Counts[channel] += photons;
        LastTimes[channel] = lastTime;
    }

private:
    static constexpr std::size_t kCounted = 64;
    double* Counts;
    double* LastTimes;
    std::size_t Channels;
    uint32_t Batch[kCounted] = {};
};

// Closes a C stream when it goes out of scope, so that every way out of a
// pass closes the files it opened.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TPhotonFile = std::unique_ptr<std::FILE, TFileCloser>;

class TFlowSource {
public:
    // Gets the percentage; returns true to ask for a stop.
    using TProgressHandler = std::function<bool(int percent)>;

    TFlowSource() = default;
    virtual ~TFlowSource() = default;
    TFlowSource(const TFlowSource&) = delete;
    TFlowSource& operator=(const TFlowSource&) = delete;

    // Counting pass of the reader itself: fills PhotonsCounts and Durations.
    virtual void Scan() = 0;
    // Feeds every photon of every file, in order, to the sink.
    virtual void Stream(TFlowCalculator* sink) = 0;
    // The channel's entry; 0 for a channel outside 0..RoutingChannelsCount-1.
    virtual double GetPhotonsCount(int channel) const;
    virtual double GetDuration(int channel) const;
    virtual std::string& GetBoardName(std::string& result) = 0;

    // Set by a calculator's counting pass while it streams this reader: the
    // reading loop then counts every batch into PhotonsCounts and Durations
    // itself instead of handing the events on.
    bool CountingPass = false;

    // Progress and stop, shared by every reading loop. ReportProgress
    // returns true to go on.
    void StartProgress();
    bool ReportProgress(int percent);
    void FinishProgress();
    // For long work around the stream (setting up or finishing thousands of
    // characteristics): pumps the events as often as ReportProgress does,
    // without a report; the first pump is due an interval after the
    // restart.
    void RestartProgressClock();
    void KeepAlive();
    // For a consumer whose work on one batch is long (many characteristics
    // each taking the whole batch): reports progress from inside the batch,
    // `done` (0..1) of its work finished, with the percentage moved that
    // share of the way through the batch's records. Throttled and pumping as
    // ReportProgress. False asks the consumer to stop handing the batch on;
    // the reading loop then ends the pass as stopped ("Break by user.")
    // right after the batch. Outside the reading loop (a reader that hands
    // its events on itself) it returns true.
    bool ReportBatchProgress(double done);

    TFCError Error;
    // A pass that ran out of memory failed for want of memory, not for what
    // the files hold: the next pass, which may ask for less, starts without
    // that failure. A failure of the files stays until they are set again.
    // A reader calls this at the start of a pass whose State is 2 (the
    // usual pass pays nothing for it); true when the State is no longer 2.
    bool ForgetMemoryFailure();
    // Whether the last pass ended for want of memory (Error holds its text).
    bool RanOutOfMemory() const { return MemoryFailed && Error.State == 2; }

    double ADCBinTime = 1.0;  // ns per micro-time channel
    bool HeaderOnly = false;
    bool CalcAbsoluteArrivalTime = false;
    TProgressHandler OnProgress;
    double MTClock = 1.0;  // seconds per macro-time unit
    int RoutingChannelsCount = 1;
    // RoutingChannelsCount entries each; durations in macro-time units
    // while a scan runs, in seconds after it.
    std::vector<double> PhotonsCounts;
    std::vector<double> Durations;
    int ADCChannelsCount = 0;
    std::string MeasurementsDate;
    std::string Description;

    // Length in bytes of an open file; -1 when unknown.
    static int64_t FileLength(std::FILE* file);

    // Size of one block read from a photon file.
    static constexpr std::size_t kBlockSize = 524288;
    // Records decoded per batch: small enough for the events to stay in cache.
    static constexpr std::size_t kBatchRecords = 4096;

protected:
    // Sets RoutingChannelsCount and zero-fills both arrays to match.
    void AllocateChannelArrays(int routingChannels);

    // Opens a photon file as raw bytes. On failure (also for a folder):
    // State 2, "Cannot open file '<name without folder>'", Place `place`;
    // null. ReadRecords reports a later read error of the file the same way
    // ("Cannot read file '<name>'").
    TPhotonFile OpenPhotonFile(const std::string& fileName, const std::string& place);

    // Decodes `count` whole records of `recordSize` bytes at `records` into
    // `events` (room for `count`), returns the number of photons written.
    // Overflow bookkeeping goes into Offset. A decoder that meets a fatal
    // record calls FailRecords and returns the photons before it. A decoder
    // that knows where the batch's times lie (it saw whether they step back)
    // says so with SetBatchBounds; otherwise the consumer finds out itself.
    virtual std::size_t DecodeRecords(const uint8_t* records, std::size_t count, TFlowEvent* events) = 0;
    void SetBatchBounds(double low, double high)
    {
        BatchBounds = {low, high};
        BatchBoundsKnown = true;
    }

    // Reads whole records from the file's current position until its end or
    // `maxRecords` records, decodes them batch by batch, hands each batch to
    // the consumer and reports progress after each batch. `recordsRead`
    // receives the number of whole records read (a shorter rest at the end of
    // the file is not a record). Index 0 of the span is the first record read
    // here.
    TRecordsEnd ReadRecords(std::FILE* file, std::size_t recordSize, uint64_t maxRecords, const TProgressSpan& span,
                            TEventsConsumer consumer, void* context, uint64_t& recordsRead);

    // Ends the running ReadRecords after the current batch: State 2.
    void FailRecords(const std::string& message, const std::string& place)
    {
        Error.Set(2, message, place);
        RecordsFailed = true;
    }

    // The consumer that feeds a flow calculator (non-null).
    static bool DeliverToCalculator(void* calculator, const TFlowEvent* events, std::size_t count,
                                    const TTimeBounds* bounds);
    // The failure of a pass that raised `error`, streaming to `sink` (null
    // for the reader's own scan): State 2 with its text; Place is left to
    // the caller. Running out of memory, wherever in the pass, is told in
    // the pass's words (what it computed, and what needs less), and lasts
    // only until the next pass (ForgetMemoryFailure); anything else by its
    // own message after `lead`.
    void KeepPassFailure(const std::exception& error, const TFlowCalculator* sink, const std::string& lead = {});

    // Decodes as DecodeRecords does, but counts the photons into the tally
    // instead of writing events; returns the number of photons. The reading
    // loop calls it during a counting pass. By default through the events;
    // a reader whose decoder can count directly does so.
    virtual std::size_t TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally);

    // Macro-time offset of the running pass, carried from file to file.
    double Offset = 0.0;

private:
    // Error holds the memory failure of the last pass.
    bool MemoryFailed = false;
    uint32_t LastReportTick = 0;
    uint32_t CurrentTick = 0;
    // Reads the tick count into CurrentTick: true once the throttle
    // interval has passed since the last report.
    bool ReportDue();
    bool RecordsFailed = false;
    // The batch being delivered, for ReportBatchProgress: the span of its
    // reading loop (null outside one), the index of its first record and
    // its size; and whether the handler asked to stop during it.
    const TProgressSpan* BatchSpan = nullptr;
    uint64_t BatchFirstRecord = 0;
    std::size_t BatchRecordsCount = 0;
    bool StoppedInBatch = false;
    // The bounds of the batch just decoded; cleared before every batch.
    TTimeBounds BatchBounds;
    bool BatchBoundsKnown = false;
    std::string OpenFileName;
    std::string OpenFilePlace;
    // Grows the block and the event batch to at least the given sizes.
    void ReserveBuffers(std::size_t blockBytes, std::size_t batchEvents);

    std::unique_ptr<uint8_t[]> Block;
    std::size_t BlockSize = 0;
    std::unique_ptr<TFlowEvent[]> Events;
    std::size_t EventsSize = 0;
};
