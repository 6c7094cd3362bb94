#pragma once
// The component that ties chart units to one chart: it owns the top-level
// units, keeps an overlay on the chart that re-places every unit after each
// drawing, and knows which unit is selected.

#include "components/Stealth.h"
#include "gui/Chart.h"

#include <QObject>
#include <QPointer>

#include <vector>

class TUnit;

class TUnitManager : public QObject {
public:
    explicit TUnitManager(QObject* owner = nullptr);
    ~TUnitManager() override;
    TUnitManager(const TUnitManager&) = delete;
    TUnitManager& operator=(const TUnitManager&) = delete;

    gui::TChart* Associate() const { return FAssociate; }
    // Another chart destroys every unit and puts a new overlay on it.
    void SetAssociate(gui::TChart* chart);
    TStealth* Stealth() const { return FStealth; }

    // Deletes every unit and the overlay; chart and selection become none.
    void DestroyUnits();
    // Moves the overlay onto another chart; the units stay where they are.
    void LinkWithChart(gui::TChart* chart);
    // Links the unit with the chart and appends it; -1 for none.
    int AddUnit(TUnit* unit);
    void SelectUnit(TUnit* unit);
    void UnSelectUnit();
    TUnit* SelectedUnit() const { return Selected; }
    void DeleteUnit(TUnit* unit);
    int GetUnitCount() const { return static_cast<int>(Units.size()); }
    TUnit* GetUnit(int index) const;
    void RepaintChart();

    // Re-places every unit from the chart's current axes (the overlay calls
    // it after each drawing of the chart).
    void CorrectLocations();

    // Side in pixels of the glyphs an interval or band of this manager
    // draws for itself; 0: the fixed 10-pixel glyphs.
    virtual int MarkerGlyphSize() const { return 0; }

protected:
    friend class TUnit;
    // A top-level unit appends itself when it is created and leaves through
    // UnitDestroyed, however it is destroyed.
    void InsertUnit(TUnit* unit);
    virtual void UnitDestroyed(TUnit* unit);

private:
    void ChartDestroyed();

    QPointer<gui::TChart> FAssociate;
    QPointer<TStealth> FStealth;
    std::vector<TUnit*> Units;
    TUnit* Selected = nullptr;
    QMetaObject::Connection ChartGone;
};
