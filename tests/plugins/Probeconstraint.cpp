#include "framework/Baseconstraint.h"
#include "Probeplugin.h"

namespace {

class TProbeConstraint : public TBaseConstraint {
public:
    std::string GetType() const override { return PROBE_TYPE; }
};

}  // namespace

PROBE_EXPORT TBaseConstraint* GetConstraintPtr()
{
    return probe::Created<TBaseConstraint>(new TProbeConstraint);
}

PROBE_EXPORT int FreeConstraintPtr(TBaseConstraint* constraint)
{
    return probe::Free(constraint);
}
