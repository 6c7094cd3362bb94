#include "experiment/Guessloop.h"

#include <algorithm>
#include <exception>
#include <new>

#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "framework/Analysiskinds.h"
#include "rtl/Exceptions.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"

namespace {

// A model's guess that ran out of memory, told as such, not in the standard
// library's words.
const char* const kNoMemoryForGuesses = "Not enough memory to compute the initial guesses.";

// Memory ran out at unit `failed`: it and every later unit the filter
// accepts are left without guesses (without a step to tell, every later
// unit). Returns how many.
int LeaveRestWithoutGuesses(int failed, int count, const TGuessLoopSteps& steps)
{
    if (!steps.LeaveWithoutGuesses) return count - failed;
    int left = 0;
    for (int i = failed; i < count; ++i)
        if (steps.LeaveWithoutGuesses(i)) ++left;
    return left;
}

}  // namespace

void RunGuessLoop(int count, const TGuessLoopSteps& steps)
{
    steps.Write("Generating initial guesses...", -1);
    int line = -1;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        // Tens of thousands of sliding units take minutes: Stop ends them too.
        if (steps.Stopped && steps.Stopped()) {
            steps.Write("Stopped by user", -1);
            return;
        }
        std::string failure;
        bool failed = false;
        try {
            steps.Guess(i);
        } catch (const std::bad_alloc&) {
            // Every later unit would fail the same way, each with its lines
            // drawn at the edge of memory: the loop ends here, and the room
            // kept for the window goes to the line that says so.
            int left = 1;
            rtl::EndMemoryFailure([&] { left = std::max(1, LeaveRestWithoutGuesses(i, count, steps)); });
            steps.Write(GuessesLeftText(left), -1);
            return;
        } catch (const std::exception& e) {
            failed = true;
            failure = e.what();
        } catch (...) {
            failed = true;
            failure = "Unknown error";
        }
        if (failed) {
            std::string name;
            try {
                name = steps.UnitName(i);
            } catch (...) {
            }
            steps.Write("Error generating IG for " + name + ":", line);
            steps.Write(" " + failure, -1);
            line = -1;
        }
        const int percent = (i + 1) * 100 / count;
        if (percent != last) {
            last = percent;
            line = steps.Write(std::to_string(percent) + "%", line);
        }
        if (steps.ProcessMessages) steps.ProcessMessages();
    }
    steps.Write("done.", line);
}

std::string GuessesLeftText(int left)
{
    return "Not enough memory to compute the initial guesses: " + std::to_string(left) +
           (left == 1 ? " data unit is" : " data units are") +
           " left without them, marked so in Analysis info. Once more memory is free, fit the initial data unit "
           "(Run > Selected data unit analysis), then run Run > Sliding data units initial guesses.";
}

std::string GuessesMissingText(const std::string& unitName)
{
    return unitName +
           " has no initial guesses: memory ran out before they were computed. Run its initial guesses again.";
}

void GenerateUnitGuesses(TExperiment& experiment, AnalysisKind kind, TDataUnit* unit, const TGuessHooks& hooks)
{
    if (unit == nullptr) return;
    // Curves a stopped generation never computed give only zeros' estimates,
    // and a sliding unit would start from those of its initial unit.
    if (unit->CurvesMissing) throw rtl::Exception(CurvesMissingText(unit->Name));
    if (unit->Name != InitialDataUnitName) {
        TDataUnit* initial = experiment.FindDataUnit(kind, InitialDataUnitName);
        if (initial != nullptr && initial->CurvesMissing) throw rtl::Exception(InitialCurvesMissingText(initial->Name));
        experiment.CopyInitialParameters(initial, unit);
    }
    bool error = false;
    bool outOfMemory = false;
    std::string message;
    for (int i = 0; i < unit->GetContainersCount() && !error; ++i) {
        const std::string name = unit->GetContainerName(i);
        TDataContainer* container = unit->FindContainer(name);
        TTheoreticalModel* model = experiment.GetModel(kind, name);
        if (container == nullptr || model == nullptr) continue;
        TFluorDataSet* ds = container->DataSet.get();
        try {
            experiment.AttachContainer(model, container);
            int start = 0, end = 0;
            if (hooks.AnalysisWindow && hooks.AnalysisWindow(kind, name, start, end)) ds->SetAnalysisWindow(start, end);
            ds->UpdateArrays();
            model->SetInitialValues();
            // Inter-arrival-time distributions need no fit after their guesses.
            container->Analyzed = kind == AnalysisKind::IATD;
        } catch (const std::exception& e) {
            error = true;
            outOfMemory = rtl::IsOutOfMemory(e);
            message = rtl::EndFailure(e, kNoMemoryForGuesses);
        } catch (...) {
            error = true;
            message = "Unknown error";
        }
        // Detached on every way out, also when attaching failed half-way.
        if (ds->Model == model) {
            try {
                experiment.DetachContainer(model, container);
            } catch (const std::exception& e) {
                if (!error) {
                    outOfMemory = rtl::IsOutOfMemory(e);
                    message = rtl::EndFailure(e, kNoMemoryForGuesses);
                }
                error = true;
                if (ds->Model == model) model->RemoveDataSet(ds);
            }
        }
    }
    if (!error) unit->GuessesMissing = false;
    if (hooks.UnitGuessed) hooks.UnitGuessed(kind, unit);
    if (outOfMemory) throw rtl::ENoMemory(message);
    if (error) throw rtl::Exception(message);
}

void GenerateGuessesForAnalysisType(TExperiment& experiment, AnalysisKind kind, const TUnitPredicate& filter,
                                    const TGuessHooks& hooks)
{
    // Every unit of the kind is refused while its initial unit has no
    // curves: said once, not once for each of thousands of sliding units.
    if (TDataUnit* initial = experiment.FindDataUnit(kind, InitialDataUnitName);
        initial != nullptr && initial->CurvesMissing) {
        const bool initialAsked = !filter || filter(kind, initial);
        hooks.Write("Generating initial guesses...", -1);
        hooks.Write(initialAsked ? CurvesMissingText(initial->Name) : InitialCurvesMissingText(initial->Name), -1);
        return;
    }
    TGuessLoopSteps steps;
    steps.Write = hooks.Write;
    steps.UnitName = [&experiment, kind](int i) {
        TDataUnit* unit = experiment.GetDataUnit(kind, i);
        return unit != nullptr ? unit->Name : std::string();
    };
    steps.Guess = [&experiment, &hooks, kind, &filter](int i) {
        TDataUnit* unit = experiment.GetDataUnit(kind, i);
        if (!filter || filter(kind, unit)) GenerateUnitGuesses(experiment, kind, unit, hooks);
    };
    steps.ProcessMessages = hooks.ProcessMessages;
    steps.Stopped = hooks.Stopped;
    steps.LeaveWithoutGuesses = [&experiment, kind, &filter](int i) {
        TDataUnit* unit = experiment.GetDataUnit(kind, i);
        if (unit == nullptr || (filter && !filter(kind, unit))) return false;
        unit->GuessesMissing = true;
        return true;
    };
    RunGuessLoop(experiment.GetDataUnitsCount(kind), steps);
}
