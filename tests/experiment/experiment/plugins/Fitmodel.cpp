// A model plug-in with a fixed set of named fluorescence parameters, offered
// for every analysis kind: enough for the experiment to attach data sets,
// load and store parameters and build the fit-parameter list.
#include "experiment/Fluordataset.h"
#include "Probeplugin.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

namespace {

class TFitModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return PROBE_TYPE; }
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return true; }
    bool IsAutocorrelationModel() const override { return true; }
    bool IsIATDModel() const override { return true; }
    bool IsFCSModel() const override { return true; }
    int GetModelCode() const override { return 31; }
    void CreateParameters() override
    {
        // A data set that asks for it is refused, as a model refuses data
        // it cannot describe.
        for (TFluorDataSet* ds : DataSets)
            if (ds->HasExternalParameter("Refuse")) throw rtl::Exception("This model refuses the data set");
        if (Parameters == nullptr || !Parameters->empty()) return;
        for (const char* name : {"tau1", "Gamma", "c", "Delta", "b", "tau", "theta", "r0"}) {
            auto* parameter = new TParameter;
            parameter->Name = name;
            parameter->RightMargin = 1000;
            AddParameter(parameter, -1);
        }
    }
};

}  // namespace

PROBE_EXPORT TTheoreticalModel* GetTheorModelPtr()
{
    return probe::Created<TTheoreticalModel>(new TFitModel);
}

PROBE_EXPORT int FreeTheorModelPtr(TTheoreticalModel* model)
{
    return probe::Free(model);
}
