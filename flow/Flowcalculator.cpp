#include "flow/Flowcalculator.h"

#include <algorithm>
#include <utility>
#include <cstdint>
#include <limits>
#include <new>

#include "rtl/Exceptions.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Passguard.h"
#include "rtl/Scopeguard.h"

namespace {
const char* const kPlace = "TFlowCalculator";
// Beyond this many helpers a pass gains little: the reading and the
// reports stay on one thread.
constexpr unsigned kMostHelpers = 7;
}  // namespace

TFlowCalculator::TFlowCalculator()
{
    Error.Set(2, "Flow source is NULL.", kPlace);
}

TFlowCalculator::~TFlowCalculator()
{
    ClearCharacteristics();
}

void TFlowCalculator::SetFlowSource(TFlowSource* source)
{
    if (Running) return;
    FlowSource = source;
    if (source != nullptr)
        Error.Set(0, "No errors.", kPlace);
    else
        Error.Set(2, "Flow source is NULL.", kPlace);
}

TFlowCharacteristic* TFlowCalculator::AddCharacteristic(const std::string& name)
{
    return AdoptCharacteristic(CreateCharacteristic(name));
}

TFlowCharacteristic* TFlowCalculator::AdoptCharacteristic(std::unique_ptr<TFlowCharacteristic> characteristic)
{
    if (!characteristic || Running) return nullptr;
    Characteristics.push_back(std::move(characteristic));
    return Characteristics.back().get();
}

void TFlowCalculator::ClearCharacteristics()
{
    if (Running) return;
    // Deleted in list order, as the characteristics were created.
    for (auto& characteristic : Characteristics) characteristic.reset();
    Characteristics.clear();
}

std::vector<std::unique_ptr<TFlowCharacteristic>> TFlowCalculator::TakeCharacteristics()
{
    if (Running) return {};
    return std::exchange(Characteristics, {});
}

TFlowCharacteristic* TFlowCalculator::GetCharacteristic(int index) const
{
    if (index < 0 || index >= GetCharacteristicsCount()) return nullptr;
    return Characteristics[static_cast<std::size_t>(index)].get();
}

template <class TStep>
void TFlowCalculator::ForEachCharacteristic(const TStep& step)
{
    // Tens of thousands of sliding windows take seconds to set up and to
    // finish: the window is kept alive meanwhile. A Stop clicked here is
    // seen by the stream's first report, or was already.
    const std::size_t total = Characteristics.size();
    FlowSource->RestartProgressClock();
    if (Crew) {
        Crew->Run(total, step, [this](std::size_t) {
            FlowSource->KeepAlive();
            return true;
        });
        return;
    }
    for (std::size_t k = 0; k < total; ++k) {
        step(k);
        FlowSource->KeepAlive();
    }
}

bool TFlowCalculator::ForgetMemoryFailure()
{
    if (MemoryFailed) Error.Set(0, "No errors.", kPlace);
    MemoryFailed = false;
    return Error.State != 2;
}

void TFlowCalculator::Calculate()
{
    if (Running) return;
    Mode = TMode::Dispatch;
    if (Error.State == 2 && !ForgetMemoryFailure()) return;
    if (Characteristics.empty()) {
        Error.Set(1, "Nothing to calculate.", kPlace);
        return;
    }
    const rtl::TPassGuard pass(Running);
    try {
        // A pass over many characteristics may have helpers and keeps the
        // window alive between them; most passes are over a few, and pay
        // for neither.
        if (Characteristics.size() >= kSharedFrom) {
            CalculateMany();
        } else {
            for (auto& characteristic : Characteristics) characteristic->BeforeCalculate(FlowSource);
            PlanDispatch();
            FlowSource->Stream(this);
            // Also after a stopped or failed stream: every characteristic closes its pass.
            for (auto& characteristic : Characteristics) characteristic->AfterCalculate();
        }
    } catch (const std::bad_alloc&) {
        // Held as every failure of a pass is, for every caller to read after
        // it; the standard text alone ("std::bad_alloc") tells nothing.
        MemoryFailed = true;
        rtl::ReleaseMemoryReserve();
        Error.Set(2, NoMemoryMessage(this), kPlace);
    }
    // Memory that ran out, wherever in the pass (the reader, a helper), is
    // held as a state but is the same failure as a raised one: the room
    // kept for the window goes back at once, before any caller tells it.
    if (FlowSource->RanOutOfMemory()) rtl::ReleaseMemoryReserve();
}

void TFlowCalculator::CalculateMany()
{
    // The helpers end with the pass, on every way out.
    const rtl::TScopeGuard crew([this] { Crew.reset(); });
    if (HelperThreads != 0) StartCrew();
    ForEachCharacteristic([this](std::size_t k) { Characteristics[k]->BeforeCalculate(FlowSource); });
    PlanDispatch();
    FlowSource->Stream(this);
    ForEachCharacteristic([this](std::size_t k) { Characteristics[k]->AfterCalculate(); });
}

void TFlowCalculator::StartCrew()
{
    // Only when every characteristic works alone.
    if (!std::all_of(Characteristics.begin(), Characteristics.end(),
                     [](const auto& characteristic) { return characteristic->WorksAlone(); }))
        return;
    const unsigned helpers =
        HelperThreads > 0 ? static_cast<unsigned>(HelperThreads) : rtl::TCrew::MachineHelpers(kMostHelpers);
    if (helpers == 0) return;
    try {
        Crew = std::make_unique<rtl::TCrew>(helpers);
    } catch (const std::bad_alloc&) {
        // The pass runs on this thread alone, as on a machine of one core.
        return;
    }
    if (Crew->Helpers() == 0) Crew.reset();
}

std::string TFlowCalculator::NoMemoryMessage(const TFlowCalculator* pass)
{
    // A counting pass, or a reader's own scan, computes no curve.
    if (pass == nullptr || pass->Mode == TMode::Count || pass->Characteristics.empty())
        return "Not enough memory to read the photon file.";
    // What the pass was computing: the kind when all are of one kind.
    const std::size_t count = pass->Characteristics.size();
    std::string kind;
    std::string name;
    for (const auto& characteristic : pass->Characteristics) {
        characteristic->GetName(name);
        if (kind.empty())
            kind = name;
        else if (kind != name) {
            kind.clear();
            break;
        }
    }
    std::string text = "Not enough memory to compute " + std::to_string(count) + (count == 1 ? " curve" : " curves");
    if (!kind.empty()) text += " (" + kind + ")";
    return text + " from the photon file. Fewer curves at a time, or curves of fewer points, need less.";
}

void TFlowCalculator::Scan()
{
    if (Running) return;
    Mode = TMode::Count;
    if (Error.State == 2 && !ForgetMemoryFailure()) return;
    const rtl::TPassGuard pass(Running);
    TFlowSource& source = *FlowSource;
    std::fill(source.PhotonsCounts.begin(), source.PhotonsCounts.end(), 0.0);
    std::fill(source.Durations.begin(), source.Durations.end(), 0.0);
    {
        // A reader that reads through its common loop counts there; one
        // that does not hands its events to CountEvents.
        const rtl::TPassGuard counting(source.CountingPass);
        source.Stream(this);
    }
    for (double& duration : source.Durations) duration *= source.MTClock;
    Mode = TMode::Dispatch;
}

std::string TFlowCalculator::FailureMessage() const
{
    if (FlowSource != nullptr && FlowSource->Error.State == 2) return FlowSource->Error.Message;
    if (Error.State == 2) return Error.Message;
    for (const auto& characteristic : Characteristics)
        if (characteristic->Error.State == 2) return characteristic->Error.Message;
    return {};
}

void TFlowCalculator::PlanDispatch()
{
    Unbounded.clear();
    Spans.clear();
    for (std::size_t i = 0; i < Characteristics.size(); ++i) {
        const TFlowCharacteristic& characteristic = *Characteristics[i];
        if (!characteristic.IgnoresTimesOutsideIntervals()) {
            Unbounded.push_back(i);
            continue;
        }
        // Without intervals it takes no event: it needs no batch at all.
        SInterval span;
        if (characteristic.GetIntervalsSpan(span)) Spans.push_back({span.begin, span.end, i});
    }
    std::sort(Spans.begin(), Spans.end(),
              [](const TBoundedSpan& a, const TBoundedSpan& b) { return a.Begin < b.Begin; });
    NextSpan = 0;
    Active.clear();
    Active.reserve(Spans.size());
    Chosen.clear();
    Chosen.reserve(Characteristics.size());
    LastLow = -std::numeric_limits<double>::infinity();
}

inline void TFlowCalculator::HandOut(const std::vector<std::size_t>& chosen, const TFlowEvent* events,
                                     std::size_t count)
{
    // Thousands of characteristics (sliding windows) may share one batch:
    // between them the reader reports progress and is asked whether to stop,
    // so that the pass stays responsive however long the whole batch takes.
    // The report after the last one is the reader's own, after the batch.
    const auto total = static_cast<std::ptrdiff_t>(chosen.size());
    if (total >= static_cast<std::ptrdiff_t>(kSharedFrom) && Crew) {
        ShareOut(chosen, events, count);
        return;
    }
    for (std::ptrdiff_t k = 0; k < total; ++k) {
        Characteristics[chosen[static_cast<std::size_t>(k)]]->ProcessEvents(events, count);
        if (k + 1 < total && !FlowSource->ReportBatchProgress(static_cast<double>(k + 1) / static_cast<double>(total)))
            return;
    }
}

void TFlowCalculator::ShareOut(const std::vector<std::size_t>& chosen, const TFlowEvent* events, std::size_t count)
{
    // After a Stop no characteristic starts on the batch, but those already
    // at it finish it.
    HandedTo = &chosen;
    HandedEvents = events;
    HandedCount = count;
    if (!HandOne) {
        HandOne = [this](std::size_t k) { Characteristics[(*HandedTo)[k]]->ProcessEvents(HandedEvents, HandedCount); };
        ReportHanded = [this](std::size_t done) {
            return FlowSource->ReportBatchProgress(static_cast<double>(done) / static_cast<double>(HandedTo->size()));
        };
    }
    Crew->Run(chosen.size(), HandOne, ReportHanded);
}

void TFlowCalculator::DispatchEvents(const TFlowEvent* events, std::size_t count, const TTimeBounds* bounds)
{
    if (MicroTimes.Watching()) MicroTimes.Count(events, count, FlowSource->ADCChannelsCount);
    // Batch by batch, every characteristic in list order; within a batch each
    // one sees the events in stream order. One that ignores the times
    // outside its intervals is left out of a batch none of whose times falls
    // into them: for it the batch would change nothing, so every curve stays
    // what handing it every batch gives.
    if (Spans.empty()) {
        HandOut(Unbounded, events, count);
        return;
    }
    // The batch's time range: the reader's bounds, which may be wider than
    // the times (a characteristic then gets a batch that changes nothing for
    // it); or, from a reader that cannot tell, the lowest and highest time,
    // where an undefined time lies in no interval and is left out (both
    // comparisons are false).
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    if (bounds != nullptr) {
        low = bounds->Low;
        high = bounds->High;
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const double t = events[i].Time;
            low = t < low ? t : low;
            high = t > high ? t : high;
        }
    }
    Chosen.assign(Unbounded.begin(), Unbounded.end());
    if (low <= high) {
        // Times run forward from batch to batch, so a span that ended before
        // this batch can be dropped for good; a stream that steps back
        // (damaged records) starts the window again.
        if (low < LastLow) {
            NextSpan = 0;
            Active.clear();
        }
        LastLow = low;
        while (NextSpan < Spans.size() && Spans[NextSpan].Begin <= high) Active.push_back(NextSpan++);
        for (std::size_t k = 0; k < Active.size();) {
            const TBoundedSpan& span = Spans[Active[k]];
            if (span.End < low) {
                Active[k] = Active.back();
                Active.pop_back();
                continue;
            }
            // Between its first and last interval the batch may still fall
            // into a gap.
            if (span.Begin <= high && Characteristics[span.Index]->OverlapsIntervals(low, high))
                Chosen.push_back(span.Index);
            ++k;
        }
        if (Chosen.size() > Unbounded.size()) std::sort(Chosen.begin(), Chosen.end());
    }
    HandOut(Chosen, events, count);
}

void TFlowCalculator::CountEvents(const TFlowEvent* events, std::size_t count)
{
    TFlowSource& source = *FlowSource;
    TPhotonTally tally(source.PhotonsCounts.data(), source.Durations.data(),
                       std::min(source.PhotonsCounts.size(), source.Durations.size()));
    for (std::size_t i = 0; i < count; ++i) tally.Add(static_cast<unsigned>(events[i].Channel), events[i].Time);
    tally.Close();
}
