#include "framework/Objectsloader.h"

#include "framework/Basecriterion.h"
#include "framework/Baseconstraint.h"
#include "framework/Basemethod.h"
#include "SysLib/Messages.h"
#include "framework/Thmodel.h"
#include "rtl/Numbertext.h"

std::string LibFolderOfExecutable(const std::string& executablePath)
{
    // The executable's folder, then its parent. A program in the root folder
    // has no parent: the root itself is used.
    const std::string programFolder = rtl::ExcludeTrailingPathDelimiter(rtl::ExtractFilePath(executablePath));
    std::string parent = rtl::ExtractFilePath(programFolder);
    if (parent.empty()) parent = "/";
    return rtl::IncludeTrailingPathDelimiter(parent) + "Lib/";
}

std::string FindLibFolder()
{
    return LibFolderOfExecutable(rtl::ExecutableFileName());
}

void ShowMissingLibraryError(const std::string& typeName)
{
    ShowError("Cannot find the library for \"" + typeName + "\" object");
}

TModelsLoader::TModelsLoader() : TObjectsLoader("GetTheorModelPtr", "FreeTheorModelPtr") {}

void TModelsLoader::Clear()
{
    TObjectsLoader::Clear();
    FluorescenceModels.Clear();
    AnisotropyModels.Clear();
    AutocorrelationModels.Clear();
    IATDModels.Clear();
    FCSModels.Clear();
    ModelCodes.Clear();
}

bool TModelsLoader::Register(TTheoreticalModel* model)
{
    const std::string type = model->GetType();
    Names.Add(type);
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
    ServedCriterions.Clear();
    method->GetServedCriterions(&ServedCriterions);
    if (ServedCriterions.IndexOf(CriterionId) < 0) return false;
    Names.Add(method->GetType());
    return true;
}
