#pragma once
// The seven data-unit lists of the main window: the group " Data units: "
// with one page per analysis kind, each holding a read-only list of the
// kind's units (image 0 not analysed, 1 analysed). The lists show the
// experiment's units by name; the window decides when items come and go,
// and the images follow what the experiment announces of the units.

#include <QGroupBox>
#include <QIcon>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "experiment/Experimentobserver.h"
#include "framework/Analysiskinds.h"

class QListWidget;
class QListWidgetItem;
class TDataUnit;
class TExperiment;
class TPageRows;

class TUnitLists : public QGroupBox, public TExperimentObserver {
    Q_OBJECT
public:
    TUnitLists(int width, QWidget* parent);
    ~TUnitLists() override;

    // The experiment whose units the lists name and follow; null before
    // the experiment goes.
    void SetExperiment(TExperiment* experiment);
    // Selection of an item in the list of a kind.
    std::function<void(AnalysisKind kind)> OnSelectItem;
    // The user chose another page.
    std::function<void()> OnPageChange;

    // The kind of the shown page; none when no page is shown.
    std::optional<AnalysisKind> ActiveAnalysisType() const;
    // Shows the page of the kind, without OnPageChange.
    void SetActiveAnalysisType(AnalysisKind kind);
    // The list of a kind.
    QListWidget* ListViewOfAnalysisType(AnalysisKind kind) const;
    int Count(AnalysisKind kind) const;
    // The pages and the active list take the commands' enabled state.
    void SetPagesEnabled(bool enabled);

    // The item of a unit: item i of the kind's list for the unit at index i
    // of the kind (appended when the list is shorter), captioned with the
    // unit's name, image 0 (not analysed). The lists remember which item is
    // the unit's, so that its icon is found without walking the list.
    void SetUnitListItem(AnalysisKind kind, TDataUnit* unit);
    // The image of the unit's item: 1 when every container is analysed.
    // Nothing when the unit has no item, or its item no longer bears the
    // unit's name (the unit was renamed under it).
    void UpdateUnitIcon(AnalysisKind kind, TDataUnit* unit);
    // Takes the items of the kind's list from `from` on away, as one change
    // of the list (an accessibility client is told of every change and
    // reads the list again); the selection stays on a kept item.
    void RemoveItemsFrom(AnalysisKind kind, int from);
    void Clear(AnalysisKind kind);
    bool HasSelection(AnalysisKind kind) const;
    // A page is shown and its list has a selected item.
    bool ActiveHasSelection() const;
    // Caption of the selected item of the kind's list; empty for none.
    std::string SelectedName(AnalysisKind kind) const;
    // The unit of the selected item; null when no item is selected or no
    // unit has its caption.
    TDataUnit* SelectedUnit(AnalysisKind kind) const;
    // The units of the items after the first (the sliding units), in order:
    // an item's own unit, or the unit of its caption; items without a unit
    // are passed over.
    std::vector<const TDataUnit*> SlidingUnits(AnalysisKind kind) const;
    // Selects the first item when the list has items and none is selected.
    void SelectFirstWhenNone(AnalysisKind kind);

    // --- What the experiment announces ---
    // The unit's image again (UpdateUnitIcon).
    void UnitAnalysedChanged(AnalysisKind kind, TDataUnit& unit) override;
    // A deleted unit keeps no item of its own.
    void UnitRemoved(AnalysisKind kind, TDataUnit& unit) override;

private:
    TExperiment* Experiment = nullptr;
    TPageRows* DataSetsPageControl = nullptr;
    PerKind<QListWidget*> ListViews{nullptr};
    // The item of each unit set by SetUnitListItem, per kind.
    PerKind<std::unordered_map<const TDataUnit*, QListWidgetItem*>> Items;
    // The list images 0 and 1, painted once and shared by every item: tens
    // of thousands of items each with a picture of its own took a good part
    // of a second to paint and to free.
    std::array<QIcon, 2> Images;
};
