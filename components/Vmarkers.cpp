/*
 * Implements the left-axis markers. A TVInterval is the band's lower marker and creates its
 * TTopMarker as a related unit. The top marker therefore follows the band in chart linking,
 * visibility and deletion. The band stores the line style, dash interval and colour and applies
 * them to both lines. Glyphs take the manager's MarkerGlyphSize when it is positive and are
 * otherwise the 10-pixel resource glyphs. Dragging either marker clamps it so the lower end never
 * passes the upper one, and then fires that marker's own OnChange.
 */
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
    // This constructor sets no glyph; for a band's top marker, TVInterval::LinkWithChart or
    // DrawMarkers sets it.
    AttachLine(new TVMarkerLine(this));
}

void TVMarker::CorrectLocation()
{
    if (size() != QSize(10, 10)) resize(10, 10);
    TAxisMarker::CorrectLocation();
}

// ---------------------------------------------------------------------------
TTopMarker::TTopMarker(TVInterval* band) : TVMarker(static_cast<TUnit*>(band)), FBand(band)
{
    // With the band as owner, this marker is a related unit of the band. AnchorEnd puts the
    // marker's last row on its y value, while the band's own marker puts its first row there.
    SetAnchorY(AnchorEnd);
}

void TTopMarker::LinkWithChart(gui::TChart* chart)
{
    TVMarker::LinkWithChart(chart);
    // After linking, the top marker starts at the top limit.
    SetMValue(GetTopLimit());
}

void TTopMarker::CorrectLocation()
{
    // This skips TVMarker::CorrectLocation, so the 10 x 10 reset cannot undo a size set by
    // DrawMarkers; TVInterval does the same.
    TAxisMarker::CorrectLocation();
}

void TTopMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    TVMarker::CU_MouseMove(message);
    if (!Moved()) return;
    // A drag below the band's lower end is pulled back to it. With Min 2, dragging to 1.5 leaves
    // Max at 2.
    if (MValue() < FBand->GetMin()) SetMValue(FBand->GetMin());
    // The top marker passes false, and the band's lower marker passes true.
    if (OnChange) OnChange(FBand, false);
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
    SetAnchorY(AnchorStart);
    // Created after the anchor is set, the top marker registers as a related unit of this band, so
    // the line setters that follow reach both lines.
    FTopMarker = new TTopMarker(this);
    SetLineStyle(lsDash);
    SetLineDashInterval(5);
    SetLineColor(Qt::white);
}

double TVInterval::GetMax() const
{
    // Without a top marker, for example after it was deleted, Max falls back to Min.
    return FTopMarker ? FTopMarker->MValue() : MValue();
}

void TVInterval::SetMin(double y)
{
    // A Min above Max is rejected: with Max 5, SetMin(6) leaves the band unchanged.
    if (y > GetMax()) return;
    SetMValue(y);
}

void TVInterval::SetLineColor(const QColor& color)
{
    FLineColor = color;
    ForIntervalLines(Line(), FTopMarker ? FTopMarker->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetPenColor(color); });
}

void TVInterval::SetLineStyle(TLineStyle style)
{
    FLineStyle = style;
    ForIntervalLines(Line(), FTopMarker ? FTopMarker->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetLineStyle(style); });
}

void TVInterval::SetLineDashInterval(int dashInterval)
{
    FLineDashInterval = dashInterval;
    ForIntervalLines(Line(), FTopMarker ? FTopMarker->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetDashInterval(dashInterval); });
}

void TVInterval::DrawMarkers(int n)
{
    // The band's marker gets the bottom glyph and the top marker the top glyph, both drawn n
    // pixels square.
    resize(n, n);
    SetGlyph(DrawBottomMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
    if (FTopMarker) {
        FTopMarker->resize(n, n);
        FTopMarker->SetGlyph(DrawTopMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
        FTopMarker->update();
    }
    KeepLabelsClear();
    CorrectLocation();
}

void TVInterval::SetLimits(double bottom, double top, bool moveToLimit)
{
    SetIntervalLimits(FTopMarker, bottom, top, moveToLimit);
}

void TVInterval::AutoLimits()
{
    if (FTopMarker) FTopMarker->AutoLimits();
    TVMarker::AutoLimits();
}

void TVInterval::SetMovable(bool movable)
{
    TVMarker::SetMovable(movable);
    // Both markers share one movable state.
    if (FTopMarker) FTopMarker->SetMovable(movable);
}

void TVInterval::LinkWithChart(gui::TChart* chart)
{
    TVMarker::LinkWithChart(chart);
    // A manager size above zero draws glyphs of that size; 0 or a missing manager falls back to
    // the 10-pixel resource glyphs.
    const int n = Manager() ? Manager()->MarkerGlyphSize() : 0;
    if (n > 0) {
        DrawMarkers(n);
        return;
    }
    resize(10, 10);
    SetGlyph(ResourceGlyph(QStringLiteral("BMPBOTTOMMARKER")));
    if (FTopMarker) {
        FTopMarker->resize(10, 10);
        FTopMarker->SetGlyph(ResourceGlyph(QStringLiteral("BMPTOPMARKER")));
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
    if (!Moved()) return;
    // If the lower end was dragged past Max, SetMin(GetMax()) puts it back on Max. With Max 4 and
    // a drag to 5, Min ends at 4.
    if (GetMax() < GetMin()) SetMin(GetMax());
    if (OnChange) OnChange(this, true);
}

void TVInterval::RemoveRelatedUnit(TUnit* unit)
{
    // Clearing the pointer when the top marker goes keeps GetMax and the line setters from
    // reaching it; GetMax then returns Min.
    if (unit == FTopMarker) FTopMarker = nullptr;
    TVMarker::RemoveRelatedUnit(unit);
}
