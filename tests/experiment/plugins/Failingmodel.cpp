// A test model plug-in for the descriptor's failure paths. Built twice:
// "Steady" makes its parameters, "Failing" (PROBE_FAILS) raises while making
// them, as a plug-in with a broken parameter set would. Both report every
// creation and free to the test program like the shared probe plug-ins.
#include "Probeplugin.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

namespace {

class TFailingModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return PROBE_TYPE; }
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 21; }
    void CreateParameters() override
    {
        if (PROBE_FAILS) throw rtl::Exception("The parameters of this model cannot be made");
    }
};

}  // namespace

PROBE_EXPORT TTheoreticalModel* GetTheorModelPtr()
{
    return probe::Created<TTheoreticalModel>(new TFailingModel);
}

PROBE_EXPORT int FreeTheorModelPtr(TTheoreticalModel* model)
{
    return probe::Free(model);
}
