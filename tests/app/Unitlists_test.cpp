// The data-unit lists of the main window losing the units after an index,
// as a generation removes them: one change of the list whatever their
// number (an accessibility client is told of every change and reads the list
// again), the kept items still their units', the selection kept.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QListWidget>
#include <QTest>

#include <memory>
#include <string>

#include "app/Main.h"
#include "app/Unitlists.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"

namespace {

// Every change a list model tells its views of, each one an announcement
// to an accessibility client.
struct TChangeCounter {
    int Changes = 0;
    QObject Context;  // ends the connections with the counter

    explicit TChangeCounter(const QAbstractItemModel* model)
    {
        auto count = [this] { ++Changes; };
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &Context, count);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &Context, count);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &Context, count);
        QObject::connect(model, &QAbstractItemModel::modelReset, &Context, count);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &Context, count);
        QObject::connect(model, &QAbstractItemModel::dataChanged, &Context, count);
    }
};

}  // namespace

TEST(UnitLists, UnitsAfterAnIndexGoAsOneChangeWhateverTheirNumber)
{
    const AnalysisKind kind = AnalysisKind::Autocorrelation;
    struct TCase {
        int units;
        int from;
    };
    // Short and long tails behind few and many kept items.
    const TCase cases[] = {{12, 1}, {12, 7}, {10001, 1}, {10001, 1500}, {10001, 10000}};
    TMainForm form(nullptr, VELKOR_APP_ROOT);
    TExperiment& e = *form.Experiment();
    auto* lists = form.findChild<TUnitLists*>(QStringLiteral("DataUnitsGroupBox"));
    ASSERT_NE(lists, nullptr);
    QListWidget* list = form.ListViewOfAnalysisType(kind);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + " units from " + std::to_string(c.from));
        e.ClearDataUnits(kind);
        lists->Clear(kind);
        for (int i = 0; i < c.units; ++i)
            form.SetUnitListItem(kind,
                                 e.AddDataUnit(kind, i == 0 ? "DataSet_Initial" : "DataSet_" + std::to_string(i)));
        ASSERT_EQ(list->count(), c.units);
        const int selected = c.from - 1;
        list->setCurrentRow(selected);
        int selectionChanges = 0;
        const QMetaObject::Connection selection =
            QObject::connect(list, &QListWidget::itemSelectionChanged, [&selectionChanges] { ++selectionChanges; });

        // As a generation deletes them: the units first, then their items.
        const TChangeCounter counter(list->model());
        for (int i = c.units - 1; i >= c.from; --i) e.DeleteDataUnit(kind, i);
        lists->RemoveItemsFrom(kind, c.from);
        QObject::disconnect(selection);

        EXPECT_LE(counter.Changes, 2);
        ASSERT_EQ(list->count(), c.from);
        EXPECT_EQ(list->item(0)->text(), "DataSet_Initial");
        EXPECT_EQ(list->item(c.from - 1)->text().toStdString(), e.GetDataUnit(kind, c.from - 1)->Name);
        // The item the user had selected is still selected, and nobody was
        // told of a selection that only passed through empty.
        EXPECT_EQ(list->currentRow(), selected);
        EXPECT_TRUE(list->item(selected)->isSelected());
        EXPECT_EQ(selectionChanges, 0);
        // The kept items are still their units': an analysed unit shows it.
        TDataUnit* last = e.GetDataUnit(kind, c.from - 1);
        last->AddContainer("Total")->Analyzed = true;
        form.UpdateUnitIcon(kind, last);
        EXPECT_EQ(list->item(c.from - 1)->data(Qt::UserRole + 1).toInt(), 1);
    }
}
