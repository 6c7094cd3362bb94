// Running out of memory inside a correlation: every allocation of a chain
// (its set-up, the blocks its levels take up, its finish) and of the
// scratch its thread keeps for the blocks (the lines, the walk's pairs, the
// lists' table) is made to fail in turn. The correlation raises and lets
// its chain go; the next one on the same thread, which finds the thread's
// scratch as the failure left it, gives the curves of a clean run to the
// last bit: on the calling thread, and on the helper threads a pass shares
// its windows with.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Failingallocation.h"
#include "Memorysource.h"
#include "flow/Correlator.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowcorrelation.h"
#include "flow/Flowsource.h"
#include "rtl/Crew.h"
#include "tests/flow/characteristics/Correlationreference.h"

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool SameCurves(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameBits);
}

// A thread of its own, which ends with `body`: its scratch is made anew by
// the first block it takes up.
template <class TBody>
void OnNewThread(TBody&& body)
{
    std::thread(std::forward<TBody>(body)).join();
}

// One chain over the photons into y (r.count points), set up, fed and
// finished as a pass does; whether it raised. After a raise the chain is
// fed the rest and finished all the same: a chain that raised has let
// itself go, and writes nothing.
bool Correlate(const TReference& r, const std::vector<TPhoton>& photons, bool cross, std::vector<double>& y)
{
    bool raised = false;
    auto run = [&](auto& root, auto add, auto finish) {
        root.BinWidth = r.width;
        root.PointsCount = r.n;
        try {
            root.Init(r.count, r.start);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        for (const TPhoton& p : photons) {
            try {
                add(root, p);
            } catch (const std::bad_alloc&) {
                raised = true;
            }
        }
        try {
            finish(root);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
    };
    if (cross) {
        TCCNode root;
        run(
            root,
            [](TCCNode& node, const TPhoton& p) {
                node.AddEvent(p.time, p.isB ? 0.0 : p.weight, p.isB ? p.weight : 0.0);
            },
            [&](TCCNode& node) { node.Finish(nullptr, y.data(), true, r.width, r.count); });
    } else {
        TACNode root;
        run(
            root, [](TACNode& node, const TPhoton& p) { node.AddEvent(p.time, p.weight); },
            [&](TACNode& node) { node.Finish(nullptr, y.data(), true, true, r.width, r.count); });
    }
    return raised;
}

std::vector<double> Unwritten(const TReference& r)
{
    return std::vector<double>(static_cast<std::size_t>(r.count), -1.0);
}

// Times stretched: most first-level bins hold nothing, so the lower levels
// pair by walking back over their bins, or are worked as lists.
std::vector<TPhoton> Sparse(std::vector<TPhoton> photons, double stretch)
{
    for (TPhoton& p : photons) p.time *= stretch;
    return photons;
}

// Photons in bursts of a few hundred over a sparse background, as a
// single-molecule measurement has them: every level goes from walking to
// laying its bins out and back. Integer times (1 unit apart at least) on
// channels 0 to 2.
std::vector<TFlowEvent> BurstStream(unsigned seed, int photons)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> background(200, 3000), burstLength(100, 400), channel(0, 2);
    std::geometric_distribution<int> inBurst(0.3);
    std::vector<TFlowEvent> events;
    double t = 1.0;
    while (static_cast<int>(events.size()) < photons) {
        for (int i = burstLength(random); i > 0 && static_cast<int>(events.size()) < photons; --i) {
            events.push_back({channel(random), t, 0});
            t += 1 + inBurst(random);
        }
        for (int i = 0; i < 5 && static_cast<int>(events.size()) < photons; ++i) {
            t += background(random);
            events.push_back({channel(random), t, 0});
        }
    }
    return events;
}

}  // namespace

// The thread's scratch either grown by the correlations before (this
// thread) or made by the failing one (a new thread each time, on which the
// next correlation runs too): that is where the walk's pair lists, the
// lines and the lists' table first grow. The next correlation is compared
// bit for bit with one on a thread of its own, which agrees with the brute
// force. Both kinds of thread for the levels of 16 lags, dense and sparse;
// a new thread for the others.
TEST(CorrelatorAllocation, ACorrelationThatRaisesLeavesItsThreadRightForTheNext)
{
    struct TGrid {
        const char* name;
        int n;
        bool multiTau;
        int count;
        int failures;  // at least: many more than the set-up's few
    };
    // Levels of 16 lags pair their bins as they lay them out, those of 32
    // after; a linear grid lays them out on one long line.
    const TGrid grids[] = {{"16 lags", 16, true, 16 + 8 * 9, 30},
                           {"32 lags", 32, true, 32 + 16 * 6, 30},
                           {"linear, 150 lags", 150, false, 150, 4}};
    struct TStreams {
        const char* name;
        std::vector<TPhoton> failing;
        std::vector<TPhoton> next;
    };
    // Dense enough that the lower levels lay their bins out on the line,
    // over several blocks; or so sparse that they walk.
    const TStreams streams[] = {
        {"dense", RandomStream(5, 2000, 0.0), RandomStream(6, 2000, 0.0)},
        {"sparse", Sparse(RandomStream(7, 2000, 0.0), 40.0), Sparse(RandomStream(8, 2000, 0.0), 40.0)}};
    struct TRow {
        const TGrid& grid;
        const TStreams& stream;
        std::vector<bool> newThread;
    };
    const TRow rows[] = {{grids[0], streams[0], {false, true}},
                         {grids[0], streams[1], {false, true}},
                         {grids[1], streams[0], {true}},
                         {grids[2], streams[0], {true}}};
    for (const TRow& row : rows) {
        const TGrid& grid = row.grid;
        const TStreams& stream = row.stream;
        const TReference r{0.0, 1.0, grid.n, grid.multiTau, grid.count};
        for (bool cross : {false, true}) {
            std::vector<double> clean = Unwritten(r);
            OnNewThread([&] { EXPECT_FALSE(Correlate(r, stream.next, cross, clean)); });
            ExpectClose(clean, cross ? r.Cross(stream.next, true) : r.Auto(stream.next, TNorm::Standard),
                        "a clean correlation");
            for (bool newThread : row.newThread) {
                const std::string what = std::string(grid.name) + ", " + stream.name + (cross ? ", cross" : ", auto") +
                                         (newThread ? ", a new thread" : ", this thread");
                int failures = 0;
                for (int skipped = 0;; ++skipped) {
                    SCOPED_TRACE(what + ", allocation " + std::to_string(skipped) + " fails");
                    std::vector<double> failing = Unwritten(r);
                    std::vector<double> next = Unwritten(r);
                    bool raised = false;
                    bool failed = false;
                    bool nextRaised = false;
                    auto both = [&] {
                        FailAllocationAfter(skipped, TFailingThreads::Arming);
                        raised = Correlate(r, stream.failing, cross, failing);
                        failed = !AllocationFailureArmed();
                        FailAllocationAfter(-1);
                        nextRaised = Correlate(r, stream.next, cross, next);
                    };
                    if (newThread)
                        OnNewThread(both);
                    else
                        both();
                    // A failure is never passed over as a result, and
                    // leaves the caller's curve as it was.
                    EXPECT_EQ(raised, failed);
                    if (raised) {
                        EXPECT_TRUE(SameBits(failing, Unwritten(r)));
                    }
                    EXPECT_FALSE(nextRaised);
                    EXPECT_TRUE(SameBits(next, clean)) << "the next correlation on that thread";
                    if (!failed) break;
                    ++failures;
                    if (::testing::Test::HasFailure()) return;
                }
                EXPECT_GT(failures, grid.failures) << what;
            }
        }
    }
}

namespace {

// Fixed shares of a crew's jobs, so that every thread runs the same work in
// every pass, and makes the same allocations, however the machine's load
// lets the threads take items. The first items of a job, one per thread,
// are taken by every thread once: each waits at its item until the last of
// them is taken, so no thread takes two. The thread of slot s then does
// pieces s, s + threads, s + 2 threads ... of the job, whatever item it
// took; the job's other items do nothing. The thread that starts the pass
// has slot 0, the helpers 1, 2, ... in the order they first come.
class TFixedShares {
public:
    explicit TFixedShares(int threads) : Threads(threads) {}

    // Before each pass, on the thread that starts it; `failureArmed` when
    // an allocation is to fail in the pass.
    void Reset(bool failureArmed = false)
    {
        Caller = std::this_thread::get_id();
        for (auto& slot : Slots) slot = std::thread::id{};
        Entries = 0;
        Failed = false;
        Armed = failureArmed;
        Free = kUndecided;
    }
    // Item `item` of a job of `items`: runs work(piece) for the pieces this
    // thread does; none when an item of the job raised meanwhile (the job
    // ends).
    template <class TWork>
    void Take(std::size_t item, std::size_t items, const TWork& work)
    {
        // When the armed failure came before the first item (in the start
        // of the crew), the crew may lack helpers: every item then does its
        // own piece, as the pass hands them out.
        int free = Free.load();
        if (free == kUndecided) {
            Free.compare_exchange_strong(free, Armed && !AllocationFailureArmed() ? 1 : 0);
            free = Free.load();
        }
        try {
            if (free == 1) {
                work(item);
                return;
            }
            const int entry = Entries.fetch_add(1);
            const int inJob = entry % static_cast<int>(items);
            if (inJob >= Threads || Failed) return;
            const int roundEnd = entry - inJob + Threads;
            Entries.notify_all();
            for (int seen = entry + 1; seen < roundEnd && !Failed; seen = Entries.load()) Entries.wait(seen);
            for (std::size_t piece = Slot(std::this_thread::get_id()); piece < items && !Failed; piece += Threads)
                work(piece);
        } catch (...) {
            Fail();
            throw;
        }
    }

private:
    // A piece raised: the threads that wait for the others go on, and the
    // job's other pieces are left.
    void Fail()
    {
        Failed = true;
        Entries.fetch_add(1 << 24);
        Entries.notify_all();
    }
    int Slot(std::thread::id self)
    {
        if (self == Caller) return 0;
        for (int i = 1; i < Threads; ++i) {
            std::thread::id expected{};
            auto& slot = Slots[static_cast<std::size_t>(i)];
            if (slot.compare_exchange_strong(expected, self) || expected == self) return i;
        }
        ADD_FAILURE() << "more threads than the shares have slots";
        return 0;
    }

    const int Threads;
    std::thread::id Caller;
    std::array<std::atomic<std::thread::id>, 8> Slots{};
    std::atomic<int> Entries{0};
    std::atomic<bool> Failed{false};
    static constexpr int kUndecided = -1;
    bool Armed = false;
    std::atomic<int> Free{kUndecided};
};

}  // namespace

// The helpers of a crew stay for every job it runs: a helper whose block
// failed takes part in the next pass, with the scratch the failure left.
// Each allocation the helpers made in a clean pass fails in turn (the crew
// new each time, so that their scratch grows in the failing pass); each
// thread works one chain throughout, so the helpers make the same
// allocations in every pass. The next pass on the same crew, in which every
// thread takes part in every job, gives what a clean pass gives, bit for bit.
TEST(CorrelatorAllocation, AHelperWhoseBlockFailedGivesTheNextPassRight)
{
    constexpr std::size_t kBatch = 500;
    constexpr std::size_t kPhotons = 1500;
    constexpr unsigned kHelpers = 3;
    const TReference r{0.0, 1.0, 16, true, 16 + 8 * 9};
    // An auto- and a crosscorrelation of a dense stream and of a sparse one:
    // chain 0 on the calling thread, the others one on each helper.
    struct TChain {
        bool Cross = false;
        std::vector<TPhoton> Photons;
        TACNode Auto;
        TCCNode CrossNode;
        std::vector<double> Y;
    };
    std::vector<std::unique_ptr<TChain>> chains;
    for (unsigned k = 0; k <= kHelpers; ++k) {
        auto& chain = *chains.emplace_back(std::make_unique<TChain>());
        chain.Cross = k % 2 == 1;
        chain.Photons = RandomStream(20 + k, kPhotons, 0.0);
        if (k >= 2) chain.Photons = Sparse(std::move(chain.Photons), 30.0);
        for (TCorrelatorChain* node :
             {static_cast<TCorrelatorChain*>(&chain.Auto), static_cast<TCorrelatorChain*>(&chain.CrossNode)}) {
            node->BinWidth = r.width;
            node->PointsCount = r.n;
        }
    }
    // Step s of chain k: its set-up, a batch of its photons, or its finish.
    const std::size_t steps = (kPhotons + kBatch - 1) / kBatch + 2;
    auto item = [&](std::size_t k, std::size_t step) {
        TChain& chain = *chains[k];
        if (step == 0) {
            chain.Y = Unwritten(r);
            if (chain.Cross)
                chain.CrossNode.Init(r.count, r.start);
            else
                chain.Auto.Init(r.count, r.start);
        } else if (step + 1 < steps) {
            const std::size_t end = std::min(kPhotons, step * kBatch);
            for (std::size_t i = (step - 1) * kBatch; i < end; ++i) {
                const TPhoton& p = chain.Photons[i];
                if (chain.Cross)
                    chain.CrossNode.AddEvent(p.time, p.isB ? 0.0 : p.weight, p.isB ? p.weight : 0.0);
                else
                    chain.Auto.AddEvent(p.time, p.weight);
            }
        } else if (chain.Cross) {
            chain.CrossNode.Finish(nullptr, chain.Y.data(), true, r.width, r.count);
        } else {
            chain.Auto.Finish(nullptr, chain.Y.data(), true, true, r.width, r.count);
        }
    };
    auto curves = [&] {
        std::vector<std::vector<double>> all;
        for (const auto& chain : chains) all.push_back(chain->Y);
        return all;
    };

    // The clean pass, on one thread.
    OnNewThread([&] {
        for (std::size_t step = 0; step < steps; ++step)
            for (std::size_t k = 0; k < chains.size(); ++k) item(k, step);
    });
    const std::vector<std::vector<double>> clean = curves();
    for (const auto& chain : chains)
        ExpectClose(chain->Y, chain->Cross ? r.Cross(chain->Photons, true) : r.Auto(chain->Photons, TNorm::Standard),
                    "a clean pass");

    // A pass on the crew, a job per batch and one to finish, each thread on
    // its chain. Notes the thread whose allocation failed, and with `note`
    // the threads that ran items.
    TFixedShares shares(kHelpers + 1);
    std::atomic<std::thread::id> failedOn{};
    std::mutex seenLock;
    std::set<std::thread::id> seen;
    auto pass = [&](rtl::TCrew& crew, bool note) {
        shares.Reset();
        // The set-up on this thread: the helpers' allocations are their
        // blocks' and finishes'.
        for (std::size_t k = 0; k < chains.size(); ++k) item(k, 0);
        for (std::size_t step = 1; step < steps; ++step) {
            crew.Run(
                chains.size(),
                [&](std::size_t k) {
                    shares.Take(k, chains.size(), [&](std::size_t chain) {
                        const std::thread::id self = std::this_thread::get_id();
                        if (note) {
                            const std::lock_guard<std::mutex> hold(seenLock);
                            seen.insert(self);
                        }
                        try {
                            item(chain, step);
                        } catch (const std::bad_alloc&) {
                            failedOn = self;
                            throw;
                        }
                    });
                },
                [](std::size_t) { return true; });
        }
    };
    auto newCrew = [&] {
        auto crew = std::make_unique<rtl::TCrew>(kHelpers);
        EXPECT_EQ(crew->Helpers(), kHelpers);
        return crew;
    };

    // What the helpers allocate in a clean pass on a new crew: the same in
    // every pass, whatever the load.
    int helpersAllocations = 0;
    {
        const auto crew = newCrew();
        if (crew->Helpers() != kHelpers) return;
        CountAllocations(TFailingThreads::Others);
        pass(*crew, false);
        helpersAllocations = CountedAllocations();
        FailAllocationAfter(-1);
        EXPECT_TRUE(SameCurves(curves(), clean)) << "a clean pass on the crew";
    }
    // The blocks' lines, pairs and tables grow on each helper, and its
    // finish writes the curve: many more than a few.
    EXPECT_GT(helpersAllocations, 50);

    for (int skipped = 0; skipped <= helpersAllocations; ++skipped) {
        SCOPED_TRACE("allocation " + std::to_string(skipped) + " of the helpers fails");
        const auto crew = newCrew();
        if (crew->Helpers() != kHelpers) return;
        failedOn = std::thread::id{};
        bool raised = false;
        FailAllocationAfter(skipped, TFailingThreads::Others);
        try {
            pass(*crew, false);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        const bool failed = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        EXPECT_EQ(raised, failed);
        // Every allocation the clean pass made fails in turn; one more is
        // none.
        EXPECT_EQ(failed, skipped < helpersAllocations);
        if (!failed) break;
        const std::thread::id helper = failedOn;
        ASSERT_NE(helper, std::thread::id{});
        ASSERT_NE(helper, std::this_thread::get_id());
        seen.clear();
        pass(*crew, true);
        EXPECT_EQ(seen.count(helper), 1u) << "the helper that failed took no part in the next pass";
        EXPECT_TRUE(SameCurves(curves(), clean));
        if (::testing::Test::HasFailure()) return;
    }
}

namespace {

enum class TUnits { Initial, Sliding };

// A sliding window in a pass whose crew works each window on a fixed
// thread (TFixedShares): the pass hands it every batch (it has no
// intervals of its own), and its item in each job works the windows of the
// thread that takes it. The correlation itself is
// the factory's, set up as the experiment sets it up.
class TFixedShareWindow final : public TFlowCharacteristic {
public:
    TFixedShareWindow(std::unique_ptr<TFlowCharacteristic> correlation, TFixedShares& shares,
                      const std::vector<TFixedShareWindow*>& windows)
        : Correlation(std::move(correlation)), Index(windows.size()), Shares(shares), Windows(windows)
    {
    }
    std::string& GetName(std::string& result) override { return Correlation->GetName(result); }
    void ProcessEvent(const TFlowEvent& event) override { Correlation->ProcessEvent(event); }
    void ProcessEvents(const TFlowEvent* events, std::size_t count) override
    {
        Share([&](TFlowCharacteristic& window) { window.ProcessEvents(events, count); });
    }
    void BeforeCalculate(TFlowSource* source) override
    {
        Share([&](TFlowCharacteristic& window) { window.BeforeCalculate(source); });
    }
    void AfterCalculate() override
    {
        Share([](TFlowCharacteristic& window) { window.AfterCalculate(); });
    }
    bool WorksAlone() const override { return true; }

    const std::unique_ptr<TFlowCharacteristic> Correlation;

private:
    // Every job of the pass goes to all the windows, this one its item
    // `Index`.
    template <class TStep>
    void Share(const TStep& step)
    {
        Shares.Take(Index, Windows.size(), [&](std::size_t window) { step(*Windows[window]->Correlation); });
    }

    const std::size_t Index;  // in the pass's list
    TFixedShares& Shares;
    const std::vector<TFixedShareWindow*>& Windows;
};

// The curves of an initial unit (one correlation over the whole
// measurement, its spread over two segments as weights) or of sliding
// units (64 windows, each most of the measurement wide, so that a batch
// goes to all of them and is shared out among three helpers, each window on
// a thread of its own throughout), set up as the experiment sets them up.
class TCorrelationPassRun {
public:
    static constexpr int kPoints = 16 + 8 * 8;
    static constexpr int kWindows = 64;
    static constexpr unsigned kHelpers = 3;

    TCorrelationPassRun(const std::vector<TFlowEvent>& events, bool cross, TUnits units) : Cross(cross)
    {
        // Replayed in batches of a reader's size.
        Reader.Events = events;
        Reader.Batch = 500;
        Calculator.SetFlowSource(&Reader);
        Calculator.SetHelperThreads(units == TUnits::Sliding ? kHelpers : 0);
        const double span = (events.back().Time + 1.0) * Reader.MTClock;
        const int count = units == TUnits::Sliding ? kWindows : 1;
        const char* name = cross ? "Crosscorrelation" : "Autocorrelation";
        for (int k = 0; k < count; ++k) {
            const double begin = units == TUnits::Sliding ? k * span / (8 * kWindows) : 0.0;
            const double end = units == TUnits::Sliding ? begin + 7 * span / 8 : span;
            Curves.emplace_back(3 * kPoints, 0.0);
            std::unique_ptr<TFlowCharacteristic> correlation = CreateCharacteristic(name);
            double* curve = Curves.back().data();
            if (cross)
                SetUp(dynamic_cast<TFlowCrosscorrelation&>(*correlation), curve, begin, end, units);
            else
                SetUp(dynamic_cast<TFlowAutocorrelation&>(*correlation), curve, begin, end, units);
            if (units == TUnits::Sliding)
                Windows.push_back(static_cast<TFixedShareWindow*>(Calculator.AdoptCharacteristic(
                    std::make_unique<TFixedShareWindow>(std::move(correlation), Shares, Windows))));
            else
                Calculator.AdoptCharacteristic(std::move(correlation));
        }
    }

    // The pass's memory failure, or empty when it ran through.
    std::string Run()
    {
        Shares.Reset(AllocationFailureArmed());
        Calculator.Calculate();
        return Calculator.Error.State == 2 ? Calculator.Error.Message : std::string();
    }
    std::string NoMemoryText() const
    {
        const std::size_t curves = Curves.size();
        return "Not enough memory to compute " + std::to_string(curves) + (curves == 1 ? " curve (" : " curves (") +
               (Cross ? "Crosscorrelation" : "Autocorrelation") +
               ") from the photon file. Fewer curves at a time, or curves of fewer points, need less.";
    }

    // Every lag, value and weight of every curve.
    std::vector<std::vector<double>> Curves;

private:
    template <class TKind>
    void SetUp(TKind& correlation, double* curve, double begin, double end, TUnits units)
    {
        if constexpr (std::is_same_v<TKind, TFlowAutocorrelation>) {
            correlation.SelectChannel(0, true);
            correlation.SelectChannel(1, true);
            correlation.SetChannelWeight(1, 1.4);
        } else {
            correlation.ChannelA = 0;
            correlation.ChannelB = 1;
        }
        correlation.AddInterval(begin, end);
        correlation.MultiTau = true;
        correlation.PointsCount = kPoints;
        correlation.LagStep = 2e-9;
        correlation.X = curve;
        correlation.Y = curve + kPoints;
        correlation.Weights = curve + 2 * kPoints;
        correlation.Averaging = units == TUnits::Initial;
        correlation.SetAveragingNumber(2);
    }

    TMemorySource Reader;
    TFlowCalculator Calculator;
    TFixedShares Shares{kHelpers + 1};
    std::vector<TFixedShareWindow*> Windows;
    bool Cross;
};

}  // namespace

// A pass of the experiment's correlations with each allocation failing in
// turn, on the calling thread (a new one each time, so that its scratch
// grows in the failing pass) or on the helpers: the pass reports the memory
// failure as its own message, and the same pass run again on that thread
// gives every curve of a clean pass, bit for bit. (A pass starts its
// helpers anew, so its retry runs on new helpers: the test above keeps a
// crew's helpers from one pass to the next.)
//
// A clean pass counts the allocations first, on the threads the row fails:
// the initial unit's pass makes about 170, each failed in turn. The sliding
// units' pass makes about 1,000 on the calling thread and 3,000 on the
// helpers, most of them the windows' set-up, alike: every 23rd of the
// calling thread's fails, every 59th of the helpers'. (Every one of them,
// once: the same.) Each window is worked on one thread throughout, so the
// counts are the same in every pass, whatever the load.
TEST(CorrelatorAllocation, APassThatRanOutOfMemoryInACorrelationGivesItsCurvesWhenRunAgain)
{
    const std::vector<TFlowEvent> events = BurstStream(9, 2500);
    struct TRow {
        const char* what;
        TUnits units;
        TFailingThreads threads;
        int every;  // the sweep's step
    };
    const TRow rows[] = {{"initial unit", TUnits::Initial, TFailingThreads::Arming, 1},
                         {"sliding units, calling thread", TUnits::Sliding, TFailingThreads::Arming, 23},
                         {"sliding units, helpers", TUnits::Sliding, TFailingThreads::Others, 59}};
    for (const TRow& row : rows) {
        for (bool cross : {false, true}) {
            const std::string what = std::string(row.what) + (cross ? ", crosscorrelation" : ", autocorrelation");
            SCOPED_TRACE(what);
            std::vector<std::vector<double>> clean;
            int allocations = 0;
            OnNewThread([&] {
                TCorrelationPassRun pass(events, cross, row.units);
                CountAllocations(row.threads);
                EXPECT_EQ(pass.Run(), "");
                allocations = CountedAllocations();
                FailAllocationAfter(-1);
                clean = pass.Curves;
            });
            // The set-up, the blocks and the finish of every window.
            EXPECT_GT(allocations, 100);
            int failures = 0;
            for (int skipped = 0;; skipped += row.every) {
                // One past the count fails nothing.
                if (skipped >= allocations) skipped = allocations;
                SCOPED_TRACE("allocation " + std::to_string(skipped) + " fails");
                bool failed = false;
                OnNewThread([&] {
                    TCorrelationPassRun pass(events, cross, row.units);
                    FailAllocationAfter(skipped, row.threads);
                    const std::string first = pass.Run();
                    failed = !AllocationFailureArmed();
                    FailAllocationAfter(-1);
                    // A failure is never passed over as a result: a pass
                    // that ran through did without what it could not have
                    // (a helper that did not start), and its curves are
                    // whole.
                    if (!first.empty())
                        EXPECT_EQ(first, pass.NoMemoryText());
                    else
                        EXPECT_TRUE(SameCurves(pass.Curves, clean)) << "a pass that ran through";
                    EXPECT_EQ(pass.Run(), "");
                    EXPECT_TRUE(SameCurves(pass.Curves, clean)) << "the pass run again";
                });
                EXPECT_EQ(failed, skipped < allocations);
                if (!failed || skipped >= allocations) break;
                ++failures;
                if (::testing::Test::HasFailure()) return;
            }
            EXPECT_EQ(failures, (allocations + row.every - 1) / row.every);
        }
    }
}
