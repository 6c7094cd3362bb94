/*
 * Keeps the options record, which has per analysis kind a data list of "name=flag" lines and a
 * model line, both found by kind name, plus four dependence lists selected by kind. The
 * constructor builds the data lists and stores them in a private vector that owns them. It also
 * hangs each list beside its kind in DataToGenerate, so every data operation first resolves the
 * kind through DataList. Flags live as text and are read back with a string-to-integer conversion.
 */
#include "session/Optionsinfo.h"

#include <cmath>

#include "framework/Analysiskinds.h"
#include "experiment/fitcore/Dllloader.h"
#include "rtl/Numbertext.h"
#include "SysLib/Conversions.h"

TOptionsInfo::TOptionsInfo(const TDllLoader* loader)
{
    rtl::TStringList kinds;
    FillAnalysisTypeNames(kinds);
    rtl::TStringList models;
    for (int i = 0; i < kinds.Count(); ++i) {
        const std::string& kind = kinds.Strings(i);
        // The vector owns each list and DataToGenerate only carries a pointer to it, so the lists
        // live exactly as long as the record.
        DataLists.push_back(std::make_unique<rtl::TStringList>());
        DataToGenerate.AddObject(kind, DataLists.back().get());

        // Reused for each kind and emptied first, so a kind the loader lists no model for gets
        // "kind=" rather than the previous kind's model.
        models.Clear();
        if (loader != nullptr) loader->GetModelNames(kind, models);
        AnalysisModels.Add(kind + "=" + (models.Empty() ? std::string() : models.Strings(0)));
    }
}

TOptionsInfo::~TOptionsInfo()
{
    // The curves detach their series from the charts, which outlive the record.
    for (AnalysisKind kind : {AnalysisKind::Fluorescence, AnalysisKind::Autocorrelation, AnalysisKind::IATD,
                              AnalysisKind::Crosscorrelation})
        ClearDependencies(kind);
}

rtl::TStringList* TOptionsInfo::DataList(const std::string& kindName) const
{
    const int index = DataToGenerate.IndexOf(kindName);
    // The object beside the kind line is the list the constructor attached, hence the cast.
    return index < 0 ? nullptr : static_cast<rtl::TStringList*>(DataToGenerate.Objects(index));
}

void TOptionsInfo::ClearDataToGenerate()
{
    // Only the lists are emptied; the kind lines of DataToGenerate and their objects stay.
    for (const auto& list : DataLists) list->Clear();
}

void TOptionsInfo::AddDataToGenerate(const std::string& kindName, const std::string& dataName, std::uint8_t flag)
{
    rtl::TStringList* list = DataList(kindName);
    // Unknown kinds and duplicate names are ignored: adding "x" with 1 and then with 0 keeps
    // "x=1".
    if (list == nullptr || list->IndexOfName(dataName) >= 0) return;
    list->Add(dataName + "=" + std::to_string(flag));
}

void TOptionsInfo::SetDataToGenerate(const std::string& kindName, const std::string& dataName, std::uint8_t flag)
{
    rtl::TStringList* list = DataList(kindName);
    if (list == nullptr) return;
    const int index = list->IndexOfName(dataName);
    // The line is rebuilt from its name part, so only the value changes; a name not in the list
    // adds nothing.
    if (index >= 0) list->SetStrings(index, list->Names(index) + "=" + std::to_string(flag));
}

namespace {

bool FlagSet(const rtl::TStringList& list, int index)
{
    int flag = 0;
    // A value that is no integer counts as unset; any nonzero number, 2 as well as 1, counts as
    // set.
    return rtl::TryStrToInt(list.ValueFromIndex(index), flag) && flag != 0;
}

}  // namespace

bool TOptionsInfo::IsDataToGenerate(const std::string& kindName, const std::string& dataName) const
{
    const rtl::TStringList* list = DataList(kindName);
    if (list == nullptr) return false;
    const int index = list->IndexOfName(dataName);
    return index >= 0 && FlagSet(*list, index);
}

void TOptionsInfo::GetDataToGenerate(const std::string& kindName, rtl::TStringList& names) const
{
    names.Clear();
    const rtl::TStringList* list = DataList(kindName);
    if (list == nullptr) return;
    for (int i = 0; i < list->Count(); ++i)
        if (FlagSet(*list, i)) names.Add(list->Names(i));
}

void TOptionsInfo::CopyDataToGenerate(const std::string& kindName, rtl::TStringList& lines) const
{
    lines.Clear();
    if (const rtl::TStringList* list = DataList(kindName)) lines.Assign(*list);
}

std::string TOptionsInfo::GetAnalysisModel(const std::string& kindName) const
{
    const int index = AnalysisModels.IndexOfName(kindName);
    return index < 0 ? std::string() : AnalysisModels.ValueFromIndex(index);
}

void TOptionsInfo::SetAnalysisModel(const std::string& kindName, const std::string& modelType)
{
    const int index = AnalysisModels.IndexOfName(kindName);
    // An unknown kind adds no line.
    if (index >= 0) AnalysisModels.SetStrings(index, AnalysisModels.Names(index) + "=" + modelType);
}

TTypifiedList<TParameterDependencies>* TOptionsInfo::GetDependencies(AnalysisKind kind)
{
    switch (kind) {
    case AnalysisKind::Fluorescence: return &FluorDependencies;
    case AnalysisKind::Autocorrelation: return &CorrDependencies;
    case AnalysisKind::IATD: return &IATDDependencies;
    case AnalysisKind::Crosscorrelation: return &CrossCorrDependencies;
    case AnalysisKind::Anisotropy:
    case AnalysisKind::FCS:
    // These kinds have no dependence list and fall through to null.
    case AnalysisKind::FCCS: break;
    }
    return nullptr;
}

void TOptionsInfo::ClearDependencies(AnalysisKind kind)
{
    if (auto* list = GetDependencies(kind)) list->Clear();
}

TParameterDependencies* TOptionsInfo::AddDependencies(AnalysisKind kind, const std::string& name)
{
    auto* list = GetDependencies(kind);
    if (list == nullptr) return nullptr;
    auto dependencies = std::make_unique<TParameterDependencies>(name);
    // The new entry stays under the unique_ptr until Add returns, so it is deleted if Add throws;
    // after that the list holds it.
    list->Add(dependencies.get());
    return dependencies.release();
}

TParameterDependencies* TOptionsInfo::FindDependencies(AnalysisKind kind, const std::string& name)
{
    if (auto* list = GetDependencies(kind))
        for (TParameterDependencies* dependencies : *list)
            if (dependencies->Name == name) return dependencies;
    return nullptr;
}

void TOptionsInfo::ClearDependenceCurves(AnalysisKind kind)
{
    if (auto* list = GetDependencies(kind))
        for (TParameterDependencies* dependencies : *list) dependencies->ClearCurves();
}

void TOptionsInfo::ClearDependenceMarkers(AnalysisKind kind)
{
    if (auto* list = GetDependencies(kind))
        for (TParameterDependencies* dependencies : *list) dependencies->ClearMarkers();
}

void TOptionsInfo::ShowDefaultCurves(AnalysisKind kind, const std::string& text)
{
    auto* list = GetDependencies(kind);
    if (list == nullptr) return;
    for (TParameterDependencies* dependencies : *list) {
        const int color = DependenceColor(dependencies->Name);
        for (TParameterCurve* curve : dependencies->Curves) {
            // The colour is set before the test, so the matched curve is coloured too; the break
            // leaves every later curve untouched.
            curve->SetColor(color);
            if (curve->ParameterName.find(text) != std::string::npos) {
                curve->SetVisible(true);
                break;
            }
        }
    }
}

int IndexOfInteger(const TValuesList<int>& list, int value)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.Value(i) == value) return i;
    return -1;
}

std::optional<double> AcceptedCIProbability(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    // Round trip through the shown text, so the stored value equals what is displayed.
    const double shown = PointTextToFloat(FloatToPointText(value));
    // The range is tested on the read-back value: 0.9999999999999999 reads back as 1 and is
    // refused.
    if (!(shown >= 0 && shown < 1)) return std::nullopt;
    return shown;
}
