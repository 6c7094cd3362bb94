/*
 * Keeps the top-level units of one chart and the overlay that re-places them after each drawing. A
 * new association destroys every existing unit, then puts an overlay on the new chart and watches
 * that chart's destruction. Units join through AddUnit or their own constructor, with duplicates
 * ignored. They leave through DeleteUnit or UnitDestroyed, and each of these also drops the
 * selection if it pointed at them.
 */
#include "components/Unitmanager.h"

#include "components/Stealth.h"
#include "components/Units.h"
#include "gui/Chart.h"
#include "rtl/Exceptions.h"
#include "rtl/Messagebox.h"

#include <algorithm>

TUnitManager::TUnitManager(QObject* owner) : QObject(owner) {}

TUnitManager::~TUnitManager()
{
    DestroyUnits();
}

void TUnitManager::SetAssociate(gui::TChart* chart)
{
    if (chart == FAssociate) return;
    DestroyUnits();
    FAssociate = chart;
    if (chart) {
        // The chart becomes the overlay's parent, and FStealth is a QPointer, so it turns null by
        // itself if the chart deletes the overlay.
        FStealth = new TStealth(this, chart);
        // Removing the chart clears the association the same way.
        ChartGone = connect(chart, &QObject::destroyed, this, [this] { ChartDestroyed(); });
    }
}

void TUnitManager::ChartDestroyed()
{
    // The chart has deleted its child widgets, and with them every unit
    // (each left the list on its way); what remains is the association.
    DestroyUnits();
}

void TUnitManager::DestroyUnits()
{
    Selected = nullptr;
    // Popping before the delete means the destructor's call to UnitDestroyed finds nothing left to
    // erase.
    while (!Units.empty()) {
        TUnit* unit = Units.back();
        Units.pop_back();
        delete unit;
    }
    delete FStealth.data();
    FStealth = nullptr;
    // Without this disconnect, destroying the old chart later would run DestroyUnits again on the
    // new state.
    if (ChartGone) disconnect(ChartGone);
    FAssociate = nullptr;
}

void TUnitManager::LinkWithChart(gui::TChart* chart)
{
    delete FStealth.data();
    FStealth = nullptr;
    if (chart) FStealth = new TStealth(this, chart);
}

int TUnitManager::AddUnit(TUnit* unit)
{
    if (!unit) {
        rtl::MessageBox("Can't add NULL Unit", "Add Unit Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return -1;
    }
    unit->LinkWithChart(FAssociate);
    InsertUnit(unit);
    unit->CorrectLocation();
    // The unit's constructor may already have inserted it, and then it keeps that earlier
    // position, which need not be the last.
    return static_cast<int>(std::find(Units.begin(), Units.end(), unit) - Units.begin());
}

void TUnitManager::InsertUnit(TUnit* unit)
{
    if (std::find(Units.begin(), Units.end(), unit) == Units.end()) Units.push_back(unit);
}

void TUnitManager::UnitDestroyed(TUnit* unit)
{
    if (Selected == unit) Selected = nullptr;
    Units.erase(std::remove(Units.begin(), Units.end(), unit), Units.end());
}

void TUnitManager::SelectUnit(TUnit* unit)
{
    if (unit == Selected) return;
    Selected = nullptr;
    if (std::find(Units.begin(), Units.end(), unit) != Units.end()) Selected = unit;
}

void TUnitManager::UnSelectUnit()
{
    Selected = nullptr;
}

void TUnitManager::DeleteUnit(TUnit* unit)
{
    if (!unit || std::find(Units.begin(), Units.end(), unit) == Units.end()) return;
    if (Selected == unit) UnSelectUnit();
    Units.erase(std::remove(Units.begin(), Units.end(), unit), Units.end());
    delete unit;
}

TUnit* TUnitManager::GetUnit(int index) const
{
    // An out-of-range index throws instead of returning null; index 3 with three units throws.
    if (index < 0 || index >= GetUnitCount()) throw rtl::EListError(index);
    return Units[static_cast<size_t>(index)];
}

void TUnitManager::RepaintChart()
{
    if (FAssociate) FAssociate->Repaint();
}

void TUnitManager::CorrectLocations()
{
    // A unit may delete others from a handler; walk a copy.
    const std::vector<TUnit*> units = Units;
    // Each unit is looked up in the live list first, so a unit deleted during an earlier
    // CorrectLocation is skipped.
    for (TUnit* unit : units)
        if (std::find(Units.begin(), Units.end(), unit) != Units.end()) unit->CorrectLocation();
}
