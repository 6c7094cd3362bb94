/*
 * Holds the bottom-axis markers built on TAxisMarker: a single TMarker, and TInterval, a TMarker
 * that owns a TRightMarker for its Max end. TInterval keeps the look, the handlers, the popup
 * menu, the limits and the movability the same on both ends. The two mouse handlers stop either
 * end from passing the other. OnChange and OnAfterChange get true for the Min side and false for
 * the Max side. Once the right marker is destroyed, RemoveRelatedUnit nulls FRightMarker, and each
 * method then works on the left end alone.
 */
#include "components/Markers.h"

#include "components/Glyphs.h"
#include "components/Unitmanager.h"
#include "rtl/Messagebox.h"

// ---------------------------------------------------------------------------
TMarker::TMarker(TUnitManager* manager) : TAxisMarker(manager, TMarkerAxis::Bottom)
{
    // Only a marker made by a manager gets the fixed glyph; the owner constructor leaves the glyph
    // to the owning unit.
    SetGlyph(ResourceGlyph(QStringLiteral("BMPMARKER")));
    AttachLine(new TMarkerLine(this));
}

TMarker::TMarker(TUnit* owner) : TAxisMarker(owner, TMarkerAxis::Bottom)
{
    AttachLine(new TMarkerLine(this));
}

// ---------------------------------------------------------------------------
TRightMarker::TRightMarker(TInterval* interval) : TMarker(static_cast<TUnit*>(interval)), FInterval(interval)
{
    // The right end uses the opposite anchor to the interval's own AnchorEnd.
    SetAnchorX(AnchorStart);
}

void TRightMarker::LinkWithChart(gui::TChart* chart)
{
    TMarker::LinkWithChart(chart);
    // Right after linking, the Max end is set to the right limit.
    SetMValue(GetRigthLimit());
}

void TRightMarker::CU_LButtonUp(const TUnitMouseMessage& message)
{
    TMarker::CU_LButtonUp(message);
    if (OnAfterChange) OnAfterChange(FInterval, false);
}

void TRightMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    TMarker::CU_MouseMove(message);
    if (!Moved()) return;
    // The Max end cannot be dragged below Min; for example, with Min 3, a drag to 1 leaves it at
    // 3.
    if (MValue() < FInterval->GetMin()) SetMValue(FInterval->GetMin());
    if (OnChange) OnChange(FInterval, false);
}

void TRightMarker::SetLimits(double left, double right, bool moveToLimit)
{
    MoveLimits(left, right, moveToLimit, true);
}

void TRightMarker::AutoLimits()
{
    MoveToAutoLimits(true);
}

// ---------------------------------------------------------------------------
TInterval::TInterval(TUnitManager* manager) : TMarker(manager)
{
    SetAnchorX(AnchorEnd);
    FRightMarker = new TRightMarker(this);
    SetLineStyle(lsDash);
    // The manager's NewInterval overrides these defaults with the look it is given.
    SetLineDashInterval(5);
    SetLineColor(Qt::white);
}

double TInterval::GetMax() const
{
    // Without the right marker, Max falls back to the left value, so the interval has zero width.
    return FRightMarker ? FRightMarker->MValue() : MValue();
}

void TInterval::SetMin(double x)
{
    // Rejected in the same way as in the dialog, so Min never goes above Max.
    if (x > GetMax()) return;
    SetMValue(x);
}

void TInterval::SetMax(double x)
{
    if (x < GetMin() || !FRightMarker) return;
    FRightMarker->SetMValue(x);
}

void TInterval::SetInterval(double min, double max)
{
    // Checked before either end moves, so a bad pair leaves both ends unchanged.
    if (min > max) {
        rtl::MessageBox("Min > Max", "Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return;
    }
    SetMValue(min);
    if (FRightMarker) FRightMarker->SetMValue(max);
}

void TInterval::SetLineColor(const QColor& color)
{
    FLineColor = color;
    ForIntervalLines(Line(), FRightMarker ? FRightMarker->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetPenColor(color); });
}

void TInterval::SetLineStyle(TLineStyle style)
{
    FLineStyle = style;
    ForIntervalLines(Line(), FRightMarker ? FRightMarker->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetLineStyle(style); });
}

void TInterval::SetLineDashInterval(int dashInterval)
{
    FLineDashInterval = dashInterval;
    ForIntervalLines(Line(), FRightMarker ? FRightMarker->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetDashInterval(dashInterval); });
}

void TInterval::SetOnChange(TIntervalChangeEvent handler)
{
    OnChange = handler;
    // Both ends share one handler; the bool argument tells the caller which end moved.
    if (FRightMarker) FRightMarker->SetOnChange(std::move(handler));
}

void TInterval::SetOnAfterChange(TIntervalChangeEvent handler)
{
    OnAfterChange = handler;
    if (FRightMarker) FRightMarker->SetOnAfterChange(std::move(handler));
}

void TInterval::SetLinePopupMenu(QMenu* menu)
{
    SetPopupMenu(menu);
    if (FRightMarker) FRightMarker->SetPopupMenu(menu);
}

void TInterval::DrawMarkers(int n)
{
    resize(n, n);
    SetGlyph(DrawLeftMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
    if (FRightMarker) {
        FRightMarker->resize(n, n);
        FRightMarker->SetGlyph(DrawRightMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
    }
    // Both ends are resized to n x n before their position is corrected.
    KeepLabelsClear();
    CorrectLocation();
}

void TInterval::SetLimits(double left, double right, bool moveToLimit)
{
    SetIntervalLimits(FRightMarker, left, right, moveToLimit);
}

void TInterval::AutoLimits()
{
    // The right end gets its automatic limits before the left one.
    if (FRightMarker) FRightMarker->AutoLimits();
    TMarker::AutoLimits();
}

void TInterval::SetAutoLimits(bool autoLimits)
{
    TMarker::SetAutoLimits(autoLimits);
    if (FRightMarker) FRightMarker->SetAutoLimits(autoLimits);
}

void TInterval::SetMovable(bool movable)
{
    TMarker::SetMovable(movable);
    if (FRightMarker) FRightMarker->SetMovable(movable);
}

void TInterval::LinkWithChart(gui::TChart* chart)
{
    TMarker::LinkWithChart(chart);
    const int n = Manager() ? Manager()->MarkerGlyphSize() : 0;
    // A manager that reports a glyph size gets drawn glyphs; otherwise both ends fall back to the
    // fixed 10 x 10 glyphs.
    if (n > 0) {
        DrawMarkers(n);
        return;
    }
    resize(10, 10);
    SetGlyph(ResourceGlyph(QStringLiteral("BMPLEFTMARKER")));
    if (FRightMarker) {
        FRightMarker->resize(10, 10);
        FRightMarker->SetGlyph(ResourceGlyph(QStringLiteral("BMPRIGHTMARKER")));
    }
    CorrectLocation();
}

void TInterval::CU_LButtonUp(const TUnitMouseMessage& message)
{
    TMarker::CU_LButtonUp(message);
    if (OnAfterChange) OnAfterChange(this, true);
}

void TInterval::CU_MouseMove(const TUnitMouseMessage& message)
{
    TMarker::CU_MouseMove(message);
    if (!Moved()) return;
    // A Min dragged past Max is pulled back to Max; for example, with Max 4, a drag to 6 leaves
    // Min at 4.
    if (GetMax() < GetMin()) SetMin(GetMax());
    if (OnChange) OnChange(this, true);
}

void TInterval::RemoveRelatedUnit(TUnit* unit)
{
    // Clears the pointer so that the later FRightMarker checks skip the destroyed unit.
    if (unit == FRightMarker) FRightMarker = nullptr;
    TMarker::RemoveRelatedUnit(unit);
}
