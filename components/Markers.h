#pragma once
// Markers on a chart's bottom axis: TMarker marks one x value, TInterval a
// range [Min, Max] with its own marker (Min) and a TRightMarker (Max). Each
// marker sits just below the plot, carries a dashed TMarkerLine across it,
// keeps its value inside its limits (fixed, or the x range of the chart's
// data) and shows the value as a hint while it is dragged.

#include "Units.h"

#include <QColor>

#include <functional>

class QObject;

enum TLineStyle { lsSolid = 0, lsDash, lsDot, lsDashDot, lsUnVisible };

// A change of an interval: the interval, and whether its Min end moved.
using TIntervalChangeEvent = std::function<void(QObject* sender, bool isMin)>;

// Rows or columns a line of `length` pixels draws in its style, from the
// far end back: each pair is [from, to) in the line's own coordinate, in
// drawing order. Shared by the vertical and the horizontal lines.
struct TDashSegment {
    int from, to;
};
std::vector<TDashSegment> DashSegments(TLineStyle style, int length, int dashInterval);
// The line is drawn with a companion of contrasting lightness beside it, so
// that the default white line shows on a white plot as well as on a dark one.
QColor LineShadowColor(const QColor& line);

class TMarkerLine : public TUnit {
public:
    explicit TMarkerLine(TUnit* marker);

    TLineStyle LineStyle() const { return style_; }
    void SetLineStyle(TLineStyle style);
    int DashInterval() const { return dashInterval_; }
    void SetDashInterval(int dashInterval);
    QColor PenColor() const { return color_; }
    void SetPenColor(const QColor& color);

    void LinkWithChart(gui::TChart* chart) override;
    void CorrectLocation() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();

    TLineStyle style_ = lsDash;
    int dashInterval_ = 5;
    QColor color_ = Qt::white;
};

class TMarker : public TCustomMarker {
public:
    explicit TMarker(TUnitManager* manager);
    explicit TMarker(TUnit* owner);

    double MValue() const { return value_; }
    // Clamped to the limits; re-placed at once. No event.
    void SetMValue(double x);
    double LeftLimit() const { return leftLimit_; }
    double RightLimit() const { return rightLimit_; }
    bool UseAutoLimits() const { return useAutoLimits_; }
    TMarkerLine* Line() const { return line_; }

    // With automatic limits the x range of the chart's data.
    double GetLeftLimit() const;
    double GetRigthLimit() const;
    // The limits clipped to the visible part of the bottom axis.
    double GetLeftLimitOfLocation() const;
    double GetRigthLimitOfLocation() const;

    // Ignored when left >= right.
    virtual void SetLimits(double left, double right, bool moveToLimit);
    virtual void AutoLimits();
    virtual void SetAutoLimits(bool autoLimits) { useAutoLimits_ = autoLimits; }

    void LinkWithChart(gui::TChart* chart) override;
    void CorrectLocation() override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void RemoveRelatedUnit(TUnit* unit) override;

protected:
    void StoreLimits(double left, double right);
    // Keeps the bottom axis's labels below the marker.
    void KeepLabelsClear() const;
    // Invalidates the chart (drawn at the next pass of the event loop).
    void InvalidateChart() const;

private:
    double value_ = 0;
    double leftLimit_ = 0;
    double rightLimit_ = 0;
    bool useAutoLimits_ = true;
    TMarkerLine* line_ = nullptr;
};

class TInterval;

// The Max marker of an interval, created on it.
class TRightMarker : public TMarker {
public:
    explicit TRightMarker(TInterval* interval);

    TInterval* Interval() const { return interval_; }
    void SetOnChange(TIntervalChangeEvent handler) { OnChange = std::move(handler); }
    void SetOnAfterChange(TIntervalChangeEvent handler) { OnAfterChange = std::move(handler); }
    TIntervalChangeEvent OnChange;
    TIntervalChangeEvent OnAfterChange;

    void LinkWithChart(gui::TChart* chart) override;
    void CU_LButtonUp(const TUnitMouseMessage& message) override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void SetLimits(double left, double right, bool moveToLimit) override;
    void AutoLimits() override;

private:
    TInterval* interval_;
};

class TInterval : public TMarker {
public:
    explicit TInterval(TUnitManager* manager);

    TRightMarker* RightMarker() const { return rightMarker_; }

    double GetMin() const { return MValue(); }
    double GetMax() const;
    // Ignored when the new end would pass the other one.
    void SetMin(double x);
    void SetMax(double x);
    // "Min > Max" and no change when min > max. No event.
    void SetInterval(double min, double max);

    TLineStyle LineStyle() const { return lineStyle_; }
    int LineDashInterval() const { return lineDashInterval_; }
    QColor LineColor() const { return lineColor_; }
    void SetLineColor(const QColor& color);
    void SetLineStyle(TLineStyle style);
    void SetLineDashInterval(int dashInterval);

    TIntervalChangeEvent OnChange;
    TIntervalChangeEvent OnAfterChange;
    void SetOnChange(TIntervalChangeEvent handler);
    void SetOnAfterChange(TIntervalChangeEvent handler);
    void SetLinePopupMenu(QMenu* menu);

    // Both markers become n x n with freshly drawn glyphs.
    void DrawMarkers(int n);

    void SetLimits(double left, double right, bool moveToLimit) override;
    void AutoLimits() override;
    void SetAutoLimits(bool autoLimits) override;
    void SetMovable(bool movable) override;
    void LinkWithChart(gui::TChart* chart) override;
    void CU_LButtonUp(const TUnitMouseMessage& message) override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void RemoveRelatedUnit(TUnit* unit) override;

private:
    TRightMarker* rightMarker_ = nullptr;
    TLineStyle lineStyle_ = lsDash;
    int lineDashInterval_ = 5;
    QColor lineColor_ = Qt::white;
};
