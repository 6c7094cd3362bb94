#pragma once
// One analysis kind of the experiment: its data units, the model plug-in
// type chosen for it and one model instance per container name of its
// initial unit, which serves the containers of that name in every unit.
//
// The model instances are created and freed only here, through the
// program's plug-in loader (DllLoader), each exactly once.

#include <memory>
#include <string>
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
    // initial unit reports its containers to this descriptor.
    TDataUnit* AddDataUnit(const std::string& name);
    // Null when absent.
    TDataUnit* FindDataUnit(const std::string& name) const;
    // rtl::EListError outside the list.
    TDataUnit* GetDataUnit(int i) const;
    int GetDataUnitsCount() const { return static_cast<int>(DataUnits.size()); }
    // -1 when absent.
    int IndexOfDataUnit(const TDataUnit* unit) const;
    // rtl::EListError outside the list.
    void DeleteDataUnit(int i);
    void ClearDataUnits();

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

    std::vector<std::unique_ptr<TDataUnit>> DataUnits;
    std::string ModelName;
    std::vector<TModelLine> Models;
};
