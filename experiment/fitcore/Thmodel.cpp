// The model as an object: construction, the analysis switches, the model's
// own properties, invalidation and the small list accessors.

#include <algorithm>
#include <memory>

#include "framework/Baseconstraint.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

TTheoreticalModel::~TTheoreticalModel()
{
    // Data sets are unlinked before the parameters go, so none of them is still attached while its
    // model's lists are deleted below.
    DetachAllDataSets();
    // The derived part is gone: these run the base's own bodies, which is
    // all that owns anything here.
    if (FluorescenceAnalysis) {
        // The flag goes off before the drop, as SetFluorescenceAnalysis(false) would leave it, and
        // false skips RemoveProperties, whose IsFluorescenceModel query is pure virtual in this
        // class.
        FluorescenceAnalysis = false;
        DropFluorescence(false);
    }
    // The qualified call also deletes AnisotropyParameterProperties and the anisotropy constraints
    // through the base body, without virtual dispatch.
    if (AnisotropyAnalysis) TTheoreticalModel::SetAnisotropyAnalysis(false);
    FreeFitArrays();
    FreeDoubleArray(Derivatives);
    FitModels.clear();
    FreeWorkArrays();
}

void TTheoreticalModel::BuildInfoDescriptor(TInfoDescriptorNode* node)
{
    TBaseObject::BuildInfoDescriptor(node);
    node->Caption = "Model";
}

std::string TTheoreticalModel::GetName() const
{
    return Name.empty() ? NamePrefix + GetType() : NamePrefix + Name + " (" + GetType() + ")";
}

bool TTheoreticalModel::ReadyForAnalysis(std::string& reason)
{
    return TBaseObject::ReadyForAnalysis(reason);
}

void TTheoreticalModel::Invalidate()
{
    // While Modified is set only the base invalidation runs: the data sets are not told again and
    // no deviation is reset.
    if (Modified) {
        TBaseObject::Invalidate();
        return;
    }
    for (TFluorDataSet* dataSet : DataSets) dataSet->ModelSettingsChanged();
    // With confidence intervals wanted, the deviations of every free parameter go back to "-", as
    // they no longer belong to the settings; fixed parameters keep theirs.
    if (CIAnalysis) {
        auto reset = [](std::vector<TParameter*>* list) {
            if (list == nullptr) return;
            for (TParameter* parameter : *list) {
                if (parameter->Fixed) continue;
                parameter->LeftDeviation = "-";
                parameter->RightDeviation = "-";
            }
        };
        // Each list is reset only while its analysis is on; an analysis that is off has a null
        // list, which the lambda also tolerates.
        if (FluorescenceAnalysis) reset(Parameters);
        if (AnisotropyAnalysis) reset(AnisotropyParameters);
    }
    TBaseObject::Invalidate();
}

void TTheoreticalModel::Update()
{
    TBaseObject::Update();
}

bool TTheoreticalModel::OwnsParameter(TParameter* parameter)
{
    // The list is picked by the parameter's own analysis type: a Fluorescence parameter is
    // searched among Parameters, any other type among AnisotropyParameters.
    const std::vector<TParameter*>* list =
        parameter->GetAnalysisType() == TParameterAnalysisType::Fluorescence ? Parameters : AnisotropyParameters;
    // An analysis that is off has no list, so nothing can be owned in it.
    if (list == nullptr) return false;
    return std::find(list->begin(), list->end(), parameter) != list->end();
}

int TTheoreticalModel::AddFitModel(TTheoreticalModel* model)
{
    // Adding is idempotent: with FitModels [A, B], adding B returns 1 and changes nothing, while
    // adding C appends it and returns 2.
    auto it = std::find(FitModels.begin(), FitModels.end(), model);
    if (it != FitModels.end()) return static_cast<int>(it - FitModels.begin());
    FitModels.push_back(model);
    return static_cast<int>(FitModels.size()) - 1;
}

int TTheoreticalModel::RemoveFitModel(TTheoreticalModel* model)
{
    auto it = std::find(FitModels.begin(), FitModels.end(), model);
    // The result is the position the model had before the erase, or -1 when absent; later entries
    // move down by one, so indexes taken earlier for them no longer hold.
    if (it == FitModels.end()) return -1;
    const int index = static_cast<int>(it - FitModels.begin());
    FitModels.erase(it);
    return index;
}

namespace {

template <typename T>
T* ItemOf(const std::vector<T*>* list, int i)
{
    // A null list, as when its analysis is off, counts as empty, so every index raises EListError
    // carrying that index.
    if (list == nullptr || i < 0 || static_cast<std::size_t>(i) >= list->size()) throw rtl::EListError(i);
    return (*list)[static_cast<std::size_t>(i)];
}

}  // namespace

TParameter* TTheoreticalModel::Parameter(int i)
{
    return ItemOf(Parameters, i);
}

TParameter* TTheoreticalModel::AnisotropyParameter(int i)
{
    return ItemOf(AnisotropyParameters, i);
}

TBaseConstraint* TTheoreticalModel::Constraint(int i)
{
    return ItemOf(Constraints, i);
}

TBaseConstraint* TTheoreticalModel::AnisotropyConstraint(int i)
{
    return ItemOf(AnisotropyConstraints, i);
}

int TTheoreticalModel::ReservedCount()
{
    return 2;
}

void TTheoreticalModel::SetAnisotropyInitialValues() {}

// The base has no sub-models: creating one does nothing, SubModel gives null and SubModelCount 0.
void TTheoreticalModel::CreateSubModel(const std::string&, int) {}

TTheoreticalModel* TTheoreticalModel::SubModel(int)
{
    return nullptr;
}

int TTheoreticalModel::SubModelCount()
{
    return 0;
}

void TTheoreticalModel::SetParameterGroups(std::vector<TParametersGroup*>* groups)
{
    // Only the pointer is kept; GroupOfParameter and RemoveFromGroups search whatever list it
    // points to.
    ParameterGroups = groups;
}

int TTheoreticalModel::ParameterCount()
{
    return Parameters == nullptr ? 0 : static_cast<int>(Parameters->size());
}

int TTheoreticalModel::AnisotropyParameterCount()
{
    return AnisotropyParameters == nullptr ? 0 : static_cast<int>(AnisotropyParameters->size());
}

bool TTheoreticalModel::CanEstimateAnisotropy() const
{
    // No data sets means no estimate; with anisotropy analysis off (null list) and at least one
    // data set the answer is true, while any fixed anisotropy parameter makes it false.
    if (DataSets.empty()) return false;
    if (AnisotropyParameters != nullptr)
        for (const TParameter* parameter : *AnisotropyParameters)
            if (parameter->Fixed) return false;
    return true;
}

// ---------------------------------------------------------------- switches

void TTheoreticalModel::SetFluorescenceAnalysis(bool on)
{
    // An unchanged value returns at once, so repeating a call re-creates no parameters and
    // properties.
    if (on == FluorescenceAnalysis) return;
    FluorescenceAnalysis = on;
    if (on) {
        DropHeldConstraints(true);
        // Lists that already exist are kept; CreateParameters needs both lists in place before it
        // runs.
        if (Constraints == nullptr) Constraints = new std::vector<TBaseConstraint*>;
        if (Parameters == nullptr) Parameters = new std::vector<TParameter*>;
        CreateParameters();
        CreateProperties();
        return;
    }
    DropFluorescence(true);
}

void TTheoreticalModel::DropFluorescence(bool removeProperties)
{
    if (Parameters != nullptr) {
        while (!Parameters->empty()) DeleteParameter(0);
        delete Parameters;
        Parameters = nullptr;
        // Not from the destructor: the kind queries are gone by then, and
        // the base object drops every property anyway.
        if (removeProperties) RemoveProperties();
    }
    if (Constraints != nullptr) {
        while (!Constraints->empty()) {
            // The front pointer is copied into a local because DeleteConstraint takes the pointer
            // by reference; the call itself must take the entry out of Constraints for the loop to
            // end.
            TBaseConstraint* constraint = Constraints->front();
            DeleteConstraint(constraint);
        }
        delete Constraints;
        Constraints = nullptr;
    }
}

void TTheoreticalModel::SetAnisotropyAnalysis(bool on)
{
    if (on == AnisotropyAnalysis) return;
    AnisotropyAnalysis = on;
    if (on) {
        // Switching on drops the held stored anisotropy constraints, then makes sure all three
        // lists exist before CreateAnisotropyParameters fills them.
        DropHeldConstraints(false);
        if (AnisotropyConstraints == nullptr) AnisotropyConstraints = new std::vector<TBaseConstraint*>;
        if (AnisotropyParameters == nullptr) AnisotropyParameters = new std::vector<TParameter*>;
        if (AnisotropyParameterProperties == nullptr) AnisotropyParameterProperties = new std::vector<TDoubleProperty*>;
        CreateAnisotropyParameters();
        return;
    }
    if (AnisotropyParameters != nullptr) {
        while (!AnisotropyParameters->empty()) DeleteAnisotropyParameter(0);
        delete AnisotropyParameters;
        AnisotropyParameters = nullptr;
        // The property list goes only together with the parameter list: it is deleted inside the
        // same null check.
        delete AnisotropyParameterProperties;
        AnisotropyParameterProperties = nullptr;
    }
    if (AnisotropyConstraints != nullptr) {
        while (!AnisotropyConstraints->empty()) {
            TBaseConstraint* constraint = AnisotropyConstraints->front();
            DeleteAnisotropyConstraint(constraint);
        }
        delete AnisotropyConstraints;
        AnisotropyConstraints = nullptr;
    }
}

namespace {

// Moves the property out of one owning list into another.
void MoveProperty(std::vector<std::unique_ptr<TProperty>>& from, std::vector<std::unique_ptr<TProperty>>& to,
                  TProperty* property)
{
    auto it = std::find_if(from.begin(), from.end(), [property](const auto& p) { return p.get() == property; });
    // A property not found in `from` stays where it is, so moving one twice does nothing the
    // second time.
    if (it == from.end()) return;
    to.push_back(std::move(*it));
    from.erase(it);
}

}  // namespace

void TTheoreticalModel::SetAnisotropyFit(bool on)
{
    if (on == AnisotropyFit) return;
    AnisotropyFit = on;
    if (on) {
        // Turning the fit on shows the anisotropy value properties among the parameter properties,
        // appends the anisotropy parameters to the optimisation list and adds the AnisAutoInit
        // switch; turning it off undoes these three steps.
        if (AnisotropyParameterProperties != nullptr)
            for (TDoubleProperty* property : *AnisotropyParameterProperties)
                MoveProperty(HiddenAnisotropyProperties, ParameterProperties, property);
        if (OptimizationList != nullptr && AnisotropyParameters != nullptr)
            for (TParameter* parameter : *AnisotropyParameters) OptimizationList->push_back(parameter);
        CreateAnisotropyProperties();
        return;
    }
    if (AnisotropyParameterProperties != nullptr)
        for (TDoubleProperty* property : *AnisotropyParameterProperties)
            MoveProperty(ParameterProperties, HiddenAnisotropyProperties, property);
    if (OptimizationList != nullptr && AnisotropyParameters != nullptr)
        for (TParameter* parameter : *AnisotropyParameters) {
            auto it = std::find(OptimizationList->begin(), OptimizationList->end(), parameter);
            if (it != OptimizationList->end()) OptimizationList->erase(it);
            // Leaving the fit also takes a grouped anisotropy parameter out of its parameter
            // group.
            if (parameter->InGroup) RemoveFromGroups(parameter);
        }
    RemoveAnisotropyProperties();
}

void TTheoreticalModel::SetOptimizationList(TFitParameterList* list)
{
    if (list == OptimizationList) return;
    if (OptimizationList != nullptr) {
        // For the old list, a parameter found there is erased from it; one not found there is
        // taken out of its parameter group instead.
        auto takeOut = [this](std::vector<TParameter*>* parameters) {
            if (parameters == nullptr) return;
            for (TParameter* parameter : *parameters) {
                auto it = std::find(OptimizationList->begin(), OptimizationList->end(), parameter);
                if (it != OptimizationList->end())
                    OptimizationList->erase(it);
                else
                    RemoveFromGroups(parameter);
            }
        };
        takeOut(Parameters);
        takeOut(AnisotropyParameters);
    }
    OptimizationList = list;
    if (list == nullptr) return;
    // The new list receives every fluorescence parameter first and then every anisotropy
    // parameter, in their list order.
    if (Parameters != nullptr)
        for (TParameter* parameter : *Parameters) list->push_back(parameter);
    if (AnisotropyParameters != nullptr)
        for (TParameter* parameter : *AnisotropyParameters) list->push_back(parameter);
}

void TTheoreticalModel::RemoveFromGroups(TParameter* parameter)
{
    // The first group whose ParameterIndex finds the parameter is the one changed; with no groups
    // or no match nothing happens.
    if (TParametersGroup* group = GroupOfParameter(parameter)) group->DeleteParameter(parameter);
}

TParametersGroup* TTheoreticalModel::GroupOfParameter(const TParameter* parameter) const
{
    if (ParameterGroups == nullptr) return nullptr;
    for (TParametersGroup* group : *ParameterGroups)
        if (group->ParameterIndex(parameter) >= 0) return group;
    return nullptr;
}

// ---------------------------------------------------------------- properties

namespace {

std::unique_ptr<TBooleanProperty> NewSwitch(const std::string& name, const bool* field,
                                            std::function<void(bool)> setter, bool recalculate)
{
    auto property = std::make_unique<TBooleanProperty>();
    property->SetName(name);
    // The property reads the field through the pointer and writes through the setter, so the
    // model's Set… method, with its side effects, runs on every edit.
    property->SetValuePointer(field, std::move(setter));
    property->EditorKind = pekFixedList;
    property->RecalculateOnChange = recalculate;
    return property;
}

void RemovePropertyNamed(std::vector<std::unique_ptr<TProperty>>& properties, const std::string& name)
{
    // Only the first property of that name is removed; a name that is not present changes nothing.
    auto it = std::find_if(properties.begin(), properties.end(), [&name](const auto& p) { return p->Name() == name; });
    if (it != properties.end()) properties.erase(it);
}

}  // namespace

void TTheoreticalModel::CreateProperties()
{
    Properties.emplace_back(NewSwitch(
        "AutoInit", &AutoInit, [this](bool on) { SetAutoInit(on); }, true));
    // "Use convolution" and "Use background" exist only for fluorescence models; RemoveProperties
    // makes the same test so that it removes exactly the names added here.
    if (!IsFluorescenceModel()) return;
    Properties.emplace_back(NewSwitch(
        "Use convolution", &UseConvolution, [this](bool on) { SetUseConvolution(on); }, true));
    Properties.emplace_back(NewSwitch(
        "Use background", &UseBackground, [this](bool on) { SetUseBackground(on); }, true));
}

void TTheoreticalModel::RemoveProperties()
{
    RemovePropertyNamed(Properties, "AutoInit");
    if (!IsFluorescenceModel()) return;
    RemovePropertyNamed(Properties, "Use convolution");
    RemovePropertyNamed(Properties, "Use background");
}

void TTheoreticalModel::CreateAnisotropyProperties()
{
    // Unlike the other switches, AnisAutoInit is created with RecalculateOnChange off.
    Properties.emplace_back(NewSwitch(
        "AnisAutoInit", &AnisAutoInit, [this](bool on) { SetAnisAutoInit(on); }, false));
}

void TTheoreticalModel::RemoveAnisotropyProperties()
{
    RemovePropertyNamed(Properties, "AnisAutoInit");
}

void TTheoreticalModel::SetAutoInit(bool on)
{
    if (on == AutoInit) return;
    AutoInit = on;
    // The parameters are re-created only while fluorescence analysis is on, since Parameters is
    // null otherwise.
    if (FluorescenceAnalysis) CreateParameters();
}

void TTheoreticalModel::SetAnisAutoInit(bool on)
{
    if (on == AnisAutoInit) return;
    AnisAutoInit = on;
    if (AnisotropyAnalysis) CreateAnisotropyParameters();
}

void TTheoreticalModel::SetUseConvolution(bool on)
{
    if (on == UseConvolution) return;
    UseConvolution = on;
    // A changed value re-runs CreateParameters whatever FluorescenceAnalysis is, so the instrument
    // parameters follow the switch at once.
    CreateParameters();
}

void TTheoreticalModel::SetUseBackground(bool on)
{
    if (on == UseBackground) return;
    UseBackground = on;
    // As with convolution, only an actual change re-runs CreateParameters; setting the same value
    // does nothing.
    CreateParameters();
}
