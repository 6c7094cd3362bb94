/*
 * Implements the containers, the data units and the analysis descriptor. A container holds its
 * data set and result parameters. A unit holds named containers, looked up without regard to
 * letter case. The descriptor owns the units and one model line per container name of the initial
 * unit. That unit's add and delete events call back into the descriptor, which creates and frees
 * each model through DllLoader. SetModelName swaps the model type, rebuilds the lines from the
 * initial unit's current containers and marks every container of every unit as not analysed.
 */
#include <algorithm>

#include "Analysisdescriptor.h"
#include "Datacontainer.h"
#include "Dataunit.h"
#include "Dllloader.h"
#include "Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

// --- TDataContainer ---

TDataContainer::TDataContainer() : DataSet(std::make_unique<TFluorDataSet>()) {}

TDataContainer::~TDataContainer()
{
    DataSet.reset();
    ClearParameters();
}

TParameter* TDataContainer::AddParameter()
{
    parameters_.push_back(std::make_unique<TParameter>());
    return parameters_.back().get();
}

TParameter* TDataContainer::FindParameter(const std::string& name) const
{
    for (const auto& parameter : parameters_)
        if (parameter->Name == name) return parameter.get();
    return nullptr;
}

TParameter* TDataContainer::GetParameter(int i) const
{
    if (i < 0 || i >= GetParametersCount()) return nullptr;
    return parameters_[static_cast<std::size_t>(i)].get();
}

void TDataContainer::DeleteParameter(int i)
{
    // GetParameter doubles as the range check: null means i is outside the list, so nothing is
    // erased.
    if (GetParameter(i) == nullptr) return;
    parameters_.erase(parameters_.begin() + i);
}

void TDataContainer::ClearParameters()
{
    parameters_.clear();
}

// --- TDataUnit ---

TDataUnit::~TDataUnit()
{
    DeleteContainers();
}

int TDataUnit::IndexOfContainer(const std::string& name) const
{
    // rtl::SameText makes "Sample" and "SAMPLE" the same container; the first match wins.
    for (std::size_t i = 0; i < containers_.size(); ++i)
        if (rtl::SameText(containers_[i].name, name)) return static_cast<int>(i);
    return -1;
}

TDataContainer* TDataUnit::AddContainer(const std::string& name)
{
    // An existing name in any letter case returns that container; the event does not run again and
    // the first spelling is kept.
    if (TDataContainer* existing = FindContainer(name)) return existing;
    containers_.push_back({name, std::make_unique<TDataContainer>()});
    TDataContainer* container = containers_.back().container.get();
    // The event runs once the container is already in the list, so a handler that looks the name
    // up finds it.
    if (OnContainerAdded) OnContainerAdded(name);
    return container;
}

TDataContainer* TDataUnit::FindContainer(const std::string& name) const
{
    const int index = IndexOfContainer(name);
    return index < 0 ? nullptr : containers_[static_cast<std::size_t>(index)].container.get();
}

std::string TDataUnit::GetContainerName(int i) const
{
    if (i < 0 || i >= GetContainersCount()) throw rtl::EListError(i);
    return containers_[static_cast<std::size_t>(i)].name;
}

TDataContainer* TDataUnit::GetContainer(int i) const
{
    if (i < 0 || i >= GetContainersCount()) throw rtl::EListError(i);
    return containers_[static_cast<std::size_t>(i)].container.get();
}

void TDataUnit::DeleteContainer(const std::string& name)
{
    const int index = IndexOfContainer(name);
    if (index < 0) return;
    // The event gets the name as it was added, whatever case was asked for.
    const std::string stored = containers_[static_cast<std::size_t>(index)].name;
    // The container, and with it its data set, is destroyed before the event runs; for the initial
    // unit the event then frees the model, so the data set is gone before its model.
    std::unique_ptr<TDataContainer> container = std::move(containers_[static_cast<std::size_t>(index)].container);
    containers_.erase(containers_.begin() + index);
    container.reset();
    if (OnContainerDeleted) OnContainerDeleted(stored);
}

void TDataUnit::DeleteContainers()
{
    while (!containers_.empty()) DeleteContainer(containers_.front().name);
}

bool TDataUnit::IsAnalyzed() const
{
    // A unit with no containers counts as analysed, since all_of is true on an empty range.
    return std::all_of(containers_.begin(), containers_.end(),
                       [](const TEntry& entry) { return entry.container->Analyzed; });
}

// --- TAnalysisDescriptor ---

TAnalysisDescriptor::~TAnalysisDescriptor()
{
    ClearDataUnits();
    // Models whose initial unit was never deleted through ClearDataUnits
    // cannot exist; a line left here would be one without a container.
    for (TModelLine& line : models_) FreeModel(line.model);
    models_.clear();
}

TDataUnit* TAnalysisDescriptor::AddDataUnit(const std::string& name)
{
    if (TDataUnit* existing = FindDataUnit(name)) return existing;
    auto unit = std::make_unique<TDataUnit>();
    unit->Name = name;
    // Only the unit whose name equals InitialDataUnitName exactly gets the events. They capture
    // this, so such a unit must not outlive the descriptor.
    if (name == InitialDataUnitName) {
        unit->OnContainerAdded = [this](const std::string& container) { OnInitialContainerAdded(container); };
        unit->OnContainerDeleted = [this](const std::string& container) { OnInitialContainerDeleted(container); };
    }
    dataUnits_.push_back(std::move(unit));
    return dataUnits_.back().get();
}

TDataUnit* TAnalysisDescriptor::FindDataUnit(const std::string& name) const
{
    // Exact, case-sensitive comparison, unlike container names; a linear walk that returns the
    // first match.
    for (const auto& unit : dataUnits_)
        if (unit->Name == name) return unit.get();
    return nullptr;
}

TDataUnit* TAnalysisDescriptor::GetDataUnit(int i) const
{
    if (i < 0 || i >= GetDataUnitsCount()) throw rtl::EListError(i);
    return dataUnits_[static_cast<std::size_t>(i)].get();
}

int TAnalysisDescriptor::IndexOfDataUnit(const TDataUnit* unit) const
{
    for (std::size_t i = 0; i < dataUnits_.size(); ++i)
        if (dataUnits_[i].get() == unit) return static_cast<int>(i);
    return -1;
}

void TAnalysisDescriptor::DeleteDataUnit(int i)
{
    if (i < 0 || i >= GetDataUnitsCount()) throw rtl::EListError(i);
    // Out of the list first: the unit's deletion events may look units up.
    std::unique_ptr<TDataUnit> unit = std::move(dataUnits_[static_cast<std::size_t>(i)]);
    dataUnits_.erase(dataUnits_.begin() + i);
    unit.reset();
}

void TAnalysisDescriptor::ClearDataUnits()
{
    while (!dataUnits_.empty()) DeleteDataUnit(0);
}

int TAnalysisDescriptor::IndexOfModelLine(const std::string& name) const
{
    // Model lines are matched without regard to case, the same way as container names.
    for (std::size_t i = 0; i < models_.size(); ++i)
        if (rtl::SameText(models_[i].name, name)) return static_cast<int>(i);
    return -1;
}

TTheoreticalModel* TAnalysisDescriptor::GetModel(const std::string& containerName) const
{
    const int index = IndexOfModelLine(containerName);
    return index < 0 ? nullptr : models_[static_cast<std::size_t>(index)].model;
}

TTheoreticalModel* TAnalysisDescriptor::CreateModel() const
{
    if (DllLoader == nullptr) throw rtl::Exception("The plug-in loader has not been created");
    // The type comes from modelName_, so a caller must store the new name before asking for
    // models.
    TTheoreticalModel* model = DllLoader->CreateModel(modelName_);
    // A plug-in that returns null leaves a line with a null model, which GetModel reports as none.
    if (model != nullptr) model->SetFluorescenceAnalysis(true);
    return model;
}

void TAnalysisDescriptor::FreeModel(TTheoreticalModel*& model)
{
    if (model == nullptr) return;
    // Without the loader (destroyed out of order at shutdown) the model's
    // library cannot be reached; the model is left to the library's unload.
    if (DllLoader == nullptr) {
        model = nullptr;
        return;
    }
    DllLoader->FreeModel(model);
}

void TAnalysisDescriptor::SetModelName(const std::string& name)
{
    if (name == modelName_) return;
    // The old models are freed before the new ones are made; models of both types never exist at
    // once.
    for (TModelLine& line : models_) FreeModel(line.model);
    models_.clear();
    // This must come before the loop below, because CreateModel reads modelName_.
    modelName_ = name;
    // One model for every container of the initial unit, also for those
    // added while no model was chosen.
    if (!name.empty())
        if (const TDataUnit* initial = FindDataUnit(InitialDataUnitName))
            for (int i = 0; i < initial->GetContainersCount(); ++i)
                models_.push_back({initial->GetContainerName(i), CreateModel()});
    // Every container of every unit, not just the initial one, must be fitted again with the new
    // model type.
    for (const auto& unit : dataUnits_)
        for (int i = 0; i < unit->GetContainersCount(); ++i) unit->GetContainer(i)->Analyzed = false;
}

void TAnalysisDescriptor::OnInitialContainerAdded(const std::string& name)
{
    // With no type chosen no line is made; SetModelName creates one for this container later.
    if (modelName_.empty()) return;
    const int index = IndexOfModelLine(name);
    // A line that already has a model is kept; only a missing line or a null model leads to a new
    // one.
    if (index >= 0 && models_[static_cast<std::size_t>(index)].model != nullptr) return;
    TTheoreticalModel* model = CreateModel();
    // A line left without a model gets the new one, so GetModel finds it.
    if (index >= 0)
        models_[static_cast<std::size_t>(index)].model = model;
    else
        models_.push_back({name, model});
}

void TAnalysisDescriptor::OnInitialContainerDeleted(const std::string& name)
{
    if (name.empty()) return;
    const int index = IndexOfModelLine(name);
    if (index < 0) return;
    TTheoreticalModel* model = models_[static_cast<std::size_t>(index)].model;
    // The line is erased before the model is freed, so GetModel cannot hand out a model that is
    // being freed.
    models_.erase(models_.begin() + index);
    FreeModel(model);
}
