#pragma once
// Markers on a chart's bottom axis: TMarker marks one x value, TInterval a
// range [Min, Max] with its own marker (Min) and a TRightMarker (Max). Each
// marker sits just below the plot, carries a dashed TMarkerLine across it,
// keeps its value inside its limits (fixed, or the x range of the chart's
// data) and shows the value as a hint while it is dragged.

#include "components/Axismarker.h"

class TMarkerLine : public TAxisMarkerLine {
public:
    explicit TMarkerLine(TUnit* marker) : TAxisMarkerLine(marker, TMarkerAxis::Bottom) {}
};

class TMarker : public TAxisMarker {
public:
    explicit TMarker(TUnitManager* manager);
    explicit TMarker(TUnit* owner);

    double LeftLimit() const { return StoredLowLimit(); }
    double RightLimit() const { return StoredHighLimit(); }
    TMarkerLine* Line() const { return static_cast<TMarkerLine*>(AxisLine()); }

    // With automatic limits the x range of the chart's data.
    double GetLeftLimit() const { return GetLowLimit(); }
    double GetRigthLimit() const { return GetHighLimit(); }
    // The limits clipped to the visible part of the bottom axis.
    double GetLeftLimitOfLocation() const { return GetLowLimitOfLocation(); }
    double GetRigthLimitOfLocation() const { return GetHighLimitOfLocation(); }

    virtual void SetAutoLimits(bool autoLimits) { SetUseAutoLimits(autoLimits); }
};

class TInterval;

// The Max marker of an interval, created on it.
class TRightMarker : public TMarker {
public:
    explicit TRightMarker(TInterval* interval);

    TInterval* Interval() const { return FInterval; }
    void SetOnChange(TIntervalChangeEvent handler) { OnChange = std::move(handler); }
    void SetOnAfterChange(TIntervalChangeEvent handler) { OnAfterChange = std::move(handler); }

    void LinkWithChart(gui::TChart* chart) override;
    void CU_LButtonUp(const TUnitMouseMessage& message) override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void SetLimits(double left, double right, bool moveToLimit) override;
    void AutoLimits() override;

private:
    TInterval* FInterval;
    TIntervalChangeEvent OnChange;
    TIntervalChangeEvent OnAfterChange;
};

class TInterval : public TMarker {
public:
    explicit TInterval(TUnitManager* manager);

    TRightMarker* RightMarker() const { return FRightMarker; }

    double GetMin() const { return MValue(); }
    double GetMax() const;
    // Ignored when the new end would pass the other one.
    void SetMin(double x);
    void SetMax(double x);
    // "Min > Max" and no change when min > max. No event.
    void SetInterval(double min, double max);

    TLineStyle LineStyle() const { return FLineStyle; }
    int LineDashInterval() const { return FLineDashInterval; }
    QColor LineColor() const { return FLineColor; }
    void SetLineColor(const QColor& color);
    void SetLineStyle(TLineStyle style);
    void SetLineDashInterval(int dashInterval);

    // Also the right marker's handlers.
    void SetOnChange(TIntervalChangeEvent handler);
    void SetOnAfterChange(TIntervalChangeEvent handler);
    const TIntervalChangeEvent& GetOnChange() const { return OnChange; }
    const TIntervalChangeEvent& GetOnAfterChange() const { return OnAfterChange; }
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
    TRightMarker* FRightMarker = nullptr;
    TLineStyle FLineStyle = lsDash;
    int FLineDashInterval = 5;
    QColor FLineColor = Qt::white;
    TIntervalChangeEvent OnChange;
    TIntervalChangeEvent OnAfterChange;
};
