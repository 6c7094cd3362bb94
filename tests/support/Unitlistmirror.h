#pragma once
// A unit list as a window keeps it from what the experiment announces: the
// units in the order they were added, each gone when it is removed. It
// allocates for every unit, as a list view does.

#include <algorithm>
#include <vector>

#include "experiment/Experimentobserver.h"

class TDataUnit;

class TUnitListMirror : public TExperimentObserver {
public:
    std::vector<const TDataUnit*> Units;
    void UnitAdded(AnalysisKind, TDataUnit& unit) override { Units.push_back(&unit); }
    void UnitRemoved(AnalysisKind, TDataUnit& unit) override
    {
        Units.erase(std::remove(Units.begin(), Units.end(), &unit), Units.end());
    }
};
