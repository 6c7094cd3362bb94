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

    TUnitManager* Manager() const { return manager_; }
    gui::TChart* Chart() const { return chart_; }
    // How many times the overlay followed a drawing of the chart.
    int PaintCount() const { return paintCount_; }

private:
    void Paint();

    TUnitManager* manager_;
    gui::TChart* chart_;
    int paintCount_ = 0;
};
