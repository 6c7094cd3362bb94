/*
 * A test constraint plug-in whose object checks nothing and whose dialog always reports cancel. It
 * is created and freed through the shared probe frame, so both steps are reported.
 */
#include "framework/Baseconstraint.h"
#include "Probeplugin.h"
#include "rtl/Messagebox.h"

namespace {

// Holds everything and has nothing to configure.
class TProbeConstraint : public TBaseConstraint {
public:
    std::string GetType() const override { return PROBE_TYPE; }
    void Check(bool[], const double[]) override {}
    int ExecuteConfigDlg() override { return rtl::mrCancel; }
};

}  // namespace

PROBE_EXPORT TBaseConstraint* GetConstraintPtr()
{
    // Recorded as this library's own, so freeing it here reports "free".
    return probe::Created<TBaseConstraint>(new TProbeConstraint);
}

PROBE_EXPORT int FreeConstraintPtr(TBaseConstraint* constraint)
{
    return probe::Free(constraint);
}
