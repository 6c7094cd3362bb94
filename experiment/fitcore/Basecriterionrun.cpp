// The run of one fit as the criterion drives it: the models prepare, the
// method iterates, the models finish, and every failure on the way is
// reported as one exception once the models are back in their idle state.

#include <exception>
#include <string>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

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
    // Every std::exception counts as a failure, not only the platform's
    // class: one passing through would skip the finishing step and leave a
    // model with its fit state (a held normalisation parameter stays fixed).
    auto attempt = [&](auto&& step) {
        try {
            step();
            return true;
        } catch (const std::exception& e) {
            failure = failed ? failure + " " + e.what() : std::string(e.what());
            failed = true;
            return false;
        }
    };

    if (Models) {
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
    if (!failed && attempt([&] { Calculate(); })) Method->ReportKeptValues(Value, ParallelValue, PerpendicularValue);
    State = csIdle;
    if (failed) throw rtl::Exception(failure);
}
