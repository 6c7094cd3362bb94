/*
 * Shared machinery for photon-file readers. It covers per-channel accessors, a tick-throttled
 * progress and message pump, and opening files with folder rejection. ReadRecords reads blocks,
 * cuts them into batches and either decodes each batch for a consumer or tallies it during a
 * counting pass. It also handles stops and failures. ReportBatchProgress works only while
 * ReadRecords has BatchSpan set. A stop it records is turned into the "Break by user." ending once
 * the batch is done.
 */
#include "flow/Flowsource.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <sys/stat.h>

#include "flow/Flowcalculator.h"
#include "rtl/Filepaths.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Hooks.h"

// A channel outside the vector gives 0 rather than an error.
double TFlowSource::GetPhotonsCount(int channel) const
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= PhotonsCounts.size()) return 0.0;
    return PhotonsCounts[static_cast<std::size_t>(channel)];
}

double TFlowSource::GetDuration(int channel) const
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= Durations.size()) return 0.0;
    return Durations[static_cast<std::size_t>(channel)];
}

void TFlowSource::StartProgress()
{
    if (OnProgress) OnProgress(0);
    rtl::ProcessMessages();
    LastReportTick = rtl::GetTickCount();
}

void TFlowSource::RestartProgressClock()
{
    LastReportTick = rtl::GetTickCount();
}

bool TFlowSource::ReportDue()
{
    CurrentTick = rtl::GetTickCount();
    // Unsigned difference: a wrap of the tick counter causes no stall.
    return static_cast<uint32_t>(CurrentTick - LastReportTick) > 100;
}

void TFlowSource::KeepAlive()
{
    if (!ReportDue()) return;
    rtl::ProcessMessages();
    LastReportTick = CurrentTick;
}

// When no report is due the handler is not called and the pass goes on. When the handler asks to
// stop, LastReportTick stays unchanged.
bool TFlowSource::ReportProgress(int percent)
{
    if (!ReportDue()) return true;
    if (OnProgress && OnProgress(percent)) return false;
    rtl::ProcessMessages();
    LastReportTick = CurrentTick;
    return true;
}

bool TFlowSource::ReportBatchProgress(double done)
{
    // Outside a reading loop this gives true. After a stop inside the batch it keeps giving false,
    // without reporting again.
    if (BatchSpan == nullptr || StoppedInBatch) return BatchSpan == nullptr;
    const double share = std::clamp(done, 0.0, 1.0);
    // The batch's last record is the one the report after the batch names.
    const double last = BatchRecordsCount > 0 ? static_cast<double>(BatchRecordsCount - 1) : 0.0;
    // With BatchFirstRecord 8192, 4096 records and done 0.5, the percentage is taken at record
    // 8192+2047=10239.
    const int percent = BatchSpan->Percent(BatchFirstRecord + static_cast<uint64_t>(share * last));
    if (ReportProgress(percent)) return true;
    StoppedInBatch = true;
    return false;
}

void TFlowSource::FinishProgress()
{
    if (OnProgress) OnProgress(100);
    rtl::ProcessMessages();
}

void TFlowSource::AllocateChannelArrays(int routingChannels)
{
    RoutingChannelsCount = routingChannels;
    PhotonsCounts.assign(static_cast<std::size_t>(routingChannels), 0.0);
    Durations.assign(static_cast<std::size_t>(routingChannels), 0.0);
}

TPhotonFile TFlowSource::OpenPhotonFile(const std::string& fileName, const std::string& place)
{
    // An empty name is treated as a file that cannot be opened.
    TPhotonFile file(fileName.empty() ? nullptr : std::fopen(fileName.c_str(), "rb"));
    struct stat status {};
    // fopen accepts a folder on Linux; it would only fail at the first read.
    if (file && (fstat(fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode))) file.reset();
    if (!file) {
        Error.Set(2, "Cannot open file '" + rtl::ExtractFileName(fileName) + "'", place);
        return file;
    }
    OpenFileName = fileName;
    OpenFilePlace = place;
    return file;
}

int64_t TFlowSource::FileLength(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) return -1;
    return static_cast<int64_t>(status.st_size);
}

TRecordsEnd TFlowSource::ReadRecords(std::FILE* file, std::size_t recordSize, uint64_t maxRecords,
                                     const TProgressSpan& span, TEventsConsumer consumer, void* context,
                                     uint64_t& recordsRead)
{
    recordsRead = 0;
    RecordsFailed = false;
    StoppedInBatch = false;
    // A zero record size reads nothing and counts as complete.
    if (recordSize == 0) return TRecordsEnd::Completed;
    // The batch reports of this loop's deliveries count from its span, on
    // every way out of it.
    struct TBatchReports {
        // The guard clears BatchSpan on every return, so ReportBatchProgress outside this loop
        // sees no span.
        const TProgressSpan*& Span;
        ~TBatchReports() { Span = nullptr; }
    } reports{BatchSpan};
    BatchSpan = &span;
    std::size_t recordsPerBlock = std::max<std::size_t>(1, kBlockSize / recordSize);
    // A small file needs no more than its own size: a pass over it then
    // costs no full block.
    const int64_t length = FileLength(file);
    if (length >= 0) {
        // The +1 keeps the count at least one. A 100-byte file of 16-byte records gives 7 records
        // per block.
        const uint64_t fileRecords = static_cast<uint64_t>(length) / recordSize + 1;
        recordsPerBlock = static_cast<std::size_t>(
            std::min<uint64_t>({recordsPerBlock, fileRecords, std::max<uint64_t>(maxRecords, 1)}));
    }
    // Both buffers are kept from pass to pass and never cleared: every byte
    // used is read or decoded first.
    ReserveBuffers(recordsPerBlock * recordSize, std::min(recordsPerBlock, kBatchRecords));
    // A counting pass counts here, into the arrays as the file's header left
    // them.
    std::optional<TPhotonTally> tally;
    if (CountingPass)
        tally.emplace(PhotonsCounts.data(), Durations.data(), std::min(PhotonsCounts.size(), Durations.size()));

    while (recordsRead < maxRecords) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<uint64_t>(recordsPerBlock, maxRecords - recordsRead));
        const std::size_t bytes = std::fread(Block.get(), 1, wanted * recordSize, file);
        // A shorter rest at the end of the file is not a record.
        const std::size_t records = bytes / recordSize;
        for (std::size_t first = 0; first < records; first += kBatchRecords) {
            const std::size_t count = std::min(kBatchRecords, records - first);
            const uint8_t* batch = Block.get() + first * recordSize;
            if (tally) {
                TallyRecords(batch, count, *tally);
            } else {
                // Cleared before every decode so that the consumer only gets bounds the decoder
                // set for this batch.
                BatchBoundsKnown = false;
                const std::size_t photons = DecodeRecords(batch, count, Events.get());
                // A batch that decoded no photon is not handed on, but it still counts as read and
                // is reported.
                if (photons > 0) {
                    BatchFirstRecord = recordsRead;
                    BatchRecordsCount = count;
                    if (!consumer(context, Events.get(), photons, BatchBoundsKnown ? &BatchBounds : nullptr))
                        return TRecordsEnd::Failed;
                }
            }
            // Checked after the consumer so that the photons decoded before a fatal record are
            // still delivered.
            if (RecordsFailed) return TRecordsEnd::Failed;
            recordsRead += count;
            // The percentage names the last record read. A stop requested inside the batch ends
            // the pass here, as State 1.
            if (StoppedInBatch || !ReportProgress(span.Percent(recordsRead - 1))) {
                StoppedInBatch = false;
                Error.State = 1;
                Error.Message = "Break by user.";
                return TRecordsEnd::Stopped;
            }
        }
        // A short read means end of file unless the stream's error flag is set.
        if (records < wanted) {
            if (std::ferror(file)) {
                Error.Set(2, "Cannot read file '" + rtl::ExtractFileName(OpenFileName) + "'", OpenFilePlace);
                return TRecordsEnd::Failed;
            }
            break;
        }
    }
    return TRecordsEnd::Completed;
}

void TFlowSource::ReserveBuffers(std::size_t blockBytes, std::size_t batchEvents)
{
    if (blockBytes > BlockSize) {
        // The buffers only grow. A new block is left uninitialised and earlier contents are not
        // kept.
        Block = std::make_unique_for_overwrite<uint8_t[]>(blockBytes);
        BlockSize = blockBytes;
    }
    if (batchEvents > EventsSize) {
        Events = std::make_unique<TFlowEvent[]>(batchEvents);
        EventsSize = batchEvents;
    }
}

std::size_t TFlowSource::TallyRecords(const uint8_t* records, std::size_t count, TPhotonTally& tally)
{
    const std::size_t photons = DecodeRecords(records, count, Events.get());
    const TFlowEvent* events = Events.get();
    // The loop casts the channel to unsigned, so a negative channel becomes a large value, which
    // Add skips once it reaches Channels.
    for (std::size_t i = 0; i < photons; ++i) tally.Add(static_cast<unsigned>(events[i].Channel), events[i].Time);
    tally.Close();
    return photons;
}

void TPhotonTally::Close()
{
    // Channels from kCounted on were added straight into Counts by Add, so only the lower ones
    // wait here.
    const std::size_t counted = std::min(Channels, kCounted);
    for (std::size_t channel = 0; channel < counted; ++channel) {
        if (Batch[channel] != 0) Counts[channel] += Batch[channel];
        Batch[channel] = 0;
    }
}

bool TFlowSource::DeliverToCalculator(void* calculator, const TFlowEvent* events, std::size_t count,
                                      const TTimeBounds* bounds)
{
    // Returns true on every call; a failure can end the pass only through RecordsFailed or an
    // exception.
    static_cast<TFlowCalculator*>(calculator)->DeliverEvents(events, count, bounds);
    return true;
}

void TFlowSource::KeepPassFailure(const std::exception& error, const TFlowCalculator* sink, const std::string& lead)
{
    MemoryFailed = rtl::IsOutOfMemory(error);
    Error.State = 2;
    Error.Message = MemoryFailed ? TFlowCalculator::NoMemoryMessage(sink) : lead + error.what();
}

bool TFlowSource::ForgetMemoryFailure()
{
    // Only a failure caused by memory is cleared; any other State 2 stays and the result is false.
    if (MemoryFailed && Error.State == 2) {
        Error.State = 0;
        Error.Message.clear();
    }
    MemoryFailed = false;
    return Error.State != 2;
}
