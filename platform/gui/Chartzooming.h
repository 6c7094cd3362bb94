#pragma once
// A group of charts that share a time axis: zooming, scrolling or undoing the
// zoom of one chart does the same on the bottom axis of every other chart of
// the group, and the views range the axes of the whole group at once.

#include "gui/Chart.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace gui {

// What a chart had before it joined a group: its own handlers still run
// after the group's work.
struct TZoomingInfo {
    TChartEvent OnZoom;
    TChartEvent OnUndoZoom;
    TChartEvent OnScroll;
    bool Symmetric = false;
};

class TChartZooming {
public:
    TChartZooming() = default;
    // Charts still alive get their own handlers back, so that a chart that
    // outlives its group never calls into a deleted group.
    ~TChartZooming();
    TChartZooming(const TChartZooming&) = delete;
    TChartZooming& operator=(const TChartZooming&) = delete;

    void AddChart(TChart* chart, bool symmetric);
    TChart* GetChart(int index) const { return Charts.at(static_cast<size_t>(index)); }
    int Count() const { return static_cast<int>(Charts.size()); }

    // Fixes the common bottom range (switching AutoBottomRange off); throws
    // rtl::Exception "Min must be less or equal Max!" when min > max.
    void SetBottomAxisRange(double min, double max);
    void ApplyBottomAxisRange();
    void AutoRangeLeftAxes();
    void AlignLeftAxisLabels();
    void ClearCharts();
    // A left title that has room on one chart of the group keeps its room
    // on every chart (Chart.cpp asks this at each layout), so that a low
    // chart that leaves its title out keeps the plots' common left edge.
    bool AnyLeftTitleFits() const;
    // A chart's title began or stopped fitting: the others lay out again.
    void LeftTitleFitChanged(TChart* sender);

    std::vector<TChart*> Charts;
    std::vector<std::unique_ptr<TZoomingInfo>> ZoomingInfos;
    bool Synchronize = true;
    bool AlignLabels = true;
    bool AutoBottomRange = true;
    double BottomMin = 0;
    double BottomMax = 0;

private:
    void ChartZoom(TChart* sender);
    void ChartScroll(TChart* sender);
    void ChartUndoZoom(TChart* sender);
    int IndexOf(const TChart* chart) const;

    std::vector<QPointer<TChart>> Alive;
};

}  // namespace gui
