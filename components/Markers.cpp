#include "components/Markers.h"

#include "components/Glyphs.h"
#include "components/Unitmanager.h"
#include "rtl/Messagebox.h"

// ---------------------------------------------------------------------------
TMarker::TMarker(TUnitManager* manager) : TAxisMarker(manager, TMarkerAxis::Bottom)
{
    SetGlyph(ResourceGlyph(QStringLiteral("BMPMARKER")));
    AttachLine(new TMarkerLine(this));
}

TMarker::TMarker(TUnit* owner) : TAxisMarker(owner, TMarkerAxis::Bottom)
{
    AttachLine(new TMarkerLine(this));
}

// ---------------------------------------------------------------------------
TRightMarker::TRightMarker(TInterval* interval) : TMarker(static_cast<TUnit*>(interval)), interval_(interval)
{
    AnchorX = AnchorStart;
}

void TRightMarker::LinkWithChart(gui::TChart* chart)
{
    TMarker::LinkWithChart(chart);
    SetMValue(GetRigthLimit());
}

void TRightMarker::CU_LButtonUp(const TUnitMouseMessage& message)
{
    TMarker::CU_LButtonUp(message);
    if (OnAfterChange)
        OnAfterChange(interval_, false);
}

void TRightMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    TMarker::CU_MouseMove(message);
    if (!Moved)
        return;
    if (MValue() < interval_->GetMin())
        SetMValue(interval_->GetMin());
    if (OnChange)
        OnChange(interval_, false);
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
    AnchorX = AnchorEnd;
    rightMarker_ = new TRightMarker(this);
    SetLineStyle(lsDash);
    SetLineDashInterval(5);
    SetLineColor(Qt::white);
}

double TInterval::GetMax() const
{
    return rightMarker_ ? rightMarker_->MValue() : MValue();
}

void TInterval::SetMin(double x)
{
    if (x > GetMax())
        return;
    SetMValue(x);
}

void TInterval::SetMax(double x)
{
    if (x < GetMin() || !rightMarker_)
        return;
    rightMarker_->SetMValue(x);
}

void TInterval::SetInterval(double min, double max)
{
    if (min > max) {
        rtl::MessageBox("Min > Max", "Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
        return;
    }
    SetMValue(min);
    if (rightMarker_)
        rightMarker_->SetMValue(max);
}

void TInterval::SetLineColor(const QColor& color)
{
    lineColor_ = color;
    ForIntervalLines(Line(), rightMarker_ ? rightMarker_->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetPenColor(color); });
}

void TInterval::SetLineStyle(TLineStyle style)
{
    lineStyle_ = style;
    ForIntervalLines(Line(), rightMarker_ ? rightMarker_->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetLineStyle(style); });
}

void TInterval::SetLineDashInterval(int dashInterval)
{
    lineDashInterval_ = dashInterval;
    ForIntervalLines(Line(), rightMarker_ ? rightMarker_->Line() : nullptr,
                     [&](TAxisMarkerLine* line) { line->SetDashInterval(dashInterval); });
}

void TInterval::SetOnChange(TIntervalChangeEvent handler)
{
    OnChange = handler;
    if (rightMarker_)
        rightMarker_->SetOnChange(std::move(handler));
}

void TInterval::SetOnAfterChange(TIntervalChangeEvent handler)
{
    OnAfterChange = handler;
    if (rightMarker_)
        rightMarker_->SetOnAfterChange(std::move(handler));
}

void TInterval::SetLinePopupMenu(QMenu* menu)
{
    SetPopupMenu(menu);
    if (rightMarker_)
        rightMarker_->SetPopupMenu(menu);
}

void TInterval::DrawMarkers(int n)
{
    resize(n, n);
    SetGlyph(DrawLeftMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
    if (rightMarker_) {
        rightMarker_->resize(n, n);
        rightMarker_->SetGlyph(DrawRightMarkerImage(n, GlyphKeyColor(), ButtonFaceColor()));
    }
    KeepLabelsClear();
    CorrectLocation();
}

void TInterval::SetLimits(double left, double right, bool moveToLimit)
{
    SetIntervalLimits(rightMarker_, left, right, moveToLimit);
}

void TInterval::AutoLimits()
{
    if (rightMarker_)
        rightMarker_->AutoLimits();
    TMarker::AutoLimits();
}

void TInterval::SetAutoLimits(bool autoLimits)
{
    TMarker::SetAutoLimits(autoLimits);
    if (rightMarker_)
        rightMarker_->SetAutoLimits(autoLimits);
}

void TInterval::SetMovable(bool movable)
{
    TMarker::SetMovable(movable);
    if (rightMarker_)
        rightMarker_->SetMovable(movable);
}

void TInterval::LinkWithChart(gui::TChart* chart)
{
    TMarker::LinkWithChart(chart);
    const int n = Manager() ? Manager()->MarkerGlyphSize() : 0;
    if (n > 0) {
        DrawMarkers(n);
        return;
    }
    resize(10, 10);
    SetGlyph(ResourceGlyph(QStringLiteral("BMPLEFTMARKER")));
    if (rightMarker_) {
        rightMarker_->resize(10, 10);
        rightMarker_->SetGlyph(ResourceGlyph(QStringLiteral("BMPRIGHTMARKER")));
    }
    CorrectLocation();
}

void TInterval::CU_LButtonUp(const TUnitMouseMessage& message)
{
    TMarker::CU_LButtonUp(message);
    if (OnAfterChange)
        OnAfterChange(this, true);
}

void TInterval::CU_MouseMove(const TUnitMouseMessage& message)
{
    TMarker::CU_MouseMove(message);
    if (!Moved)
        return;
    if (GetMax() < GetMin())
        SetMin(GetMax());
    if (OnChange)
        OnChange(this, true);
}

void TInterval::RemoveRelatedUnit(TUnit* unit)
{
    if (unit == rightMarker_)
        rightMarker_ = nullptr;
    TMarker::RemoveRelatedUnit(unit);
}
