/*
 * Manages two lists, Intervals and Vintervals, that only index units created and owned through the
 * TUnitManager base; UnitDestroyed keeps them in step however a unit goes. A manager-wide line
 * colour, style and dash period is pushed to every existing unit on each change, and is the look
 * given to units made by the no-argument Add calls. The glyph size is clamped to 10..20 and
 * redrawn on all units when it changes. It is read from and written to the registry only after
 * SetRegistryPlace and LoadSetingsFromRegister, and any store failure clears FRegisterPath so no
 * later write is tried.
 */
#include "components/Intervalmanager.h"

#include "components/Linedlg.h"
#include "SysLib/Registry.h"
#include "SysLib/Errors.h"
#include "gui/Chart.h"
#include "gui/Dialogs.h"
#include "rtl/Exceptions.h"
#include "rtl/Messagebox.h"

#include <algorithm>
#include <optional>

namespace {
// The store has the current user's and the machine's root only; the other
// roots behave as a store that cannot be opened.
std::optional<rtl::TRegRoot> StoreRoot(THKey key)
{
    // Any other root returns nullopt, which the callers treat like a failed store and clear
    // FRegisterPath.
    switch (key) {
    case hkHKEY_CURRENT_USER: return rtl::TRegRoot::CurrentUser;
    case hkHKEY_LOCAL_MACHINE: return rtl::TRegRoot::LocalMachine;
    default: return std::nullopt;
    }
}
}  // namespace

TIntervalManager::TIntervalManager(QObject* owner) : TUnitManager(owner)
{
    // The lists are still empty here, so these setters only set the manager-wide defaults.
    SetLineDashInterval(6);
    SetLineColor(Qt::white);
    SetLineStyle(lsDash);
}

TIntervalManager::~TIntervalManager()
{
    // The units go with the base; the lists only index them.
    Intervals.clear();
    Vintervals.clear();
}

void TIntervalManager::SetLineColor(const QColor& color)
{
    FLineColor = color;
    // Only units that already exist are changed; a later NewInterval gets the look passed to it,
    // not necessarily this one.
    for (TInterval* interval : Intervals) interval->SetLineColor(color);
    for (TVInterval* band : Vintervals) band->SetLineColor(color);
}

void TIntervalManager::SetLineStyle(TLineStyle style)
{
    FLineStyle = style;
    for (TInterval* interval : Intervals) interval->SetLineStyle(style);
    for (TVInterval* band : Vintervals) band->SetLineStyle(style);
}

void TIntervalManager::SetLineDashInterval(int dashInterval)
{
    // For example, 1 or 51 both become 6, which matches the 2..50 range of the dialog's spin box.
    if (dashInterval < 2 || dashInterval > 50) dashInterval = 6;
    FLineDashInterval = dashInterval;
    for (TInterval* interval : Intervals) interval->SetLineDashInterval(dashInterval);
    for (TVInterval* band : Vintervals) band->SetLineDashInterval(dashInterval);
}

void TIntervalManager::SetRegistryPlace(THKey key, const QString& path, const QString& value)
{
    // Only records the place; nothing is read until LoadSetingsFromRegister runs.
    FRegisterKey = key;
    FRegisterPath = path;
    FRegisterValue = value;
}

void TIntervalManager::LoadSetingsFromRegister()
{
    // Reset first so that every early return leaves the smallest size.
    FMarkerSize = MinMarkerSize;
    if (FRegisterPath.isEmpty()) return;
    // A path without a value name cannot be used, so the store is turned off for good.
    if (FRegisterValue.isEmpty()) {
        FRegisterPath.clear();
        return;
    }
    const std::optional<rtl::TRegRoot> root = StoreRoot(FRegisterKey);
    if (!root) {
        FRegisterPath.clear();
        return;
    }
    const std::string key = FRegisterPath.toStdString(), name = FRegisterValue.toStdString();
    // Every store call is followed by a LibErrorState check; the first error disables the store
    // and the size stays at 10.
    CreateRegKey(*root, key);
    if (LibErrorState.Code != 0) {
        FRegisterPath.clear();
        return;
    }
    const bool exists = RegValueExists(*root, key, name);
    if (LibErrorState.Code != 0) {
        FRegisterPath.clear();
        return;
    }
    if (exists) {
        // The default of 0 is used for an unreadable value; the clamp below turns it into 10, and
        // a stored 25 becomes 20.
        const int stored = ReadRegInteger(*root, key, name, 0);
        if (LibErrorState.Code != 0) FRegisterPath.clear();
        // A size from an older or edited store, or the 0 of an unreadable
        // value, would make the glyphs vanish or cover the chart.
        FMarkerSize = std::clamp(stored, MinMarkerSize, MaxMarkerSize);
    } else if (!WriteRegInteger(*root, key, name, MinMarkerSize) || LibErrorState.Code != 0)
        FRegisterPath.clear();
}

void TIntervalManager::DrawBandMarkers(TVInterval* band) const
{
    band->DrawMarkers(FMarkerSize);
}

void TIntervalManager::SetMarkerSize(int size)
{
    size = std::clamp(size, MinMarkerSize, MaxMarkerSize);
    // An unchanged size returns early, so nothing is written and no glyph is redrawn.
    if (size == FMarkerSize) return;
    FMarkerSize = size;
    if (!FRegisterPath.isEmpty()) {
        const std::optional<rtl::TRegRoot> root = StoreRoot(FRegisterKey);
        if (!root || !WriteRegInteger(*root, FRegisterPath.toStdString(), FRegisterValue.toStdString(), size) ||
            LibErrorState.Code != 0)
            FRegisterPath.clear();
    }
    for (TInterval* interval : Intervals) interval->DrawMarkers(size);
    for (TVInterval* band : Vintervals) DrawBandMarkers(band);
}

template <typename List>
QString TIntervalManager::FreeTitle(const List& list) const
{
    // "Interval" and the new entry's index, unless an earlier entry holds
    // that title already (after a delete): then the next free number.
    for (int number = static_cast<int>(list.size()) - 1;; ++number) {
        // The search starts at size - 1 because the callers push the new entry before titling it,
        // so that is its index. For example, with three entries and "Interval2" already taken, the
        // title becomes "Interval3".
        const QString title = QStringLiteral("Interval") + QString::number(number);
        const bool taken =
            std::any_of(list.begin(), list.end(), [&](const auto* unit) { return unit->GetTitl() == title; });
        if (!taken) return title;
    }
}

TInterval* TIntervalManager::NewInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color)
{
    // Without a chart nothing is created or added to a list.
    if (!Associate()) {
        rtl::MessageBox("Can't add to NULL Chart", "Add Interval Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return nullptr;
    }
    auto* interval = new TInterval(this);
    // The unit is registered with the base before it is indexed here, and its look and title are
    // set only after both.
    AddUnit(interval);
    Intervals.push_back(interval);
    interval->SetLineDashInterval(dashInterval);
    interval->SetLineColor(color);
    interval->SetLineStyle(style);
    // Only a null title is auto-numbered; an empty non-null title is kept as it is.
    interval->SetTitl(title.isNull() ? FreeTitle(Intervals) : title);
    return interval;
}

TVInterval* TIntervalManager::NewVInterval(const QString& title, TLineStyle style, int dashInterval,
                                           const QColor& color)
{
    if (!Associate()) {
        rtl::MessageBox("Can't add to NULL Chart", "Add Interval Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return nullptr;
    }
    auto* band = new TVInterval(this);
    AddUnit(band);
    Vintervals.push_back(band);
    band->SetLineDashInterval(dashInterval);
    band->SetLineColor(color);
    band->SetLineStyle(style);
    band->SetTitl(title.isNull() ? FreeTitle(Vintervals) : title);
    return band;
}

TInterval* TIntervalManager::AddInterval()
{
    return NewInterval(QString(), FLineStyle, FLineDashInterval, FLineColor);
}

void TIntervalManager::AddInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color)
{
    // A null title is turned into an empty non-null one, so this overload never auto-numbers and
    // such an interval has an empty title.
    NewInterval(title.isNull() ? QStringLiteral("") : title, style, dashInterval, color);
}

TVInterval* TIntervalManager::AddVInterval()
{
    return NewVInterval(QString(), FLineStyle, FLineDashInterval, FLineColor);
}

void TIntervalManager::AddVInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color)
{
    NewVInterval(title.isNull() ? QStringLiteral("") : title, style, dashInterval, color);
}

void TIntervalManager::DeleteInterval(int index)
{
    // A bad index shows a message and returns; GetInterval throws on a bad index instead.
    if (index < 0 || index >= GetIntervalCount()) {
        rtl::MessageBox("Index error", "Delete Interval Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return;
    }
    // The interval leaves the list as it is destroyed (UnitDestroyed).
    DeleteUnit(Intervals[static_cast<size_t>(index)]);
}

void TIntervalManager::DeleteVInterval(int index)
{
    if (index < 0 || index >= GetVIntervalCount()) {
        rtl::MessageBox("Index error", "Delete Interval Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return;
    }
    DeleteUnit(Vintervals[static_cast<size_t>(index)]);
}

TInterval* TIntervalManager::GetInterval(int index) const
{
    if (index < 0 || index >= GetIntervalCount()) throw rtl::EListError(index);
    return Intervals[static_cast<size_t>(index)];
}

QString TIntervalManager::GetIntervalTitle(int index) const
{
    return GetInterval(index)->GetTitl();
}

TVInterval* TIntervalManager::GetVInterval(int index) const
{
    if (index < 0 || index >= GetVIntervalCount()) throw rtl::EListError(index);
    return Vintervals[static_cast<size_t>(index)];
}

void TIntervalManager::UnitDestroyed(TUnit* unit)
{
    // However a unit goes (deleted here, by its owner form, with the chart,
    // or by a change of chart), no list keeps pointing at it.
    Intervals.erase(std::remove(Intervals.begin(), Intervals.end(), unit), Intervals.end());
    Vintervals.erase(std::remove(Vintervals.begin(), Vintervals.end(), unit), Vintervals.end());
    // The unit is taken out of both lists before the base handles its removal.
    TUnitManager::UnitDestroyed(unit);
}

void TIntervalManager::EditIntervalLine()
{
    {
        // Over the window of the chart whose popup asked for it: a dialog
        // without a parent is stacked under a window kept on top.
        const gui::TChart* chart = Associate();
        // The dialog lives in this inner scope, so it is destroyed before the repaint.
        TLineDialog dialog(this, chart ? chart->window() : nullptr);
        gui::ExecDialog(dialog);
    }
    // Repaints whether or not OK was pressed, because the line look and the values change on the
    // interval while the dialog is open.
    RepaintChart();
}
