#include "gui/Chart.h"

#include "gui/Chartzooming.h"

#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRubberBand>
#include <QSaveFile>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace gui {

// ---------------------------------------------------------------------------
// Drawing of one series. QCustomPlot's own graphs cannot colour single points
// and have no stairs with an outline colour, so each series draws itself.
class TSeriesPlottable : public QCPAbstractPlottable {
public:
    TSeriesPlottable(TChartSeries* series, QCPAxis* keyAxis, QCPAxis* valueAxis)
        : QCPAbstractPlottable(keyAxis, valueAxis), Series(series)
    {
        setSelectable(QCP::stNone);
    }

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

    QCPRange getKeyRange(bool& found, QCP::SignDomain domain) const override { return Range(Series->X, found, domain); }
    QCPRange getValueRange(bool& found, QCP::SignDomain domain, const QCPRange&) const override
    {
        return Range(Series->Y, found, domain);
    }

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    static QCPRange Range(const std::vector<double>& values, bool& found, QCP::SignDomain domain)
    {
        found = false;
        QCPRange range;
        for (double v : values) {
            if ((domain == QCP::sdPositive && v <= 0) || (domain == QCP::sdNegative && v >= 0)) continue;
            if (!found) {
                range = QCPRange(v, v);
                found = true;
            } else
                range.expand(v);
        }
        return range;
    }
    QPointF Pixel(size_t i) const
    {
        return QPointF(mKeyAxis->coordToPixel(Series->X[i]), mValueAxis->coordToPixel(Series->Y[i]));
    }
    // Pixel row of the value 0, or of the axis bottom when 0 cannot be drawn.
    double BaseLine() const
    {
        const QCPRange range = mValueAxis->range();
        double base = 0;
        if (mValueAxis->scaleType() == QCPAxis::stLogarithmic || base < range.lower)
            base = range.lower;
        else if (base > range.upper)
            base = range.upper;
        return mValueAxis->coordToPixel(base);
    }
    void DrawLine(QCPPainter* painter) const;
    // The points to draw: in ascending order those over the plot and one
    // beyond each end (where a line leaves it); otherwise all of them.
    std::pair<size_t, size_t> VisiblePoints() const;
    // The key axis's pixels on its linear scale: pixel = Origin + (x -
    // Lower) * Scale. Not Linear on a log scale or without a width.
    struct TKeyScale {
        double Lower = 0, Origin = 0, Scale = 0;
        bool Linear = false;
        double Pixel(double x) const { return Origin + (x - Lower) * Scale; }
    };
    TKeyScale KeyScale() const;
    // Whether the points from `begin` to `end` are drawn by pixel columns:
    // ascending on a linear scale, at least four per column. Lines and bars
    // share this rule and the columns below, so both draw as fast as the
    // plot is wide, whatever the count they hold.
    bool DrawnByColumns(size_t begin, size_t end, const TKeyScale& key) const;
    // Some point has a colour of its own.
    bool HasOwnColors() const
    {
        return std::any_of(Series->Colors.begin(), Series->Colors.end(), [](const QColor& c) { return c.isValid(); });
    }
    // The pixels the line passes through; with `colors`, the colour of the
    // segment that leads to each. A point without a value (NaN) breaks the
    // line: a NaN pixel stands between the runs it separates.
    QVector<QPointF> LinePoints(QVector<QColor>* colors = nullptr) const;
    // The points of a long trace that each pixel column keeps (first,
    // lowest, highest, last, and the one whose colour it shows), for the
    // points from `begin` to `end` on the key axis's linear scale.
    void FindColumns(size_t begin, size_t end, double origin, double scale, bool colors) const;
    struct TColumn {
        size_t First, Low, High, Last, Colored;
        bool AfterGap;  // points without a value lie between it and the column before
    };
    // What the columns were found for: the series' values, the key range
    // and its pixels; a drawing with another value range reuses them.
    struct TColumnsKey {
        uint64_t Version = 0;
        double Lower = 0, Upper = 0, Origin = 0, Scale = 0;
        bool Colors = false;
        bool operator==(const TColumnsKey&) const = default;
    };
    mutable TColumnsKey ColumnsKey;
    mutable std::vector<TColumn> Columns;
    // The columns of the points from `begin` to `end`, found again only when
    // the values, the key range or its pixels changed.
    const std::vector<TColumn>& ColumnsOf(size_t begin, size_t end, const TKeyScale& key, bool colors) const;
    void DrawPointers(QCPPainter* painter) const;
    void DrawArea(QCPPainter* painter) const;
    void DrawBars(QCPPainter* painter) const;

    TChartSeries* Series;
};

void TSeriesPlottable::draw(QCPPainter* painter)
{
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
    const QVector<QPointF> points = LinePoints(ownColors ? &colors : nullptr);
    Series->FDrawnPoints = static_cast<int>(
        std::count_if(points.begin(), points.end(), [](const QPointF& p) { return std::isfinite(p.y()); }));
    qsizetype begin = 0;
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
    if (!Series->Bounds().Ascending) return {0, n};
    const QCPRange range = mKeyAxis->range();
    size_t begin = static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), range.lower) - xs.begin());
    size_t end = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), range.upper) - xs.begin());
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
    key.Scale = (mKeyAxis->coordToPixel(range.upper) - key.Origin) / range.size();
    key.Linear = mKeyAxis->scaleType() == QCPAxis::stLinear && std::isfinite(key.Origin) && std::isfinite(key.Scale);
    return key;
}

bool TSeriesPlottable::DrawnByColumns(size_t begin, size_t end, const TKeyScale& key) const
{
    const double columns = std::max(1, mKeyAxis->axisRect()->width());
    return Series->Bounds().Ascending && key.Linear && static_cast<double>(end - begin) >= 4 * columns;
}

const std::vector<TSeriesPlottable::TColumn>& TSeriesPlottable::ColumnsOf(size_t begin, size_t end,
                                                                          const TKeyScale& key, bool colors) const
{
    const QCPRange range = mKeyAxis->range();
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
        const double x = origin + (xs[i] - lower) * scale;
        if (!std::isfinite(x) || !std::isfinite(ys[i]) || !std::isfinite(mValueAxis->coordToPixel(ys[i]))) {
            gap = true;
            ++i;
            continue;
        }
        const double column = std::floor(x);
        const double endX = lower + ((scale > 0 ? column + 1 : column) - origin) / scale;
        const auto from = xs.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        const auto to = xs.begin() + static_cast<std::ptrdiff_t>(end);
        const size_t j = std::max(i + 1, static_cast<size_t>(std::lower_bound(from, to, endX) - xs.begin()));
        TColumn c{i, i, i, i, i, gap};
        gap = false;
        for (size_t k = i + 1; k < j; ++k) {
            const double y = ys[k];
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
    polygon << QPointF(Pixel(0).x(), base);
    for (size_t i = 0; i < n; ++i) {
        const QPointF p = Pixel(i);
        polygon << p;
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
    for (size_t i = begin + 1; i < end; ++i) {
        const double d = std::abs(Pixel(i).x() - Pixel(i - 1).x());
        if (d > 0) spacing = std::min(spacing, d);
    }
    if (spacing == std::numeric_limits<double>::max()) spacing = 10;
    const double half = std::max(0.5, spacing * Series->FBarWidthPercent / 200.0);
    for (size_t i = begin; i < end; ++i) {
        const QPointF p = Pixel(i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        painter->setBrush(Series->ValueColor(static_cast<int>(i)));
        painter->drawRect(QRectF(QPointF(p.x() - half, p.y()), QPointF(p.x() + half, base)).normalized());
        ++drawn;
    }
    Series->FDrawnPoints = drawn;
}

void TSeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    if (Series->FKind == TSeriesKind::Line) {
        painter->setPen(QPen(Series->FColor, std::max(1, Series->FWidth)));
        painter->drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    } else {
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Series->FColor);
        painter->drawRect(rect.adjusted(1, 1, -1, -1));
    }
}

// ---------------------------------------------------------------------------
// Labels through the platform's float patterns, at the desired increment.
namespace {

// Ticks computed as origin + i * step can land a hair beside 0.
QVector<double> SnapZero(QVector<double> ticks, double step)
{
    for (double& t : ticks)
        if (std::abs(t) < std::abs(step) * 1e-9) t = 0;
    return ticks;
}

// Digits after the decimal point that the step of an axis needs, so that
// labels at 0.0025, 0.005, 0.0075 read as such and not rounded unevenly.
int StepDecimals(double step)
{
    step = std::abs(step);
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (int decimals = 0; decimals < 15; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) <= scaled * 1e-9) return decimals;
    }
    return 15;
}

// A fixed-point pattern widened to at least `decimals` optional digits; a
// pattern with an exponent already keeps every step apart.
QString WidenPattern(const QString& pattern, int decimals)
{
    if (pattern.contains(QLatin1Char('e'), Qt::CaseInsensitive) || pattern.contains(QLatin1Char('"')) ||
        pattern.contains(QLatin1Char('\'')))
        return pattern;
    QStringList sections = pattern.split(QLatin1Char(';'));
    for (QString& section : sections) {
        const qsizetype point = section.indexOf(QLatin1Char('.'));
        qsizetype end = point < 0 ? section.size() : point + 1;
        if (point < 0) {
            // Digits end at the last placeholder; what follows is literal text.
            end = section.lastIndexOf(QRegularExpression(QStringLiteral("[0#]"))) + 1;
            if (end == 0) continue;
        }
        while (end < section.size() && (section[end] == QLatin1Char('0') || section[end] == QLatin1Char('#'))) ++end;
        const qsizetype have = point < 0 ? 0 : end - point - 1;
        if (have >= decimals) continue;
        QString extra(decimals - have, QLatin1Char('#'));
        if (point < 0) extra.prepend(QLatin1Char('.'));
        section.insert(end, extra);
    }
    return sections.join(QLatin1Char(';'));
}

// The next step a reader finds natural: 1, 2, 2.5, 5, 10 times a power of ten.
double NextNiceStep(double step)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
    const double mantissa = step / magnitude;
    for (double nice : {2.0, 2.5, 5.0, 10.0})
        if (nice > mantissa * (1 + 1e-9)) return nice * magnitude;
    return 20 * magnitude;
}

// Whether the labels of these ticks stand apart on the axis as it is laid out
// now: labels on a vertical axis need their line height and half a line
// between them, labels on a horizontal axis their widths and two characters.
// Packed, labels need only not to touch: two pixels, or one character.
bool LabelsFit(const QCPAxis* axis, const QVector<double>& ticks, const QVector<QString>& labels, bool packed = false)
{
    const QCPAxisRect* rect = axis->axisRect();
    const bool vertical = axis->orientation() == Qt::Vertical;
    if ((vertical ? rect->height() : rect->width()) <= 0) return true;
    const QFontMetrics metrics(axis->tickLabelFont());
    const double gap = packed     ? (vertical ? 2.0 : double(metrics.averageCharWidth()))
                       : vertical ? metrics.height() * 0.5
                                  : metrics.averageCharWidth() * 2.0;
    auto extent = [&](int i) {
        return vertical ? double(metrics.height()) : double(metrics.horizontalAdvance(labels[i]));
    };
    for (int i = 1; i < ticks.size() && i < labels.size(); ++i) {
        const double distance = std::abs(axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]));
        if (distance < (extent(i) + extent(i - 1)) / 2 + gap) return false;
    }
    return true;
}

// Fewest labels an axis shows when its length allows: with two a reader
// cannot tell a scale from an offset.
constexpr int MinimumLabels = 3;

// The widest step that still puts MinimumLabels ticks into the range, from
// a finer ladder (1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten), so
// that it is never narrower than a 4.5th of the range; 0 for an empty range.
double ThreeLabelStep(const QCPRange& range)
{
    const double size = range.size();
    if (!(size > 0) || !std::isfinite(size)) return 0;
    static constexpr double mantissas[] = {8, 6, 5, 4, 3, 2.5, 2, 1.5, 1};
    for (double magnitude = std::pow(10.0, std::floor(std::log10(size))); magnitude > size * 1e-6; magnitude /= 10)
        for (double mantissa : mantissas) {
            const double step = mantissa * magnitude;
            const double first = std::ceil(range.lower / step - 1e-9), last = std::floor(range.upper / step + 1e-9);
            if (last - first + 1 >= MinimumLabels) return step;
        }
    return 0;
}

// Keeps every label that stands apart from the last one kept; the last
// resort of an axis too short for even two labels at the widest step.
void ThinLabels(const QCPAxis* axis, QVector<double>& ticks, QVector<QString>& labels)
{
    QVector<double> keptTicks;
    QVector<QString> keptLabels;
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        QVector<double> pair = keptTicks.isEmpty() ? QVector<double>{} : QVector<double>{keptTicks.back(), ticks[i]};
        QVector<QString> pairLabels =
            keptTicks.isEmpty() ? QVector<QString>{} : QVector<QString>{keptLabels.back(), labels[i]};
        if (keptTicks.isEmpty() || LabelsFit(axis, pair, pairLabels)) {
            keptTicks << ticks[i];
            keptLabels << labels[i];
        }
    }
    ticks = keptTicks;
    labels = keptLabels;
}

// Both tickers widen their step until the labels fit the axis, so a chart a
// few lines high shows two or three labels instead of a smear. The axis
// length comes from the last layout; TChart lays out again when it changed.
class TPatternTicker : public QCPAxisTicker {
public:
    TPatternTicker(const TChartAxis* axis, const QCPAxis* plotAxis) : Axis(axis), PlotAxis(plotAxis) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        QVector<QString> labels;
        for (Widening = 0; Widening < 40; ++Widening) {
            QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, &labels);
            if (LabelsFit(PlotAxis, ticks, labels)) break;
        }
        if (!LabelsFit(PlotAxis, ticks, labels)) ThinLabels(PlotAxis, ticks, labels);
        if (labels.size() < MinimumLabels && Axis->Increment() <= 0) {
            // A low chart: three labels packed closer at a step of the finer
            // ladder say more than one or two spaced by the usual rule.
            ForcedStep = ThreeLabelStep(range);
            if (ForcedStep > 0) {
                QVector<double> threeTicks, threeSubTicks;
                QVector<QString> threeLabels;
                QCPAxisTicker::generate(range, locale, formatChar, precision, threeTicks,
                                        subTicks ? &threeSubTicks : nullptr, &threeLabels);
                if (threeLabels.size() >= MinimumLabels && LabelsFit(PlotAxis, threeTicks, threeLabels, true)) {
                    ticks = threeTicks;
                    labels = threeLabels;
                    if (subTicks) *subTicks = threeSubTicks;
                }
            }
            ForcedStep = 0;
        }
        if (tickLabels) *tickLabels = labels;
    }

protected:
    double getTickStep(const QCPRange& range) override
    {
        if (ForcedStep > 0) return Step = ForcedStep;
        const double increment = Axis->Increment();
        // A desired increment that would crowd the axis with labels is ignored.
        if (increment > 0 && range.size() / increment <= 200) {
            // Widening keeps labels on multiples of the desired increment.
            static constexpr double multiples[] = {1, 2, 5};
            Step = increment * multiples[Widening % 3] * std::pow(10.0, Widening / 3);
        } else {
            Step = QCPAxisTicker::getTickStep(range);
            for (int i = 0; i < Widening; ++i) Step = NextNiceStep(Step);
        }
        return Step;
    }
    QVector<double> createTickVector(double step, const QCPRange& range) override
    {
        return SnapZero(QCPAxisTicker::createTickVector(step, range), step);
    }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        return Axis->FormatLabel(tick, StepDecimals(Step));
    }

private:
    const TChartAxis* Axis;
    const QCPAxis* PlotAxis;
    int Widening = 0;
    double Step = 0;
    // The step of the three-label fallback while it generates; 0 otherwise.
    double ForcedStep = 0;
};

class TPatternLogTicker : public QCPAxisTickerLog {
public:
    TPatternLogTicker(const TChartAxis* axis, const QCPAxis* plotAxis) : Axis(axis), PlotAxis(plotAxis) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        // Fewer decades per label until the labels fit.
        QVector<QString> labels;
        for (int count = 5; count >= 1; --count) {
            setTickCount(count);
            QCPAxisTickerLog::generate(range, locale, formatChar, precision, ticks, subTicks, &labels);
            if (LabelsFit(PlotAxis, ticks, labels)) break;
        }
        if (!LabelsFit(PlotAxis, ticks, labels)) ThinLabels(PlotAxis, ticks, labels);
        if (tickLabels) *tickLabels = labels;
    }

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return Axis->FormatLabel(tick); }

private:
    const TChartAxis* Axis;
    const QCPAxis* PlotAxis;
};

// The range QCustomPlot can draw for a logical range: it refuses empty
// ranges and non-positive ends on a logarithmic scale.
QCPRange DrawableRange(double min, double max, bool logarithmic)
{
    if (logarithmic) {
        if (max <= 0) return QCPRange(1, 10);
        if (min <= 0) min = max * 1e-3;
        if (max / min < 1.0001) return QCPRange(min / 10, max * 10);
        return QCPRange(min, max);
    }
    const double width = max - min;
    const double scale = std::max(std::abs(min), std::abs(max));
    if (width > scale * 1e-12 && width > 0) return QCPRange(min, max);
    if (scale == 0) return QCPRange(0, 1);
    return QCPRange(min - scale * 0.1, max + scale * 0.1);
}

}  // namespace

// ---------------------------------------------------------------------------
TChartSeries::TChartSeries(TChart* chart, TSeriesKind kind) : Chart(chart), FKind(kind)
{
    if (kind == TSeriesKind::Point) FPointerVisible = true;
    Plottable = new TSeriesPlottable(this, chart->Plot->xAxis, chart->Plot->yAxis);
    Plottable->removeFromLegend();
}

TChartSeries::~TChartSeries()
{
    if (Plottable) Chart->Plot->removePlottable(Plottable);
}

int TChartSeries::AddXY(double x, double y, const QString& label, const QColor& color)
{
    X.push_back(x);
    Y.push_back(y);
    // Labels and own colours take room only once a point has one: a trace
    // of millions of bins holds its values alone.
    if (!Labels.empty() || !label.isEmpty()) {
        Labels.resize(X.size() - 1);
        Labels.push_back(label);
    }
    if (!Colors.empty() || color.isValid()) {
        Colors.resize(X.size() - 1);
        Colors.push_back(color);
    }
    ValuesChanged();
    return Count() - 1;
}

void TChartSeries::SetXY(int index, double x, double y)
{
    X.at(static_cast<size_t>(index)) = x;
    Y.at(static_cast<size_t>(index)) = y;
    ValuesChanged();
}

void TChartSeries::SetXValue(int index, double x)
{
    X.at(static_cast<size_t>(index)) = x;
    ValuesChanged();
}

void TChartSeries::SetYValue(int index, double y)
{
    Y.at(static_cast<size_t>(index)) = y;
    ValuesChanged();
}

void TChartSeries::SetValues(std::vector<double> x, std::vector<double> y)
{
    if (x.size() != y.size()) throw rtl::Exception("The x and y values of a series differ in count.");
    if (x.size() != X.size()) {
        Labels.clear();
        Labels.shrink_to_fit();
        Colors.clear();
        Colors.shrink_to_fit();
    }
    X = std::move(x);
    Y = std::move(y);
    ValuesChanged();
}

void TChartSeries::CheckIndex(int index) const
{
    // The index errors of the containers, as before they were held lazily.
    (void)X.at(static_cast<size_t>(index));
}

void TChartSeries::Delete(int index)
{
    if (index < 0 || index >= Count()) throw rtl::EListError(index);
    const auto at = static_cast<std::ptrdiff_t>(index);
    X.erase(X.begin() + at);
    Y.erase(Y.begin() + at);
    if (!Labels.empty()) Labels.erase(Labels.begin() + at);
    if (!Colors.empty()) Colors.erase(Colors.begin() + at);
    ValuesChanged();
}

void TChartSeries::Clear()
{
    X.clear();
    Y.clear();
    Labels.clear();
    Labels.shrink_to_fit();
    Colors.clear();
    Colors.shrink_to_fit();
    ValuesChanged();
}

QColor TChartSeries::ValueColor(int index) const
{
    return HasOwnColor(index) ? Colors[static_cast<size_t>(index)] : FColor;
}

bool TChartSeries::HasOwnColor(int index) const
{
    CheckIndex(index);
    return !Colors.empty() && Colors[static_cast<size_t>(index)].isValid();
}

QString TChartSeries::Label(int index) const
{
    CheckIndex(index);
    return Labels.empty() ? QString() : Labels[static_cast<size_t>(index)];
}

void TChartSeries::SetValueColor(int index, const QColor& color)
{
    CheckIndex(index);
    if (Colors.empty()) {
        if (!color.isValid()) return;
        Colors.resize(X.size());
    }
    Colors[static_cast<size_t>(index)] = color;
    ValuesChanged();
}

namespace {
// Extremes over the finite values only: one NaN from a failed computation
// must not leave the axes without a range.
void Extremes(const std::vector<double>& values, double& min, double& max)
{
    bool found = false;
    min = max = 0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        if (!found) {
            min = max = v;
            found = true;
        } else if (v < min) {
            min = v;
        } else if (v > max) {
            max = v;
        }
    }
}
}  // namespace

const TChartSeries::TBounds& TChartSeries::Bounds() const
{
    // Every drawing asks for the data range; a trace of millions of bins is
    // scanned once per change rather than four times per drawing.
    if (!FBounds) {
        TBounds b;
        Extremes(X, b.MinX, b.MaxX);
        Extremes(Y, b.MinY, b.MaxY);
        b.Ascending = std::is_sorted(X.begin(), X.end());
        FBounds = b;
    }
    return *FBounds;
}

double TChartSeries::MinXValue() const
{
    return Bounds().MinX;
}
double TChartSeries::MaxXValue() const
{
    return Bounds().MaxX;
}
double TChartSeries::MinYValue() const
{
    return Bounds().MinY;
}
double TChartSeries::MaxYValue() const
{
    return Bounds().MaxY;
}

void TChartSeries::SetTitle(const QString& title)
{
    FTitle = title;
    Plottable->setName(title);
    Changed();
}

void TChartSeries::SetActive(bool active)
{
    FActive = active;
    Changed();
}

void TChartSeries::SetColor(const QColor& color)
{
    FColor = color;
    Changed();
}

void TChartSeries::SetWidth(int width)
{
    FWidth = std::max(0, width);
    Changed();
}

void TChartSeries::SetShowInLegend(bool show)
{
    FShowInLegend = show;
    Changed();
}

void TChartSeries::SetPointerVisible(bool visible)
{
    FPointerVisible = visible;
    Changed();
}

void TChartSeries::SetPointerSize(int pixels)
{
    FPointerSize = std::max(1, pixels);
    Changed();
}

void TChartSeries::SetStairs(bool stairs)
{
    FStairs = stairs;
    Changed();
}

void TChartSeries::SetOutlineColor(const QColor& color)
{
    Outline = color;
    Changed();
}

void TChartSeries::SetBarWidthPercent(int percent)
{
    FBarWidthPercent = std::clamp(percent, 1, 100);
    Changed();
}

void TChartSeries::Repaint()
{
    Chart->Repaint();
}

void TChartSeries::ValuesChanged()
{
    // What the drawings derived from the points (extremes, order, the
    // points each pixel column keeps) is found again.
    FBounds.reset();
    ++Version;
    Changed();
}

void TChartSeries::Changed()
{
    Plottable->setVisible(FActive);
    // The legend names what is drawn: a series without points has no entry.
    const bool inLegend = FActive && FShowInLegend && !X.empty();
    if (inLegend != InLegend) {
        InLegend = inLegend;
        if (inLegend)
            Plottable->addToLegend();
        else
            Plottable->removeFromLegend();
    }
    Chart->SeriesChanged();
}

// ---------------------------------------------------------------------------
TChartAxis::TChartAxis(TChart* chart, TAxisPlace place, QCPAxis* axis) : Chart(chart), FPlace(place), Axis(axis)
{
    Axis->setTicker(QSharedPointer<QCPAxisTicker>(new TPatternTicker(this, Axis)));
    Axis->setNumberFormat("g");
    Axis->grid()->setSubGridVisible(false);
    ApplyLook();
}

TChartAxis::~TChartAxis() = default;

void TChartAxis::SetMinMax(double min, double max)
{
    if (std::isnan(min) || std::isnan(max) || min > max) throw rtl::Exception("Axis minimum value must be <= maximum.");
    Min = min;
    Max = max;
    AutoMin = AutoMax = false;
    Chart->Invalidate();
}

void TChartAxis::SetAutomatic(bool automatic)
{
    AutoMin = AutoMax = automatic;
    Chart->Invalidate();
}

void TChartAxis::SetAutomaticMinimum(bool automatic)
{
    AutoMin = automatic;
    Chart->Invalidate();
}

void TChartAxis::SetAutomaticMaximum(bool automatic)
{
    AutoMax = automatic;
    Chart->Invalidate();
}

void TChartAxis::Scroll(double delta, bool checkLimits)
{
    double min = Min + delta, max = Max + delta;
    if (checkLimits) {
        double lo, hi;
        if (Horizontal())
            Chart->DataRangeX(lo, hi);
        else
            Chart->DataRangeY(lo, hi);
        if (min < lo || max > hi) return;
    }
    Min = min;
    Max = max;
    AutoMin = AutoMax = false;
    Chart->Invalidate();
}

void TChartAxis::SetLabelsGap(int pixels)
{
    pixels = std::max(0, pixels);
    if (pixels == FLabelsGap) return;
    Axis->setTickLabelPadding(Axis->tickLabelPadding() - FLabelsGap + pixels);
    FLabelsGap = pixels;
    Chart->UpdateReadableMinimum();
    Chart->Invalidate();
}

void TChartAxis::SetLogarithmic(bool logarithmic)
{
    if (logarithmic == FLogarithmic) return;
    FLogarithmic = logarithmic;
    Axis->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (logarithmic)
        Axis->setTicker(QSharedPointer<QCPAxisTicker>(new TPatternLogTicker(this, Axis)));
    else
        Axis->setTicker(QSharedPointer<QCPAxisTicker>(new TPatternTicker(this, Axis)));
    Chart->Invalidate();
}

void TChartAxis::SetIncrement(double increment)
{
    if (!(increment >= 0) || std::isinf(increment)) throw rtl::Exception("Axis increment must be >= 0.");
    FIncrement = increment;
    Chart->Invalidate();
}

double TChartAxis::CalcIncrement() const
{
    Chart->Repaint();
    const QVector<double> ticks = Axis->tickVector();
    if (ticks.size() < 2) return 0;
    return ticks[1] - ticks[0];
}

void TChartAxis::SetLabelsSeparation(int percent)
{
    FLabelsSeparation = std::max(0, percent);
}

void TChartAxis::SetLabelFormat(const QString& pattern)
{
    Format = pattern;
    Chart->Invalidate();
}

QString TChartAxis::FormatLabel(double value, int decimals) const
{
    if (Format.isEmpty()) return QString::fromStdString(rtl::FloatToStr(value));
    try {
        const QString pattern = decimals > 0 ? WidenPattern(Format, decimals) : Format;
        return QString::fromStdString(rtl::FormatFloat(pattern.toStdString(), value));
    } catch (const std::exception&) {
        // A pattern the formatter refuses must not stop the chart from painting.
        return QString::fromStdString(rtl::FloatToStr(value));
    }
}

int TChartAxis::LabelWidth(double value) const
{
    return QFontMetrics(Axis->tickLabelFont()).horizontalAdvance(FormatLabel(value));
}

std::vector<TTickLabel> TChartAxis::TickLabels() const
{
    Chart->EnsureCurrent();
    std::vector<TTickLabel> rects;
    if (!Axis->visible() || !Axis->tickLabels()) return rects;
    // Where QCustomPlot puts a label: beside the axis by the padding and the
    // outer tick length, centred on its tick; a label that would cross the
    // plot's border is not drawn at all.
    const QFontMetrics metrics(Axis->tickLabelFont());
    const QRect area = Axis->axisRect()->rect();
    const QRect viewport = Chart->Plot->viewport();
    const int distance =
        Axis->tickLabelPadding() + std::max(Axis->tickLengthOut(), Axis->subTickLengthOut()) + Axis->offset();
    const QVector<double> ticks = Axis->tickVector();
    const QVector<QString> labels = Axis->tickVectorLabels();
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        if (labels[i].isEmpty()) continue;
        const QRect bounds = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, labels[i]);
        const double position = Axis->coordToPixel(ticks[i]);
        QRectF label;
        switch (FPlace) {
        case TAxisPlace::Left:
            label = QRectF(area.left() - distance - bounds.width(), position - bounds.height() / 2.0, bounds.width(),
                           bounds.height());
            break;
        case TAxisPlace::Right:
            label = QRectF(area.right() + distance, position - bounds.height() / 2.0, bounds.width(), bounds.height());
            break;
        case TAxisPlace::Bottom:
            label = QRectF(position - bounds.width() / 2.0, area.bottom() + distance, bounds.width(), bounds.height());
            break;
        case TAxisPlace::Top:
            label = QRectF(position - bounds.width() / 2.0, area.top() - distance - bounds.height(), bounds.width(),
                           bounds.height());
            break;
        }
        const bool clipped = Horizontal() ? label.left() < viewport.left() || label.right() > viewport.right()
                                          : label.top() < viewport.top() || label.bottom() > viewport.bottom();
        if (!clipped) rects.push_back({labels[i], label.toAlignedRect()});
    }
    return rects;
}

void TChartAxis::SetLabelsSize(int pixels)
{
    FLabelsSize = std::max(0, pixels);
    Chart->Invalidate();
}

void TChartAxis::SetTitle(const QString& title)
{
    FTitle = title;
    ApplyLook();
    Chart->UpdateReadableMinimum();
    Chart->Invalidate();
}

QString TChartAxis::ShownTitle() const
{
    Chart->EnsureCurrent();
    if (!Axis->visible()) return QString();
    if (FPlace == TAxisPlace::Left && Axis->label().isEmpty() && Chart->AcrossTitle) return Chart->AcrossTitle->text();
    return Axis->label();
}

void TChartAxis::SetVisible(bool visible)
{
    FVisible = visible;
    ApplyLook();
    Chart->Invalidate();
}

void TChartAxis::SetGridColor(const QColor& color)
{
    FGridColor = color;
    ApplyLook();
    Chart->Invalidate();
}

void TChartAxis::SetGridVisible(bool visible)
{
    FGridVisible = visible;
    ApplyLook();
    Chart->Invalidate();
}

QFont TChartAxis::LabelFont() const
{
    return Axis->tickLabelFont();
}

void TChartAxis::SetLabelFont(const QFont& font)
{
    Axis->setTickLabelFont(font);
    Chart->UpdateReadableMinimum();
    Chart->Invalidate();
}

void TChartAxis::SetLabelFontColor(const QColor& color)
{
    LabelColor = color;
    ApplyLook();
    Chart->Invalidate();
}

void TChartAxis::SetTitleColor(const QColor& color)
{
    FTitleColor = color;
    ApplyLook();
    Chart->Invalidate();
}

int TChartAxis::CalcPosValue(double value) const
{
    Chart->EnsureCurrent();
    const double pixel = Axis->coordToPixel(value);
    if (!std::isfinite(pixel)) return 0;
    return static_cast<int>(std::lround(std::clamp(pixel, -1e9, 1e9)));
}

double TChartAxis::CalcPosPoint(int pixel) const
{
    Chart->EnsureCurrent();
    return Axis->pixelToCoord(pixel);
}

void TChartAxis::ApplyToPlot()
{
    QCPRange range = DrawableRange(Min, Max, FLogarithmic);
    if (FHeadroom > 0 && AutoMax && !FLogarithmic) {
        // Room above the largest value, up to a round value a label can
        // stand at, so that the tallest bar does not touch the frame.
        const double top = range.upper + range.size() * FHeadroom;
        double step = std::pow(10.0, std::floor(std::log10((top - range.lower) / 5)));
        while ((top - range.lower) / step > 5) step = NextNiceStep(step);
        range.upper = std::ceil(top / step - 1e-9) * step;
    }
    Axis->setRange(range);
}

void TChartAxis::SetHeadroom(double fraction)
{
    FHeadroom = std::max(0.0, fraction);
    Chart->Invalidate();
}

void TChartAxis::ApplyLook()
{
    // The top and right axes only carry a title when one is set.
    const bool secondary = FPlace == TAxisPlace::Top || FPlace == TAxisPlace::Right;
    Axis->setVisible(FVisible && (!secondary || !FTitle.isEmpty()));
    Axis->setTickLabels(!secondary);
    Axis->setTicks(!secondary);
    Axis->setLabel(FTitle);
    Axis->setLabelColor(FTitleColor);
    Axis->setTickLabelColor(LabelColor);
    Axis->grid()->setVisible(FGridVisible && !secondary);
    Axis->grid()->setPen(QPen(FGridColor, 1, Qt::DotLine));
    Axis->grid()->setZeroLinePen(QPen(FGridColor, 1, Qt::DotLine));
}

namespace {

// The plot of a chart draws its layers only when it is about to be painted:
// a chart changed or resized many times before it shows lays out once, and
// a chart that is not shown not at all (what reads its layout asks the chart
// to be current first, EnsureCurrent).
class TPlot : public QCustomPlot {
public:
    // `stale`: whether the chart has changed since the plot last drew.
    TPlot(QWidget* parent, std::function<bool()> stale) : QCustomPlot(parent), Stale(std::move(stale))
    {
        // The replot QCustomPlot queued for itself while it was made: the
        // first paint draws.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        mReplotQueued = false;
        connect(this, &QCustomPlot::afterReplot, this, [this] { DrawnViewport = viewport(); });
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // QCustomPlot draws everything again on every resize; here the
        // next paint draws once, whatever the layouts did before it.
        setViewport(rect());
        update();
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (Stale() || viewport() != DrawnViewport) {
            // The replot asks for a paint of its own; this one paints it.
            setAttribute(Qt::WA_UpdatesDisabled, true);
            replot(rpQueuedRefresh);
            setAttribute(Qt::WA_UpdatesDisabled, false);
        }
        QCustomPlot::paintEvent(event);
    }

private:
    std::function<bool()> Stale;
    QRect DrawnViewport;
};

}  // namespace

// ---------------------------------------------------------------------------
TChart::TChart(QWidget* parent) : QWidget(parent), Plot(new TPlot(this, [this] { return Pending; }))
{
    // The chart handles the mouse itself; the plot only paints.
    Plot->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    Plot->setInteractions(QCP::iNone);
    Plot->setNoAntialiasingOnDrag(true);
    Axes[0] = std::make_unique<TChartAxis>(this, TAxisPlace::Bottom, Plot->xAxis);
    Axes[1] = std::make_unique<TChartAxis>(this, TAxisPlace::Left, Plot->yAxis);
    Axes[2] = std::make_unique<TChartAxis>(this, TAxisPlace::Top, Plot->xAxis2);
    Axes[3] = std::make_unique<TChartAxis>(this, TAxisPlace::Right, Plot->yAxis2);
    FPanelColor = palette().color(QPalette::Button);
    Plot->setBackground(FPanelColor);
    Plot->axisRect()->setBackground(FBackColor);
    Plot->legend->setVisible(false);
    connect(Plot, &QCustomPlot::beforeReplot, this, [this] { UpdateAxes(); });
    connect(Plot, &QCustomPlot::afterLayout, this, [this] { LayOutAgain(); });
    connect(Plot, &QCustomPlot::afterReplot, this, [this] {
        Pending = false;
        if (OnAfterDraw) OnAfterDraw(this);
        emit AfterDraw(this);
    });
    resize(400, 300);
}

TChart::~TChart()
{
    // Series remove their drawing from the plot, which must still be alive.
    FSeries.clear();
}

TChartSeries* TChart::AddSeries(TSeriesKind kind)
{
    FSeries.push_back(std::make_unique<TChartSeries>(this, kind));
    TChartSeries* series = FSeries.back().get();
    series->Changed();
    return series;
}

void TChart::RemoveSeries(TChartSeries* series)
{
    const int index = IndexOfSeries(series);
    if (index < 0) return;
    FSeries.erase(FSeries.begin() + index);
    SeriesChanged();
}

int TChart::IndexOfSeries(const TChartSeries* series) const
{
    for (size_t i = 0; i < FSeries.size(); ++i)
        if (FSeries[i].get() == series) return static_cast<int>(i);
    return -1;
}

TChartSeries* TChart::GetASeries() const
{
    for (const auto& series : FSeries)
        if (series->Active()) return series.get();
    return nullptr;
}

void TChart::ClearSeries()
{
    for (const auto& series : FSeries) series->Clear();
}

namespace {
// Over the finite values only: a series whose points all lack a value (NaN
// gaps) holds nothing to range over.
template <typename Pick>
void DataRange(const std::vector<std::unique_ptr<TChartSeries>>& series, double& min, double& max, Pick pick)
{
    bool found = false;
    min = max = 0;
    for (const auto& s : series) {
        if (!s->Active()) continue;
        for (double v : pick(*s)) {
            if (!std::isfinite(v)) continue;
            min = found ? std::min(min, v) : v;
            max = found ? std::max(max, v) : v;
            found = true;
        }
    }
}
}  // namespace

void TChart::DataRangeX(double& min, double& max) const
{
    DataRange(FSeries, min, max, [](const TChartSeries& s) -> const std::vector<double>& { return s.XValues(); });
}

void TChart::DataRangeY(double& min, double& max) const
{
    DataRange(FSeries, min, max, [](const TChartSeries& s) -> const std::vector<double>& { return s.YValues(); });
}

void TChart::SetTitle(const QString& title)
{
    FTitle = title;
    if (title.isEmpty()) {
        if (TitleElement) {
            Plot->plotLayout()->remove(TitleElement);
            Plot->plotLayout()->simplify();
            TitleElement = nullptr;
        }
    } else {
        if (!TitleElement) {
            Plot->plotLayout()->insertRow(0);
            TitleElement = new QCPTextElement(Plot, title, QFont(font().family(), 10, QFont::Bold));
            Plot->plotLayout()->addElement(0, 0, TitleElement);
        }
        TitleElement->setText(title);
        TitleElement->setTextColor(FTitleColor);
    }
    UpdateReadableMinimum();
    Invalidate();
}

QFont TChart::TitleFont() const
{
    return TitleElement ? TitleElement->font() : QFont(font().family(), 10, QFont::Bold);
}

void TChart::SetTitleFont(const QFont& font)
{
    if (TitleElement) TitleElement->setFont(font);
    Invalidate();
}

void TChart::SetTitleColor(const QColor& color)
{
    FTitleColor = color;
    if (TitleElement) TitleElement->setTextColor(color);
    Invalidate();
}

void TChart::SetBackColor(const QColor& color)
{
    FBackColor = color;
    Plot->axisRect()->setBackground(color);
    Invalidate();
}

void TChart::SetPanelColor(const QColor& color)
{
    FPanelColor = color;
    Plot->setBackground(color);
    Invalidate();
}

void TChart::SetLegendVisible(bool visible)
{
    FLegendVisible = visible;
    Plot->legend->setVisible(visible);
    Invalidate();
}

void TChart::SetLegendAtBottom(bool bottom)
{
    if (bottom != FLegendAtBottom) PlaceLegend(bottom ? TLegendPlace::Bottom : TLegendPlace::Inside);
}

void TChart::SetLegendAtRight(bool right)
{
    if (right != FLegendAtRight) PlaceLegend(right ? TLegendPlace::Right : TLegendPlace::Inside);
}

void TChart::PlaceLegend(TLegendPlace place)
{
    QCPLegend* legend = Plot->legend;
    QCPLayoutInset* inset = Plot->axisRect()->insetLayout();
    QCPLayoutGrid* layout = Plot->plotLayout();
    if (FLegendAtBottom || (FLegendAtRight && LegendInLayout)) {
        layout->take(legend);
        layout->simplify();
    } else if (!FLegendAtRight)
        inset->take(legend);
    LegendInLayout = false;
    FLegendAtBottom = place == TLegendPlace::Bottom;
    FLegendAtRight = place == TLegendPlace::Right;
    // Names split over two lines and the short icon belong to the column.
    for (const auto& series : FSeries) series->Plottable->setName(series->FTitle);
    legend->setIconSize(FLegendAtRight ? QSize(20, 12) : QSize(32, 18));
    legend->setIconTextPadding(FLegendAtRight ? 5 : 7);
    if (place == TLegendPlace::Inside) {
        inset->addElement(legend, Qt::AlignTop | Qt::AlignRight);
        legend->setWrap(0);
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
        legend->setMinimumSize(0, 0);
        legend->setBorderPen(QPen(Qt::black));
        legend->setBrush(Qt::white);
        Invalidate();
        return;
    }
    if (place == TLegendPlace::Bottom) {
        const int row = layout->rowCount();
        layout->addElement(row, 0, legend);
        layout->setRowStretchFactor(row, 0.001);
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setWrap(0);
    } else {
        // Beside the plot, in the row of the plotting area; its entries wrap
        // into further columns when the chart is too low for one column.
        int row = 0;
        for (int r = 0; r < layout->rowCount(); ++r)
            if (layout->element(r, 0) == Plot->axisRect()) row = r;
        layout->addElement(row, 1, legend);
        layout->setColumnStretchFactor(1, 0.001);
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
        LegendInLayout = true;
    }
    legend->setMargins(QMargins(4, 2, 4, 2));
    // A legend outside the plot needs no frame of its own.
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    Invalidate();
}

int TChart::LegendNaturalWidth()
{
    if (!FLegendAtRight || !FLegendVisible) return 0;
    Repaint();
    const QSize minimum = Plot->legend->minimumSize();
    Plot->legend->setMinimumSize(0, 0);
    const int width = static_cast<QCPLayoutElement*>(Plot->legend)->minimumOuterSizeHint().width();
    Plot->legend->setMinimumSize(minimum);
    return width;
}

void TChart::SetLegendWidth(int pixels)
{
    Plot->legend->setMinimumSize(std::max(0, pixels), 0);
    Invalidate();
}

QRect TChart::ChartRect() const
{
    const_cast<TChart*>(this)->EnsureCurrent();
    return Plot->axisRect()->rect();
}

void TChart::SaveRangesBeforeZoom()
{
    for (int i = 0; i < 2; ++i) {
        const TChartAxis* axis = Axes[i].get();
        Saved[i] = {axis->Min, axis->Max, axis->AutoMin, axis->AutoMax};
    }
}

void TChart::ZoomRect(const QRect& pixels)
{
    const QRect r = pixels.normalized();
    Repaint();
    const double x1 = BottomAxis()->Axis->pixelToCoord(r.left());
    const double x2 = BottomAxis()->Axis->pixelToCoord(r.right());
    const double y1 = LeftAxis()->Axis->pixelToCoord(r.bottom());
    const double y2 = LeftAxis()->Axis->pixelToCoord(r.top());
    if (!FZoomed) SaveRangesBeforeZoom();
    FZoomed = true;
    TChartAxis* bottom = BottomAxis();
    TChartAxis* left = LeftAxis();
    bottom->Min = std::min(x1, x2);
    bottom->Max = std::max(x1, x2);
    left->Min = std::min(y1, y2);
    left->Max = std::max(y1, y2);
    bottom->AutoMin = bottom->AutoMax = left->AutoMin = left->AutoMax = false;
    Repaint();
    if (OnZoom) OnZoom(this);
}

void TChart::UndoZoom()
{
    if (FZoomed) {
        for (int i = 0; i < 2; ++i) {
            TChartAxis* axis = Axes[i].get();
            axis->Min = Saved[i].Min;
            axis->Max = Saved[i].Max;
            axis->AutoMin = Saved[i].AutoMin;
            axis->AutoMax = Saved[i].AutoMax;
        }
        FZoomed = false;
    }
    Repaint();
    if (OnUndoZoom) OnUndoZoom(this);
}

void TChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
    event->accept();
}

void TChart::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown) OnMouseDown(this, event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton && !RightDragging) {
        LeftDragging = true;
        PressPoint = event->position().toPoint();
    } else if (event->button() == Qt::RightButton && !LeftDragging) {
        RightDragging = true;
        FRightClickPending = true;
        PressPoint = LastScrollPoint = event->position().toPoint();
    }
    event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (LeftDragging) {
        if (!RubberBand) RubberBand = new QRubberBand(QRubberBand::Rectangle, this);
        RubberBand->setGeometry(QRect(PressPoint, pos).normalized());
        RubberBand->show();
    } else if (RightDragging) {
        if (FRightClickPending && (pos - PressPoint).manhattanLength() < MinimumDragPixels) return;
        const QPoint d = pos - LastScrollPoint;
        if (d.isNull()) return;
        Repaint();
        if (!FZoomed) {
            SaveRangesBeforeZoom();
            FZoomed = true;
        }
        // Move each logical end by the dragged pixels, so that logarithmic
        // axes scroll evenly too.
        for (int i = 0; i < 2; ++i) {
            TChartAxis* axis = Axes[i].get();
            const int shift = axis->Horizontal() ? d.x() : d.y();
            if (shift == 0) continue;
            const double lo = axis->Axis->coordToPixel(axis->Axis->range().lower) - shift;
            const double hi = axis->Axis->coordToPixel(axis->Axis->range().upper) - shift;
            const double a = axis->Axis->pixelToCoord(lo), b = axis->Axis->pixelToCoord(hi);
            axis->Min = std::min(a, b);
            axis->Max = std::max(a, b);
            axis->AutoMin = axis->AutoMax = false;
        }
        LastScrollPoint = pos;
        FRightClickPending = false;
        Repaint();
        if (OnScroll) OnScroll(this);
    }
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), pos);
    if (event->button() == Qt::LeftButton && LeftDragging) {
        LeftDragging = false;
        if (RubberBand) RubberBand->hide();
        const QPoint d = pos - PressPoint;
        if (d.x() >= MinimumDragPixels && d.y() >= MinimumDragPixels)
            ZoomRect(QRect(PressPoint, pos));
        else if (d.x() <= -MinimumDragPixels && d.y() <= -MinimumDragPixels)
            UndoZoom();
    } else if (event->button() == Qt::RightButton && RightDragging) {
        RightDragging = false;
        if (FRightClickPending) {
            FRightClickPending = false;
            if (OnPopup) OnPopup(this, pos);
            if (FPopupMenu) FPopupMenu->popup(mapToGlobal(pos));
        }
    }
    event->accept();
}

void TChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Plot->setGeometry(rect());
    Invalidate();
}

void TChart::SeriesChanged()
{
    Invalidate();
}

void TChart::UpdateAxes()
{
    double xlo, xhi, ylo, yhi;
    DataRangeX(xlo, xhi);
    DataRangeY(ylo, yhi);
    for (int i = 0; i < 2; ++i) {
        TChartAxis* axis = Axes[i].get();
        const double lo = i == 0 ? xlo : ylo, hi = i == 0 ? xhi : yhi;
        if (axis->AutoMin) axis->Min = axis->AutoMax ? lo : std::min(lo, axis->Max);
        if (axis->AutoMax) axis->Max = std::max(hi, axis->Min);
        axis->ApplyToPlot();
    }
    // The top and right axes follow their partners.
    Plot->xAxis2->setScaleType(Plot->xAxis->scaleType());
    Plot->yAxis2->setScaleType(Plot->yAxis->scaleType());
    Plot->xAxis2->setRange(Plot->xAxis->range());
    Plot->yAxis2->setRange(Plot->yAxis->range());

    FitAxisTitles();
    // A fixed label width on the left gives charts stacked in a column one
    // common plot edge.
    QCPAxisRect* rect = Plot->axisRect();
    TickedSize = rect->rect().size();
    // Room for half a label above the plot and right of it, so that the
    // labels at the top and right ends are drawn whole rather than dropped.
    const QCPAxis* bottomAxis = BottomAxis()->Axis;
    const QCPAxis* leftAxis = LeftAxis()->Axis;
    QMargins minimum(0, 0, 0, 0);
    if (leftAxis->visible() && leftAxis->tickLabels()) {
        const int half = QFontMetrics(leftAxis->tickLabelFont()).height() / 2 + 2;
        minimum.setTop(half);
        // The lowest left label reaches half a line below the plot; the
        // bottom labels start below it, so that the two never meet at the
        // corner.
        BottomAxis()->Axis->setTickLabelPadding(std::max(5, half) + BottomAxis()->FLabelsGap);
    }
    if (bottomAxis->visible() && bottomAxis->tickLabels()) {
        const QCPRange range = bottomAxis->range();
        const int widest = std::max(BottomAxis()->LabelWidth(range.lower), BottomAxis()->LabelWidth(range.upper));
        minimum.setRight(widest / 2 + 2);
    }
    rect->setMinimumMargins(minimum);
    if (FLegendAtRight) {
        QCPLegend* legend = Plot->legend;
        // An empty legend would hold the plot's row to its own (zero)
        // height: it leaves the layout until it names a series.
        QCPLayoutGrid* layout = Plot->plotLayout();
        const bool wanted = legend->itemCount() > 0;
        if (wanted != LegendInLayout) {
            if (wanted) {
                int row = 0;
                for (int r = 0; r < layout->rowCount(); ++r)
                    if (layout->element(r, 0) == Plot->axisRect()) row = r;
                layout->addElement(row, 1, legend);
                layout->setColumnStretchFactor(1, 0.001);
            } else {
                layout->take(legend);
                layout->simplify();
            }
            LegendInLayout = wanted;
        }
        ArrangeRightLegend();
    }
    const TChartAxis* left = LeftAxis();
    if (left->FLabelsSize > 0) {
        const QCPAxis* a = left->Axis;
        int margin = a->offset() + a->tickLengthOut() + a->tickLabelPadding() + left->FLabelsSize + a->padding();
        // The room of a left title that another chart of the column shows
        // is kept also where this chart is too low for its own, so that
        // the plots keep one left edge.
        if (!a->label().isEmpty() || (Column && Column->AnyLeftTitleFits()))
            margin += a->labelPadding() + QFontMetrics(a->labelFont()).height();
        rect->setAutoMargins(QCP::msRight | QCP::msTop | QCP::msBottom);
        QMargins margins = rect->margins();
        margins.setLeft(margin);
        rect->setMargins(margins);
        AppliedLabelsSize = left->FLabelsSize;
    } else
        rect->setAutoMargins(QCP::msAll);
}

namespace {

// A legend name on two lines, split at the space that leaves the narrower
// longest line; the name itself when no split makes it narrower.
QString TwoLineName(const QString& name, const QFontMetrics& metrics)
{
    QString best = name;
    int narrowest = metrics.horizontalAdvance(name);
    for (qsizetype i = name.indexOf(QLatin1Char(' ')); i >= 0; i = name.indexOf(QLatin1Char(' '), i + 1)) {
        const QString first = name.left(i), second = name.mid(i + 1);
        const int width = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (width < narrowest) {
            narrowest = width;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

}  // namespace

void TChart::ArrangeRightLegend()
{
    // The column beside the plot takes width from every chart stacked on
    // the same time axis, so it is kept as narrow as its entries allow:
    // of one line or two lines per name (split at a space), each in as few
    // columns as the chart's height allows, the narrower is taken.
    QCPLegend* legend = Plot->legend;
    const QFontMetrics metrics(legend->font());
    std::vector<TChartSeries*> named;
    for (const auto& series : FSeries)
        if (series->InLegend) named.push_back(series.get());
    const int count = std::max<int>(1, static_cast<int>(named.size()));
    const int room = std::max(1, height() - 8);
    const QSize icon = legend->iconSize();
    struct TArrangement {
        bool TwoLines = false;
        int Rows = 1;
        int Width = 0;
    };
    std::optional<TArrangement> best;
    for (const bool twoLines : {false, true}) {
        int widest = 0;
        for (const TChartSeries* series : named) {
            const QString text = twoLines ? TwoLineName(series->FTitle, metrics) : series->FTitle;
            widest = std::max(widest, metrics.boundingRect(QRect(), Qt::TextDontClip, text).width());
        }
        const int lines = twoLines ? 2 : 1;
        const int itemHeight = std::max(icon.height(), lines * metrics.height()) + legend->rowSpacing() + 2;
        // A chart too low for one two-line entry keeps one line.
        if (twoLines && itemHeight > room) continue;
        const int rows = std::max(1, room / std::max(1, itemHeight));
        const int columns = (count + rows - 1) / rows;
        const int width =
            columns * (icon.width() + legend->iconTextPadding() + widest) + (columns - 1) * legend->columnSpacing();
        if (!best || width < best->Width) best = TArrangement{twoLines, rows, width};
    }
    for (TChartSeries* series : named) {
        const QString text = best->TwoLines ? TwoLineName(series->FTitle, metrics) : series->FTitle;
        if (series->Plottable->name() != text) series->Plottable->setName(text);
    }
    if (legend->wrap() != best->Rows) {
        legend->setWrap(best->Rows);
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    }
}

int TChart::SideTitleRoom(std::array<bool, 2>* horizontalTitlesShown) const
{
    // Titles give way to the tick labels on a low chart: the bottom title
    // only where the plot keeps room for two label lines, the side titles
    // shortened to the plot's height.
    const QCPAxis* bottom = BottomAxis()->Axis;
    const int labelLine = QFontMetrics(bottom->tickLabelFont()).height();
    const int titleLine = QFontMetrics(bottom->labelFont()).height() + bottom->labelPadding();
    int plotHeight = height() - (labelLine + bottom->tickLabelPadding() + 4) - (labelLine / 2 + 2);
    if (TitleElement) plotHeight -= static_cast<QCPLayoutElement*>(TitleElement)->minimumOuterSizeHint().height();
    if (FLegendAtBottom && FLegendVisible)
        plotHeight -= static_cast<QCPLayoutElement*>(Plot->legend)->minimumOuterSizeHint().height();
    for (int k = 0; k < 2; ++k) {
        const bool shown = !Axes[2 * k]->FTitle.isEmpty() && plotHeight - titleLine >= 2 * labelLine;
        if (shown) plotHeight -= titleLine;
        if (horizontalTitlesShown) (*horizontalTitlesShown)[k] = shown;
    }
    return plotHeight;
}

QString TChart::ShownSideTitle(const TChartAxis& axis) const
{
    // The whole title, else its first part ("Efficiency E" of "Efficiency
    // E, fraction F"), else none: a cut word tells nothing.
    const QFontMetrics metrics(axis.Axis->labelFont());
    const int room = SideTitleRoom() - 4;
    QString shown = axis.FTitle;
    if (metrics.horizontalAdvance(shown) > room) shown = shown.section(QLatin1Char(','), 0, 0);
    if (metrics.horizontalAdvance(shown) > room) shown.clear();
    return shown;
}

bool TChart::LeftTitleFits() const
{
    return !ShownSideTitle(*LeftAxis()).isEmpty();
}

void TChart::SetKeepReadable(bool keep)
{
    if (keep == FKeepReadable) return;
    FKeepReadable = keep;
    if (!keep) PlaceAcrossTitle(QString());
    UpdateReadableMinimum();
    Invalidate();
}

int TChart::ReadableHeight() const
{
    const QCPAxis* bottom = BottomAxis()->Axis;
    const QCPAxis* left = LeftAxis()->Axis;
    const int bottomLine = QFontMetrics(bottom->tickLabelFont()).height();
    const int valueLine = QFontMetrics(left->tickLabelFont()).height();
    const int half = valueLine / 2 + 2;
    // Half a label above the plot; below it the bottom labels (where the
    // lowest value label ends, and past the room of the tools' markers)
    // and the few pixels of the frame; then the titles above and below.
    // A row of the layout beside the plot's takes its spacing too.
    const int spacing = Plot->plotLayout()->rowSpacing();
    int fixed = half + std::max(5, half) + BottomAxis()->FLabelsGap + bottomLine + 4;
    if (TitleElement) fixed += static_cast<QCPLayoutElement*>(TitleElement)->minimumOuterSizeHint().height() + spacing;
    if (FLegendAtBottom && FLegendVisible)
        fixed += static_cast<QCPLayoutElement*>(Plot->legend)->minimumOuterSizeHint().height() + spacing;
    for (int k = 0; k < 2; ++k) {
        const QCPAxis* axis = Axes[2 * k]->Axis;
        if (!Axes[2 * k]->FTitle.isEmpty()) fixed += QFontMetrics(axis->labelFont()).height() + axis->labelPadding();
    }
    // Three value labels packed at the widest step that gives three, which
    // is never narrower than a 4.5th of the range, and a few pixels the
    // layout may take from the plot.
    const int plot = static_cast<int>(std::ceil(4.5 * (valueLine + 2))) + 4;
    // The left title along the plot (its first part at least), else across.
    const QFontMetrics titleMetrics(left->labelFont());
    const QString first = LeftAxis()->FTitle.section(QLatin1Char(','), 0, 0);
    if (!first.isEmpty() && titleMetrics.horizontalAdvance(first) + 4 > plot)
        fixed += titleMetrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, LeftAxis()->FTitle).height() + 2 + spacing;
    return fixed + plot;
}

void TChart::UpdateReadableMinimum()
{
    if (!FKeepReadable) return;
    const int height = ReadableHeight();
    if (height != minimumHeight()) setMinimumHeight(height);
}

void TChart::PlaceAcrossTitle(const QString& text)
{
    QCPLayoutGrid* layout = Plot->plotLayout();
    if (text.isEmpty()) {
        if (!AcrossTitle) return;
        layout->remove(AcrossTitle);
        layout->simplify();
        AcrossTitle = nullptr;
        return;
    }
    const QFont font = LeftAxis()->Axis->labelFont();
    if (!AcrossTitle) {
        // In a row of its own right above the plot, from the chart's left edge.
        int row = 0;
        for (int r = 0; r < layout->rowCount(); ++r)
            if (layout->element(r, 0) == Plot->axisRect()) row = r;
        layout->insertRow(row);
        AcrossTitle = new QCPTextElement(Plot, text, font);
        AcrossTitle->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
        AcrossTitle->setMargins(QMargins(4, 2, 0, 0));
        layout->addElement(row, 0, AcrossTitle);
        layout->setRowStretchFactor(row, 0.001);
    }
    if (AcrossTitle->text() != text) AcrossTitle->setText(text);
    if (AcrossTitle->font() != font) AcrossTitle->setFont(font);
    AcrossTitle->setTextColor(LeftAxis()->FTitleColor);
}

void TChart::FitAxisTitles()
{
    std::array<bool, 2> shown{};
    SideTitleRoom(&shown);
    for (int k = 0; k < 2; ++k) Axes[2 * k]->Axis->setLabel(shown[k] ? Axes[2 * k]->FTitle : QString());
    for (int i : {1, 3}) Axes[i]->Axis->setLabel(ShownSideTitle(*Axes[i]));
    // A chart that keeps readable writes a left title too long for the plot
    // across, above it, rather than leave it out.
    if (FKeepReadable) {
        const TChartAxis* left = LeftAxis();
        const bool across = left->FVisible && !left->FTitle.isEmpty() && left->Axis->label().isEmpty();
        PlaceAcrossTitle(across ? left->FTitle : QString());
    }
    // The other charts of the column keep room for this title, or stop.
    const bool fits = LeftTitleFits();
    if (fits != LeftTitleFitted) {
        LeftTitleFitted = fits;
        if (Column) Column->LeftTitleFitChanged(this);
    }
}

void TChart::LayOutAgain()
{
    // The tickers chose their steps for the plot area of the last layout; a
    // resized chart needs a second pass with the new area, and new labels can
    // change the margins once more.
    QCPAxisRect* rect = Plot->axisRect();
    for (int pass = 0; pass < 3; ++pass) {
        bool again = rect->rect().size() != TickedSize;
        // A fixed label width that the labels of the chosen step outgrow is
        // widened rather than letting the labels run off the chart.
        const TChartAxis* left = LeftAxis();
        if (left->FLabelsSize > 0 && left->Axis->visible() && left->Axis->tickLabels()) {
            const QFontMetrics metrics(left->Axis->tickLabelFont());
            int widest = 0;
            for (const QString& label : left->Axis->tickVectorLabels())
                widest = std::max(widest, metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, label).width());
            const int needed = left->FLabelsSize + std::max(0, widest - left->FLabelsSize);
            if (needed != AppliedLabelsSize) {
                QMargins margins = rect->margins();
                margins.setLeft(margins.left() + needed - AppliedLabelsSize);
                rect->setMargins(margins);
                AppliedLabelsSize = needed;
                again = true;
            }
        }
        if (!again) break;
        TickedSize = rect->rect().size();
        QCPLayoutGrid* layout = Plot->plotLayout();
        layout->update(QCPLayoutElement::upPreparation);
        layout->update(QCPLayoutElement::upMargins);
        layout->update(QCPLayoutElement::upLayout);
    }
}

void TChart::Repaint()
{
    if (Replotting) return;
    Replotting = true;
    Plot->setGeometry(rect());
    // A hidden widget gets its resize event only when shown; the plot lays
    // out (and chooses its labels) for the chart's real size now.
    Plot->setViewport(rect());
    Pending = false;
    Plot->replot(QCustomPlot::rpImmediateRefresh);
    Replotting = false;
}

void TChart::EnsureCurrent()
{
    if (Pending || Plot->size() != size() || Plot->viewport() != rect()) Repaint();
}

void TChart::Invalidate()
{
    // Only marks the chart; ranges and layout are brought up to date once,
    // right before the next painting, however many points changed.
    Pending = true;
    if (!Replotting) Plot->update();
}

QImage TChart::ToImage()
{
    Repaint();
    return grab().toImage();
}

void TChart::CopyToClipboard()
{
    QApplication::clipboard()->setImage(ToImage());
}

bool TChart::SaveToBitmapFile(const QString& path, QString& error, const char* imageFormat)
{
    // Without a format the name's suffix says it, BMP when it has none.
    QString format = imageFormat ? QString::fromLatin1(imageFormat) : QFileInfo(path).suffix().toUpper();
    if (format.isEmpty()) format = QStringLiteral("BMP");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot create file '%1': %2").arg(path, file.errorString());
        return false;
    }
    if (!ToImage().save(&file, format.toLatin1().constData())) {
        file.cancelWriting();
        error = QStringLiteral("Cannot write file '%1'").arg(path);
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("Cannot write file '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace gui
