#pragma once
// What the markers of the bottom axis (Markers.h) and of the left axis
// (Vmarkers.h) have in common: the dashed line a marker carries across the
// plot, and a marker's value on its axis with the limits it is kept inside
// (fixed, or the data range along the axis), the drag that moves it and the
// hint that shows the value. Only the axis and the side of the plot the
// marker sits on differ.

#include "components/Units.h"

#include <QColor>

#include <functional>
#include <vector>

namespace gui {
class TChartAxis;
}

enum TLineStyle { lsSolid = 0, lsDash, lsDot, lsDashDot, lsUnVisible };

// A change of an interval: the interval, and whether its Min end moved.
using TIntervalChangeEvent = std::function<void(QObject* sender, bool isMin)>;

// Rows or columns a line of `length` pixels draws in its style, from the
// far end back: each pair is [from, to) in the line's own coordinate, in
// drawing order. Shared by the vertical and the horizontal lines.
struct TDashSegment {
    int From, To;
};
std::vector<TDashSegment> DashSegments(TLineStyle style, int length, int dashInterval);
// The line is drawn with a companion of contrasting lightness beside it, so
// that the default white line shows on a white plot as well as on a dark one.
QColor LineShadowColor(const QColor& line);

// The axis a marker stands on: a bottom-axis marker moves sideways and
// carries a vertical line, a left-axis marker moves up and down and carries
// a horizontal one.
enum class TMarkerAxis { Bottom, Left };

class TAxisMarkerLine : public TUnit {
public:
    TAxisMarkerLine(TUnit* marker, TMarkerAxis axis);

    TLineStyle LineStyle() const { return Style; }
    void SetLineStyle(TLineStyle style);
    int DashInterval() const { return FDashInterval; }
    void SetDashInterval(int dashInterval);
    QColor PenColor() const { return Color; }
    void SetPenColor(const QColor& color);

    void LinkWithChart(gui::TChart* chart) override;
    void CorrectLocation() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();

    TMarkerAxis Axis;
    TLineStyle Style = lsDash;
    int FDashInterval = 5;
    QColor Color = Qt::white;
};

class TAxisMarker : public TCustomMarker {
public:
    double MValue() const { return Value; }
    // Clamped to the limits; re-placed at once. No event.
    void SetMValue(double value);
    bool UseAutoLimits() const { return FUseAutoLimits; }

    // With automatic limits the data range along the marker's axis.
    double GetLowLimit() const;
    double GetHighLimit() const;
    // The limits clipped to the visible part of the axis.
    double GetLowLimitOfLocation() const;
    double GetHighLimitOfLocation() const;

    // Ignored when low >= high; with moveToLimit the marker goes to low.
    virtual void SetLimits(double low, double high, bool moveToLimit);
    // Back to automatic limits, the marker at the low one.
    virtual void AutoLimits();

    void LinkWithChart(gui::TChart* chart) override;
    // Places the marker beside the plot at its value.
    void CorrectLocation() override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void RemoveRelatedUnit(TUnit* unit) override;

protected:
    TAxisMarker(TUnitManager* manager, TMarkerAxis axis);
    TAxisMarker(TUnit* owner, TMarkerAxis axis);

    // The marker's line, created by the orientation's own class.
    void AttachLine(TAxisMarkerLine* line) { FLine = line; }
    TAxisMarkerLine* AxisLine() const { return FLine; }
    gui::TChartAxis* Axis() const;

    double StoredLowLimit() const { return LowLimit; }
    double StoredHighLimit() const { return HighLimit; }
    void StoreLimits(double low, double high);
    void SetUseAutoLimits(bool autoLimits) { FUseAutoLimits = autoLimits; }
    // Fixed limits; with moveToLimit the marker goes to its high limit when
    // toHigh (the closing end of an interval) and to its low one otherwise.
    void MoveLimits(double low, double high, bool moveToLimit, bool toHigh);
    // Automatic limits, the marker at its high or low one.
    void MoveToAutoLimits(bool toHigh);
    // The limits of an interval: this marker (its Min) and its other end.
    void SetIntervalLimits(TAxisMarker* end, double low, double high, bool moveToLimit);
    // Places the marker from its value without resizing it.
    void Place();
    // Keeps the axis's labels clear of the marker.
    void KeepLabelsClear() const;
    // Invalidates the chart (drawn at the next pass of the event loop).
    void InvalidateChart() const;

private:
    TMarkerAxis FAxis;
    double Value = 0;
    double LowLimit = 0;
    double HighLimit = 0;
    bool FUseAutoLimits = true;
    TAxisMarkerLine* FLine = nullptr;
};

// Applies f to the lines of both ends of an interval (either may be gone).
template <class F>
void ForIntervalLines(TAxisMarkerLine* own, TAxisMarkerLine* other, F f)
{
    if (own) f(own);
    if (other) f(other);
}
