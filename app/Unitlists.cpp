#include "app/Unitlists.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <new>
#include <unordered_set>
#include <vector>

#include "app/Pagerows.h"
#include "app/Toolicons.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"

namespace {

// The data-units pages in the order they are shown, with their kinds.
struct TPageOfKind {
    AnalysisKind Kind;
    const char* Caption;
    const char* ListName;
};
constexpr TPageOfKind DataUnitPages[] = {
    {AnalysisKind::Fluorescence, "Fluorescence", "FluorDecayListBox"},
    {AnalysisKind::Anisotropy, "Anisotropy", "AnisotropyListBox"},
    {AnalysisKind::Autocorrelation, "Autocorrelations", "AutocorrelationListBox"},
    {AnalysisKind::FCS, "FCS", "FCSListBox"},
    {AnalysisKind::IATD, "IATD", "IATDListBox"},
    {AnalysisKind::Crosscorrelation, "Crosscorrelation", "CrosscorrelationListBox"},
    {AnalysisKind::FCCS, "FCCS", "FCCSListBox"},
};

// Item roles: the unit, and the list image (0 not analysed, 1 analysed).
constexpr int UnitRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;

}  // namespace

TUnitLists::TUnitLists(int width, QWidget* parent)
    : QGroupBox(QStringLiteral(" Data units: "), parent), Images{ListBoxImage(0), ListBoxImage(1)}
{
    setObjectName(QStringLiteral("DataUnitsGroupBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    DataSetsPageControl = new TPageRows(this);
    DataSetsPageControl->setObjectName(QStringLiteral("DataSetsPageControl"));
    for (const TPageOfKind& page : DataUnitPages) {
        auto* list = new QListWidget;
        list->setObjectName(QString::fromLatin1(page.ListName));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setIconSize(QSize(16, 16));
        list->setFrameShape(QFrame::NoFrame);
        // One line per unit: the list lays out tens of thousands of sliding
        // units without measuring each.
        list->setUniformItemSizes(true);
        ListViews[page.Kind] = list;
        const AnalysisKind kind = page.Kind;
        connect(list, &QListWidget::itemSelectionChanged, this, [this, kind] {
            if (OnSelectItem) OnSelectItem(kind);
        });
        DataSetsPageControl->AddPage(list, QString::fromLatin1(page.Caption), width - 12);
    }
    connect(DataSetsPageControl, &TPageRows::CurrentChanged, this, [this](int) {
        if (OnPageChange) OnPageChange();
    });
    layout->addWidget(DataSetsPageControl);
}

TUnitLists::~TUnitLists()
{
    if (Experiment != nullptr) Experiment->RemoveObserver(this);
}

void TUnitLists::SetExperiment(TExperiment* experiment)
{
    if (Experiment != nullptr) Experiment->RemoveObserver(this);
    Experiment = experiment;
    if (Experiment != nullptr) Experiment->AddObserver(this);
}

void TUnitLists::UnitAnalysedChanged(AnalysisKind kind, TDataUnit& unit)
{
    UpdateUnitIcon(kind, &unit);
}

void TUnitLists::UnitRemoved(AnalysisKind kind, TDataUnit& unit)
{
    // The unit has left its kind (told while units are removed to give
    // memory back: an erase allocates nothing). Its row goes with the
    // driver's RemoveItemsFrom right after; until then the row names no
    // unit, and nothing finds a freed one through it.
    Items[kind].erase(&unit);
}

std::optional<AnalysisKind> TUnitLists::ActiveAnalysisType() const
{
    const int index = DataSetsPageControl->CurrentIndex();
    if (index < 0) return std::nullopt;
    const QString caption = DataSetsPageControl->Caption(index);
    for (const TPageOfKind& page : DataUnitPages)
        if (caption == QLatin1String(page.Caption)) return page.Kind;
    return std::nullopt;
}

void TUnitLists::SetActiveAnalysisType(AnalysisKind kind)
{
    for (int i = 0; i < DataSetsPageControl->Count(); ++i)
        if (DataUnitPages[i].Kind == kind) DataSetsPageControl->SetCurrentIndex(i);
}

QListWidget* TUnitLists::ListViewOfAnalysisType(AnalysisKind kind) const
{
    return ListViews[kind];
}

int TUnitLists::Count(AnalysisKind kind) const
{
    const QListWidget* list = ListViewOfAnalysisType(kind);
    return list != nullptr ? list->count() : 0;
}

void TUnitLists::SetPagesEnabled(bool enabled)
{
    DataSetsPageControl->setEnabled(enabled);
    if (const std::optional<AnalysisKind> active = ActiveAnalysisType())
        ListViewOfAnalysisType(*active)->setEnabled(enabled);
}

void TUnitLists::SetUnitListItem(AnalysisKind kind, TDataUnit* unit)
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr || unit == nullptr) return;
    const int index = Experiment->IndexOfDataUnit(kind, unit);
    QListWidgetItem* item = index >= 0 && index < list->count() ? list->item(index) : nullptr;
    if (item == nullptr) {
        item = new QListWidgetItem;
        list->addItem(item);
    } else {
        // The item changes hands: the unit it showed has no item now.
        const auto* previous = static_cast<const TDataUnit*>(item->data(UnitRole).value<void*>());
        const auto found = Items[kind].find(previous);
        if (found != Items[kind].end() && found->second == item) Items[kind].erase(found);
    }
    item->setText(QString::fromStdString(unit->Name));
    item->setData(UnitRole, QVariant::fromValue(static_cast<void*>(unit)));
    item->setData(ImageRole, 0);
    item->setIcon(Images[0]);
    Items[kind][unit] = item;
}

void TUnitLists::UpdateUnitIcon(AnalysisKind kind, TDataUnit* unit)
{
    if (unit == nullptr) return;
    const auto found = Items[kind].find(unit);
    if (found == Items[kind].end()) return;
    QListWidgetItem* item = found->second;
    if (item->text() != QString::fromStdString(unit->Name)) return;
    // A unit without curves is never analysed, whatever containers it has.
    const int image = unit->IsAnalyzed() && !unit->CurvesMissing ? 1 : 0;
    if (item->data(ImageRole).toInt() == image) return;
    item->setData(ImageRole, image);
    item->setIcon(Images[static_cast<std::size_t>(image)]);
}

void TUnitLists::RemoveItemsFrom(AnalysisKind kind, int from)
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr) return;
    from = std::max(from, 0);
    const int count = list->count();
    if (from >= count) return;
    std::unordered_map<const TDataUnit*, QListWidgetItem*>& items = Items[kind];
    for (int i = from; i < count; ++i) {
        QListWidgetItem* item = list->item(i);
        const auto found = items.find(static_cast<const TDataUnit*>(item->data(UnitRole).value<void*>()));
        if (found != items.end() && found->second == item) items.erase(found);
    }
    // The list model removes a range as one change but erases its rows one
    // at a time behind the kept ones: cheap for a short tail, quadratic for
    // a long one. A long tail is dropped by building the kept items anew:
    // one reset and one insertion.
    constexpr int LongTail = 8192;
    if (count - from <= LongTail) {
        list->model()->removeRows(from, count - from);
        return;
    }
    struct TKeptItem {
        QString Text;
        QVariant Unit;
        int Image;
        bool Mapped;  // the item is its unit's
    };
    std::vector<TKeptItem> kept;
    QStringList texts;
    try {
        kept.reserve(static_cast<std::size_t>(from));
        for (int i = 0; i < from; ++i) {
            QListWidgetItem* item = list->item(i);
            const QVariant unit = item->data(UnitRole);
            const auto found = items.find(static_cast<const TDataUnit*>(unit.value<void*>()));
            kept.push_back(
                {item->text(), unit, item->data(ImageRole).toInt(), found != items.end() && found->second == item});
            texts.append(item->text());
        }
    } catch (const std::bad_alloc&) {
        // No room to copy the kept rows (the units were removed because
        // memory ran out): the slow way, which copies nothing.
        list->model()->removeRows(from, count - from);
        return;
    }
    const int current = list->currentRow();
    const bool keepSelection = current >= 0 && current < from && list->item(current)->isSelected();
    // The selection passes through empty on its way back: not the user's.
    const QSignalBlocker quietList(list);
    {
        // Told that the selection went, the view would lay out every row
        // about to go to find where it was drawn: memory for tens of
        // thousands of rows, often just after memory ran out. The rows are
        // new afterwards and drawn anew.
        const QSignalBlocker quietSelection(list->selectionModel());
        list->clear();
    }
    list->insertItems(0, texts);
    {
        // The rows are new to the view, which reads their roles when it lays
        // them out: one change per role and row would be told again.
        const QSignalBlocker quietModel(list->model());
        for (int i = 0; i < from; ++i) {
            QListWidgetItem* item = list->item(i);
            const TKeptItem& k = kept[static_cast<std::size_t>(i)];
            item->setData(UnitRole, k.Unit);
            item->setData(ImageRole, k.Image);
            item->setIcon(Images[static_cast<std::size_t>(k.Image)]);
            if (k.Mapped) items[static_cast<const TDataUnit*>(k.Unit.value<void*>())] = item;
        }
    }
    list->viewport()->update();
    if (keepSelection) list->setCurrentRow(current);
}

void TUnitLists::Clear(AnalysisKind kind)
{
    if (QListWidget* list = ListViewOfAnalysisType(kind)) list->clear();
    Items[kind].clear();
}

bool TUnitLists::ActiveHasSelection() const
{
    const std::optional<AnalysisKind> active = ActiveAnalysisType();
    return active && HasSelection(*active);
}

bool TUnitLists::HasSelection(AnalysisKind kind) const
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    return list != nullptr && !list->selectedItems().isEmpty();
}

std::string TUnitLists::SelectedName(AnalysisKind kind) const
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr || list->selectedItems().isEmpty()) return {};
    return list->selectedItems().first()->text().toStdString();
}

TDataUnit* TUnitLists::SelectedUnit(AnalysisKind kind) const
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr || list->selectedItems().isEmpty()) return nullptr;
    return Experiment->FindDataUnit(kind, list->selectedItems().first()->text().toStdString());
}

std::vector<const TDataUnit*> TUnitLists::SlidingUnits(AnalysisKind kind) const
{
    std::vector<const TDataUnit*> units;
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr) return units;
    const std::unordered_map<const TDataUnit*, QListWidgetItem*>& items = Items[kind];
    units.reserve(static_cast<std::size_t>(std::max(list->count() - 1, 0)));
    bool byName = false;
    for (int i = 1; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // The item's own unit is found without its name: a look-up by name
        // costs tens of milliseconds over tens of thousands of units.
        const auto* unit = static_cast<const TDataUnit*>(item->data(UnitRole).value<void*>());
        const auto found = items.find(unit);
        if (found != items.end() && found->second == item) {
            units.push_back(unit);
        } else if (const TDataUnit* named = Experiment->FindDataUnit(kind, item->text().toStdString())) {
            units.push_back(named);
            byName = true;
        }
    }
    if (byName) {
        // A unit found by name may be another item's as well: it counts once.
        std::unordered_set<const TDataUnit*> seen;
        units.erase(
            std::remove_if(units.begin(), units.end(), [&seen](const TDataUnit* u) { return !seen.insert(u).second; }),
            units.end());
    }
    return units;
}

void TUnitLists::SelectFirstWhenNone(AnalysisKind kind)
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list != nullptr && list->count() > 0 && list->selectedItems().isEmpty()) list->setCurrentRow(0);
}
