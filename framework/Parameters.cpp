/*
 * Implements fit parameters. A base parameter saves and loads its value, margins, fixed flag,
 * deviations and confidence flag as Key=Value lines with '.' decimals, and its setters invalidate
 * only on a real change. A simple parameter keeps one derivative index per model of a shared model
 * list. A group calls the base setter, then passes its resulting field to each member, so members
 * follow even when the group's own value did not change.
 */
#include "framework/Parameters.h"

#include <algorithm>

#include "SysLib/Conversions.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

// A deviation as stored: "-" stays, a number in the user's locale is written
// in the compact display form with '.'.
std::string DeviationToStored(const std::string& text)
{
    // "-" marks a deviation with no number and stays as text in both directions.
    if (text == "-") return text;
    // StrToFloat reads the user's locale text and raises on anything that is no number;
    // SaveToDataBase relies on this to write nothing.
    return LocalDecimalToPoint(FormatNumber3(rtl::StrToFloat(text)));
}

std::string DeviationFromStored(const std::string& text)
{
    if (text == "-") return text;
    return rtl::FloatToStr(PointTextToFloat(text));
}

}  // namespace

std::string AnalysisTypeText(TParameterAnalysisType type)
{
    switch (type) {
    case TParameterAnalysisType::Fluorescence: return "Fluorescence";
    case TParameterAnalysisType::Anisotropy: return "Anisotropy";
    // Mixed is also the text for any value other than the two named ones.
    default: return "Mixed";
    }
}

// ---------------------------------------------------------------- TParameterBase

void TParameterBase::SaveToDataBase(TDBInfoNode* node)
{
    // Converted before anything is written, so a bad deviation adds no lines.
    const std::string left = DeviationToStored(LeftDeviation);
    const std::string right = DeviationToStored(RightDeviation);

    // The base's Modified line comes first; readers look keys up by name, so the order of the
    // lines only matters to a person reading them.
    TBaseObject::SaveToDataBase(node);
    rtl::TStringList& fields = node->Fields;
    fields.Add("Name=" + Name);
    // The analysis type is written for readers of the node; LoadFromDataBase does not read it
    // back.
    fields.Add("AnalysisType=" + AnalysisTypeText(GetAnalysisType()));
    fields.Add("Value=" + FloatToPointText(Value));
    // Flags are stored as 1 or 0, and loading treats any nonzero integer as true.
    fields.Add(std::string("Fixed=") + (Fixed ? "1" : "0"));
    fields.Add("LeftMargin=" + FloatToPointText(LeftMargin));
    fields.Add("RightMargin=" + FloatToPointText(RightMargin));
    fields.Add("LeftDeviation=" + left);
    fields.Add("RightDeviation=" + right);
    fields.Add(std::string("NeedsCIAnalysis=") + (NeedsCIAnalysis ? "1" : "0"));
}

void TParameterBase::LoadFromDataBase(TDBInfoNode* node)
{
    // Everything is converted first: a damaged node leaves the parameter as
    // it was instead of half loaded.
    const std::string name = node->Value("Name");
    const double value = PointTextToFloat(node->Value("Value"));
    // A Fixed text that StrToInt rejects raises here, before any field changes.
    const bool fixed = rtl::StrToInt(node->Value("Fixed")) != 0;
    const double leftMargin = PointTextToFloat(node->Value("LeftMargin"));
    const double rightMargin = PointTextToFloat(node->Value("RightMargin"));
    const std::string left = DeviationFromStored(node->Value("LeftDeviation"));
    const std::string right = DeviationFromStored(node->Value("RightDeviation"));
    const bool needsCI = rtl::StrToInt(node->Value("NeedsCIAnalysis")) != 0;

    Name = name;
    // Stored directly: loading restores state, it is no edit to pass on.
    Value = value;
    // The listener still sees the loaded value, but no Invalidate is sent as SetValue would send
    // it.
    if (OnValueChange) OnValueChange();
    Fixed = fixed;
    LeftMargin = leftMargin;
    RightMargin = rightMargin;
    LeftDeviation = left;
    RightDeviation = right;
    // Unlike the other fields, the confidence flag goes through its setter: it invalidates on a
    // change, and for a group it also reaches the members. The base load that follows overwrites
    // this object's Modified with the stored state, while linked objects stay invalidated.
    SetNeedsCIAnalysis(needsCI);
    TBaseObject::LoadFromDataBase(node);
}

void TParameterBase::SetOptimizationIndex(int index)
{
    // Only records the index; unlike the other setters it never invalidates.
    if (OptimizationIndex != index) OptimizationIndex = index;
}

void TParameterBase::SetLeftMargin(double margin)
{
    // Setting the same margin again leaves Modified and the linked objects alone.
    if (LeftMargin == margin) return;
    LeftMargin = margin;
    Invalidate();
}

void TParameterBase::SetRightMargin(double margin)
{
    if (RightMargin == margin) return;
    RightMargin = margin;
    Invalidate();
}

void TParameterBase::SetValue(double value)
{
    if (Value == value) return;
    Value = value;
    Invalidate();
    // Invalidation comes first, so the listener already sees this object marked modified.
    if (OnValueChange) OnValueChange();
}

void TParameterBase::SetFixed(bool fixed)
{
    if (Fixed == fixed) return;
    Fixed = fixed;
    Invalidate();
}

void TParameterBase::SetNeedsCIAnalysis(bool needs)
{
    if (NeedsCIAnalysis == needs) return;
    NeedsCIAnalysis = needs;
    Invalidate();
}

void TParameterBase::SetInGroup(bool inGroup)
{
    if (InGroup == inGroup) return;
    InGroup = inGroup;
    Invalidate();
}

// ---------------------------------------------------------------- TParameter

TParameter::TParameter()
{
    Kind = "Simple";
}

void TParameter::AssignDerivativeIndexes()
{
    // Gives one zero slot per model of the shared list, filled only once; a later call keeps the
    // existing indexes even when the list has grown since.
    if (Models != nullptr && DerivativeIndexes.empty()) DerivativeIndexes.assign(Models->size(), 0);
}

std::size_t TParameter::DerivativeSlot(const TTheoreticalModel* model) const
{
    // Without a model list no slot exists, and the error reports index -1.
    if (Models == nullptr) throw rtl::EListError(-1);
    const auto it = std::find(Models->begin(), Models->end(), model);
    // Example: with models A, B and C, model C gives slot 2. If the array was assigned when only A
    // and B existed, its size 2 makes slot 2 raise EListError(2).
    const auto slot = static_cast<std::size_t>(it - Models->begin());
    // The array may be stale when Models grew after it was assigned.
    if (it == Models->end() || slot >= DerivativeIndexes.size())
        throw rtl::EListError(it == Models->end() ? -1 : static_cast<int>(slot));
    return slot;
}

void TParameter::SetDerivativeIndex(const TTheoreticalModel* model, int index)
{
    DerivativeIndexes[DerivativeSlot(model)] = index;
}

int TParameter::GetDerivativeIndex(const TTheoreticalModel* model) const
{
    return DerivativeIndexes[DerivativeSlot(model)];
}

// ---------------------------------------------------------------- TParametersGroup

TParametersGroup::TParametersGroup()
{
    Kind = "Group";
}

TParameterAnalysisType TParametersGroup::GetAnalysisType() const
{
    bool fluorescence = false;
    bool anisotropy = false;
    for (const TParameter* member : FMembers) {
        const TParameterAnalysisType type = member->GetAnalysisType();
        // A Mixed member counts as both.
        if (type != TParameterAnalysisType::Anisotropy) fluorescence = true;
        if (type != TParameterAnalysisType::Fluorescence) anisotropy = true;
        // Once both flags are set, the answer is Mixed whatever members follow.
        if (fluorescence && anisotropy) break;
    }
    // Example: members Fluorescence and Mixed set both flags and give Mixed; an empty group sets
    // neither and also gives Mixed.
    if (fluorescence && !anisotropy) return TParameterAnalysisType::Fluorescence;
    if (anisotropy && !fluorescence) return TParameterAnalysisType::Anisotropy;
    return TParameterAnalysisType::Mixed;
}

void TParametersGroup::SetOptimizationIndex(int index)
{
    TParameterBase::SetOptimizationIndex(index);
    for (TParameter* member : FMembers) member->SetOptimizationIndex(OptimizationIndex);
}

void TParametersGroup::SetLeftMargin(double margin)
{
    TParameterBase::SetLeftMargin(margin);
    // Each member's setter invalidates only that member, and only when its margin differs.
    for (TParameter* member : FMembers) member->SetLeftMargin(LeftMargin);
}

void TParametersGroup::SetRightMargin(double margin)
{
    TParameterBase::SetRightMargin(margin);
    for (TParameter* member : FMembers) member->SetRightMargin(RightMargin);
}

void TParametersGroup::SetValue(double value)
{
    TParameterBase::SetValue(value);
    // Each member goes through SetValue, so it invalidates and fires its own OnValueChange when
    // its value differs.
    for (TParameter* member : FMembers) member->SetValue(Value);
}

void TParametersGroup::SetFixed(bool fixed)
{
    TParameterBase::SetFixed(fixed);
    for (TParameter* member : FMembers) member->SetFixed(Fixed);
}

void TParametersGroup::SetNeedsCIAnalysis(bool needs)
{
    TParameterBase::SetNeedsCIAnalysis(needs);
    for (TParameter* member : FMembers) member->SetNeedsCIAnalysis(NeedsCIAnalysis);
}

void TParametersGroup::AddParameter(TParameter* parameter)
{
    // A null or already listed parameter is ignored, so a member is never listed twice.
    if (parameter == nullptr || ParameterIndex(parameter) >= 0) return;
    // The first member sets the group's values; each later member is made to match the group, so a
    // member with value 5 added to a group at 2 becomes 2.
    if (FMembers.empty()) {
        SetLeftMargin(parameter->LeftMargin);
        SetRightMargin(parameter->RightMargin);
        SetValue(parameter->Value);
        SetFixed(parameter->Fixed);
        SetNeedsCIAnalysis(parameter->NeedsCIAnalysis);
    } else {
        parameter->SetLeftMargin(LeftMargin);
        parameter->SetRightMargin(RightMargin);
        parameter->SetValue(Value);
        parameter->SetFixed(Fixed);
        parameter->SetNeedsCIAnalysis(NeedsCIAnalysis);
    }
    // The member's own deviations are reset to the no-number mark directly, without invalidating.
    parameter->LeftDeviation = "-";
    parameter->RightDeviation = "-";
    // Invalidates the member when it was not marked as grouped yet.
    parameter->SetInGroup(true);
    FMembers.push_back(parameter);
}

TParameter* TParametersGroup::Parameter(int i) const
{
    if (i < 0 || i >= ParameterCount()) throw rtl::EListError(i);
    return FMembers[static_cast<std::size_t>(i)];
}

int TParametersGroup::ParameterIndex(const TParameter* parameter) const
{
    const auto it = std::find(FMembers.begin(), FMembers.end(), parameter);
    return it == FMembers.end() ? -1 : static_cast<int>(it - FMembers.begin());
}

void TParametersGroup::MoveParameter(int from, int to)
{
    if (from < 0 || from >= ParameterCount()) throw rtl::EListError(from);
    if (to < 0 || to >= ParameterCount()) throw rtl::EListError(to);
    TParameter* parameter = FMembers[static_cast<std::size_t>(from)];
    // Erasing before inserting lands the parameter at index to: moving 0 to 2 in A,B,C gives
    // B,C,A.
    FMembers.erase(FMembers.begin() + from);
    FMembers.insert(FMembers.begin() + to, parameter);
}

int TParametersGroup::DeleteParameter(TParameter* parameter)
{
    const int index = ParameterIndex(parameter);
    if (index < 0) return -1;
    // The member keeps its values, margins and flags; only the group mark is cleared, which
    // invalidates it.
    parameter->SetInGroup(false);
    // Only the pointer is dropped; the member itself is not destroyed.
    FMembers.erase(FMembers.begin() + index);
    return index;
}

std::unique_ptr<TParameter> MakeParameter(const std::string& name, double value, double left, double right, bool fixed)
{
    // Fields are assigned directly, so nothing is invalidated and the parameter stays Modified
    // from construction.
    auto parameter = std::make_unique<TParameter>();
    parameter->Name = name;
    parameter->Value = value;
    parameter->LeftMargin = left;
    parameter->RightMargin = right;
    parameter->Fixed = fixed;
    return parameter;
}

TParameter* NewParameter(const std::string& name, double value, double left, double right, bool fixed)
{
    // The caller owns the returned pointer.
    return MakeParameter(name, value, left, right, fixed).release();
}
