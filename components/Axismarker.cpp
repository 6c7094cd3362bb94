/*
 * Places and paints the markers that stand beside a chart's bottom or left axis, and the line each
 * marker carries across the plot. A marker holds a value clamped to fixed limits or to the chart's
 * data range along its axis. Setting the value re-places the marker at the pixel its axis gives
 * for that value, or marks it out of range. The line unit follows its owning marker: in
 * CorrectLocation it takes the marker's coordinate and range state, and it paints its style
 * through DashSegments, SegmentPixels and LineShadowColor. Dragging a marker turns the mouse
 * offset back into a value through the axis.
 */
#include "components/Axismarker.h"

#include "gui/Chart.h"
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
    // A length of zero or less, or the invisible style, gives no segments.
    if (h <= 0 || style == lsUnVisible) return segments;
    if (style == lsSolid) {
        // Rows 1 to h-2: the first and last pixels stay empty.
        segments.push_back({1, h - 1});
        return segments;
    }
    // k counts the periods that fit after the first, stepping from the last pixel h-1 towards 0.
    // With h = 20 and d = 5, k = 3 and the periods start at 19, 14, 9 and 4. The dash from 19 runs
    // to 19 - 2.5, truncated to 16, so rows 17 to 19 are drawn.
    const int k = (h - 2) / d;
    for (int i = 0; i <= k; ++i) {
        const int y0 = h - i * d - 1;
        switch (style) {
        case lsDash: segments.push_back({y0, static_cast<int>(y0 - 0.5 * d)}); break;
        // A dot is the single pixel at the start of each period.
        case lsDot: segments.push_back({y0, y0 + 1}); break;
        // With d = 5 and y0 = 19 the dot is row 16 alone and the dash covers rows 18 and 19;
        // static_cast truncates toward zero.
        case lsDashDot: {
            const int dot = static_cast<int>(y0 - 0.6 * d);
            segments.push_back({dot, static_cast<int>(y0 - 0.6 * d - 1)});
            segments.push_back({y0, static_cast<int>(y0 - 0.4 * d)});
            break;
        }
        default: break;
        }
    }
    return segments;
}

QColor LineShadowColor(const QColor& line)
{
    // Lightness runs from 0 to 255. A light line, the default white included, gets a translucent
    // black companion, and a dark line gets a translucent white one.
    return line.lightness() > 127 ? QColor(0, 0, 0, 140) : QColor(255, 255, 255, 140);
}

namespace {
// The pixels of a segment [from, to) inside 0 .. length-1, as a first pixel
// and a count.
bool SegmentPixels(const TDashSegment& s, int length, int& first, int& count)
{
    int lo, hi;  // inclusive
    // Dashes run backwards (To below From). Both directions become the same inclusive range, and a
    // segment whose ends are equal draws nothing.
    if (s.To > s.From) {
        lo = s.From;
        hi = s.To - 1;
    } else if (s.To < s.From) {
        lo = s.To + 1;
        hi = s.From;
    } else
        return false;
    // Clipping drops any part of a period's segment that falls before row 0 or past the last row.
    lo = std::max(lo, 0);
    hi = std::min(hi, length - 1);
    if (hi < lo) return false;
    first = lo;
    count = hi - lo + 1;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
TAxisMarkerLine::TAxisMarkerLine(TUnit* marker, TMarkerAxis axis) : TUnit(marker), Axis(axis)
{
    // The line never takes the mouse: drags across it zoom the chart.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TAxisMarkerLine::SetLineStyle(TLineStyle style)
{
    Style = style;
    update();
}

void TAxisMarkerLine::SetDashInterval(int dashInterval)
{
    FDashInterval = dashInterval;
    update();
}

void TAxisMarkerLine::SetPenColor(const QColor& color)
{
    Color = color;
    update();
}

void TAxisMarkerLine::Place()
{
    // Without an owning marker, or before a chart is linked, the line keeps its geometry.
    const auto* marker = dynamic_cast<const TCustomMarker*>(OwnerUnit());
    if (!Chart() || !marker) return;
    const QRect r = Chart()->ChartRect();
    QRect place;
    if (Axis == TMarkerAxis::Bottom) {
        const int top = r.top() + 1;
        const int bottom = r.top() + r.height();  // one past the last row
        // The strip is two pixels wide and starts one pixel left of the marker's x, so its column
        // 1 falls on the marker. It covers the plot's inner rows: with a plot top of 10 and a
        // height of 100 it spans rows 11 to 108.
        place = QRect(marker->GetX() - 1, top, 2, std::max(0, bottom - top - 1));
    } else {
        const int left = r.left() + 1;
        const int right = r.left() + r.width();  // one past the last column
        place = QRect(left, marker->GetY() - 1, std::max(0, right - left - 1), 2);
    }
    if (geometry() != place) setGeometry(place);
}

void TAxisMarkerLine::LinkWithChart(gui::TChart* chart)
{
    TUnit::LinkWithChart(chart);
    // Place needs Chart(), so it runs after the base link.
    Place();
}

void TAxisMarkerLine::CorrectLocation()
{
    Place();
    // The line is in range exactly when its marker is.
    if (OwnerUnit()) SetInRange(OwnerUnit()->InRange());
    TUnit::CorrectLocation();
}

void TAxisMarkerLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool vertical = Axis == TMarkerAxis::Bottom;
    const int length = vertical ? height() : width();
    const QColor shadow = LineShadowColor(Color);
    for (const TDashSegment& s : DashSegments(Style, length, FDashInterval)) {
        int first, count;
        if (!SegmentPixels(s, length, first, count)) continue;
        if (vertical) {
            // Row or column 1 of the two-pixel strip set by Place carries the line colour, and 0
            // carries the shadow.
            painter.fillRect(QRect(1, first, 1, count), Color);
            painter.fillRect(QRect(0, first, 1, count), shadow);
        } else {
            painter.fillRect(QRect(first, 1, count, 1), Color);
            painter.fillRect(QRect(first, 0, count, 1), shadow);
        }
    }
}

// ---------------------------------------------------------------------------
namespace {
void SetAxisAnchors(TCustomMarker& marker, TMarkerAxis axis)
{
    // A bottom-axis marker slides sideways and is centred on its x; a left-axis marker slides
    // vertically and is centred on its y.
    if (axis == TMarkerAxis::Bottom) {
        marker.SetMoveDirection(TCustomMarker::MoveHorizontal);
        marker.SetAnchorX(TCustomMarker::AnchorCentre);
        marker.SetAnchorY(TCustomMarker::AnchorStart);
    } else {
        marker.SetMoveDirection(TCustomMarker::MoveVertical);
        marker.SetAnchorY(TCustomMarker::AnchorCentre);
        marker.SetAnchorX(TCustomMarker::AnchorEnd);
    }
}
}  // namespace

TAxisMarker::TAxisMarker(TUnitManager* manager, TMarkerAxis axis) : TCustomMarker(manager), FAxis(axis)
{
    SetAxisAnchors(*this, axis);
    // LinkWithChart sets the same 10 by 10 size again.
    resize(10, 10);
}

TAxisMarker::TAxisMarker(TUnit* owner, TMarkerAxis axis) : TCustomMarker(owner), FAxis(axis)
{
    SetAxisAnchors(*this, axis);
    resize(10, 10);
}

gui::TChartAxis* TAxisMarker::Axis() const
{
    // Null until a chart is linked; the callers here check Chart() before using it.
    if (!Chart()) return nullptr;
    return FAxis == TMarkerAxis::Bottom ? Chart()->BottomAxis() : Chart()->LeftAxis();
}

void TAxisMarker::SetMValue(double value)
{
    // A value equal to the current one returns before clamping and re-placing, even when the
    // limits have changed since.
    if (value == Value) return;
    const double low = GetLowLimit(), high = GetHighLimit();
    if (value < low) value = low;
    // The low limit is applied first and the high one last, so if the limits cross, the high one
    // wins.
    if (value > high) value = high;
    Value = value;
    CorrectLocation();
}

double TAxisMarker::GetLowLimit() const
{
    if (!FUseAutoLimits) return LowLimit;
    double min = 0, max = 0;
    // Without a chart, automatic limits are both 0.
    if (Chart()) FAxis == TMarkerAxis::Bottom ? Chart()->DataRangeX(min, max) : Chart()->DataRangeY(min, max);
    return min;
}

double TAxisMarker::GetHighLimit() const
{
    if (!FUseAutoLimits) return HighLimit;
    double min = 0, max = 0;
    if (Chart()) FAxis == TMarkerAxis::Bottom ? Chart()->DataRangeX(min, max) : Chart()->DataRangeY(min, max);
    return max;
}

double TAxisMarker::GetLowLimitOfLocation() const
{
    if (!Chart()) return GetLowLimit();
    // The chart is brought up to date before its axis range is read, so the clipping uses the
    // current axis range.
    Chart()->EnsureCurrent();
    return std::max(Axis()->Minimum(), GetLowLimit());
}

double TAxisMarker::GetHighLimitOfLocation() const
{
    if (!Chart()) return GetHighLimit();
    Chart()->EnsureCurrent();
    return std::min(Axis()->Maximum(), GetHighLimit());
}

void TAxisMarker::StoreLimits(double low, double high)
{
    LowLimit = low;
    HighLimit = high;
    // Storing limits always turns automatic limits off.
    FUseAutoLimits = false;
}

void TAxisMarker::KeepLabelsClear() const
{
    // The gap only grows: to the marker's height on the bottom axis or its width on the left axis,
    // so the labels stay clear of the marker.
    if (gui::TChartAxis* axis = Axis())
        axis->SetLabelsGap(std::max(axis->LabelsGap(), FAxis == TMarkerAxis::Bottom ? height() : width()));
}

void TAxisMarker::InvalidateChart() const
{
    if (Chart()) Chart()->Invalidate();
}

void TAxisMarker::MoveLimits(double low, double high, bool moveToLimit, bool toHigh)
{
    // Equal or crossed limits change nothing, not even the chart's redraw.
    if (low >= high) return;
    StoreLimits(low, high);
    if (moveToLimit) SetMValue(toHigh ? high : low);
    InvalidateChart();
}

void TAxisMarker::MoveToAutoLimits(bool toHigh)
{
    // Automatic limits are switched on first, so the reads below give the data range and not the
    // stored limits.
    FUseAutoLimits = true;
    SetMValue(toHigh ? GetHighLimit() : GetLowLimit());
    InvalidateChart();
}

void TAxisMarker::SetLimits(double low, double high, bool moveToLimit)
{
    MoveLimits(low, high, moveToLimit, false);
}

void TAxisMarker::AutoLimits()
{
    MoveToAutoLimits(false);
}

void TAxisMarker::SetIntervalLimits(TAxisMarker* end, double low, double high, bool moveToLimit)
{
    // With moveToLimit both ends get their limits through SetLimits. The qualified call runs this
    // class's version, which puts this marker at low, rather than an override.
    if (moveToLimit) {
        if (end) end->SetLimits(low, high, true);
        TAxisMarker::SetLimits(low, high, true);
        return;
    }
    // Otherwise markers already inside the new limits stay put. With low 0 and high 10, a Min at
    // 12 moves to 0, while an end at 5 keeps its value.
    if (high <= low) return;
    StoreLimits(low, high);
    if (end) end->SetLimits(low, high, false);
    if (MValue() < low || MValue() > high) SetMValue(low);
    if (end && (end->MValue() < low || end->MValue() > high)) end->SetMValue(high);
    InvalidateChart();
}

void TAxisMarker::LinkWithChart(gui::TChart* chart)
{
    TCustomMarker::LinkWithChart(chart);
    resize(10, 10);
    setToolTip(QString::fromStdString(rtl::FloatToStr(Value)));
    // SetMValue returns early when the value is unchanged, so CorrectLocation below still places
    // the marker.
    SetMValue(GetLowLimit());
    KeepLabelsClear();
    CorrectLocation();
}

void TAxisMarker::Place()
{
    gui::TChart* chart = Chart();
    if (!chart) return;
    const QRect r = chart->ChartRect();
    if (FAxis == TMarkerAxis::Bottom) {
        // r.top() + r.height() is one past the plot's last row, so the marker starts two rows
        // below the plot; a left-axis marker's x is kept two pixels left of the plot.
        const int top = r.top() + r.height() + 2;
        if (y() != top) move(x(), top);
    } else if (r.left() != GetX() + 2)
        SetX(r.left() - 2);
    // Range is tested against the limits clipped to the visible axis. Out of range, only the
    // InRange state changes and the marker keeps its last position along the axis.
    const bool inRange = GetLowLimitOfLocation() <= Value && Value <= GetHighLimitOfLocation();
    SetInRange(inRange);
    if (inRange) {
        // Chart() is known to be set here, so Axis() is not null.
        const int pixel = Axis()->CalcPosValue(Value);
        if (FAxis == TMarkerAxis::Bottom) {
            if (GetX() != pixel) SetX(pixel);
        } else if (GetY() != pixel)
            SetY(pixel);
    }
}

void TAxisMarker::CorrectLocation()
{
    Place();
    TCustomMarker::CorrectLocation();
}

void TAxisMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    // Moved is cleared on each move and set only when the drag changes the value.
    SetMoved(false);
    const bool dragging = LeftDragOnly(message);
    const bool bottom = FAxis == TMarkerAxis::Bottom;
    const int along = bottom ? MoveHorizontal : MoveVertical;
    const int pos = bottom ? message.Pos.x() : message.Pos.y();
    const int press = bottom ? PressX() : PressY();
    if (dragging && (MoveDirection() == MoveBoth || MoveDirection() == along) && pos != press && Chart()) {
        // The marker's pixel plus the mouse's offset from the press point becomes a value. With
        // the press at 40 and the mouse at 46, a bottom marker at x 100 asks for the value at
        // pixel 106.
        double v = Axis()->CalcPosPoint((bottom ? GetX() : GetY()) + pos - press);
        // Clamping happens before the comparison, so a drag past a limit while the marker already
        // sits there leaves Moved false.
        if (v > GetHighLimit()) v = GetHighLimit();
        if (v < GetLowLimit()) v = GetLowLimit();
        if (v != Value) {
            SetMValue(v);
            SetMoved(true);
        }
    }
    // The hint is refreshed on every move but is shown at the cursor only while dragging.
    const QString hint = QString::fromStdString(rtl::FloatToStr(Value));
    setToolTip(hint);
    if (dragging) QToolTip::showText(message.GlobalPos, hint, this);
}

void TAxisMarker::RemoveRelatedUnit(TUnit* unit)
{
    // Forgets the line when that unit is removed, so AxisLine returns null afterwards rather than
    // the removed unit.
    if (unit == FLine) FLine = nullptr;
    TCustomMarker::RemoveRelatedUnit(unit);
}
