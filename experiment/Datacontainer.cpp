#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <string>

#include "experiment/Analysisdescriptor.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"
#include "rtl/Room.h"
#include "rtl/Scopeguard.h"

namespace {

// A step that ran code of a model plug-in and failed. Only what the
// exception said is kept: handing a model back may unload the library the
// exception object came from, so that object must be gone first.
struct TFailure {
    bool Failed = false;
    bool OutOfMemory = false;
    std::string Message;
};

template <typename TStep>
TFailure Attempt(TStep&& step)
{
    TFailure failure;
    try {
        step();
    } catch (const std::bad_alloc&) {
        failure.Failed = failure.OutOfMemory = true;
    } catch (const std::exception& e) {
        failure.Failed = true;
        failure.Message = e.what();
    } catch (...) {
        failure.Failed = true;
        failure.Message = "The model could not be created";
    }
    return failure;
}

[[noreturn]] void Raise(const TFailure& failure)
{
    if (failure.OutOfMemory) throw std::bad_alloc();
    throw rtl::Exception(failure.Message);
}

}  // namespace

// --- TDataContainer ---

TDataContainer::TDataContainer() : DataSet(std::make_unique<TFluorDataSet>()) {}

TDataContainer::~TDataContainer()
{
    DataSet.reset();
    ClearParameters();
}

TParameter* TDataContainer::AddParameter()
{
    Parameters.push_back(std::make_unique<TParameter>());
    return Parameters.back().get();
}

TParameter* TDataContainer::FindParameter(const std::string& name) const
{
    for (const auto& parameter : Parameters)
        if (parameter->Name == name) return parameter.get();
    return nullptr;
}

TParameter* TDataContainer::GetParameter(int i) const
{
    if (i < 0 || i >= GetParametersCount()) return nullptr;
    return Parameters[static_cast<std::size_t>(i)].get();
}

void TDataContainer::DeleteParameter(int i)
{
    if (GetParameter(i) == nullptr) return;
    Parameters.erase(Parameters.begin() + i);
}

void TDataContainer::ClearParameters()
{
    Parameters.clear();
}

void TDataContainer::SwapParameters(std::vector<std::unique_ptr<TParameter>>& parameters) noexcept
{
    Parameters.swap(parameters);
}

// --- TDataUnit ---

TDataUnit::~TDataUnit()
{
    DeleteContainers();
}

int TDataUnit::IndexOfContainer(const std::string& name) const
{
    for (std::size_t i = 0; i < Containers.size(); ++i)
        if (rtl::SameText(Containers[i].Name, name)) return static_cast<int>(i);
    return -1;
}

TDataContainer* TDataUnit::AddContainer(const std::string& name)
{
    if (TDataContainer* existing = FindContainer(name)) return existing;
    Containers.push_back({name, std::make_unique<TDataContainer>()});
    TDataContainer* container = Containers.back().Container.get();
    if (OnContainerAdded) {
        // A container whose event failed (its model could not be made) is
        // taken out again, so that adding it once more runs the event again
        // instead of returning a container that never got its model. Taking
        // it out only moves the entries after it.
        rtl::TScopeGuard added([this, container] {
            const auto entry = std::find_if(Containers.begin(), Containers.end(),
                                            [&](const TEntry& e) { return e.Container.get() == container; });
            if (entry != Containers.end()) Containers.erase(entry);
        });
        OnContainerAdded(name);
        added.Commit();
    }
    return container;
}

TDataContainer* TDataUnit::FindContainer(const std::string& name) const
{
    const int index = IndexOfContainer(name);
    return index < 0 ? nullptr : Containers[static_cast<std::size_t>(index)].Container.get();
}

std::string TDataUnit::GetContainerName(int i) const
{
    if (i < 0 || i >= GetContainersCount()) throw rtl::EListError(i);
    return Containers[static_cast<std::size_t>(i)].Name;
}

TDataContainer* TDataUnit::GetContainer(int i) const
{
    if (i < 0 || i >= GetContainersCount()) throw rtl::EListError(i);
    return Containers[static_cast<std::size_t>(i)].Container.get();
}

void TDataUnit::DeleteContainer(const std::string& name)
{
    const int index = IndexOfContainer(name);
    if (index < 0) return;
    // The event gets the name as it was added, whatever case was asked for.
    const std::string stored = Containers[static_cast<std::size_t>(index)].Name;
    std::unique_ptr<TDataContainer> container = std::move(Containers[static_cast<std::size_t>(index)].Container);
    Containers.erase(Containers.begin() + index);
    container.reset();
    if (OnContainerDeleted) OnContainerDeleted(stored);
}

void TDataUnit::DeleteContainers()
{
    while (!Containers.empty()) DeleteContainer(Containers.front().Name);
}

bool TDataUnit::IsAnalyzed() const
{
    return std::all_of(Containers.begin(), Containers.end(),
                       [](const TEntry& entry) { return entry.Container->Analyzed; });
}

namespace {

void DropResult(TDataContainer& container)
{
    container.Analyzed = false;
    container.FitFailure.clear();
    container.EndedOnMargin.clear();
}

bool Unlinked(const TBaseObject& object)
{
    return object.InvalidateLinks().empty() && object.UpdateLinks().empty() && object.InfoDescriptorCount() == 0;
}

}  // namespace

bool TDataUnit::StandsAlone() const
{
    if (OnContainerAdded || OnContainerDeleted) return false;
    for (const TEntry& entry : Containers) {
        const TDataContainer& container = *entry.Container;
        if (const TFluorDataSet* ds = container.DataSet.get();
            ds != nullptr && (ds->Model != nullptr || !Unlinked(*ds)))
            return false;
        for (int i = 0; i < container.GetParametersCount(); ++i)
            if (!Unlinked(*container.GetParameter(i))) return false;
    }
    return true;
}

void TDataUnit::MarkNotAnalysed()
{
    for (TEntry& entry : Containers) DropResult(*entry.Container);
}

void TDataUnit::MarkNotAnalysed(const std::string& containerName)
{
    if (TDataContainer* container = FindContainer(containerName)) DropResult(*container);
}

// --- TAnalysisDescriptor ---

TAnalysisDescriptor::~TAnalysisDescriptor()
{
    ClearDataUnits();
    // Models whose initial unit was never deleted through ClearDataUnits
    // cannot exist; a line left here would be one without a container.
    for (TModelLine& line : Models) FreeModel(line.Model);
    Models.clear();
}

TDataUnit* TAnalysisDescriptor::AddDataUnit(const std::string& name)
{
    if (TDataUnit* existing = FindDataUnit(name)) return existing;
    // The room for the unit's leaving is made before anything changes
    // (Leaving holds nothing between removals: its room is all it has; a
    // removal makes it again for the units that stay).
    rtl::ReserveRoom(Leaving, DataUnits.size() + 1);
    auto unit = std::make_unique<TDataUnit>();
    unit->Name = name;
    if (name == InitialDataUnitName) {
        unit->OnContainerAdded = [this](const std::string& container) { OnInitialContainerAdded(container); };
        unit->OnContainerDeleted = [this](const std::string& container) { OnInitialContainerDeleted(container); };
    }
    TDataUnit* added = unit.get();
    // Whole or not at all: a unit in the list whose place or name the
    // indexes lack is not found, and the next add of its name makes a second
    // one. The list has its room before the place is taken, so that nothing
    // fails after it; the name index cannot fail.
    rtl::ReserveRoom(DataUnits);
    Positions.emplace(added, DataUnits.size());
    DataUnits.push_back(std::move(unit));
    IndexName(added);
    return added;
}

void TAnalysisDescriptor::IndexName(TDataUnit* unit) const noexcept
{
    if (!NamesExact) return;
    try {
        // A second unit of a name: the index can no longer say which is first.
        if (!Names.try_emplace(unit->Name, unit).second) NamesExact = false;
    } catch (const std::bad_alloc&) {
        // No room for the entry: the look-ups walk the list until the index
        // is made anew.
        NamesExact = false;
    }
}

void TAnalysisDescriptor::UnindexName(const TDataUnit* unit) const
{
    if (!NamesExact) return;
    const auto found = Names.find(unit->Name);
    if (found != Names.end() && found->second == unit)
        Names.erase(found);
    else
        NamesExact = false;  // renamed behind the descriptor's back
}

void TAnalysisDescriptor::RebuildNames() const noexcept
{
    // Made aside and swapped in: an index cut short by a failed allocation
    // would miss units and still claim to be exact.
    try {
        std::unordered_map<std::string, TDataUnit*> names;
        names.reserve(DataUnits.size());
        bool exact = true;
        for (const auto& unit : DataUnits)
            if (!names.try_emplace(unit->Name, unit.get()).second) {
                exact = false;
                break;
            }
        if (!exact) names.clear();
        Names.swap(names);
        NamesExact = exact;
    } catch (const std::bad_alloc&) {
        Names.clear();
        NamesExact = false;
    }
}

TDataUnit* TAnalysisDescriptor::FindDataUnit(const std::string& name) const
{
    if (NamesExact) {
        const auto found = Names.find(name);
        if (found == Names.end()) return nullptr;
        if (found->second->Name == name) return found->second;
        // The unit was renamed without RenameDataUnit.
        NamesExact = false;
    }
    // The index is redone once the names are unique again; until then the
    // list is walked, first match first.
    RebuildNames();
    if (NamesExact) {
        const auto found = Names.find(name);
        return found != Names.end() ? found->second : nullptr;
    }
    for (const auto& unit : DataUnits)
        if (unit->Name == name) return unit.get();
    return nullptr;
}

TDataUnit* TAnalysisDescriptor::GetDataUnit(int i) const
{
    if (i < 0 || i >= GetDataUnitsCount()) throw rtl::EListError(i);
    return DataUnits[static_cast<std::size_t>(i)].get();
}

int TAnalysisDescriptor::IndexOfDataUnit(const TDataUnit* unit) const
{
    const auto found = Positions.find(unit);
    return found != Positions.end() ? static_cast<int>(found->second) : -1;
}

void TAnalysisDescriptor::RenameDataUnit(int i, const std::string& name)
{
    TDataUnit* unit = GetDataUnit(i);
    if (unit->Name == name) return;
    // The copy is the step that can fail, before the index lets go of the unit.
    std::string newName = name;
    UnindexName(unit);
    unit->Name.swap(newName);
    IndexName(unit);
}

void TAnalysisDescriptor::DeleteDataUnit(int i)
{
    // Out of the list first: the unit's deletion events may look units up.
    TakeDataUnit(i).reset();
}

std::unique_ptr<TDataUnit> TAnalysisDescriptor::TakeDataUnit(int i)
{
    if (i < 0 || i >= GetDataUnitsCount()) throw rtl::EListError(i);
    std::unique_ptr<TDataUnit> unit = std::move(DataUnits[static_cast<std::size_t>(i)]);
    DataUnits.erase(DataUnits.begin() + i);
    Positions.erase(unit.get());
    // The places are there already: they are only rewritten.
    for (std::size_t j = static_cast<std::size_t>(i); j < DataUnits.size(); ++j)
        Positions.find(DataUnits[j].get())->second = j;
    UnindexName(unit.get());
    return unit;
}

void TAnalysisDescriptor::ClearDataUnits()
{
    // The whole list out at once: deleting from the front one by one moved
    // every later unit each time.
    std::vector<std::unique_ptr<TDataUnit>> units;
    units.swap(DataUnits);
    Positions.clear();
    Names.clear();
    NamesExact = true;
    for (std::unique_ptr<TDataUnit>& unit : units) unit.reset();
}

std::vector<std::unique_ptr<TDataUnit>> TAnalysisDescriptor::TakeDataUnits(int from)
{
    if (from < 0) throw rtl::EListError(from);
    std::vector<std::unique_ptr<TDataUnit>> taken;
    if (from >= GetDataUnitsCount()) return taken;
    const auto kept = static_cast<std::size_t>(from);
    // Nothing here may allocate: the list comes from the room reserved as
    // the units were added, and the indexes only lose entries.
    if (Leaving.capacity() < DataUnits.size() - kept) return taken;
    taken.swap(Leaving);
    // The tail leaves at once: the units before it keep their places.
    for (std::size_t i = kept; i < DataUnits.size(); ++i) taken.push_back(std::move(DataUnits[i]));
    DataUnits.erase(DataUnits.begin() + from, DataUnits.end());
    for (const std::unique_ptr<TDataUnit>& unit : taken) {
        Positions.erase(unit.get());
        UnindexName(unit.get());
    }
    return taken;
}

void TAnalysisDescriptor::MakeRoomToLeave() noexcept
{
    try {
        rtl::ReserveRoom(Leaving, DataUnits.size());
    } catch (const std::bad_alloc&) {
        // Removing must go on without memory; TakeDataUnits finds too little
        // room and says so by taking none.
    }
}

int TAnalysisDescriptor::IndexOfModelLine(const std::string& name) const
{
    for (std::size_t i = 0; i < Models.size(); ++i)
        if (rtl::SameText(Models[i].Name, name)) return static_cast<int>(i);
    return -1;
}

TTheoreticalModel* TAnalysisDescriptor::GetModel(const std::string& containerName) const
{
    const int index = IndexOfModelLine(containerName);
    return index < 0 ? nullptr : Models[static_cast<std::size_t>(index)].Model;
}

TTheoreticalModel* TAnalysisDescriptor::CreateModel(const std::string& typeName)
{
    if (DllLoader == nullptr) throw rtl::Exception("The plug-in loader has not been created");
    TTheoreticalModel* model = DllLoader->CreateModel(typeName);
    if (model == nullptr) return nullptr;
    // Switching the analysis on makes the model's parameters; a model that
    // fails there is handed back, not left to nobody.
    const TFailure failure = Attempt([model] { model->SetFluorescenceAnalysis(true); });
    if (failure.Failed) {
        FreeModel(model);
        Raise(failure);
    }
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
    if (name == ModelName) return;
    // The new lines are made before anything is changed: when a model cannot
    // be made (no loader yet, a plug-in that fails) the kind keeps its old
    // name, models and analysed flags, and asking for the same name again
    // really tries again. One model for every container of the initial
    // unit, also for those added while no model was chosen.
    std::vector<TModelLine> lines;
    if (!name.empty())
        if (const TDataUnit* initial = FindDataUnit(InitialDataUnitName)) {
            lines.reserve(static_cast<std::size_t>(initial->GetContainersCount()));
            const TFailure failure = Attempt([&] {
                for (int i = 0; i < initial->GetContainersCount(); ++i)
                    lines.push_back({initial->GetContainerName(i), CreateModel(name)});
            });
            if (failure.Failed) {
                for (TModelLine& line : lines) FreeModel(line.Model);
                Raise(failure);
            }
        }
    Models.swap(lines);
    ModelName = name;
    for (TModelLine& line : lines) FreeModel(line.Model);
    for (const auto& unit : DataUnits) unit->MarkNotAnalysed();
}

void TAnalysisDescriptor::OnInitialContainerAdded(const std::string& name)
{
    if (ModelName.empty()) return;
    const int index = IndexOfModelLine(name);
    if (index >= 0 && Models[static_cast<std::size_t>(index)].Model != nullptr) return;
    TTheoreticalModel* model = CreateModel(ModelName);
    // A line left without a model gets the new one, so GetModel finds it.
    if (index >= 0) {
        Models[static_cast<std::size_t>(index)].Model = model;
        return;
    }
    const TFailure failure = Attempt([&] { Models.push_back({name, model}); });
    if (failure.Failed) {
        FreeModel(model);
        Raise(failure);
    }
}

void TAnalysisDescriptor::OnInitialContainerDeleted(const std::string& name)
{
    if (name.empty()) return;
    const int index = IndexOfModelLine(name);
    if (index < 0) return;
    TTheoreticalModel* model = Models[static_cast<std::size_t>(index)].Model;
    Models.erase(Models.begin() + index);
    FreeModel(model);
}
