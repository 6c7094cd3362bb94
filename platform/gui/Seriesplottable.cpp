/*
 * Draws one series on a QCustomPlot axis rect as a line, points, a filled area or bars, reading X,
 * Y, colours and style from Series and writing back how many points were drawn. Line and bar
 * drawing first narrow the points to the visible key range when X ascends. When that range holds
 * at least four points per pixel column on a linear key axis, the points are grouped by column and
 * cached under the series version, axis range and scale. Each column is then drawn as up to four
 * line points or as one rectangle. NaN Gap points split a line where values are missing.
 */
#include "gui/Seriesplottable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gui {

void TSeriesPlottable::draw(QCPPainter* painter)
{
    // This is a provisional count of every point: DrawLine and DrawBars replace it with what they
    // actually drew, while the point and area kinds keep it.
    Series->FDrawnPoints = static_cast<int>(Series->X.size());
    if (Series->X.empty()) return;
    switch (Series->FKind) {
    case TSeriesKind::Line:
        DrawLine(painter);
        if (Series->FPointerVisible) DrawPointers(painter);
        break;
    case TSeriesKind::Point: DrawPointers(painter); break;
    case TSeriesKind::Area: DrawArea(painter); break;
    case TSeriesKind::Bar: DrawBars(painter); break;
    }
}

namespace {
// What LinePoints puts between two runs of a line that a point without a
// value separates.
const QPointF Gap(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
}  // namespace

void TSeriesPlottable::DrawLine(QCPPainter* painter) const
{
    const bool ownColors = HasOwnColors();
    QPen pen(Series->FColor, Series->FWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(pen);
    QVector<QColor> colors;
    // colors gets one entry per element of points, Gap entries included, and only when some value
    // has its own colour.
    const QVector<QPointF> points = LinePoints(ownColors ? &colors : nullptr);
    // Gap entries have a NaN y and are not counted. In the column path this counts up to four
    // pixels per column, not data points.
    Series->FDrawnPoints = static_cast<int>(
        std::count_if(points.begin(), points.end(), [](const QPointF& p) { return std::isfinite(p.y()); }));
    qsizetype begin = 0;
    // Each pass draws one run of finite points, and begin = end + 1 steps over the Gap that ended
    // it. LinePoints never starts with a Gap or puts two together, so each run holds at least one
    // point.
    while (begin < points.size()) {
        qsizetype end = begin;
        while (end < points.size() && std::isfinite(points[end].y())) ++end;
        if (!ownColors) {
            painter->drawPolyline(points.constData() + begin, static_cast<int>(end - begin));
        } else {
            // A segment takes the colour of the point it leads to; a run of
            // segments of one colour is one polyline.
            qsizetype k = begin + 1;
            while (k < end) {
                qsizetype last = k;
                while (last + 1 < end && colors[last + 1] == colors[k]) ++last;
                pen.setColor(colors[k]);
                painter->setPen(pen);
                painter->drawPolyline(points.constData() + k - 1, static_cast<int>(last - k + 2));
                k = last + 1;
            }
        }
        begin = end + 1;
    }
}

std::pair<size_t, size_t> TSeriesPlottable::VisiblePoints() const
{
    const std::vector<double>& xs = Series->X;
    const size_t n = xs.size();
    // Unsorted X cannot be binary-searched, so every point is taken.
    if (!Series->Bounds().Ascending) return {0, n};
    const QCPRange range = mKeyAxis->range();
    size_t begin = static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), range.lower) - xs.begin());
    size_t end = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), range.upper) - xs.begin());
    // One point beyond each edge is kept, so segments crossing the plot's border are still drawn.
    if (begin > 0) --begin;
    if (end < n) ++end;
    return {begin, end};
}

TSeriesPlottable::TKeyScale TSeriesPlottable::KeyScale() const
{
    const QCPRange range = mKeyAxis->range();
    TKeyScale key;
    key.Lower = range.lower;
    key.Origin = mKeyAxis->coordToPixel(range.lower);
    // Scale is pixels per key unit: a range of 0..100 drawn over pixels 50..450 gives Origin 50
    // and Scale 4. A zero-width range makes Scale non-finite.
    key.Scale = (mKeyAxis->coordToPixel(range.upper) - key.Origin) / range.size();
    // A logarithmic axis or a non-finite mapping keeps such plots on the point-by-point path.
    key.Linear = mKeyAxis->scaleType() == QCPAxis::stLinear && std::isfinite(key.Origin) && std::isfinite(key.Scale);
    return key;
}

bool TSeriesPlottable::DrawnByColumns(size_t begin, size_t end, const TKeyScale& key) const
{
    // For example, an axis rect 500 pixels wide switches to columns at 2000 visible points; the
    // width of at least 1 keeps a threshold for a collapsed rect.
    const double columns = std::max(1, mKeyAxis->axisRect()->width());
    return Series->Bounds().Ascending && key.Linear && static_cast<double>(end - begin) >= 4 * columns;
}

const std::vector<TSeriesPlottable::TColumn>& TSeriesPlottable::ColumnsOf(size_t begin, size_t end,
                                                                          const TKeyScale& key, bool colors) const
{
    const QCPRange range = mKeyAxis->range();
    // The cached columns stay valid while the series version, key range, pixel mapping and colour
    // choice are unchanged. begin and end follow from the series and the range, so they need no
    // place in the key.
    const TColumnsKey found{Series->Version, range.lower, range.upper, key.Origin, key.Scale, colors};
    if (!(found == ColumnsKey)) {
        ColumnsKey = found;
        FindColumns(begin, end, key.Origin, key.Scale, colors);
    }
    return Columns;
}

QVector<QPointF> TSeriesPlottable::LinePoints(QVector<QColor>* colors) const
{
    QVector<QPointF> points;
    const auto [begin, end] = VisiblePoints();
    const TKeyScale key = KeyScale();
    if (!DrawnByColumns(begin, end, key)) {
        points.reserve(static_cast<qsizetype>(end - begin));
        for (size_t i = begin; i < end; ++i) {
            const QPointF p = Pixel(i);
            const bool drawable = std::isfinite(p.x()) && std::isfinite(p.y());
            // A point that cannot be drawn becomes one Gap, and only right after a drawn point, so
            // leading and repeated gaps are dropped.
            if (!drawable && (points.isEmpty() || !std::isfinite(points.back().y()))) continue;
            points << (drawable ? p : Gap);
            if (colors) *colors << Series->ValueColor(static_cast<int>(i));
        }
        return points;
    }
    // Long traces: per pixel column only the first, lowest, highest and last
    // point can show, so millions of bins draw as fast as the plot is wide.
    const std::vector<double>& xs = Series->X;
    const std::vector<double>& ys = Series->Y;
    const auto valuePixel = [&](size_t k) { return mValueAxis->coordToPixel(ys[k]); };
    // The columns hold indices: a new value range (the left axis following
    // the data) only turns their points into pixels again.
    const std::vector<TColumn>& columns = ColumnsOf(begin, end, key, colors != nullptr);
    points.reserve(static_cast<qsizetype>(4 * columns.size()));
    for (const TColumn& c : columns) {
        // A column marked AfterGap is separated from the previous one by a Gap, so a missing value
        // still breaks the line in this path.
        if (c.AfterGap && !points.isEmpty()) points << Gap;
        const double x = key.Pixel(xs[c.First]);
        points << QPointF(x, valuePixel(c.First));
        if (c.Last != c.First)
            points << QPointF(x, valuePixel(c.Low)) << QPointF(x, valuePixel(c.High))
                   << QPointF(key.Pixel(xs[c.Last]), valuePixel(c.Last));
        if (colors) {
            const QColor color = Series->ValueColor(static_cast<int>(c.Colored));
            while (colors->size() < points.size()) *colors << color;
        }
    }
    return points;
}

void TSeriesPlottable::FindColumns(size_t begin, size_t end, double origin, double scale, bool colors) const
{
    // The axis's linear scale gives the x where each column ends, a binary
    // search the points up to it.
    const std::vector<double>& xs = Series->X;
    const std::vector<double>& ys = Series->Y;
    const double lower = mKeyAxis->range().lower;
    Columns.clear();
    size_t i = begin;
    bool gap = false;
    while (i < end) {
        // This is the pixel x of point i under the linear mapping that KeyScale describes.
        const double x = origin + (xs[i] - lower) * scale;
        // A point whose key or value has no finite pixel is skipped, and the next column is marked
        // as following a gap.
        if (!std::isfinite(x) || !std::isfinite(ys[i]) || !std::isfinite(mValueAxis->coordToPixel(ys[i]))) {
            gap = true;
            ++i;
            continue;
        }
        const double column = std::floor(x);
        // endX is the key where point i's pixel column ends: its right edge when scale is
        // positive, its left edge on a reversed axis. For example, with origin 50, scale 4 and
        // lower 0, x = 61.2 is column 61 and endX = (62 - 50) / 4 = 3.
        const double endX = lower + ((scale > 0 ? column + 1 : column) - origin) / scale;
        const auto from = xs.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        const auto to = xs.begin() + static_cast<std::ptrdiff_t>(end);
        // j is the first point at or past endX, and at least i+1, so each step consumes at least
        // one point and the loop ends.
        const size_t j = std::max(i + 1, static_cast<size_t>(std::lower_bound(from, to, endX) - xs.begin()));
        TColumn c{i, i, i, i, i, gap};
        gap = false;
        for (size_t k = i + 1; k < j; ++k) {
            const double y = ys[k];
            // Non-finite values inside a column are skipped without breaking the line.
            if (!std::isfinite(y)) continue;
            if (y < ys[c.Low]) c.Low = k;
            if (y > ys[c.High]) c.High = k;
            c.Last = k;
        }
        // A column shows the own colour of any of its points: a marked bin
        // narrower than a pixel stays visible.
        if (colors)
            for (size_t k = i; k < j; ++k)
                if (Series->HasOwnColor(static_cast<int>(k))) {
                    c.Colored = k;
                    break;
                }
        Columns.push_back(c);
        i = j;
    }
}

void TSeriesPlottable::DrawPointers(QCPPainter* painter) const
{
    // The radius is half the pointer size, and at least half a pixel.
    const double r = std::max(1, Series->FPointerSize) / 2.0;
    for (size_t i = 0; i < Series->X.size(); ++i) {
        const QPointF p = Pixel(i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        const QColor color = Series->ValueColor(static_cast<int>(i));
        painter->setPen(QPen(color.darker(150), 1));
        painter->setBrush(color);
        painter->drawEllipse(p, r, r);
    }
}

void TSeriesPlottable::DrawArea(QCPPainter* painter) const
{
    const size_t n = Series->X.size();
    const double base = BaseLine();
    QPolygonF polygon;
    // draw returned early for an empty series, so n >= 1 here. The first and last x close the
    // polygon down to the base line.
    polygon << QPointF(Pixel(0).x(), base);
    for (size_t i = 0; i < n; ++i) {
        const QPointF p = Pixel(i);
        polygon << p;
        // In stairs mode, a horizontal step to the next x at this point's height comes before the
        // next point itself.
        if (Series->FStairs && i + 1 < n) polygon << QPointF(Pixel(i + 1).x(), p.y());
    }
    polygon << QPointF(Pixel(n - 1).x(), base);
    const QColor outline = Series->Outline.isValid() ? Series->Outline : Series->FColor;
    painter->setPen(QPen(outline, Series->FWidth));
    painter->setBrush(Series->FColor);
    painter->drawPolygon(polygon);
}

void TSeriesPlottable::DrawBars(QCPPainter* painter) const
{
    const auto [begin, end] = VisiblePoints();
    const TKeyScale key = KeyScale();
    const double base = BaseLine();
    painter->setPen(Qt::NoPen);
    int drawn = 0;
    if (DrawnByColumns(begin, end, key)) {
        // Long traces: the bars of one pixel column together fill it from
        // the base line to its highest and its lowest value, in the colour
        // it shows (a marked bar narrower than a pixel stays visible), so one
        // rectangle per column draws what a rectangle per bar would.
        const std::vector<double>& xs = Series->X;
        const std::vector<double>& ys = Series->Y;
        for (const TColumn& c : ColumnsOf(begin, end, key, HasOwnColors())) {
            const double low = mValueAxis->coordToPixel(ys[c.Low]);
            const double high = mValueAxis->coordToPixel(ys[c.High]);
            // Each column's rectangle spans its first to last key, widened by half a pixel on each
            // side, so it is at least one pixel wide.
            const double left = std::min(key.Pixel(xs[c.First]), key.Pixel(xs[c.Last])) - 0.5;
            const double right = std::max(key.Pixel(xs[c.First]), key.Pixel(xs[c.Last])) + 0.5;
            painter->setBrush(Series->ValueColor(static_cast<int>(c.Colored)));
            painter->drawRect(
                QRectF(QPointF(left, std::min({base, low, high})), QPointF(right, std::max({base, low, high}))));
            ++drawn;
        }
        Series->FDrawnPoints = drawn;
        return;
    }
    // Bars share the smallest spacing of neighbouring points.
    double spacing = std::numeric_limits<double>::max();
    // Only visible neighbours are compared, and equal x values (distance 0) are skipped.
    for (size_t i = begin + 1; i < end; ++i) {
        const double d = std::abs(Pixel(i).x() - Pixel(i - 1).x());
        if (d > 0) spacing = std::min(spacing, d);
    }
    // With fewer than two distinct x values, a spacing of 10 pixels is used.
    if (spacing == std::numeric_limits<double>::max()) spacing = 10;
    // For example, spacing 20 at 80 percent gives half = 8, so the bar is 16 pixels wide; half is
    // never below half a pixel.
    const double half = std::max(0.5, spacing * Series->FBarWidthPercent / 200.0);
    for (size_t i = begin; i < end; ++i) {
        const QPointF p = Pixel(i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        painter->setBrush(Series->ValueColor(static_cast<int>(i)));
        // normalized() keeps the rectangle valid whether the value lies above or below the base
        // line.
        painter->drawRect(QRectF(QPointF(p.x() - half, p.y()), QPointF(p.x() + half, base)).normalized());
        ++drawn;
    }
    Series->FDrawnPoints = drawn;
}

void TSeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    // A line series shows a line at least one pixel thick in the legend; other kinds show a filled
    // square inset by one pixel.
    if (Series->FKind == TSeriesKind::Line) {
        painter->setPen(QPen(Series->FColor, std::max(1, Series->FWidth)));
        painter->drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    } else {
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Series->FColor);
        painter->drawRect(rect.adjusted(1, 1, -1, -1));
    }
}

}  // namespace gui
