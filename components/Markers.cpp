#include "Markers.h"

#include "Glyphs.h"
#include "Unitmanager.h"
#include "gui/Chart.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

#include <QPainter>
#include <QToolTip>

#include <algorithm>

std::vector<TDashSegment> DashSegments(TLineStyle style, int length, int dashInterval)
{
    std::vector<TDashSegment> segments;
    const int h = length;
    // A period below one pixel would never end; the editor offers 2 to 50.
    const int d = std::max(1, dashInterval);
    if (h <= 0 || style == lsUnVisible)
        return segments;
    if (style == lsSolid) {
        segments.push_back({1, h - 1});
        return segments;
    }
    const int k = (h - 2) / d;
    for (int i = 0; i <= k; ++i) {
        const int y0 = h - i * d - 1;
        switch (style) {
        case lsDash:
            segments.push_back({y0, static_cast<int>(y0 - 0.5 * d)});
            break;
        case lsDot:
            segments.push_back({y0, y0 + 1});
            break;
        case lsDashDot: {
            const int dot = static_cast<int>(y0 - 0.6 * d);
            segments.push_back({dot, static_cast<int>(y0 - 0.6 * d - 1)});
            segments.push_back({y0, static_cast<int>(y0 - 0.4 * d)});
            break;
        }
        default:
            break;
        }
    }
    return segments;
}

QColor LineShadowColor(const QColor& line)
{
    return line.lightness() > 127 ? QColor(0, 0, 0, 140) : QColor(255, 255, 255, 140);
}

namespace {
// The pixels of a segment [from, to) inside 0 .. length-1, as a first pixel
// and a count.
bool SegmentPixels(const TDashSegment& s, int length, int& first, int& count)
{
    int lo, hi;  // inclusive
    if (s.to > s.from) {
        lo = s.from;
        hi = s.to - 1;
    } else if (s.to < s.from) {
        lo = s.to + 1;
        hi = s.from;
    } else
        return false;
    lo = std::max(lo, 0);
    hi = std::min(hi, length - 1);
    if (hi < lo)
        return false;
    first = lo;
    count = hi - lo + 1;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
TMarkerLine::TMarkerLine(TUnit* marker) : TUnit(marker)
{
    // The line never takes the mouse: drags across it zoom the chart.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TMarkerLine::SetLineStyle(TLineStyle style)
{
    style_ = style;
    update();
}

void TMarkerLine::SetDashInterval(int dashInterval)
{
    dashInterval_ = dashInterval;
    update();
}

void TMarkerLine::SetPenColor(const QColor& color)
{
    color_ = color;
    update();
}

void TMarkerLine::Place()
{
    const auto* marker = dynamic_cast<const TCustomMarker*>(OwnerUnit());
    if (!Chart() || !marker)
        return;
    const QRect r = Chart()->ChartRect();
    const int top = r.top() + 1;
    const int bottom = r.top() + r.height();  // one past the last row
    const QRect place(marker->GetX() - 1, top, 2, std::max(0, bottom - top - 1));
    if (geometry() != place)
        setGeometry(place);
}

void TMarkerLine::LinkWithChart(gui::TChart* chart)
{
    TUnit::LinkWithChart(chart);
    Place();
}

void TMarkerLine::CorrectLocation()
{
    Place();
    if (OwnerUnit())
        SetInRange(OwnerUnit()->InRange());
    TUnit::CorrectLocation();
}

void TMarkerLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int h = height();
    const QColor shadow = LineShadowColor(color_);
    for (const TDashSegment& s : DashSegments(style_, h, dashInterval_)) {
        int first, count;
        if (SegmentPixels(s, h, first, count)) {
            painter.fillRect(QRect(1, first, 1, count), color_);
            painter.fillRect(QRect(0, first, 1, count), shadow);
        }
    }
}

// ---------------------------------------------------------------------------
TMarker::TMarker(TUnitManager* manager) : TCustomMarker(manager)
{
    SetGlyph(ResourceGlyph(QStringLiteral("BMPMARKER")));
    MoveDirection = MoveHorizontal;
    AnchorX = AnchorCentre;
    AnchorY = AnchorStart;
    resize(10, 10);
    line_ = new TMarkerLine(this);
}

TMarker::TMarker(TUnit* owner) : TCustomMarker(owner)
{
    MoveDirection = MoveHorizontal;
    AnchorX = AnchorCentre;
    AnchorY = AnchorStart;
    resize(10, 10);
    line_ = new TMarkerLine(this);
}

void TMarker::SetMValue(double x)
{
    if (x == value_)
        return;
    const double left = GetLeftLimit(), right = GetRigthLimit();
    if (x < left)
        x = left;
    if (x > right)
        x = right;
    value_ = x;
    CorrectLocation();
}

double TMarker::GetLeftLimit() const
{
    if (!useAutoLimits_)
        return leftLimit_;
    double min = 0, max = 0;
    if (Chart())
        Chart()->DataRangeX(min, max);
    return min;
}

double TMarker::GetRigthLimit() const
{
    if (!useAutoLimits_)
        return rightLimit_;
    double min = 0, max = 0;
    if (Chart())
        Chart()->DataRangeX(min, max);
    return max;
}

double TMarker::GetLeftLimitOfLocation() const
{
    if (!Chart())
        return GetLeftLimit();
    Chart()->EnsureCurrent();
    return std::max(Chart()->BottomAxis()->Minimum(), GetLeftLimit());
}

double TMarker::GetRigthLimitOfLocation() const
{
    if (!Chart())
        return GetRigthLimit();
    Chart()->EnsureCurrent();
    return std::min(Chart()->BottomAxis()->Maximum(), GetRigthLimit());
}

void TMarker::StoreLimits(double left, double right)
{
    leftLimit_ = left;
    rightLimit_ = right;
    useAutoLimits_ = false;
}

void TMarker::KeepLabelsClear() const
{
    if (Chart())
        Chart()->BottomAxis()->SetLabelsGap(std::max(Chart()->BottomAxis()->LabelsGap(), height()));
}

void TMarker::InvalidateChart() const
{
    if (Chart())
        Chart()->Invalidate();
}

void TMarker::SetLimits(double left, double right, bool moveToLimit)
{
    if (left >= right)
        return;
    StoreLimits(left, right);
    if (moveToLimit)
        SetMValue(left);
    InvalidateChart();
}

void TMarker::AutoLimits()
{
    useAutoLimits_ = true;
    SetMValue(GetLeftLimit());
    InvalidateChart();
}

void TMarker::LinkWithChart(gui::TChart* chart)
{
    TCustomMarker::LinkWithChart(chart);
    resize(10, 10);
    setToolTip(QString::fromStdString(rtl::FloatToStr(value_)));
    SetMValue(GetLeftLimit());
    KeepLabelsClear();
    CorrectLocation();
}

void TMarker::CorrectLocation()
{
    gui::TChart* chart = Chart();
    if (chart) {
        const QRect r = chart->ChartRect();
        const int top = r.top() + r.height() + 2;
        if (y() != top)
            move(x(), top);
        const bool inRange = GetLeftLimitOfLocation() <= value_ && value_ <= GetRigthLimitOfLocation();
        SetInRange(inRange);
        if (inRange) {
            const int pixel = chart->BottomAxis()->CalcPosValue(value_);
            if (GetX() != pixel)
                SetX(pixel);
        }
    }
    TCustomMarker::CorrectLocation();
}

void TMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    Moved = false;
    const bool dragging = LeftDragOnly(message);
    if (dragging && (MoveDirection == MoveBoth || MoveDirection == MoveHorizontal) && message.pos.x() != PressX &&
        Chart()) {
        double v = Chart()->BottomAxis()->CalcPosPoint(GetX() + message.pos.x() - PressX);
        if (v > GetRigthLimit())
            v = GetRigthLimit();
        if (v < GetLeftLimit())
            v = GetLeftLimit();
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

void TMarker::RemoveRelatedUnit(TUnit* unit)
{
    if (unit == line_)
        line_ = nullptr;
    TCustomMarker::RemoveRelatedUnit(unit);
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
    if (left >= right)
        return;
    StoreLimits(left, right);
    if (moveToLimit)
        SetMValue(right);
    InvalidateChart();
}

void TRightMarker::AutoLimits()
{
    SetAutoLimits(true);
    SetMValue(GetRigthLimit());
    InvalidateChart();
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
    if (Line())
        Line()->SetPenColor(color);
    if (rightMarker_ && rightMarker_->Line())
        rightMarker_->Line()->SetPenColor(color);
}

void TInterval::SetLineStyle(TLineStyle style)
{
    lineStyle_ = style;
    if (Line())
        Line()->SetLineStyle(style);
    if (rightMarker_ && rightMarker_->Line())
        rightMarker_->Line()->SetLineStyle(style);
}

void TInterval::SetLineDashInterval(int dashInterval)
{
    lineDashInterval_ = dashInterval;
    if (Line())
        Line()->SetDashInterval(dashInterval);
    if (rightMarker_ && rightMarker_->Line())
        rightMarker_->Line()->SetDashInterval(dashInterval);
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
    if (moveToLimit) {
        if (rightMarker_)
            rightMarker_->SetLimits(left, right, true);
        TMarker::SetLimits(left, right, true);
        return;
    }
    if (right <= left)
        return;
    StoreLimits(left, right);
    if (rightMarker_)
        rightMarker_->SetLimits(left, right, false);
    if (GetMin() < left || GetMin() > right)
        SetMValue(left);
    if (rightMarker_ && (GetMax() < left || GetMax() > right))
        rightMarker_->SetMValue(right);
    InvalidateChart();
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
