#include "Vmarkers.h"

#include "Glyphs.h"
#include "Unitmanager.h"
#include "gui/Chart.h"
#include "rtl/Numbertext.h"

#include <QPainter>
#include <QToolTip>

#include <algorithm>

// ---------------------------------------------------------------------------
TVMarkerLine::TVMarkerLine(TUnit* marker) : TUnit(marker)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TVMarkerLine::SetLineStyle(TLineStyle style)
{
    style_ = style;
    update();
}

void TVMarkerLine::SetDashInterval(int dashInterval)
{
    dashInterval_ = dashInterval;
    update();
}

void TVMarkerLine::SetPenColor(const QColor& color)
{
    color_ = color;
    update();
}

void TVMarkerLine::Place()
{
    const auto* marker = dynamic_cast<const TCustomMarker*>(OwnerUnit());
    if (!Chart() || !marker)
        return;
    const QRect r = Chart()->ChartRect();
    const int left = r.left() + 1;
    const int right = r.left() + r.width();  // one past the last column
    const QRect place(left, marker->GetY() - 1, std::max(0, right - left - 1), 2);
    if (geometry() != place)
        setGeometry(place);
}

void TVMarkerLine::LinkWithChart(gui::TChart* chart)
{
    TUnit::LinkWithChart(chart);
    Place();
}

void TVMarkerLine::CorrectLocation()
{
    Place();
    if (OwnerUnit())
        SetInRange(OwnerUnit()->InRange());
    TUnit::CorrectLocation();
}

void TVMarkerLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const QColor shadow = LineShadowColor(color_);
    for (const TDashSegment& s : DashSegments(style_, w, dashInterval_)) {
        const int lo = std::max(0, std::min(s.from, s.to) + (s.to < s.from ? 1 : 0));
        const int hi = std::min(w - 1, std::max(s.from, s.to) - (s.to > s.from ? 1 : 0));
        if (s.from != s.to && hi >= lo) {
            painter.fillRect(QRect(lo, 1, hi - lo + 1, 1), color_);
            painter.fillRect(QRect(lo, 0, hi - lo + 1, 1), shadow);
        }
    }
}

// ---------------------------------------------------------------------------
TVMarker::TVMarker(TUnitManager* manager) : TCustomMarker(manager)
{
    SetGlyph(ResourceGlyph(QStringLiteral("BMPMARKER")));
    MoveDirection = MoveVertical;
    AnchorY = AnchorCentre;
    AnchorX = AnchorEnd;
    resize(10, 10);
    line_ = new TVMarkerLine(this);
}

TVMarker::TVMarker(TUnit* owner) : TCustomMarker(owner)
{
    MoveDirection = MoveVertical;
    AnchorY = AnchorCentre;
    AnchorX = AnchorEnd;
    resize(10, 10);
    line_ = new TVMarkerLine(this);
}

void TVMarker::SetMValue(double y)
{
    if (y == value_)
        return;
    const double bottom = GetBottomLimit(), top = GetTopLimit();
    if (y < bottom)
        y = bottom;
    if (y > top)
        y = top;
    value_ = y;
    CorrectLocation();
}

double TVMarker::GetBottomLimit() const
{
    if (!useAutoLimits_)
        return bottomLimit_;
    double min = 0, max = 0;
    if (Chart())
        Chart()->DataRangeY(min, max);
    return min;
}

double TVMarker::GetTopLimit() const
{
    if (!useAutoLimits_)
        return topLimit_;
    double min = 0, max = 0;
    if (Chart())
        Chart()->DataRangeY(min, max);
    return max;
}

double TVMarker::GetBottomLimitOfLocation() const
{
    if (!Chart())
        return GetBottomLimit();
    Chart()->EnsureCurrent();
    return std::max(Chart()->LeftAxis()->Minimum(), GetBottomLimit());
}

double TVMarker::GetTopLimitOfLocation() const
{
    if (!Chart())
        return GetTopLimit();
    Chart()->EnsureCurrent();
    return std::min(Chart()->LeftAxis()->Maximum(), GetTopLimit());
}

void TVMarker::StoreLimits(double bottom, double top)
{
    bottomLimit_ = bottom;
    topLimit_ = top;
    useAutoLimits_ = false;
}

void TVMarker::KeepLabelsClear() const
{
    if (Chart())
        Chart()->LeftAxis()->SetLabelsGap(std::max(Chart()->LeftAxis()->LabelsGap(), width()));
}

void TVMarker::InvalidateChart() const
{
    if (Chart())
        Chart()->Invalidate();
}

void TVMarker::SetLimits(double bottom, double top, bool moveToLimit)
{
    if (bottom >= top)
        return;
    StoreLimits(bottom, top);
    if (moveToLimit)
        SetMValue(bottom);
    InvalidateChart();
}

void TVMarker::AutoLimits()
{
    useAutoLimits_ = true;
    SetMValue(GetBottomLimit());
    InvalidateChart();
}

void TVMarker::LinkWithChart(gui::TChart* chart)
{
    TCustomMarker::LinkWithChart(chart);
    resize(10, 10);
    setToolTip(QString::fromStdString(rtl::FloatToStr(value_)));
    SetMValue(GetBottomLimit());
    KeepLabelsClear();
    CorrectLocation();
}

void TVMarker::Place()
{
    gui::TChart* chart = Chart();
    if (!chart)
        return;
    const QRect r = chart->ChartRect();
    if (r.left() != GetX() + 2)
        SetX(r.left() - 2);
    const bool inRange = GetBottomLimitOfLocation() <= value_ && value_ <= GetTopLimitOfLocation();
    SetInRange(inRange);
    if (inRange) {
        const int pixel = chart->LeftAxis()->CalcPosValue(value_);
        if (GetY() != pixel)
            SetY(pixel);
    }
}

void TVMarker::CorrectLocation()
{
    if (size() != QSize(10, 10))
        resize(10, 10);
    Place();
    TCustomMarker::CorrectLocation();
}

void TVMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    Moved = false;
    const bool dragging = LeftDragOnly(message);
    if (dragging && (MoveDirection == MoveBoth || MoveDirection == MoveVertical) && message.pos.y() != PressY &&
        Chart()) {
        double v = Chart()->LeftAxis()->CalcPosPoint(GetY() + message.pos.y() - PressY);
        if (v > GetTopLimit())
            v = GetTopLimit();
        if (v < GetBottomLimit())
            v = GetBottomLimit();
        if (v != value_) {
            SetMValue(v);
            Moved = true;
        }
    }
    const QString hint = QString::fromStdString(rtl::FloatToStr(value_));
    setToolTip(hint);
    if (dragging)
        QToolTip::showText(message.globalPos, hint, this);
}

void TVMarker::RemoveRelatedUnit(TUnit* unit)
{
    if (unit == line_)
        line_ = nullptr;
    TCustomMarker::RemoveRelatedUnit(unit);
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
    Place();
    TCustomMarker::CorrectLocation();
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
    if (bottom >= top)
        return;
    StoreLimits(bottom, top);
    if (moveToLimit)
        SetMValue(top);
    InvalidateChart();
}

void TTopMarker::AutoLimits()
{
    SetUseAutoLimits(true);
    SetMValue(GetTopLimit());
    InvalidateChart();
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
    if (Line())
        Line()->SetPenColor(color);
    if (topMarker_ && topMarker_->Line())
        topMarker_->Line()->SetPenColor(color);
}

void TVInterval::SetLineStyle(TLineStyle style)
{
    lineStyle_ = style;
    if (Line())
        Line()->SetLineStyle(style);
    if (topMarker_ && topMarker_->Line())
        topMarker_->Line()->SetLineStyle(style);
}

void TVInterval::SetLineDashInterval(int dashInterval)
{
    lineDashInterval_ = dashInterval;
    if (Line())
        Line()->SetDashInterval(dashInterval);
    if (topMarker_ && topMarker_->Line())
        topMarker_->Line()->SetDashInterval(dashInterval);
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
    if (moveToLimit) {
        if (topMarker_)
            topMarker_->SetLimits(bottom, top, true);
        TVMarker::SetLimits(bottom, top, true);
        return;
    }
    if (top <= bottom)
        return;
    StoreLimits(bottom, top);
    if (topMarker_)
        topMarker_->SetLimits(bottom, top, false);
    if (GetMin() < bottom || GetMin() > top)
        SetMValue(bottom);
    if (topMarker_ && (GetMax() < bottom || GetMax() > top))
        topMarker_->SetMValue(top);
    InvalidateChart();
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
    Place();
    TCustomMarker::CorrectLocation();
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
