// Running out of memory anywhere in a pass reaches the user as the pass's
// own message, which names the curves it was computing: in a
// characteristic's set-up, its events and its finish, in the reader, on the
// calling thread or on a helper, and in the progress handler and the event
// pump the pass calls. Never the standard library's "std::bad_alloc", never
// one curve's words, and never a pass that passes for whole.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Failingallocation.h"
#include "Picoquantfiles.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "flow/Flowcalculator.h"
#include "flow/Picoquantsource.h"
#include "flow/Spcflowsource.h"
#include "rtl/Hooks.h"
#include "tests/flow/characteristics/Everykind.h"

namespace {

std::string NoMemoryText(int curves, const std::string& kind)
{
    return "Not enough memory to compute " + std::to_string(curves) + (curves == 1 ? " curve (" : " curves (") + kind +
           ") from the photon file. Fewer curves at a time, or curves of fewer points, need less.";
}

enum class TReader { Spc, Ptu };

// An SPC 830 file and a tagged HydraHarp T3 file of two batches of photons
// on channels 0 to 2, read with a clock of 1 s.
class TFiles {
public:
    TFiles()
    {
        TSpcWriter spc(TSpcLayout::Spc830);
        std::vector<uint32_t> ptu;
        uint64_t t = 10;
        unsigned sync = 0;
        for (unsigned i = 0; i < 4500; ++i) {
            const unsigned step = 1 + (i * 7919u) % 5;
            t += step;
            spc.PhotonAt(static_cast<int>(i % 3), t, 3800 + static_cast<int>(i % 290));
            sync += step;
            if (sync >= 1024) {
                ptu.push_back(picoquantfiles::HydraHarpT3Record(true, 63, 0, 1));
                sync -= 1024;
            }
            ptu.push_back(picoquantfiles::HydraHarpT3Record(false, i % 3, 3800 + i % 290, sync));
        }
        spc.Save(Folder.File("pass.spc"));
        picoquantfiles::WriteBytes(Folder.File("pass.ptu"),
                                   picoquantfiles::PtuFile(picoquantfiles::rectype::HydraHarpT3V2, 1.0, 1e-9, ptu));
    }

    std::unique_ptr<TFlowSource> Open(TReader reader) const
    {
        if (reader == TReader::Spc) {
            auto spc = std::make_unique<TSPC830FlowSource>();
            spc->SetFileNames(Folder.File("pass.spc"));
            spc->MTClock = 1.0;
            return spc;
        }
        auto ptu = std::make_unique<TPicoQuantFlowSource>();
        ptu->SetFileName(Folder.File("pass.ptu"));
        // The clocks come from the header, as after the program's first scan.
        ptu->HeaderOnly = true;
        ptu->Stream(nullptr);
        ptu->HeaderOnly = false;
        return ptu;
    }

private:
    TTempFolder Folder;
};

// Makes helpers take part in a pass's set-up and finish: the calling thread
// waits at its first characteristic of each until a helper has begun one,
// so that it cannot take them all while the helpers wake up, however the
// machine's load schedules them. (It holds one item of the job; a helper
// takes one of the others.)
struct THelpersFirst {
    std::thread::id Calling = std::this_thread::get_id();
    std::atomic<bool> SetUp{false};
    std::atomic<bool> Finish{false};

    void Wait(std::atomic<bool>& begun) const
    {
        if (std::this_thread::get_id() != Calling) {
            begun = true;
            begun.notify_all();
            return;
        }
        begun.wait(false);
    }
};

// A characteristic of a kind, run as the kind runs, that lets the helpers
// begin first. It takes every batch (its own intervals are none).
class THelpersFirstKind final : public TFlowCharacteristic {
public:
    THelpersFirstKind(std::unique_ptr<TFlowCharacteristic> kind, THelpersFirst& order)
        : Kind(std::move(kind)), Order(order)
    {
    }
    std::string& GetName(std::string& result) override { return Kind->GetName(result); }
    bool WorksAlone() const override { return Kind->WorksAlone(); }
    void ProcessEvent(const TFlowEvent& event) override { Kind->ProcessEvents(&event, 1); }
    void ProcessEvents(const TFlowEvent* events, std::size_t count) override { Kind->ProcessEvents(events, count); }
    void BeforeCalculate(TFlowSource* source) override
    {
        Order.Wait(Order.SetUp);
        Kind->BeforeCalculate(source);
    }
    void AfterCalculate() override
    {
        Order.Wait(Order.Finish);
        Kind->AfterCalculate();
    }

private:
    const std::unique_ptr<TFlowCharacteristic> Kind;
    THelpersFirst& Order;
};

struct TOutcome {
    bool Failed = false;  // the armed allocation failed
    // Every error the pass left: what Calculate raised, the reader's, the
    // calculator's and each characteristic's.
    std::vector<std::string> Texts;
};

// One pass of `copies` characteristics of the kind over the photons up to
// `end` (s) of the reader, with `arm` called just before it.
TOutcome RunPass(TFlowSource& reader, const std::string& kind, int copies, unsigned helpers, double end,
                 const std::function<void()>& arm)
{
    TEveryKind made;
    THelpersFirst order;
    TFlowCalculator calculator;
    calculator.SetHelperThreads(helpers);
    calculator.SetFlowSource(&reader);
    for (int k = 0; k < copies; ++k) {
        std::unique_ptr<TFlowCharacteristic> created = made.Make(kind, {{0.0, end}});
        if (helpers > 0) created = std::make_unique<THelpersFirstKind>(std::move(created), order);
        calculator.AdoptCharacteristic(std::move(created));
    }
    TOutcome outcome;
    std::string raised;
    arm();
    try {
        calculator.Calculate();
    } catch (const std::exception& error) {
        raised = error.what();
    }
    outcome.Failed = !AllocationFailureArmed();
    FailAllocationAfter(-1);
    if (!raised.empty()) outcome.Texts.push_back(raised);
    for (const TFCError* error : {&reader.Error, &calculator.Error})
        if (error->State == 2) outcome.Texts.push_back(error->Message);
    for (const TFlowCharacteristic* characteristic : made.Created)
        if (characteristic->Error.State == 2) outcome.Texts.push_back(characteristic->Error.Message);
    return outcome;
}

// Makes the n-th allocation fail for growing n, every one up to `every`,
// then twice as far each time, until a pass ends before the n-th (in
// `tries` passes: how far a pass shared out gets on its helpers varies).
// Each failed pass must leave the expected message and nothing else;
// returns the failures made.
int SweepFailures(const std::function<TOutcome(int n)>& pass, int every, int tries, const std::string& expected)
{
    int failures = 0;
    for (int n = 0;; n = n < every ? n + 1 : 2 * n) {
        TOutcome outcome = pass(n);
        for (int retry = 1; retry < tries && !outcome.Failed; ++retry) outcome = pass(n);
        if (!outcome.Failed) {
            EXPECT_TRUE(outcome.Texts.empty()) << "allocation " << n << ": " << outcome.Texts.front();
            return failures;
        }
        ++failures;
        // A failure is never passed over as a result.
        EXPECT_FALSE(outcome.Texts.empty()) << "allocation " << n;
        for (const std::string& text : outcome.Texts) EXPECT_EQ(text, expected) << "allocation " << n;
        if (::testing::Test::HasFailure()) return failures;
    }
}

// The progress handler and the event pump of a pass build texts, as the
// program's do; every read of the tick count is an interval after the last,
// so that every report and pump is due. Restores the hooks at the end.
class TAllocatingProgress {
public:
    explicit TAllocatingProgress(TFlowSource& reader) : Reader(reader)
    {
        SavedTick = rtl::SetTickCountHook([this] { return Now += 200; });
        SavedPump = rtl::SetProcessMessagesHook([this] { Use("Pumped the window's events"); });
        Reader.OnProgress = [this](int percent) {
            Use("Sample loading progress: " + std::to_string(percent) + "%");
            return false;
        };
    }
    ~TAllocatingProgress()
    {
        Reader.OnProgress = nullptr;
        rtl::SetTickCountHook(SavedTick);
        rtl::SetProcessMessagesHook(SavedPump);
    }
    TAllocatingProgress(const TAllocatingProgress&) = delete;
    TAllocatingProgress& operator=(const TAllocatingProgress&) = delete;

    // The allocation of the `call`-th report or pump of the pass fails.
    int FailingCall = -1;

private:
    void Use(const std::string& text)
    {
        if (++Calls == FailingCall) FailAllocationAfter(0, TFailingThreads::Arming);
        // The text the handler shows, made anew.
        Last = text + ".";
    }

    TFlowSource& Reader;
    uint32_t Now = 0;
    int Calls = 0;
    std::string Last;
    rtl::TTickHook SavedTick;
    rtl::TPumpHook SavedPump;
};

}  // namespace

TEST(PassAllocation, RunningOutOfMemoryAnywhereInAPassNamesWhatThePassComputed)
{
    const TFiles files;
    enum class TPath { CallingThread, Helpers, Progress };
    struct TRow {
        const char* what;
        TPath path;
        TReader reader;
        // Every kind, or those named.
        std::vector<std::string> kinds = TEveryKind::Names();
    };
    // A pass of one curve of every kind on this thread, every allocation of
    // it in turn (up to the windows' many). A pass of enough curves to be
    // shared out among helpers, whose allocations alone fail: of the kinds
    // that guard their own set-up and finish (the others leave every
    // failure to the calculator, on any thread). The reports and pumps of
    // such a pass between the characteristics of a batch, of their set-up
    // and of their finish. A sample of the last two.
    const TRow rows[] = {{"calling thread, SPC", TPath::CallingThread, TReader::Spc},
                         {"calling thread, PicoQuant", TPath::CallingThread, TReader::Ptu},
                         {"helpers",
                          TPath::Helpers,
                          TReader::Spc,
                          {"Tesk anisotropy", "Autocorrelation", "Crosscorrelation", "Flow point to time converter"}},
                         {"progress and pump", TPath::Progress, TReader::Spc, {"Autocorrelation"}}};
    for (const TRow& row : rows) {
        for (const std::string& kind : row.kinds) {
            SCOPED_TRACE(std::string(row.what) + ": " + kind);
            const int copies = row.path == TPath::CallingThread ? 1 : static_cast<int>(TFlowCalculator::kSharedFrom);
            const unsigned helpers = row.path == TPath::CallingThread ? 0 : 3;
            // A reader that failed refuses every later pass: a new one each.
            const int failures = SweepFailures(
                [&](int n) {
                    std::unique_ptr<TFlowSource> reader = files.Open(row.reader);
                    // The helpers' pass takes the first of the two batches.
                    if (row.path != TPath::Progress)
                        return RunPass(*reader, kind, copies, helpers, row.path == TPath::Helpers ? 3000.0 : 1e9, [&] {
                            FailAllocationAfter(
                                n, row.path == TPath::Helpers ? TFailingThreads::Others : TFailingThreads::Any);
                        });
                    TAllocatingProgress progress(*reader);
                    progress.FailingCall = n + 1;
                    // Armed without an end, so that a pass that never makes
                    // the call leaves it armed.
                    return RunPass(*reader, kind, copies, helpers, 1e9, [] {
                        FailAllocationAfter(std::numeric_limits<int>::max(), TFailingThreads::Arming);
                    });
                },
                row.path == TPath::CallingThread ? 50 : 2, row.path == TPath::CallingThread ? 1 : 4,
                NoMemoryText(copies, kind));
            EXPECT_GT(failures, 0);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A counting scan computes no curve: running out of memory in one, the
// reader's own or the calculator's, in the reader or in its progress
// handler, says that the photon file could not be read.
TEST(PassAllocation, AScanThatRunsOutOfMemorySaysTheFileCouldNotBeRead)
{
    const TFiles files;
    for (const bool own : {true, false}) {
        for (const bool inProgress : {false, true}) {
            SCOPED_TRACE(std::string(own ? "the reader's scan" : "the calculator's scan") +
                         (inProgress ? ", progress" : ""));
            const int failures = SweepFailures(
                [&](int n) {
                    std::unique_ptr<TFlowSource> reader = files.Open(TReader::Spc);
                    TFlowCalculator calculator;
                    calculator.SetFlowSource(reader.get());
                    TAllocatingProgress progress(*reader);
                    if (inProgress) progress.FailingCall = n + 1;
                    FailAllocationAfter(inProgress ? std::numeric_limits<int>::max() : n, TFailingThreads::Arming);
                    if (own)
                        reader->Scan();
                    else
                        calculator.Scan();
                    TOutcome outcome;
                    outcome.Failed = !AllocationFailureArmed();
                    FailAllocationAfter(-1);
                    if (reader->Error.State == 2) outcome.Texts.push_back(reader->Error.Message);
                    return outcome;
                },
                50, 1, "Not enough memory to read the photon file.");
            EXPECT_GT(failures, 0);
        }
    }
}
