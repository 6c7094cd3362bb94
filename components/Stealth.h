#pragma once
// The invisible overlay of a unit manager on its chart. It takes no mouse
// input and draws nothing: after every drawing of the chart it lets the
// manager re-place its units, so zooming, scrolling and resizing move every
// marker with its value without any further wiring.

#include <QObject>

class TUnitManager;

namespace gui {
class TChart;
}

class TStealth : public QObject {
public:
    TStealth(TUnitManager* manager, gui::TChart* chart);

    TUnitManager* Manager() const { return FManager; }
    gui::TChart* Chart() const { return FChart; }
    // How many times the overlay followed a drawing of the chart.
    int PaintCount() const { return FPaintCount; }

private:
    void Paint();

    TUnitManager* FManager;
    gui::TChart* FChart;
    int FPaintCount = 0;
};
