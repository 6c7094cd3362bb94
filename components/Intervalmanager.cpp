#include "components/Intervalmanager.h"

#include "components/Linedlg.h"
#include "SysLib/Registry.h"
#include "SysLib/Errors.h"
#include "gui/Chart.h"
#include "rtl/Exceptions.h"
#include "rtl/Messagebox.h"

#include <algorithm>
#include <optional>

namespace {
// The store has the current user's and the machine's root only; the other
// roots behave as a store that cannot be opened.
std::optional<rtl::TRegRoot> StoreRoot(THKey key)
{
    switch (key) {
    case hkHKEY_CURRENT_USER:
        return rtl::TRegRoot::CurrentUser;
    case hkHKEY_LOCAL_MACHINE:
        return rtl::TRegRoot::LocalMachine;
    default:
        return std::nullopt;
    }
}
}  // namespace

TIntervalManager::TIntervalManager(QObject* owner) : TUnitManager(owner)
{
    SetLineDashInterval(6);
    SetLineColor(Qt::white);
    SetLineStyle(lsDash);
}

TIntervalManager::~TIntervalManager()
{
    // The units go with the base; the lists only index them.
    intervals_.clear();
    vintervals_.clear();
}

void TIntervalManager::SetLineColor(const QColor& color)
{
    lineColor_ = color;
    for (TInterval* interval : intervals_)
        interval->SetLineColor(color);
    for (TVInterval* band : vintervals_)
        band->SetLineColor(color);
}

void TIntervalManager::SetLineStyle(TLineStyle style)
{
    lineStyle_ = style;
    for (TInterval* interval : intervals_)
        interval->SetLineStyle(style);
    for (TVInterval* band : vintervals_)
        band->SetLineStyle(style);
}

void TIntervalManager::SetLineDashInterval(int dashInterval)
{
    if (dashInterval < 2 || dashInterval > 50)
        dashInterval = 6;
    lineDashInterval_ = dashInterval;
    for (TInterval* interval : intervals_)
        interval->SetLineDashInterval(dashInterval);
    for (TVInterval* band : vintervals_)
        band->SetLineDashInterval(dashInterval);
}

void TIntervalManager::LoadSetingsFromRegister()
{
    markerSize_ = MinMarkerSize;
    if (RegisterPath.isEmpty())
        return;
    if (RegisterValue.isEmpty()) {
        RegisterPath.clear();
        return;
    }
    const std::optional<rtl::TRegRoot> root = StoreRoot(RegisterKey);
    if (!root) {
        RegisterPath.clear();
        return;
    }
    const std::string key = RegisterPath.toStdString(), name = RegisterValue.toStdString();
    CreateRegKey(*root, key);
    if (LibErrorState.Code != 0) {
        RegisterPath.clear();
        return;
    }
    const bool exists = RegValueExists(*root, key, name);
    if (LibErrorState.Code != 0) {
        RegisterPath.clear();
        return;
    }
    if (exists) {
        const int stored = ReadRegInteger(*root, key, name, 0);
        if (LibErrorState.Code != 0)
            RegisterPath.clear();
        // A size from an older or edited store, or the 0 of an unreadable
        // value, would make the glyphs vanish or cover the chart.
        markerSize_ = std::clamp(stored, MinMarkerSize, MaxMarkerSize);
    } else if (!WriteRegInteger(*root, key, name, MinMarkerSize) || LibErrorState.Code != 0)
        RegisterPath.clear();
}

void TIntervalManager::DrawBandMarkers(TVInterval* band) const
{
    band->DrawMarkers(markerSize_);
}

void TIntervalManager::SetMarkerSize(int size)
{
    size = std::clamp(size, MinMarkerSize, MaxMarkerSize);
    if (size == markerSize_)
        return;
    markerSize_ = size;
    if (!RegisterPath.isEmpty()) {
        const std::optional<rtl::TRegRoot> root = StoreRoot(RegisterKey);
        if (!root || !WriteRegInteger(*root, RegisterPath.toStdString(), RegisterValue.toStdString(), size) ||
            LibErrorState.Code != 0)
            RegisterPath.clear();
    }
    for (TInterval* interval : intervals_)
        interval->DrawMarkers(size);
    for (TVInterval* band : vintervals_)
        DrawBandMarkers(band);
}

template <typename List>
QString TIntervalManager::FreeTitle(const List& list) const
{
    // "Interval" and the new entry's index, unless an earlier entry holds
    // that title already (after a delete): then the next free number.
    for (int number = static_cast<int>(list.size()) - 1;; ++number) {
        const QString title = QStringLiteral("Interval") + QString::number(number);
        const bool taken = std::any_of(list.begin(), list.end(), [&](const auto* unit) {
            return unit->GetTitl() == title;
        });
        if (!taken)
            return title;
    }
}

TInterval* TIntervalManager::NewInterval(const QString& title, TLineStyle style, int dashInterval,
                                         const QColor& color)
{
    if (!Associate()) {
        rtl::MessageBox("Can't add to NULL Chart", "Add Interval Error", rtl::TMsgIcon::Error,
                        rtl::TMsgButtons::Ok);
        return nullptr;
    }
    auto* interval = new TInterval(this);
    AddUnit(interval);
    intervals_.push_back(interval);
    interval->SetLineDashInterval(dashInterval);
    interval->SetLineColor(color);
    interval->SetLineStyle(style);
    interval->SetTitl(title.isNull() ? FreeTitle(intervals_) : title);
    return interval;
}

TVInterval* TIntervalManager::NewVInterval(const QString& title, TLineStyle style, int dashInterval,
                                           const QColor& color)
{
    if (!Associate()) {
        rtl::MessageBox("Can't add to NULL Chart", "Add Interval Error", rtl::TMsgIcon::Error,
                        rtl::TMsgButtons::Ok);
        return nullptr;
    }
    auto* band = new TVInterval(this);
    AddUnit(band);
    vintervals_.push_back(band);
    band->SetLineDashInterval(dashInterval);
    band->SetLineColor(color);
    band->SetLineStyle(style);
    band->SetTitl(title.isNull() ? FreeTitle(vintervals_) : title);
    return band;
}

TInterval* TIntervalManager::AddInterval()
{
    return NewInterval(QString(), lineStyle_, lineDashInterval_, lineColor_);
}

void TIntervalManager::AddInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color)
{
    NewInterval(title.isNull() ? QStringLiteral("") : title, style, dashInterval, color);
}

TVInterval* TIntervalManager::AddVInterval()
{
    return NewVInterval(QString(), lineStyle_, lineDashInterval_, lineColor_);
}

void TIntervalManager::AddVInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color)
{
    NewVInterval(title.isNull() ? QStringLiteral("") : title, style, dashInterval, color);
}

void TIntervalManager::DeleteInterval(int index)
{
    if (index < 0 || index >= GetIntervalCount()) {
        rtl::MessageBox("Index error", "Delete Interval Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return;
    }
    // The interval leaves the list as it is destroyed (UnitDestroyed).
    DeleteUnit(intervals_[static_cast<size_t>(index)]);
}

void TIntervalManager::DeleteVInterval(int index)
{
    if (index < 0 || index >= GetVIntervalCount()) {
        rtl::MessageBox("Index error", "Delete Interval Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return;
    }
    DeleteUnit(vintervals_[static_cast<size_t>(index)]);
}

TInterval* TIntervalManager::GetInterval(int index) const
{
    if (index < 0 || index >= GetIntervalCount())
        throw rtl::EListError(index);
    return intervals_[static_cast<size_t>(index)];
}

QString TIntervalManager::GetIntervalTitle(int index) const
{
    return GetInterval(index)->GetTitl();
}

TVInterval* TIntervalManager::GetVInterval(int index) const
{
    if (index < 0 || index >= GetVIntervalCount())
        throw rtl::EListError(index);
    return vintervals_[static_cast<size_t>(index)];
}

void TIntervalManager::UnitDestroyed(TUnit* unit)
{
    // However a unit goes (deleted here, by its owner form, with the chart,
    // or by a change of chart), no list keeps pointing at it.
    intervals_.erase(std::remove(intervals_.begin(), intervals_.end(), unit), intervals_.end());
    vintervals_.erase(std::remove(vintervals_.begin(), vintervals_.end(), unit), vintervals_.end());
    TUnitManager::UnitDestroyed(unit);
}

void TIntervalManager::EditIntervalLine()
{
    {
        TLineDialog dialog(this);
        dialog.exec();
    }
    RepaintChart();
}
