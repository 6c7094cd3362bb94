#pragma once
// Markers on a chart's left axis, mirroring the bottom-axis family:
// TVMarker marks one y value, TVInterval a band [Min, Max] with its own
// marker (Min, the lower end) and a TTopMarker (Max). The markers sit just
// left of the plot and are dragged up and down; each carries a dashed
// horizontal TVMarkerLine. Bands report changes only while dragging.

#include "components/Markers.h"

class TVMarkerLine : public TAxisMarkerLine {
public:
    explicit TVMarkerLine(TUnit* marker) : TAxisMarkerLine(marker, TMarkerAxis::Left) {}
};

class TVMarker : public TAxisMarker {
public:
    explicit TVMarker(TUnitManager* manager);
    explicit TVMarker(TUnit* owner);

    double BottomLimit() const { return StoredLowLimit(); }
    double TopLimit() const { return StoredHighLimit(); }
    TVMarkerLine* Line() const { return static_cast<TVMarkerLine*>(AxisLine()); }

    double GetBottomLimit() const { return GetLowLimit(); }
    double GetTopLimit() const { return GetHighLimit(); }
    double GetBottomLimitOfLocation() const { return GetLowLimitOfLocation(); }
    double GetTopLimitOfLocation() const { return GetHighLimitOfLocation(); }

    // A plain level marker is 10 x 10 again after every drawing; the band's
    // markers keep their size.
    void CorrectLocation() override;
};

class TVInterval;

class TTopMarker : public TVMarker {
public:
    explicit TTopMarker(TVInterval* band);

    TVInterval* Band() const { return FBand; }
    // Its own handler: the band does not pass its handler on.
    void SetOnChange(TIntervalChangeEvent handler) { OnChange = std::move(handler); }

    void LinkWithChart(gui::TChart* chart) override;
    void CorrectLocation() override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;
    void SetLimits(double bottom, double top, bool moveToLimit) override;
    void AutoLimits() override;

private:
    TVInterval* FBand;
    TIntervalChangeEvent OnChange;
};

class TVInterval : public TVMarker {
public:
    explicit TVInterval(TUnitManager* manager);

    TTopMarker* TopMarker() const { return FTopMarker; }

    double GetMin() const { return MValue(); }
    double GetMax() const;
    void SetMin(double y);

    TLineStyle LineStyle() const { return FLineStyle; }
    int LineDashInterval() const { return FLineDashInterval; }
    QColor LineColor() const { return FLineColor; }
    void SetLineColor(const QColor& color);
    void SetLineStyle(TLineStyle style);
    void SetLineDashInterval(int dashInterval);

    void SetOnChange(TIntervalChangeEvent handler) { OnChange = std::move(handler); }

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
    TTopMarker* FTopMarker = nullptr;
    TLineStyle FLineStyle = lsDash;
    int FLineDashInterval = 5;
    QColor FLineColor = Qt::white;
    TIntervalChangeEvent OnChange;
};
