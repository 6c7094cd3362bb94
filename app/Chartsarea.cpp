/*
 * Stacks the macro-time group box above the dependence panel in a vertical splitter. Arrange reads
 * the current visibility of the four chart parts, asks ArrangeChartPanels for a plan against the
 * area's height, and applies that plan only when it reports a change. SetStartSizes gives the
 * first split.
 */
#include "app/Chartsarea.h"

#include <QGroupBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/Dependencepanel.h"

TChartsArea::TChartsArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChartsPanel"));
    auto* chartsLayout = new QVBoxLayout(this);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    ChartsSplitter = new QSplitter(Qt::Vertical, this);
    ChartsSplitter->setObjectName(QStringLiteral("ChartsSplitter"));
    // The splitter's parts cannot be collapsed, so neither can be dragged down to zero.
    ChartsSplitter->setChildrenCollapsible(false);
    MacroTimeChartsGroupBox = new QGroupBox(QStringLiteral(" Macro Time Charts: "), ChartsSplitter);
    MacroTimeChartsGroupBox->setObjectName(QStringLiteral("MacroTimeChartsGroupBox"));
    auto* macroLayout = new QVBoxLayout(MacroTimeChartsGroupBox);
    macroLayout->setContentsMargins(4, 4, 4, 4);
    TeskDataSetFramePlace = new QWidget(MacroTimeChartsGroupBox);
    TeskDataSetFramePlace->setObjectName(QStringLiteral("TeskDataSetFramePlace"));
    // The placeholder gets an empty layout with no margins, ready to hold a child widget.
    new QVBoxLayout(TeskDataSetFramePlace);
    TeskDataSetFramePlace->layout()->setContentsMargins(0, 0, 0, 0);
    macroLayout->addWidget(TeskDataSetFramePlace);
    DependencePanel = new TDependencePanel(ChartsSplitter);
    ChartsSplitter->addWidget(MacroTimeChartsGroupBox);
    ChartsSplitter->addWidget(DependencePanel);
    chartsLayout->addWidget(ChartsSplitter);
}

void TChartsArea::Arrange(std::optional<AnalysisKind> activeKind, const TChartVisibility& flags)
{
    QGroupBox* fluorBox = DependencePanel->FluorGroupBox();
    QGroupBox* corrBox = DependencePanel->CorrGroupBox();
    TChartPanelsState now;
    // isHidden reads each widget's own flag, even while a parent is hidden, unlike isVisible.
    now.MacroVisible = !MacroTimeChartsGroupBox->isHidden();
    now.PageVisible = !DependencePanel->isHidden();
    now.FluorVisible = !fluorBox->isHidden();
    now.CorrVisible = !corrBox->isHidden();
    const int panel = height();
    const TChartPanelsPlan plan = ArrangeChartPanels(activeKind, flags, now, panel);
    if (!plan.Change) return;
    MacroTimeChartsGroupBox->setVisible(plan.State.MacroVisible);
    DependencePanel->setVisible(plan.State.PageVisible);
    fluorBox->setVisible(plan.State.FluorVisible);
    corrBox->setVisible(plan.State.CorrVisible);
    // A hidden part of a splitter gives its room to the other one.
    if (plan.PageHeight >= 0) ChartsSplitter->setSizes({std::max(panel - plan.PageHeight - 5, 1), plan.PageHeight});
    if (plan.FluorHeight >= 0) {
        // Without a planned page height, the whole area's height stands in.
        const int page = plan.PageHeight >= 0 ? plan.PageHeight : panel;
        DependencePanel->SetFluorHeight(plan.FluorHeight, page - 5);
    }
}

void TChartsArea::SetStartSizes()
{
    const int panel = height();
    // The page is at least 80 pixels, and the fluorescence part gets half of it minus 7, so a page
    // of 300 gives 143.
    const int page = std::max(DependencePageHeightOf(panel), 80);
    ChartsSplitter->setSizes({std::max(panel - page, 1), page});
    DependencePanel->SetFluorHeight(page / 2 - 7, page);
}
