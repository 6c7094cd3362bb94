// A criterion plug-in whose fit the test program scripts: Execute hands the
// criterion to the test's hook, which moves parameters, sets the value or
// throws whatever the test needs. It owns a small method of its own, so that
// the experiment's settings (progress sink, stop flag, confidence intervals)
// have somewhere to go.
#include <dlfcn.h>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "Probeplugin.h"
#include "Scriptedhooks.h"

namespace {

class TScriptedMethod : public TBaseMethod {
public:
    std::string GetType() const override { return "Scripted method"; }
    void GetServedCriterions(rtl::TStringList* list) override { list->Add(PROBE_TYPE); }
    int GetMaxNeededDerivativeOrder() override { return 0; }
    bool MethodIteration() override { return false; }
    void GetStandardErrors() override {}
};

class TScriptedCriterion : public TBaseCriterion {
public:
    TScriptedCriterion()
    {
        Method = new TScriptedMethod;
        Method->SetCriterion(this);
    }
    ~TScriptedCriterion() override { delete Method; }

    std::string GetType() const override { return PROBE_TYPE; }
    void SetupModel(TTheoreticalModel* model) override
    {
        if (auto hook = reinterpret_cast<TScriptedSetupHook>(dlsym(RTLD_DEFAULT, ScriptedSetupHookName)))
            hook(this, model);
    }
    void Execute() override
    {
        auto hook = reinterpret_cast<TScriptedExecuteHook>(dlsym(RTLD_DEFAULT, ScriptedExecuteHookName));
        if (hook != nullptr && hook(this)) return;
        TBaseCriterion::Execute();
    }
    // Each data set counts 1 over 20 channels.
    void CalculateDataSetCriterion(TFluorDataSet*, double values[3]) override
    {
        values[0] = values[1] = values[2] = 1;
        Value += 1;
        ValueCount += 20;
    }
    int GetDegreesOfFreedom(int) override { return 1; }
    long double GetCIQuantile(int) override { return 1; }
};

}  // namespace

PROBE_EXPORT TBaseCriterion* GetCriterionPtr()
{
    return probe::Created<TBaseCriterion>(new TScriptedCriterion);
}

PROBE_EXPORT int FreeCriterionPtr(TBaseCriterion* criterion)
{
    return probe::Free(criterion);
}
