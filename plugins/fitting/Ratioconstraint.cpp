/*
 * Evaluates the ratio constraint against the optimiser's proposed values and withdraws flags when
 * it fails. It also writes the constraint's settings to a storage node and reads them back. Holds
 * and Check read each list member either from the value vector or from its own Value, depending on
 * its optimisation index. SaveToDataBase writes the four lists as names, and LoadFromDataBase
 * turns them back into parameters through NamesToList. A load can therefore only resolve names
 * against the Parameters of the model that holds the constraint at that moment.
 */
#include "plugins/fitting/Ratioconstraint.h"

#include <cmath>

#include "SysLib/Conversions.h"

namespace {

// The storage keys in list order; both SaveToDataBase and LoadFromDataBase index them with the
// same i as List1..List4, so this order must match theirs.
const char* const ListKeys[4] = {"List1", "List2", "List3", "List4"};

std::string OperationText(bool operation)
{
    // LoadFromDataBase is the inverse of this: it compares against the literal "LessThan" only.
    return operation ? "MoreThan" : "LessThan";
}

}  // namespace

double TRatioConstraint::SumOfList(const TRatioParameterList& list, const double values[])
{
    double sum = 0.0;
    for (const TParameter* parameter : list) {
        const int index = parameter->OptimizationIndex;
        // For example, a fitted member with index 2 and values[2] = 1.5 plus a fixed member whose
        // Value is 0.5 sum to 2.0.
        sum += index >= 0 ? values[index] : parameter->Value;
    }
    return sum;
}

void TRatioConstraint::ClearListFlags(const TRatioParameterList& list, bool flags[])
{
    for (const TParameter* parameter : list)
        if (parameter->OptimizationIndex >= 0) flags[parameter->OptimizationIndex] = false;
}

void TRatioConstraint::ListToNames(const TRatioParameterList& list, rtl::TStringList& names)
{
    names.Clear();
    for (const TParameter* parameter : list) names.Add(parameter->Name);
}

TParameter* TRatioConstraint::ParameterWithName(const std::string& name) const
{
    if (Parameters == nullptr) return nullptr;
    for (TParameter* parameter : *Parameters)
        if (parameter != nullptr && parameter->Name == name) return parameter;
    return nullptr;
}

void TRatioConstraint::NamesToList(TRatioParameterList& list, const rtl::TStringList& names) const
{
    TRatioParameterList found;
    for (int i = 0; i < names.Count(); ++i)
        if (TParameter* parameter = ParameterWithName(names.Strings(i))) found.push_back(parameter);
    // The target is replaced only after every lookup, so list keeps its old members until the new
    // ones are complete.
    list = std::move(found);
}

bool TRatioConstraint::Holds(const double values[]) const
{
    const double numerator = SumOfList(List1, values) - SumOfList(List2, values);
    double denominator = 1.0;
    // One non-empty list alone still forms the difference: List3 = {x with value 2} and List4
    // empty give a denominator of 2, not 1.
    if (!List3.empty() || !List4.empty()) denominator = SumOfList(List3, values) - SumOfList(List4, values);
    // IEEE division would give +-inf or NaN here, and +-inf would satisfy one
    // of the two operations depending on the sign of a zero: refuse instead.
    if (denominator == 0.0) return false;
    const double ratio = numerator / denominator;
    // For example, 1e300 / 1e-10 overflows to inf and is refused here.
    if (!std::isfinite(ratio)) return false;
    return Operation ? ratio > RightSideValue : ratio < RightSideValue;
}

void TRatioConstraint::Check(bool flags[], const double values[])
{
    // A violation clears the flags of fitted members of all four lists; flags of parameters in
    // none of the lists are left as they were.
    if (Holds(values)) return;
    ClearListFlags(List1, flags);
    ClearListFlags(List2, flags);
    ClearListFlags(List3, flags);
    ClearListFlags(List4, flags);
}

void TRatioConstraint::SaveToDataBase(TDBInfoNode* node)
{
    TBaseConstraint::SaveToDataBase(node);
    // settings is used without a null test, so sub-node 0 must exist once the base has saved.
    TDBInfoNode* settings = node->SubNode(0);
    settings->Fields.Add(std::string("Formula=") + FormulaText);
    settings->Fields.Add("Operation=" + OperationText(Operation));
    settings->Fields.Add("RightSideValue=" + FloatToPointText(RightSideValue));
    const TRatioParameterList* lists[4] = {&List1, &List2, &List3, &List4};
    for (int i = 0; i < 4; ++i) {
        std::string names;
        // A list of a and b is stored as "List1=a\r\nb\r\n"; LoadFromDataBase splits that text
        // back into lines with SetText.
        for (const TParameter* parameter : *lists[i]) names += parameter->Name + "\r\n";
        settings->Fields.Add(std::string(ListKeys[i]) + "=" + names);
    }
}

void TRatioConstraint::LoadFromDataBase(TDBInfoNode* node)
{
    const TDBInfoNode* settings = node->SubNode(0);
    // A missing sub-node gives an empty text for every key instead of a null dereference.
    auto value = [settings](const char* key) { return settings != nullptr ? settings->Value(key) : std::string(); };

    const bool operation = value("Operation") != "LessThan";
    const double rightSideValue = PointTextToFloat(value("RightSideValue"));
    TRatioParameterList lists[4];
    for (int i = 0; i < 4; ++i) {
        rtl::TStringList names;
        names.SetText(value(ListKeys[i]));
        NamesToList(lists[i], names);
    }

    Operation = operation;
    RightSideValue = rightSideValue;
    List1 = std::move(lists[0]);
    List2 = std::move(lists[1]);
    List3 = std::move(lists[2]);
    List4 = std::move(lists[3]);
    // The base part is read last, after the members are replaced; if it throws, the new lists and
    // bound stay in place.
    TBaseConstraint::LoadFromDataBase(node);
}
