/*
 * Builds the fixed-width left panel: a vertical splitter with the data-unit lists above a
 * read-only, single-selection progress list. Neither pane can collapse, and the lists take all of
 * the growth.
 */
#include "app/Experimentpanel.h"

#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/Unitlists.h"

namespace {

constexpr int PanelWidth = 233;
constexpr int ProgressListHeight = 87;

}  // namespace

TExperimentPanel::TExperimentPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ExperimentPanel"));
    setFixedWidth(PanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("ExperimentSplitter"));
    splitter->setChildrenCollapsible(false);
    UnitLists = new TUnitLists(PanelWidth, splitter);
    ProgressListBox = new QListWidget(splitter);
    ProgressListBox->setObjectName(QStringLiteral("ProgressListBox"));
    ProgressListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    ProgressListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProgressListBox->setMinimumHeight(40);
    splitter->addWidget(UnitLists);
    splitter->addWidget(ProgressListBox);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // These are the starting pixel sizes. With stretch factors 1 and 0, resizing the panel changes
    // only the lists' share, so the progress list keeps its 87 pixels.
    splitter->setSizes({600, ProgressListHeight});
    layout->addWidget(splitter);
}
