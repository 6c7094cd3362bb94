#pragma once
// A named set of curves: "DataSet_Initial" for the whole selection, or one
// sliding window. It owns its containers, found by name without regard to
// letter case (the first match wins), in the order they were added.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiment/Datacontainer.h"

// The name of the unit that holds the whole selection of a kind.
inline constexpr const char* InitialDataUnitName = "DataSet_Initial";

class TDataUnit {
public:
    using TContainerEvent = std::function<void(const std::string& name)>;

    TDataUnit() = default;
    // Deletes every container (the deletion event fires for each).
    virtual ~TDataUnit();
    TDataUnit(const TDataUnit&) = delete;
    TDataUnit& operator=(const TDataUnit&) = delete;

    std::string Name;
    // A stopped or failed generation gave the containers new descriptions and left
    // them without their curves (or with those of part of the stream): the
    // unit is not fitted or estimated until a generation computes them. The
    // experiment sets and clears it (TExperiment::MarkCurvesMissing).
    bool CurvesMissing = false;
    // Memory ran out before the models estimated the unit's starting values
    // (GenerateGuessesForAnalysisType stops there): it keeps the parameters
    // it had until its guesses are made.
    bool GuessesMissing = false;
    // Called after a container was created, and after one was deleted.
    TContainerEvent OnContainerAdded;
    TContainerEvent OnContainerDeleted;

    // The container of that name; a new one (and the added event) when
    // there is none. When the added event raises, the new container is
    // deleted again (without the deleted event) and the exception passes on.
    TDataContainer* AddContainer(const std::string& name);
    // Null when there is no container of that name.
    TDataContainer* FindContainer(const std::string& name) const;
    // rtl::EListError outside the list.
    std::string GetContainerName(int i) const;
    TDataContainer* GetContainer(int i) const;
    int GetContainersCount() const { return static_cast<int>(Containers.size()); }
    // Deletes the container of that name, then fires the deleted event;
    // nothing when there is none.
    void DeleteContainer(const std::string& name);
    void DeleteContainers();
    // True when every container was analysed (also for no containers).
    bool IsAnalyzed() const;
    // Nothing outside the unit reaches it: no container events are set, and
    // no data set or result parameter is attached to a model, linked to
    // another object or shown in an info tree. Its destructor then touches
    // only its own memory, and may run on any thread.
    bool StandsAlone() const;
    // Every container, or the container of that name (none: nothing), is
    // no longer analysed. The experiment's Mark...NotAnalysed call these and
    // announce the change.
    void MarkNotAnalysed();
    void MarkNotAnalysed(const std::string& containerName);

private:
    struct TEntry {
        std::string Name;
        std::unique_ptr<TDataContainer> Container;
    };
    int IndexOfContainer(const std::string& name) const;
    std::vector<TEntry> Containers;
};
