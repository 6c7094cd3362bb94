/*
 * On every AfterDraw of the chart, counts one paint and has the manager re-place its units.
 */
#include "components/Stealth.h"

#include "components/Unitmanager.h"
#include "gui/Chart.h"

TStealth::TStealth(TUnitManager* manager, gui::TChart* chart) : QObject(chart), FManager(manager), FChart(chart)
{
    connect(chart, &gui::TChart::AfterDraw, this, [this] { Paint(); });
}

void TStealth::Paint()
{
    ++FPaintCount;
    FManager->CorrectLocations();
}
