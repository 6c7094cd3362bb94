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
    if (chart == associate_)
        return;
    DestroyUnits();
    associate_ = chart;
    if (chart) {
        stealth_ = new TStealth(this, chart);
        // Removing the chart clears the association the same way.
        chartGone_ = connect(chart, &QObject::destroyed, this, [this] { ChartDestroyed(); });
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
    selected_ = nullptr;
    while (!units_.empty()) {
        TUnit* unit = units_.back();
        units_.pop_back();
        delete unit;
    }
    delete stealth_.data();
    stealth_ = nullptr;
    if (chartGone_)
        disconnect(chartGone_);
    associate_ = nullptr;
}

void TUnitManager::LinkWithChart(gui::TChart* chart)
{
    delete stealth_.data();
    stealth_ = nullptr;
    if (chart)
        stealth_ = new TStealth(this, chart);
}

int TUnitManager::AddUnit(TUnit* unit)
{
    if (!unit) {
        rtl::MessageBox("Can't add NULL Unit", "Add Unit Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return -1;
    }
    unit->LinkWithChart(associate_);
    InsertUnit(unit);
    unit->CorrectLocation();
    return static_cast<int>(std::find(units_.begin(), units_.end(), unit) - units_.begin());
}

void TUnitManager::InsertUnit(TUnit* unit)
{
    if (std::find(units_.begin(), units_.end(), unit) == units_.end())
        units_.push_back(unit);
}

void TUnitManager::UnitDestroyed(TUnit* unit)
{
    if (selected_ == unit)
        selected_ = nullptr;
    units_.erase(std::remove(units_.begin(), units_.end(), unit), units_.end());
}

void TUnitManager::SelectUnit(TUnit* unit)
{
    if (unit == selected_)
        return;
    selected_ = nullptr;
    if (std::find(units_.begin(), units_.end(), unit) != units_.end())
        selected_ = unit;
}

void TUnitManager::UnSelectUnit()
{
    selected_ = nullptr;
}

void TUnitManager::DeleteUnit(TUnit* unit)
{
    if (!unit || std::find(units_.begin(), units_.end(), unit) == units_.end())
        return;
    if (selected_ == unit)
        UnSelectUnit();
    units_.erase(std::remove(units_.begin(), units_.end(), unit), units_.end());
    delete unit;
}

TUnit* TUnitManager::GetUnit(int index) const
{
    if (index < 0 || index >= GetUnitCount())
        throw rtl::EListError(index);
    return units_[static_cast<size_t>(index)];
}

void TUnitManager::RepaintChart()
{
    if (associate_)
        associate_->Repaint();
}

void TUnitManager::CorrectLocations()
{
    // A unit may delete others from a handler; walk a copy.
    const std::vector<TUnit*> units = units_;
    for (TUnit* unit : units)
        if (std::find(units_.begin(), units_.end(), unit) != units_.end())
            unit->CorrectLocation();
}
