#pragma once
// Runs one pass of a photon-file reader and hands every photon event to the
// characteristics it created by name; or counts the photons and the last
// photon time per routing channel into the reader (the counting scan).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/Flowcharacteristic.h"
#include "flow/Flowsource.h"
#include "flow/Microtimewatch.h"
#include "rtl/Crew.h"

// Creates the characteristic whose factory name is `name` (exact, case
// matters); null for an unknown name.
std::unique_ptr<TFlowCharacteristic> CreateCharacteristic(const std::string& name);

class TFlowCalculator {
public:
    TFlowCalculator();
    virtual ~TFlowCalculator();
    TFlowCalculator(const TFlowCalculator&) = delete;
    TFlowCalculator& operator=(const TFlowCalculator&) = delete;

    // Stores the reader (not owned). Non-null: State 0 "No errors.";
    // null: State 2 "Flow source is NULL.".
    virtual void SetFlowSource(TFlowSource* source);
    TFlowSource* GetFlowSource() const { return FlowSource; }

    // Creates the named characteristic and appends it; null (list unchanged)
    // for an unknown name. The calculator keeps ownership.
    TFlowCharacteristic* AddCharacteristic(const std::string& name);
    // Appends a characteristic built elsewhere (kinds outside the factory,
    // test probes); returns it, owned by the calculator. Null is ignored.
    TFlowCharacteristic* AdoptCharacteristic(std::unique_ptr<TFlowCharacteristic> characteristic);
    void ClearCharacteristics();
    // Takes every characteristic out, in creation order, for the caller to
    // free (tens of thousands take a while); none while a pass runs.
    std::vector<std::unique_ptr<TFlowCharacteristic>> TakeCharacteristics();
    int GetCharacteristicsCount() const { return static_cast<int>(Characteristics.size()); }
    // In creation order; null for an index outside the list.
    TFlowCharacteristic* GetCharacteristic(int index) const;

    // Counting pass: PhotonsCounts and Durations of the reader.
    void Scan();
    // Characteristic pass. A failure is held in an Error, never raised:
    // running out of memory in a characteristic's set-up or finish is the
    // calculator's (State 2, NoMemoryMessage).
    void Calculate();
    // A pass pumps the event queue, so a command started from there can reach
    // this calculator while its own pass runs. Until the pass ends, Scan,
    // Calculate, SetFlowSource and the characteristic list changes do
    // nothing: the running pass keeps its reader and characteristics. A
    // command checks IsRunning first and reports BusyMessage.
    bool IsRunning() const { return Running; }
    static constexpr const char* BusyMessage =
        "A pass over this photon file is still running; try again when it has ended.";
    // The message of the first error (State 2) of the pass just run: the
    // reader's, the calculator's, then each characteristic's; empty when the
    // pass ended without one (a stop by the user is no error).
    std::string FailureMessage() const;
    // Whether the pass just run ended for want of memory (its Error holds
    // NoMemoryMessage): a failure of the same kind as a raised one.
    bool RanOutOfMemory() const { return MemoryFailed && Error.State == 2; }
    // The message of a pass that ran out of memory, wherever it did (a
    // characteristic, the reader, its progress handler, a helper thread):
    // what the pass was computing, and what needs less. A reader that
    // streams to no calculator (its own scan) has `pass` null.
    static std::string NoMemoryMessage(const TFlowCalculator* pass);

    // The reader's side of a pass: a batch of photons, in stream order, with
    // the bounds of their times when the reader knows them; without, the
    // calculator looks at every time of the batch to find them.
    void DeliverEvents(const TFlowEvent* events, std::size_t count, const TTimeBounds* bounds = nullptr)
    {
        if (Mode == TMode::Count)
            CountEvents(events, count);
        else
            DispatchEvents(events, count, bounds);
    }

    // Threads besides the caller's that share the work of a pass over many
    // characteristics; by default as many as the machine has room for (at
    // most 7). 0 keeps every pass on the calling thread.
    void SetHelperThreads(unsigned helpers) { HelperThreads = static_cast<int>(helpers); }
    // A pass hands one batch to this many characteristics or more before it
    // shares them out: waking the helpers costs more than a few take.
    static constexpr std::size_t kSharedFrom = 64;

    TFCError Error;
    // Counts, while it watches, the micro times of every photon the passes
    // deliver (not those of a counting scan) against the channels a decay
    // holds; the caller starts and stops it around the passes it asks about.
    TMicroTimeWatch MicroTimes;

private:
    enum class TMode { Dispatch, Count };

    // The merged-interval span of a characteristic that ignores the times
    // outside its intervals.
    struct TBoundedSpan {
        double Begin = 0.0;
        double End = 0.0;
        std::size_t Index = 0;  // in Characteristics
    };

    // Sorts the characteristics into those that see every batch and those
    // that see only the batches reaching into their intervals.
    void PlanDispatch();
    // A failed allocation goes on to the reader, which names the pass in
    // its error (TFlowSource::KeepPassFailure).
    void DispatchEvents(const TFlowEvent* events, std::size_t count, const TTimeBounds* bounds);
    void CountEvents(const TFlowEvent* events, std::size_t count);
    // Hands the batch to the chosen characteristics in order; stops early
    // when the reader is asked to stop between two of them.
    void HandOut(const std::vector<std::size_t>& chosen, const TFlowEvent* events, std::size_t count);
    // The same shared out among the helpers.
    void ShareOut(const std::vector<std::size_t>& chosen, const TFlowEvent* events, std::size_t count);
    // The pass over kSharedFrom characteristics or more.
    void CalculateMany();
    // Starts the helpers of a pass over many characteristics, when each of
    // them works alone.
    void StartCrew();
    // Runs step(k) for each of many characteristics: shared out when the
    // pass has helpers, with the events pumped in between.
    template <class TStep>
    void ForEachCharacteristic(const TStep& step);

    // Running out of memory says nothing about the file or the settings:
    // the next pass starts without that failure, so that one asking for
    // less can succeed. Called when the State is 2 (the usual pass pays
    // nothing for it); true when it no longer is.
    bool ForgetMemoryFailure();

    TMode Mode = TMode::Dispatch;
    bool Running = false;
    // Error holds the memory failure of the last pass.
    bool MemoryFailed = false;
    TFlowSource* FlowSource = nullptr;
    std::vector<std::unique_ptr<TFlowCharacteristic>> Characteristics;

    // The dispatch plan of the running pass. Spans are sorted by Begin;
    // those before NextSpan whose End is not below the batches' times are
    // Active. Every vector is sized before the stream: no allocation per
    // batch.
    std::vector<std::size_t> Unbounded;
    std::vector<TBoundedSpan> Spans;
    std::size_t NextSpan = 0;
    std::vector<std::size_t> Active;
    std::vector<std::size_t> Chosen;
    double LastLow = 0.0;

    // The helpers of the running pass: only when every characteristic
    // works on its own data (see TFlowCharacteristic::WorksAlone) and
    // there are enough of them.
    int HelperThreads = -1;
    std::unique_ptr<rtl::TCrew> Crew;
    // The batch being handed out, and the crew's two steps for it, made
    // once per pass: nothing is allocated per batch.
    const std::vector<std::size_t>* HandedTo = nullptr;
    const TFlowEvent* HandedEvents = nullptr;
    std::size_t HandedCount = 0;
    std::function<void(std::size_t)> HandOne;
    std::function<bool(std::size_t)> ReportHanded;
};
