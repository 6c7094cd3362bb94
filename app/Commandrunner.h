#pragma once
// The one way the main window's commands run. A command first takes back
// the room kept for the window (Memoryreserve.h): one that cannot says so
// and does not start. Its work then runs, with the window busy where the
// command is long (RunBusy). Whatever raises out of the work ends the
// command, always the same way: memory that ran out gives the reserve back
// before the window turns idle (which then draws nothing), what the failed
// work held is freed and the freed memory given back to the system, and
// only then one box tells the failure (ShowFailure: in words when memory
// ran out). Nothing raises out of a command.
//
// The window's parts (the charts, the command classes, the generation
// buttons) end the failures of their own steps the same way
// (RunWindowStep): the step's own cleanup first, then the runner's end. A
// step inside a command is a part of it: the command tells one failure, the
// first, and the idle states wait for the command's end.
//
// The runner also keeps the window's busy state: the depth of its busy
// scopes (TMainForm::TBusyScope), the command states shown when one begins
// and ends, with the states that need no memory when those cannot be made,
// and a close asked for meanwhile.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

class TMainForm;

// A step that code which must not raise (the end of a busy scope, the
// fallbacks of the command states) can do without: true when it ran
// through, false when it raised.
template <typename TStep>
bool Attempt(TStep&& step) noexcept
{
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

class TCommandRunner {
public:
    explicit TCommandRunner(TMainForm& form);
    ~TCommandRunner();
    TCommandRunner(const TCommandRunner&) = delete;
    TCommandRunner& operator=(const TCommandRunner&) = delete;

    // The runner of the main window while it exists; without a window (its
    // parts on their own) one that ends failures without the window's
    // states.
    static TCommandRunner& Current() noexcept;

    // A command: `work` once the reserve is held. Memory that runs out in
    // it reads `noMemory` in the box (what the command was doing), unless
    // the failure names what it wanted memory for.
    template <typename TWork>
    void Run(const char* noMemory, TWork&& work) noexcept
    {
        if (TakeReserve()) Guarded(noMemory, work);
    }
    // A step of the window's own (reading its settings as it is shown) or
    // one that changes what it shows (a chart panel, another page, the unit
    // selected): no work of the user's starts, so it does not wait for the
    // reserve, and its failures end it as a command's. Inside a command it
    // is a step of that command. `noMemory` may be made at run time (a
    // unit's name in it). True when `work` ran through.
    template <typename TWork>
    bool RunWindowStep(std::string_view noMemory, TWork&& work) noexcept
    {
        return Guarded(noMemory, work);
    }
    // The end of a dialog's step that raised (see gui::EndFailedStep), once
    // the dialog put itself in a safe state: a click of the user's in the
    // dialog, so told even when the command that shows the dialog told a
    // failure before, in the dialog's `caption`.
    void EndFailedDialogStep(const std::exception* error, const char* noMemory, const char* caption) noexcept;
    // Within a command's work: `work` with the window busy (its one busy
    // scope), then idle again. What raises passes on to the command, memory
    // that ran out having given the reserve back before the window turned
    // idle.
    void RunBusy(const std::function<void()>& work);

    // --- The busy state ---
    // The outermost scope of a long command begins: the room kept for the
    // window is taken back when it can (long work no command of the window
    // started, the analysis-info window's, has no other chance), the Stop
    // of an earlier command no longer applies, and the window shows its
    // busy states. Raises when they cannot be shown: the window is idle as
    // it was, and the command does not start.
    void BeginBusy();
    // The outermost scope ends: the idle states, and a close asked for
    // meanwhile.
    void EndBusy() noexcept;
    // The states for `busy` without drawing them, or the safe ones when they
    // cannot be made.
    void ApplyCommandStatesOrSafe(bool busy) noexcept;
    // Makes the states that could not be made (at the next event).
    void RetryCommandStates() noexcept;
    // A close asked for while a long command or a frame pass runs under the
    // window: carried out, queued, once neither runs any more.
    void CloseWhenIdle() { ClosePending = true; }
    bool IsClosePending() const { return ClosePending; }
    void CloseIfPending() noexcept;

    static constexpr const char* NoRoomToStartText =
        "Not enough memory to start the command. Close other programs and try again. If it is still refused, "
        "start the program anew and generate fewer sliding data units (a larger sliding step).";

private:
    // The runner of no window.
    TCommandRunner() = default;

    template <typename TWork>
    bool Guarded(std::string_view noMemory, TWork& work) noexcept
    {
        ++StepDepth;
        bool ran = false;
        try {
            work();
            ran = true;
        } catch (const std::exception& error) {
            Fail(&error, noMemory);
        } catch (...) {
            Fail(nullptr, noMemory);
        }
        EndStep();
        return ran;
    }
    // False, after its box, when the reserve cannot be taken back.
    bool TakeReserve() noexcept;
    // The end of a failed command or step; `error` null: no std::exception.
    void Fail(const std::exception* error, std::string_view noMemory) noexcept;
    // Memory that ran out: the reserve goes back, what the failed work held
    // is freed, and the freed memory goes back to the system.
    void EndMemoryFailure(const std::exception* error) noexcept;
    // A command or step ends: after a failure in it, the outermost applies
    // the command states of the idle window.
    void EndStep() noexcept;
    // The command states of the idle window, or, when they cannot be made,
    // the safe ones and the full ones at the next event.
    void EndCommandStates() noexcept;
    void LeaveSafeCommandStates() noexcept;

    // Null for the runner of no window.
    TMainForm* Form = nullptr;
    int BusyDepth = 0;
    // Commands and steps running, the outermost first.
    int StepDepth = 0;
    // A failure of the outermost command or step running was told: a later
    // one in it is the same trouble, not told again.
    bool FailureTold = false;
    bool ClosePending = false;
    // The command states could not be made when a command ended: made again
    // at the next event.
    bool CommandStatesStale = false;
};
