// A model plug-in for the main window's tests, offered for every analysis
// kind, with three fluorescence parameters. Its starting values are fixed
// numbers, except that a data set carrying the external parameter
// "FailGuess" is refused with an error, as a model refuses curves it cannot
// estimate from.
#include "experiment/Fluordataset.h"
#include "Probeplugin.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

namespace {

class TAppModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return PROBE_TYPE; }
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return true; }
    bool IsAutocorrelationModel() const override { return true; }
    bool IsIATDModel() const override { return true; }
    bool IsFCSModel() const override { return true; }
    int GetModelCode() const override { return 41; }
    void CreateParameters() override
    {
        if (Parameters == nullptr || !Parameters->empty()) return;
        for (const char* name : {"a1", "tau1", "tau2"}) {
            auto* parameter = new TParameter;
            parameter->Name = name;
            parameter->RightMargin = 1000;
            AddParameter(parameter, -1);
        }
    }
    void SetInitialValues() override
    {
        for (TFluorDataSet* ds : DataSets)
            if (ds->HasExternalParameter("FailGuess")) throw rtl::Exception("The curve is too short to estimate from");
        const double values[] = {0.5, 2.5, 7.5};
        for (int i = 0; i < ParameterCount() && i < 3; ++i) Parameter(i)->SetValue(values[i]);
    }
};

}  // namespace

PROBE_EXPORT TTheoreticalModel* GetTheorModelPtr()
{
    return probe::Created<TTheoreticalModel>(new TAppModel);
}

PROBE_EXPORT int FreeTheorModelPtr(TTheoreticalModel* model)
{
    return probe::Free(model);
}
