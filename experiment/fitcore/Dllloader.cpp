#include "experiment/fitcore/Dllloader.h"

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Thmodel.h"
// The analysis-kind names live with the flow layer; only their translation
// is used here.
#include "framework/Analysiskinds.h"

TDllLoader* DllLoader = nullptr;

TDllLoader::TDllLoader() : TDllLoader(FindLibFolder(), true) {}

TDllLoader::TDllLoader(const std::string& libFolder, bool openLibrariesOnce)
    : LibFolder(rtl::IncludeTrailingPathDelimiter(libFolder)),
      Models(std::make_unique<TModelsLoader>()),
      Criteria(std::make_unique<TCriterionsLoader>())
{
    // Finding a model by name probes every model library; the one found is
    // then not opened a second time for its models.
    Models->OpenLibrariesOnce = openLibrariesOnce;
    Criteria->OpenLibrariesOnce = openLibrariesOnce;
    ScanFolders();
}

void TDllLoader::ScanFolders()
{
    Models->SetFolder(LibFolder + "Models/");
    Criteria->SetFolder(LibFolder + "Criter/");
}

TTheoreticalModel* TDllLoader::CreateModel(const std::string& typeName)
{
    return Models->CreateObject(typeName);
}

void TDllLoader::FreeModel(TTheoreticalModel*& model)
{
    Models->FreeObject(model);
}

TBaseCriterion* TDllLoader::CreateCriterion(const std::string& typeName)
{
    return Criteria->CreateObject(typeName);
}

void TDllLoader::FreeCriterion(TBaseCriterion*& criterion)
{
    Criteria->FreeObject(criterion);
}

std::string TDllLoader::CriterionName(int i) const
{
    return Criteria->Names.Strings(i);
}

void TDllLoader::GetModelNames(const std::string& kindName, rtl::TStringList& strings) const
{
    const rtl::TStringList* names = &Models->Names;
    // Crosscorrelation, FCCS and any text that names no kind list every model.
    if (const std::optional<AnalysisKind> kind = AnalysisTypeFromName(kindName)) {
        switch (*kind) {
        case AnalysisKind::Fluorescence: names = &Models->FluorescenceModels; break;
        case AnalysisKind::Anisotropy: names = &Models->AnisotropyModels; break;
        case AnalysisKind::Autocorrelation: names = &Models->AutocorrelationModels; break;
        case AnalysisKind::FCS: names = &Models->FCSModels; break;
        case AnalysisKind::IATD: names = &Models->IATDModels; break;
        case AnalysisKind::Crosscorrelation:
        case AnalysisKind::FCCS: break;
        }
    }
    for (int i = 0; i < names->Count(); ++i) strings.Add(names->Strings(i));
}
