// A criterion plug-in whose fit the test program performs: Execute calls the
// test's exported hook (looked up on every call), which sets the parameters
// and the value, or presses Stop; without a hook the fit does nothing. Its
// small method takes the experiment's stop and confidence-interval settings.
#include <dlfcn.h>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "Probeplugin.h"

namespace {

using TExecuteHook = void (*)(TBaseCriterion* criterion);

class TAppMethod : public TBaseMethod {
public:
    std::string GetType() const override { return "App method"; }
    void GetServedCriterions(rtl::TStringList* list) override { list->Add(PROBE_TYPE); }
    int GetMaxNeededDerivativeOrder() override { return 0; }
    bool MethodIteration() override { return false; }
    void GetStandardErrors() override {}
};

class TAppCriterion : public TBaseCriterion {
public:
    TAppCriterion()
    {
        Method = new TAppMethod;
        Method->SetCriterion(this);
    }
    ~TAppCriterion() override { delete Method; }

    std::string GetType() const override { return PROBE_TYPE; }
    void Execute() override
    {
        if (auto hook = reinterpret_cast<TExecuteHook>(dlsym(RTLD_DEFAULT, "VelkorAppExecute"))) hook(this);
    }
    void CalculateDataSetCriterion(TFluorDataSet*, double values[3]) override { values[0] = values[1] = values[2] = 0; }
    int GetDegreesOfFreedom(int) override { return 1; }
    long double GetCIQuantile(int) override { return 1; }
};

}  // namespace

PROBE_EXPORT TBaseCriterion* GetCriterionPtr()
{
    return probe::Created<TBaseCriterion>(new TAppCriterion);
}

PROBE_EXPORT int FreeCriterionPtr(TBaseCriterion* criterion)
{
    return probe::Free(criterion);
}
