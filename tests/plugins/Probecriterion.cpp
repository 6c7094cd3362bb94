/*
 * A test criterion plug-in whose object computes nothing and reports zero for both degrees of
 * freedom and the quantile; creating and freeing go through the probe frame.
 */
#include "experiment/fitcore/Basecriterion.h"
#include "Probeplugin.h"

namespace {

class TProbeCriterion : public TBaseCriterion {
public:
    std::string GetType() const override { return PROBE_TYPE; }
    void CalculateDataSetCriterion(TFluorDataSet*, double[3]) override {}
    int GetDegreesOfFreedom(int) override { return 0; }
    long double GetCIQuantile(int) override { return 0; }
};

}  // namespace

PROBE_EXPORT TBaseCriterion* GetCriterionPtr()
{
    return probe::Created<TBaseCriterion>(new TProbeCriterion);
}

#ifndef PROBE_NO_FREE
// Left out when PROBE_NO_FREE is defined, so a test can load a library without a free entry.
PROBE_EXPORT int FreeCriterionPtr(TBaseCriterion* criterion)
{
    return probe::Free(criterion);
}
#endif
