/*
 * Each loader passes its plug-in kind's create and free entry-point names to TObjectsLoader, and
 * its Register records every object that loader hands it. Models go into Names plus one list per
 * analysis kind they report, with their code kept beside the name. Criteria and constraints only
 * record their type. Methods are recorded only when they serve CriterionId.
 */
#include "experiment/fitcore/Pluginloaders.h"

#include "experiment/fitcore/Basecriterion.h"
#include "framework/Baseconstraint.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Numbertext.h"

TConstraintsLoader* GlobalConstraintsLoader = nullptr;

TModelsLoader::TModelsLoader() : TObjectsLoader("GetTheorModelPtr", "FreeTheorModelPtr") {}

void TModelsLoader::Clear()
{
    TObjectsLoader::Clear();
    FluorescenceModels.Clear();
    AnisotropyModels.Clear();
    AutocorrelationModels.Clear();
    IATDModels.Clear();
    FCSModels.Clear();
    // Emptying the kind lists and ModelCodes together with the base lists keeps ModelCodes at one
    // entry per name.
    ModelCodes.Clear();
}

bool TModelsLoader::Register(TTheoreticalModel* model)
{
    const std::string type = model->GetType();
    Names.Add(type);
    // A model may land in several kind lists, or in none, and still appear in Names.
    if (model->IsFluorescenceModel()) FluorescenceModels.Add(type);
    if (model->IsAnisotropyModel()) AnisotropyModels.Add(type);
    if (model->IsAutocorrelationModel()) AutocorrelationModels.Add(type);
    if (model->IsIATDModel()) IATDModels.Add(type);
    if (model->IsFCSModel()) FCSModels.Add(type);
    ModelCodes.Add(rtl::IntToStr(model->GetModelCode()));
    return true;
}

TCriterionsLoader::TCriterionsLoader() : TObjectsLoader("GetCriterionPtr", "FreeCriterionPtr") {}

bool TCriterionsLoader::Register(TBaseCriterion* criterion)
{
    Names.Add(criterion->GetType());
    return true;
}

TConstraintsLoader::TConstraintsLoader() : TObjectsLoader("GetConstraintPtr", "FreeConstraintPtr") {}

bool TConstraintsLoader::Register(TBaseConstraint* constraint)
{
    Names.Add(constraint->GetType());
    return true;
}

TMethodsLoader::TMethodsLoader() : TObjectsLoader("GetMethodPtr", "FreeMethodPtr") {}

bool TMethodsLoader::Register(TBaseMethod* method)
{
    // The probed method appends to the list, so without clearing it a previous method's criteria
    // could admit this one.
    ServedCriterions.Clear();
    method->GetServedCriterions(&ServedCriterions);
    // The method is declined before its name is added, which leaves Names unchanged.
    if (ServedCriterions.IndexOf(CriterionId) < 0) return false;
    Names.Add(method->GetType());
    return true;
}
