#include "Basecriterion.h"
#include "Probeplugin.h"

namespace {

class TProbeCriterion : public TBaseCriterion {
public:
    std::string GetType() const override { return PROBE_TYPE; }
};

}  // namespace

PROBE_EXPORT TBaseCriterion* GetCriterionPtr()
{
    return probe::Created<TBaseCriterion>(new TProbeCriterion);
}

#ifndef PROBE_NO_FREE
PROBE_EXPORT int FreeCriterionPtr(TBaseCriterion* criterion)
{
    return probe::Free(criterion);
}
#endif
