// The model's parameters and constraints: the two owned parameter lists with
// their value properties, the constraints made through the library's
// constraint loader, and the instrument parameters the attached data sets
// call for.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "framework/Baseconstraint.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Scopeguard.h"

namespace {

// The list rule: a negative index or one past the end appends.
template <typename T>
int InsertAt(std::vector<T>& list, T item, int index)
{
    // An index equal to the size also appends. The return is where the item landed: with 3 items,
    // index 5 gives 3 and index 1 gives 1.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        list.push_back(std::move(item));
        return static_cast<int>(list.size()) - 1;
    }
    list.insert(list.begin() + index, std::move(item));
    return index;
}

// The property holds the addresses of the parameter's fields rather than copies, so it sees every
// later change to them. DeleteParameter and DeleteAnisotropyParameter delete it before they delete
// the parameter.
std::unique_ptr<TDoubleProperty> NewValueProperty(TParameter* parameter)
{
    auto property = std::make_unique<TDoubleProperty>();
    property->SetName(&parameter->Name);
    property->SetReadOnly(&parameter->InGroup);
    // Reads come straight from Value, but writes go through SetValue via a lambda that holds the
    // raw parameter pointer.
    property->SetValuePointer(&parameter->Value, [parameter](double value) { parameter->SetValue(value); });
    property->SetMinPointer(&parameter->LeftMargin);
    property->SetMaxPointer(&parameter->RightMargin);
    return property;
}

// Removes the property from an owning list; true when it was there (and is
// now deleted).
bool DeleteOwned(std::vector<std::unique_ptr<TProperty>>& list, const TProperty* property)
{
    // Matches by address, not by name.
    auto it = std::find_if(list.begin(), list.end(), [property](const auto& p) { return p.get() == property; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

template <typename T>
int IndexIn(const std::vector<T*>* list, const T* item)
{
    // A list that was never made counts as one without the item: -1.
    if (list == nullptr) return -1;
    auto it = std::find(list->begin(), list->end(), item);
    return it == list->end() ? -1 : static_cast<int>(it - list->begin());
}

}  // namespace

// Links both ways: a change to the parameter invalidates the model, and the model's updates reach
// the parameter. A parameter set up as Fluorescence keeps the analysis type it already had, and
// ParameterProperty later picks its list by that type.
void TTheoreticalModel::SetupParameter(TParameter* parameter, TParameterAnalysisType type)
{
    parameter->Models = &FitModels;
    parameter->SetNeedsCIAnalysis(CIAnalysis);
    parameter->AddInvalidateLink(this);
    AddUpdateLink(parameter);
    if (type != TParameterAnalysisType::Fluorescence) parameter->SetAnalysisType(type);
}

// Undoes SetupParameter's links and takes the parameter out of optimization. It leaves the
// parameter in Parameters or AnisotropyParameters; callers do that themselves.
void TTheoreticalModel::ReleaseParameter(TParameter* parameter)
{
    parameter->RemoveInvalidateLink(this);
    RemoveUpdateLink(parameter);
    if (OptimizationList != nullptr) {
        auto it = std::find(OptimizationList->begin(), OptimizationList->end(), parameter);
        if (it != OptimizationList->end()) OptimizationList->erase(it);
        // Groups are left only when an optimization list exists.
        if (parameter->InGroup) RemoveFromGroups(parameter);
    }
}

void TTheoreticalModel::AddParameter(TParameter* parameter, int index)
{
    // Ownership passes to the unique_ptr at once, so the parameter is deleted if the add throws.
    AddParameter(std::unique_ptr<TParameter>(parameter), index);
}

void TTheoreticalModel::AddAnisotropyParameter(TParameter* parameter, int index)
{
    AddAnisotropyParameter(std::unique_ptr<TParameter>(parameter), index);
}

namespace {

// Takes the item out of the list again when it is there.
template <typename T>
void TakeOut(std::vector<T*>* list, const T* item)
{
    if (list == nullptr) return;
    const auto it = std::find(list->begin(), list->end(), item);
    if (it != list->end()) list->erase(it);
}

}  // namespace

// The parameter is the model's once every step is taken: a step that fails
// takes back those before it, and the parameter and its property are
// deleted.
TParameter* TTheoreticalModel::AddParameter(std::unique_ptr<TParameter> parameter, int index)
{
    // The property is made before anything changes. If making it throws, the model is untouched
    // and the unique_ptr deletes the parameter.
    TParameter* added = parameter.get();
    std::unique_ptr<TProperty> property = NewValueProperty(added);
    // TakeOut accepts an absent item, so this one undo serves whichever later step throws. The
    // property and parameter are then freed by their unique_ptrs.
    rtl::TScopeGuard undo([this, added] {
        TakeOut(Parameters, static_cast<const TParameter*>(added));
        ReleaseParameter(added);
    });
    SetupParameter(added, TParameterAnalysisType::Fluorescence);
    // An out-of-range index appends here and again in ParameterProperties. An index in range puts
    // the property at the same index there as the parameter has in Parameters.
    InsertAt(*Parameters, added, index);
    // Joins optimization at the end, whatever the index.
    if (OptimizationList != nullptr) OptimizationList->push_back(added);
    InsertAt(ParameterProperties, std::move(property), index);
    // Commit follows the last step that can throw. After release, the model frees the parameter in
    // DeleteParameter.
    undo.Commit();
    return parameter.release();
}

TParameter* TTheoreticalModel::AddAnisotropyParameter(std::unique_ptr<TParameter> parameter, int index)
{
    TParameter* added = parameter.get();
    std::unique_ptr<TDoubleProperty> property = NewValueProperty(added);
    // This raw pointer goes into AnisotropyParameterProperties, which does not own it. Ownership
    // goes to ParameterProperties or HiddenAnisotropyProperties.
    TDoubleProperty* shownProperty = property.get();
    // Checked against the anisotropy list before the insert, as InsertAt will check it.
    const bool outOfRange = index < 0 || static_cast<std::size_t>(index) >= AnisotropyParameters->size();
    // When fluorescence analysis is on, the position in ParameterProperties is shifted by the
    // fluorescence parameter count. With 4 of them, index 1 gives 5. An out-of-range index gives
    // -1, which appends.
    const int shown = outOfRange ? -1 : index + (FluorescenceAnalysis ? ParameterCount() : 0);
    rtl::TScopeGuard undo([this, added, shownProperty] {
        TakeOut(AnisotropyParameterProperties, static_cast<const TDoubleProperty*>(shownProperty));
        TakeOut(AnisotropyParameters, static_cast<const TParameter*>(added));
        ReleaseParameter(added);
    });
    SetupParameter(added, TParameterAnalysisType::Anisotropy);
    InsertAt(*AnisotropyParameters, added, index);
    // Without AnisotropyFit the parameter stays out of optimization.
    if (OptimizationList != nullptr && AnisotropyFit) OptimizationList->push_back(added);
    InsertAt(*AnisotropyParameterProperties, shownProperty, index);
    // AnisotropyFit decides which list owns the property: ParameterProperties shows it,
    // HiddenAnisotropyProperties keeps it aside.
    if (AnisotropyFit)
        InsertAt(ParameterProperties, std::unique_ptr<TProperty>(std::move(property)), shown);
    else
        HiddenAnisotropyProperties.push_back(std::move(property));
    undo.Commit();
    return parameter.release();
}

void TTheoreticalModel::DeleteParameter(int i)
{
    // A missing list and an out-of-range index both throw before anything changes.
    if (Parameters == nullptr || i < 0 || static_cast<std::size_t>(i) >= Parameters->size()) throw rtl::EListError(i);
    TParameter* parameter = (*Parameters)[static_cast<std::size_t>(i)];
    // ParameterProperty finds only parameters still in Parameters, so the property is looked up
    // before the erase.
    if (TDoubleProperty* property = ParameterProperty(parameter)) DeleteOwned(ParameterProperties, property);
    Parameters->erase(Parameters->begin() + i);
    ReleaseParameter(parameter);
    // NormalizationParameter is cleared so it cannot point at the parameter deleted next.
    if (NormalizationParameter == parameter) NormalizationParameter = nullptr;
    delete parameter;
}

void TTheoreticalModel::DeleteAnisotropyParameter(int i)
{
    if (AnisotropyParameters == nullptr || i < 0 || static_cast<std::size_t>(i) >= AnisotropyParameters->size())
        throw rtl::EListError(i);
    TParameter* parameter = (*AnisotropyParameters)[static_cast<std::size_t>(i)];
    // This lookup also needs the parameter still in AnisotropyParameters.
    if (TDoubleProperty* property = ParameterProperty(parameter)) {
        auto& shown = *AnisotropyParameterProperties;
        shown.erase(std::find(shown.begin(), shown.end(), property));
        // The owner is whichever list AnisotropyFit chose when the parameter was added, so both
        // are tried.
        if (!DeleteOwned(ParameterProperties, property)) DeleteOwned(HiddenAnisotropyProperties, property);
    }
    AnisotropyParameters->erase(AnisotropyParameters->begin() + i);
    ReleaseParameter(parameter);
    delete parameter;
}

// Returns null when the parameter is not in the list its analysis type picks. Otherwise it returns
// the first property whose name matches the parameter's.
TDoubleProperty* TTheoreticalModel::ParameterProperty(TParameter* parameter) const
{
    if (parameter->GetAnalysisType() == TParameterAnalysisType::Fluorescence) {
        if (IndexIn(Parameters, static_cast<const TParameter*>(parameter)) < 0) return nullptr;
        // ParameterProperties holds TProperty, so a cast is needed. The anisotropy list already
        // holds TDoubleProperty.
        for (const auto& property : ParameterProperties)
            if (property->Name() == parameter->Name) return dynamic_cast<TDoubleProperty*>(property.get());
        return nullptr;
    }
    if (IndexIn(AnisotropyParameters, static_cast<const TParameter*>(parameter)) < 0) return nullptr;
    for (TDoubleProperty* property : *AnisotropyParameterProperties)
        if (property->Name() == parameter->Name) return property;
    return nullptr;
}

int TTheoreticalModel::IndexOfParameter(const TParameter* parameter) const
{
    // -1 when absent or when the list was never made.
    return IndexIn(Parameters, parameter);
}

int TTheoreticalModel::IndexOfAnisotropyParameter(const TParameter* parameter) const
{
    // -1 when absent or when the list was never made.
    return IndexIn(AnisotropyParameters, parameter);
}

void TTheoreticalModel::SetValueInsideMargins(TParameter* parameter, double x)
{
    // A fixed parameter keeps its value, and even NaN is then let through.
    if (parameter->Fixed) return;
    // NaN compares false both ways and would otherwise land as "inside".
    if (std::isnan(x))
        throw rtl::Exception("The starting value of the parameter \"" + parameter->Name + "\" is not a number");
    const double left = parameter->LeftMargin;
    const double right = parameter->RightMargin;
    // A value outside the margins is placed 5% of the margin width inside them. With left 0 and
    // right 10, x = 12 gives 9.5, x = -3 gives 0.5, and x = 4 stays 4.
    const double m = std::fabs(0.05 * (right - left));
    if (x > right)
        parameter->SetValue(right - m);
    else if (x < left)
        parameter->SetValue(left + m);
    else
        parameter->SetValue(x);
}

// ---------------------------------------------------------------- constraints

TBaseConstraint* TTheoreticalModel::AddConstraintTo(std::vector<TBaseConstraint*>*& list,
                                                    std::vector<TParameter*>* parameters, const std::string& type)
{
    // Stays null when there is no loader (after the error is shown) or when the loader makes
    // nothing. Either way the throw below follows.
    TBaseConstraint* constraint = nullptr;
    if (GlobalConstraintsLoader != nullptr)
        constraint = GlobalConstraintsLoader->CreateObject(type);
    else
        ShowMissingLibraryError(type);
    if (constraint == nullptr) throw rtl::Exception("Error while adding the constraint of type \"" + type + "\"");
    // A constraint the model could not take goes back to its library.
    rtl::TScopeGuard undo([this, &constraint] {
        constraint->RemoveInvalidateLink(this);
        RemoveUpdateLink(constraint);
        GlobalConstraintsLoader->FreeObject(constraint);
    });
    // `list` is a reference to the member pointer, so a list made here becomes the model's.
    if (list == nullptr) list = new std::vector<TBaseConstraint*>;
    constraint->AddInvalidateLink(this);
    AddUpdateLink(constraint);
    list->push_back(constraint);
    undo.Commit();
    // Set after Commit: the constraint is already in the list, and these steps are outside the
    // undo.
    constraint->Parameters = parameters;
    Invalidate();
    return constraint;
}

TBaseConstraint* TTheoreticalModel::AddConstraint(const std::string& type)
{
    return AddConstraintTo(Constraints, Parameters, type);
}

TBaseConstraint* TTheoreticalModel::AddAnisotropyConstraint(const std::string& type)
{
    return AddConstraintTo(AnisotropyConstraints, AnisotropyParameters, type);
}

// The constraint is handed to the loader even when it is not in this list. Only one found in the
// list is unlinked and detached from its parameters.
void TTheoreticalModel::DeleteConstraintFrom(std::vector<TBaseConstraint*>* list, TBaseConstraint*& constraint)
{
    // Null is ignored, so deleting twice through the same cleared pointer is harmless.
    if (constraint == nullptr) return;
    if (list != nullptr) {
        auto it = std::find(list->begin(), list->end(), constraint);
        if (it != list->end()) {
            list->erase(it);
            constraint->RemoveInvalidateLink(this);
            RemoveUpdateLink(constraint);
            constraint->Parameters = nullptr;
            Invalidate();
        }
    }
    if (GlobalConstraintsLoader != nullptr)
        GlobalConstraintsLoader->FreeObject(constraint);
    else
        constraint = nullptr;  // nothing could have made it here
}

void TTheoreticalModel::DeleteConstraint(TBaseConstraint*& constraint)
{
    DeleteConstraintFrom(Constraints, constraint);
}

void TTheoreticalModel::DeleteAnisotropyConstraint(TBaseConstraint*& constraint)
{
    DeleteConstraintFrom(AnisotropyConstraints, constraint);
}

// ---------------------------------------------------------------- instrument parameters

namespace {

// One row of CreateParameters's table. SetLeft false leaves the new parameter's left margin as
// constructed. Closure picks which data-set recalculation runs when the value changes.
struct TInstrumentParameter {
    const char* Name;
    double Value;
    double Left;
    double Right;
    bool SetLeft;
    enum { None, Scatter, Background } Closure;
};

}  // namespace

void TTheoreticalModel::CreateParameters()
{
    // Without an owned list, or with fluorescence analysis off, nothing is added or removed.
    if (!FluorescenceAnalysis || Parameters == nullptr) return;

    // False when there are no data sets, so then every row is unwanted and any existing instrument
    // parameter is deleted.
    auto some = [this](auto condition) {
        return std::any_of(DataSets.begin(), DataSets.end(), [&](const TFluorDataSet* ds) { return condition(*ds); });
    };
    // Scatter and background also need the model's UseConvolution or UseBackground switch, but the
    // reference row does not.
    const bool scatter =
        UseConvolution && some([](const TFluorDataSet& ds) { return ds.Convolution && !ds.Polarization; });
    const bool background =
        UseBackground && some([](const TFluorDataSet& ds) { return ds.Background && !ds.Polarization; });
    const bool polarizedBackground =
        UseBackground && some([](const TFluorDataSet& ds) { return ds.Background && ds.Polarization; });
    const bool constant =
        some([](const TFluorDataSet& ds) { return !ds.Polarization && ds.Characteristic == chDecay; });
    const bool polarizedConstant =
        some([](const TFluorDataSet& ds) { return ds.Polarization && ds.Characteristic == chDecay; });
    const bool reference = some([](const TFluorDataSet& ds) { return ds.Convolution && ds.IsReference; });

    const struct {
        TInstrumentParameter P;
        bool Wanted;
    } table[] = {
        {{"Delta", 0, -10, 10, true, TInstrumentParameter::Scatter}, scatter},
        {{"b", 0, 0, 10, true, TInstrumentParameter::Scatter}, scatter},
        {{"Gamma", 0, 0, 10000, true, TInstrumentParameter::Background}, background},
        {{"Gamma_par", 0, 0, 10000, true, TInstrumentParameter::Background}, polarizedBackground},
        {{"Gamma_perp", 0, 0, 10000, true, TInstrumentParameter::Background}, polarizedBackground},
        {{"c", 0, 0, 10000, true, TInstrumentParameter::None}, constant},
        {{"c_par", 0, 0, 10000, true, TInstrumentParameter::None}, polarizedConstant},
        {{"c_perp", 0, 0, 10000, true, TInstrumentParameter::None}, polarizedConstant},
        {{"tau_ref", 1, 0, 10000, false, TInstrumentParameter::None}, reference},
    };

    // Counts the wanted rows seen so far, so wanted instrument parameters go to the front of
    // Parameters in table order. With only scatter and constant wanted, a list without them gets
    // Delta at 0, b at 1 and c at 2.
    int position = 0;
    for (const auto& row : table) {
        // Found by name. An existing wanted parameter is kept as it is, value and margins
        // included.
        TParameter* existing = ParameterWithName(row.P.Name);
        if (!row.Wanted) {
            if (existing != nullptr) DeleteParameter(IndexOfParameter(existing));
            continue;
        }
        if (existing == nullptr) {
            auto parameter = std::make_unique<TParameter>();
            parameter->Name = row.P.Name;
            parameter->SetValue(row.P.Value);
            if (row.P.SetLeft) parameter->SetLeftMargin(row.P.Left);
            parameter->SetRightMargin(row.P.Right);
            if (row.P.Closure == TInstrumentParameter::Scatter)
                parameter->OnValueChange = [this] {
                    for (TFluorDataSet* ds : DataSets)
                        if (ds->Convolution) ds->RecalculateScatterData();
                };
            else if (row.P.Closure == TInstrumentParameter::Background)
                parameter->OnValueChange = [this] {
                    for (TFluorDataSet* ds : DataSets)
                        if (ds->Background) ds->RecalculateBackgroundData();
                };
            AddParameter(std::move(parameter), position);
        }
        // Existing parameters count too, so a new one lands after the wanted rows above it.
        ++position;
    }
}

void TTheoreticalModel::CreateAnisotropyParameters()
{
    // Adds no parameters; only starting values are set, and only when they can be estimated.
    if (CanEstimateAnisotropy()) SetAnisotropyInitialValues();
}

void TTheoreticalModel::SetInitialValues()
{
    using TCondition = bool (*)(const TFluorDataSet&);
    using TValue = double (*)(const TFluorDataSet&);
    // The lambdas capture nothing, so they convert to the plain function pointers of the static
    // table.
    static const struct {
        const char* Name;
        TCondition Condition;
        TValue Value;
    } table[] = {
        {"Delta", [](const TFluorDataSet& d) { return d.Convolution && !d.Polarization; },
         [](const TFluorDataSet& d) { return d.MainShift; }},
        {"Delta_par", [](const TFluorDataSet& d) { return d.Convolution && d.Polarization; },
         [](const TFluorDataSet& d) { return d.MainShift; }},
        {"Delta_perp", [](const TFluorDataSet& d) { return d.Convolution && d.Polarization; },
         [](const TFluorDataSet& d) { return d.AddShift; }},
        {"b", [](const TFluorDataSet& d) { return d.Convolution && !d.Polarization; },
         [](const TFluorDataSet& d) { return d.MainDarkNoise; }},
        {"b_par", [](const TFluorDataSet& d) { return d.Convolution && d.Polarization; },
         [](const TFluorDataSet& d) { return d.MainDarkNoise; }},
        {"b_perp", [](const TFluorDataSet& d) { return d.Convolution && d.Polarization; },
         [](const TFluorDataSet& d) { return d.AddDarkNoise; }},
        {"Gamma", [](const TFluorDataSet& d) { return d.Background && !d.Polarization; },
         [](const TFluorDataSet& d) { return d.BMainFactor; }},
        {"Gamma_par", [](const TFluorDataSet& d) { return d.Background && d.Polarization; },
         [](const TFluorDataSet& d) { return d.BMainFactor; }},
        {"Gamma_perp", [](const TFluorDataSet& d) { return d.Background && d.Polarization; },
         [](const TFluorDataSet& d) { return d.BAddFactor; }},
        {"c", [](const TFluorDataSet& d) { return !d.Polarization; },
         [](const TFluorDataSet& d) { return d.MainTUBackground; }},
        {"c_par", [](const TFluorDataSet& d) { return d.Polarization; },
         [](const TFluorDataSet& d) { return d.MainTUBackground; }},
        {"c_perp", [](const TFluorDataSet& d) { return d.Polarization; },
         [](const TFluorDataSet& d) { return d.AddTUBackground; }},
        {"tau_ref", [](const TFluorDataSet& d) { return d.Convolution && d.IsReference; },
         [](const TFluorDataSet& d) { return d.ReferenceLifeTime; }},
    };
    for (const auto& row : table) {
        TParameter* parameter = ParameterWithName(row.Name);
        // Rows whose parameter does not exist are skipped, as are fixed parameters.
        if (parameter == nullptr || parameter->Fixed) continue;
        double sum = 0;
        int count = 0;
        for (const TFluorDataSet* ds : DataSets)
            if (row.Condition(*ds)) {
                sum += row.Value(*ds);
                ++count;
            }
        // Each value is the mean over the matching data sets. Values 1.0 and 3.0 give 2.0, and no
        // match gives 0. It then passes through SetValueInsideMargins, which throws when data
        // values make the mean NaN.
        SetValueInsideMargins(parameter, count == 0 ? 0.0 : sum / count);
    }
}
