// A test model plug-in. PROBE_KINDS is a bit set: 1 fluorescence,
// 2 anisotropy, 4 autocorrelation, 8 IATD, 16 FCS.
#include "Probeplugin.h"
#include "experiment/fitcore/Thmodel.h"

namespace {

// Each kind test reads its own bit of PROBE_KINDS, so one build can claim several kinds: 5, for
// instance, makes both a fluorescence and an autocorrelation model.
class TProbeModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return PROBE_TYPE; }
    bool IsFluorescenceModel() const override { return (PROBE_KINDS & 1) != 0; }
    bool IsAnisotropyModel() const override { return (PROBE_KINDS & 2) != 0; }
    bool IsAutocorrelationModel() const override { return (PROBE_KINDS & 4) != 0; }
    bool IsIATDModel() const override { return (PROBE_KINDS & 8) != 0; }
    bool IsFCSModel() const override { return (PROBE_KINDS & 16) != 0; }
    // PROBE_CODE as built, unchanged.
    int GetModelCode() const override { return PROBE_CODE; }
};

}  // namespace

PROBE_EXPORT TTheoreticalModel* GetTheorModelPtr()
{
    return probe::Created<TTheoreticalModel>(new TProbeModel);
}

#ifndef PROBE_NO_FREE
PROBE_EXPORT int FreeTheorModelPtr(TTheoreticalModel* model)
{
    return probe::Free(model);
}
#endif
