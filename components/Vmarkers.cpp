#include "components/Vmarkers.h"

#include "components/Glyphs.h"
#include "components/Unitmanager.h"

// ---------------------------------------------------------------------------
TVMarker::TVMarker(TUnitManager* manager) : TAxisMarker(manager, TMarkerAxis::Left)
{
    SetGlyph(ResourceGlyph(QStringLiteral("BMPMARKER")));
    AttachLine(new TVMarkerLine(this));
}

TVMarker::TVMarker(TUnit* owner) : TAxisMarker(owner, TMarkerAxis::Left)
{
    AttachLine(new TVMarkerLine(this));
}

void TVMarker::CorrectLocation()
{
    if (size() != QSize(10, 10))
        resize(10, 10);
    TAxisMarker::CorrectLocation();
}

// ---------------------------------------------------------------------------
TTopMarker::TTopMarker(TVInterval* band) : TVMarker(static_cast<TUnit*>(band)), band_(band)
{
    AnchorY = AnchorEnd;
}

void TTopMarker::LinkWithChart(gui::TChart* chart)
{
    TVMarker::LinkWithChart(chart);
    SetMValue(GetTopLimit());
}

void TTopMarker::CorrectLocation()
{
    TAxisMarker::CorrectLocation();
}

void TTopMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    TVMarker::CU_MouseMove(message);
    if (!Moved)
        return;
    if (MValue() < band_->GetMin())
        SetMValue(band_->GetMin());
    if (OnChange)
        OnChange(band_, false);
}

void TTopMarker::SetLimits(double bottom, double top, bool moveToLimit)
{
    MoveLimits(bottom, top, moveToLimit, true);
}

void TTopMarker::AutoLimits()
{
    MoveToAutoLimits(true);
}

// ---------------------------------------------------------------------------
TVInterval::TVInterval(TUnitManager* manager) : TVMarker(manager)
{
    AnchorY = AnchorStart;
    topMarker_ = new TTopMarker(this);
    SetLineStyle(lsDash);
    SetLineDashInterval(5);
    SetLineColor(Qt::white);
}

double TVInterval::GetMax() const
{
    return topMarker_ ? topMarker_->MValue() : MValue();
}

void TVInterval::SetMin(double y)
{
    if (y > GetMax())
        return;
    SetMValue(y);
}

void TVInterval::SetLineColor(const QColor& color)
{
    lineColor_ = color;
    ForIntervalLines(Line(), topMarker_ ? topMarker_->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetPenColor(color); });
}

void TVInterval::SetLineStyle(TLineStyle style)
{
    lineStyle_ = style;
    ForIntervalLines(Line(), topMarker_ ? topMarker_->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetLineStyle(style); });
}

void TVInterval::SetLineDashInterval(int dashInterval)
{
    lineDashInterval_ = dashInterval;
    ForIntervalLines(Line(), topMarker_ ? topMarker_->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetDashInterval(dashInterval); });
}

void TVInterval::DrawMarkers(int n)
{
    resize(n, n);
    SetGlyph(DrawBottomMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
    if (topMarker_) {
        topMarker_->resize(n, n);
        topMarker_->SetGlyph(DrawTopMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
        topMarker_->update();
    }
    KeepLabelsClear();
    CorrectLocation();
}

void TVInterval::SetLimits(double bottom, double top, bool moveToLimit)
{
    SetIntervalLimits(topMarker_, bottom, top, moveToLimit);
}

void TVInterval::AutoLimits()
{
    if (topMarker_)
        topMarker_->AutoLimits();
    TVMarker::AutoLimits();
}

void TVInterval::SetMovable(bool movable)
{
    TVMarker::SetMovable(movable);
    if (topMarker_)
        topMarker_->SetMovable(movable);
}

void TVInterval::LinkWithChart(gui::TChart* chart)
{
    TVMarker::LinkWithChart(chart);
    const int n = Manager() ? Manager()->MarkerGlyphSize() : 0;
    if (n > 0) {
        DrawMarkers(n);
        return;
    }
    resize(10, 10);
    SetGlyph(ResourceGlyph(QStringLiteral("BMPBOTTOMMARKER")));
    if (topMarker_) {
        topMarker_->resize(10, 10);
        topMarker_->SetGlyph(ResourceGlyph(QStringLiteral("BMPTOPMARKER")));
    }
    CorrectLocation();
}

void TVInterval::CorrectLocation()
{
    TAxisMarker::CorrectLocation();
}

void TVInterval::CU_MouseMove(const TUnitMouseMessage& message)
{
    TVMarker::CU_MouseMove(message);
    if (!Moved)
        return;
    if (GetMax() < GetMin())
        SetMin(GetMax());
    if (OnChange)
        OnChange(this, true);
}

void TVInterval::RemoveRelatedUnit(TUnit* unit)
{
    if (unit == topMarker_)
        topMarker_ = nullptr;
    TVMarker::RemoveRelatedUnit(unit);
}
