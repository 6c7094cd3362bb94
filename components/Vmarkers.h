#pragma once
// Markers on a chart's left axis, mirroring the bottom-axis family:
// TVMarker marks one y value, TVInterval a band [Min, Max] with its own
// marker (Min, the lower end) and a TTopMarker (Max). The markers sit just
// left of the plot and are dragged up and down; each carries a dashed
// horizontal TVMarkerLine. Bands report changes only while dragging.

#include "Markers.h"

class TVMarkerLine : public TUnit {
public:
    explicit TVMarkerLine(TUnit* marker);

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

class TVMarker : public TCustomMarker {
public:
    explicit TVMarker(TUnitManager* manager);
    explicit TVMarker(TUnit* owner);

    double MValue() const { return value_; }
    void SetMValue(double y);
    double BottomLimit() const { return bottomLimit_; }
    double TopLimit() const { return topLimit_; }
    bool UseAutoLimits() const { return useAutoLimits_; }
    TVMarkerLine* Line() const { return line_; }

    double GetBottomLimit() const;
    double GetTopLimit() const;
    double GetBottomLimitOfLocation() const;
    double GetTopLimitOfLocation() const;

    virtual void SetLimits(double bottom, double top, bool moveToLimit);
    virtual void AutoLimits();

    void LinkWithChart(gui::TChart* chart) override;
    // A plain level marker is 10 x 10 again after every drawing.
    void CorrectLocation() override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void RemoveRelatedUnit(TUnit* unit) override;

protected:
    // Places the marker from its value; the band's markers keep their size.
    void Place();
    void StoreLimits(double bottom, double top);
    // Keeps the left axis's labels left of the marker.
    void KeepLabelsClear() const;
    void InvalidateChart() const;
    void SetUseAutoLimits(bool autoLimits) { useAutoLimits_ = autoLimits; }

private:
    double value_ = 0;
    double bottomLimit_ = 0;
    double topLimit_ = 0;
    bool useAutoLimits_ = true;
    TVMarkerLine* line_ = nullptr;
};

class TVInterval;

class TTopMarker : public TVMarker {
public:
    explicit TTopMarker(TVInterval* band);

    TVInterval* Band() const { return band_; }
    // Its own handler: the band does not pass its handler on.
    TIntervalChangeEvent OnChange;

    void LinkWithChart(gui::TChart* chart) override;
    void CorrectLocation() override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void SetLimits(double bottom, double top, bool moveToLimit) override;
    void AutoLimits() override;

private:
    TVInterval* band_;
};

class TVInterval : public TVMarker {
public:
    explicit TVInterval(TUnitManager* manager);

    TTopMarker* TopMarker() const { return topMarker_; }

    double GetMin() const { return MValue(); }
    double GetMax() const;
    void SetMin(double y);

    TLineStyle LineStyle() const { return lineStyle_; }
    int LineDashInterval() const { return lineDashInterval_; }
    QColor LineColor() const { return lineColor_; }
    void SetLineColor(const QColor& color);
    void SetLineStyle(TLineStyle style);
    void SetLineDashInterval(int dashInterval);

    TIntervalChangeEvent OnChange;

    // Both markers become n x n with freshly drawn glyphs (the interval
    // manager's marker size).
    void DrawMarkers(int n);

    void SetLimits(double bottom, double top, bool moveToLimit) override;
    void AutoLimits() override;
    void SetMovable(bool movable) override;
    void LinkWithChart(gui::TChart* chart) override;
    void CorrectLocation() override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void RemoveRelatedUnit(TUnit* unit) override;

private:
    TTopMarker* topMarker_ = nullptr;
    TLineStyle lineStyle_ = lsDash;
    int lineDashInterval_ = 5;
    QColor lineColor_ = Qt::white;
};
