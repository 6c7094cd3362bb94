#include "app/Commandrunner.h"

#include <QMetaObject>

#include <new>
#include <string>
#include <string_view>

#include "app/Errorbox.h"
#include "app/Main.h"
#include "experiment/Experiment.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Messagebox.h"
#include "rtl/Scopeguard.h"
#include "views/Teskdatasetframe.h"

namespace {

TCommandRunner* WindowRunner = nullptr;

}  // namespace

TCommandRunner::TCommandRunner(TMainForm& form) : Form(&form)
{
    WindowRunner = this;
}

TCommandRunner::~TCommandRunner()
{
    if (WindowRunner == this) WindowRunner = nullptr;
}

TCommandRunner& TCommandRunner::Current() noexcept
{
    static TCommandRunner noWindow;
    return WindowRunner != nullptr ? *WindowRunner : noWindow;
}

// --- Commands ---

void TCommandRunner::RunBusy(const std::function<void()>& work)
{
    const TMainForm::TBusyScope busy(*Form);
    try {
        work();
    } catch (const std::bad_alloc&) {
        // The window turns idle as the failure leaves the scope: at the
        // edge, where it draws nothing, with the reserve's room free.
        rtl::ReleaseMemoryReserve();
        throw;
    }
}

bool TCommandRunner::TakeReserve() noexcept
{
    // The box of a command refused before gave back the spare kept for it:
    // a command that starts takes it again.
    const auto started = [] {
        rtl::TakeBoxSpare();
        return true;
    };
    if (rtl::TakeMemoryReserve()) return started();
    // What was let go of and waits to be freed (the units of a command
    // before), and what the allocator keeps of it, may make the room.
    if (TExperiment* experiment = Form->Experiment()) Attempt([experiment] { experiment->WaitForFreeing(); });
    rtl::GiveBackFreedMemory();
    if (rtl::TakeMemoryReserve()) return started();
    // Started at the edge, the command would end where it began, and the
    // window with it. Nothing else has room for the box that tells it: it
    // speaks in the spare kept for it, which is kept again in the room the
    // box freed.
    rtl::ReleaseBoxSpare();
    const rtl::TScopeGuard spareAgain([]() noexcept { rtl::TakeBoxSpare(); });
    ShowErrorText(NoRoomToStartText);
    return false;
}

void TCommandRunner::EndMemoryFailure(const std::exception* error) noexcept
{
    // The units the failed work deleted are freed now rather than on the
    // helper later: their room is the box's.
    if (error != nullptr && rtl::IsOutOfMemory(*error))
        rtl::EndMemoryFailure([this] {
            if (TExperiment* experiment = Form != nullptr ? Form->Experiment() : nullptr) experiment->WaitForFreeing();
        });
}

void TCommandRunner::Fail(const std::exception* error, std::string_view noMemory) noexcept
{
    EndMemoryFailure(error);
    // What fails after the first failure of a command (the charts it then
    // draws, the summary it then writes) is mostly that failure again: one
    // box a command.
    if (FailureTold) return;
    FailureTold = true;
    if (error != nullptr)
        ShowFailure(*error, noMemory);
    else
        ShowUnknownException();
}

void TCommandRunner::EndFailedDialogStep(const std::exception* error, const char* noMemory,
                                         const char* caption) noexcept
{
    EndMemoryFailure(error);
    if (error != nullptr)
        ShowFailure(*error, noMemory, caption);
    else
        ShowUnknownException(caption);
    if (StepDepth == 0 && BusyDepth == 0 && Form != nullptr) ApplyCommandStatesOrSafe(false);
}

void TCommandRunner::EndStep() noexcept
{
    if (--StepDepth > 0 || !FailureTold) return;
    FailureTold = false;
    // What the failed work changed (units deleted, measurements half loaded)
    // is what the commands act on now. Not drawn here: at the edge that is
    // left to the window's own turn of events. A busy window shows its busy
    // states until its command ends.
    if (BusyDepth == 0 && Form != nullptr) ApplyCommandStatesOrSafe(false);
}

// --- The busy state ---

void TCommandRunner::BeginBusy()
{
    if (BusyDepth++ > 0) return;
    rtl::TakeMemoryReserve();
    // A command starts: the Stop of the one before no longer applies; the
    // Stop offered from now on is this command's, also when it is clicked
    // before the command's passes start.
    Form->StopRequested = false;
    if (Form->FExperiment) Form->FExperiment->BeginCommand();
    // A command that cannot show its states does not start (the caller tells
    // why): the window is left idle, as it was. The idle states fall back
    // to those that need no memory.
    rtl::TScopeGuard started([this]() noexcept {
        --BusyDepth;
        if (Form->FExperiment) Form->FExperiment->EndCommand();
        EndCommandStates();
    });
    try {
        Form->UpdateCommandStates(true);
    } catch (const std::bad_alloc&) {
        // The idle states come next, at the edge: they draw nothing.
        rtl::ReleaseMemoryReserve();
        throw;
    }
    started.Commit();
}

void TCommandRunner::EndBusy() noexcept
{
    if (--BusyDepth > 0) return;
    if (Form->FExperiment) Form->FExperiment->EndCommand();
    EndCommandStates();
    CloseIfPending();
}

void TCommandRunner::EndCommandStates() noexcept
{
    // Often reached right after memory ran out, from a destructor: nothing
    // may raise out of here.
    CommandStatesStale = false;
    if (Attempt([this] { Form->UpdateCommandStates(false); })) return;
    Form->Busy = false;
    LeaveSafeCommandStates();
}

void TCommandRunner::LeaveSafeCommandStates() noexcept
{
    // The states that need no memory to gather (which data a kind generates
    // is read from the options into a list): no generation is offered, the
    // rest as the data says; without even those the states stay as they
    // were. The full states come at the next event of any kind.
    CommandStatesStale = true;
    Attempt([this] { Form->ApplyCommandStates(CommandStates(Form->CommandInput(Form->Busy, false))); });
    Attempt([this] {
        QMetaObject::invokeMethod(
            Form, [this] { RetryCommandStates(); }, Qt::QueuedConnection);
    });
}

void TCommandRunner::RetryCommandStates() noexcept
{
    if (!CommandStatesStale || BusyDepth > 0) return;
    CommandStatesStale = false;
    ApplyCommandStatesOrSafe(Form->Busy);
    CloseIfPending();
}

void TCommandRunner::ApplyCommandStatesOrSafe(bool busy) noexcept
{
    if (!Attempt([this, busy] { Form->ApplyCommandStates(CommandStates(Form->CommandInput(busy))); }))
        LeaveSafeCommandStates();
}

void TCommandRunner::CloseIfPending() noexcept
{
    const bool framePass = Form->TeskDataSetFrame != nullptr && Form->TeskDataSetFrame->IsPassRunning();
    if (!ClosePending || BusyDepth > 0 || framePass) return;
    // Queued: the command or pass that ends here still runs on this window.
    // A close that could not be queued waits for the next chance.
    if (Attempt([this] { QMetaObject::invokeMethod(Form, &QWidget::close, Qt::QueuedConnection); }))
        ClosePending = false;
}
