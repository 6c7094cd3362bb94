// The run of one fit as the criterion drives it: the models prepare, the
// method iterates, the models finish, and every failure on the way is
// reported as one exception once the models are back in their idle state.

#include <exception>
#include <new>
#include <string>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Scopeguard.h"

void TBaseCriterion::SetModels(std::vector<TTheoreticalModel*>* models)
{
    if (models == Models) return;
    Models = models;
    if (Models)
        for (TTheoreticalModel* model : *Models) SetupModel(model);
    if (Method) Method->Models = models;
}

void TBaseCriterion::Execute()
{
    // Without a method there is nothing that could move a parameter; saying
    // so beats reporting an unchanged start point as a fit.
    if (!Method)
        throw rtl::Exception("Cannot fit with the criterion \"" + GetType() + "\": its optimisation method \"" +
                             DefaultMethodType + "\" is not available");

    TFitParameterList* parameters = Method->Parameters;
    std::string failure;
    bool failed = false;
    // Memory that ran out is carried as such, whatever failed with it: its
    // text would read "std::bad_alloc", and the caller, who knows what was
    // being fitted, says it in words.
    std::exception_ptr noMemory;
    auto noteMemory = [&noMemory] {
        if (!noMemory) noMemory = std::current_exception();
    };
    // Every std::exception counts as a failure, not only the platform's
    // class: one passing through would skip the finishing step and leave a
    // model with its fit state (a held normalisation parameter stays fixed).
    auto attempt = [&](auto&& step) {
        try {
            step();
            return true;
        } catch (const std::bad_alloc&) {
            noteMemory();
        } catch (const std::exception& e) {
            try {
                failure = failed ? failure + " " + e.what() : std::string(e.what());
            } catch (const std::bad_alloc&) {
                noteMemory();
            }
        }
        failed = true;
        return false;
    };

    // The parameters the fit determines are counted before the models take
    // out those they hold; the counts stand until the run is over.
    const rtl::TScopeGuard counts([this]() noexcept { ForgetRunParameterCounts(); });
    if (attempt([&] { NoteRunParameterCounts(); }) && Models) {
        for (TTheoreticalModel* model : *Models)
            if (!attempt([&] { model->PrepareOptimization(parameters); })) break;
    }
    if (!failed) {
        attempt([&] {
            State = csFirstEvaluation;
            Calculate();
            State = csMethodRunning;
            Method->Execute();
        });
    }
    State = csFinishing;
    // Every model finishes, also when an earlier one failed to: a model left
    // out would keep its fit-time state (a held parameter, live constraints).
    // Each failure's message joins the text.
    if (Models) {
        for (auto it = Models->rbegin(); it != Models->rend(); ++it) {
            TTheoreticalModel* model = *it;
            attempt([&] { model->FinishOptimization(parameters); });
        }
    }
    // The method evaluated its final point as the fit's result before it
    // said the fit was done, the held parameters counted as fitted as they
    // are now; only a run that did not get there is evaluated here.
    if (!failed && !Method->LastRun().Evaluated && attempt([&] { Calculate(); }))
        Method->ReportKeptValues(Value, ParallelValue, PerpendicularValue);
    State = csIdle;
    if (noMemory) std::rethrow_exception(noMemory);
    if (failed) throw rtl::Exception(failure);
}
