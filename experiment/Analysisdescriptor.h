#pragma once
// One analysis kind of the experiment: its data units, the model plug-in
// type chosen for it and one model instance per container name of its
// initial unit, which serves the containers of that name in every unit.
//
// The model instances are created and freed only here, through the
// program's plug-in loader (DllLoader), each exactly once.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "experiment/Dataunit.h"

class TTheoreticalModel;

class TAnalysisDescriptor {
public:
    // A container name of the initial unit and the model serving it (null
    // when the plug-in could not create one).
    struct TModelLine {
        std::string Name;
        TTheoreticalModel* Model = nullptr;
    };

    TAnalysisDescriptor() = default;
    // Deletes the units (freeing the models through the initial unit's
    // containers), then any model left.
    virtual ~TAnalysisDescriptor();
    TAnalysisDescriptor(const TAnalysisDescriptor&) = delete;
    TAnalysisDescriptor& operator=(const TAnalysisDescriptor&) = delete;

    // The unit of that name (exact comparison), appended when absent. The
    // initial unit reports its containers to this descriptor. Whole or not at
    // all: when an allocation fails, the units, their places and the name
    // index are as they were.
    TDataUnit* AddDataUnit(const std::string& name);
    // The first unit of that name; null when absent. Constant time while the
    // units' names change only through RenameDataUnit (a sliding generation
    // makes tens of thousands of units and looks each one up). A unit renamed
    // directly is found under its new name once a look-up has met its old
    // one (the index is then built anew).
    TDataUnit* FindDataUnit(const std::string& name) const;
    // rtl::EListError outside the list.
    TDataUnit* GetDataUnit(int i) const;
    int GetDataUnitsCount() const { return static_cast<int>(DataUnits.size()); }
    // -1 when absent; constant time.
    int IndexOfDataUnit(const TDataUnit* unit) const;
    // Unit i takes the name; rtl::EListError outside the list.
    void RenameDataUnit(int i, const std::string& name);
    // rtl::EListError outside the list. The last unit goes in constant time.
    void DeleteDataUnit(int i);
    // Takes unit i out of the kind and hands it to the caller; allocates
    // nothing. rtl::EListError outside the list.
    std::unique_ptr<TDataUnit> TakeDataUnit(int i);
    // Deletes every unit, first to last.
    void ClearDataUnits();
    // Takes the units from index `from` on out of the kind, in one step,
    // and hands them to the caller (none when `from` is past the end;
    // rtl::EListError below 0). Allocates nothing: the list they leave in
    // was reserved as the units were added, and made again after each
    // removal (MakeRoomToLeave). Only when that room is gone (no memory to
    // make it again) none leaves, and the caller takes them one at a time
    // with TakeDataUnit.
    std::vector<std::unique_ptr<TDataUnit>> TakeDataUnits(int from);
    // Makes again the room TakeDataUnits took, for every unit the kind
    // still has, once the removed units are out of the caller's hands.
    // Never fails: without memory for it the next removal goes one unit at
    // a time.
    void MakeRoomToLeave() noexcept;

    const std::string& GetModelName() const { return ModelName; }
    const std::vector<TModelLine>& ModelLines() const { return Models; }
    // The model serving that container name (letter case aside); null when none.
    TTheoreticalModel* GetModel(const std::string& containerName) const;
    // For a non-empty name, creates one model of the new type for every
    // container of the initial unit; then frees the old models; every
    // container of the kind must then be analysed again. The same name does
    // nothing. When a model cannot be made the exception passes on and
    // nothing has changed (the models made so far are freed again).
    void SetModelName(const std::string& name);

    // Keep the models in step with the initial unit's containers.
    void OnInitialContainerAdded(const std::string& name);
    void OnInitialContainerDeleted(const std::string& name);

private:
    int IndexOfModelLine(const std::string& name) const;
    // Null when the plug-in gives none; with fluorescence analysis on. A
    // model that fails to switch it on is freed before the exception passes.
    static TTheoreticalModel* CreateModel(const std::string& typeName);
    static void FreeModel(TTheoreticalModel*& model);

    // The name index: every unit under its name, when Names is exact (no two
    // units share a name and none was renamed behind the descriptor's back);
    // otherwise the lookups walk the list.
    // Neither can fail: without room for the index the look-ups walk the
    // list (Names is then not exact).
    void IndexName(TDataUnit* unit) const noexcept;
    void UnindexName(const TDataUnit* unit) const;
    void RebuildNames() const noexcept;

    std::vector<std::unique_ptr<TDataUnit>> DataUnits;
    // Room for the units that leave at once (TakeDataUnits), as many as the
    // kind has: removing units must not need memory, least of all when it
    // is removing them to give memory back.
    std::vector<std::unique_ptr<TDataUnit>> Leaving;
    // Each unit's place in DataUnits.
    std::unordered_map<const TDataUnit*, std::size_t> Positions;
    mutable std::unordered_map<std::string, TDataUnit*> Names;
    mutable bool NamesExact = true;
    std::string ModelName;
    std::vector<TModelLine> Models;
};
