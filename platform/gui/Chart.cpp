#include "gui/Chart.h"

#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSaveFile>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace gui {

// ---------------------------------------------------------------------------
// Drawing of one series. QCustomPlot's own graphs cannot colour single points
// and have no stairs with an outline colour, so each series draws itself.
class TSeriesPlottable : public QCPAbstractPlottable {
public:
    TSeriesPlottable(TChartSeries* series, QCPAxis* keyAxis, QCPAxis* valueAxis)
        : QCPAbstractPlottable(keyAxis, valueAxis), series_(series)
    {
        setSelectable(QCP::stNone);
    }

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

    QCPRange getKeyRange(bool& found, QCP::SignDomain domain) const override
    {
        return Range(series_->x_, found, domain);
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain domain, const QCPRange&) const override
    {
        return Range(series_->y_, found, domain);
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
            if ((domain == QCP::sdPositive && v <= 0) || (domain == QCP::sdNegative && v >= 0))
                continue;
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
        return QPointF(mKeyAxis->coordToPixel(series_->x_[i]), mValueAxis->coordToPixel(series_->y_[i]));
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
    QVector<QPointF> LinePoints() const;
    void DrawPointers(QCPPainter* painter) const;
    void DrawArea(QCPPainter* painter) const;
    void DrawBars(QCPPainter* painter) const;

    TChartSeries* series_;
};

void TSeriesPlottable::draw(QCPPainter* painter)
{
    if (series_->x_.empty())
        return;
    switch (series_->kind_) {
    case TSeriesKind::Line:
        DrawLine(painter);
        if (series_->pointerVisible_)
            DrawPointers(painter);
        break;
    case TSeriesKind::Point:
        DrawPointers(painter);
        break;
    case TSeriesKind::Area:
        DrawArea(painter);
        break;
    case TSeriesKind::Bar:
        DrawBars(painter);
        break;
    }
}

void TSeriesPlottable::DrawLine(QCPPainter* painter) const
{
    const size_t n = series_->x_.size();
    const bool ownColors = std::any_of(series_->colors_.begin(), series_->colors_.end(),
                                       [](const QColor& c) { return c.isValid(); });
    QPen pen(series_->color_, series_->width_);
    pen.setCapStyle(Qt::FlatCap);
    painter->setBrush(Qt::NoBrush);
    if (!ownColors) {
        const QVector<QPointF> points = LinePoints();
        painter->setPen(pen);
        painter->drawPolyline(points.constData(), static_cast<int>(points.size()));
        return;
    }
    // A segment takes the colour of the point it leads to.
    QPointF previous = Pixel(0);
    for (size_t i = 1; i < n; ++i) {
        const QPointF current = Pixel(i);
        const bool drawable = std::isfinite(previous.x()) && std::isfinite(previous.y()) &&
                              std::isfinite(current.x()) && std::isfinite(current.y());
        if (drawable) {
            pen.setColor(series_->ValueColor(static_cast<int>(i)));
            painter->setPen(pen);
            painter->drawLine(previous, current);
        }
        previous = current;
    }
}

QVector<QPointF> TSeriesPlottable::LinePoints() const
{
    const size_t n = series_->x_.size();
    QVector<QPointF> points;
    const bool ascending = std::is_sorted(series_->x_.begin(), series_->x_.end());
    const double columns = std::max(1, mKeyAxis->axisRect()->width());
    if (!ascending || static_cast<double>(n) < 4 * columns) {
        points.reserve(static_cast<qsizetype>(n));
        for (size_t i = 0; i < n; ++i)
            if (const QPointF p = Pixel(i); std::isfinite(p.x()) && std::isfinite(p.y()))
                points << p;
        return points;
    }
    // Long traces: per pixel column only the first, lowest, highest and last
    // point can show, so a million bins draw as fast as the screen is wide.
    points.reserve(static_cast<qsizetype>(4 * columns + 8));
    size_t i = 0;
    while (i < n) {
        const QPointF first = Pixel(i);
        if (!std::isfinite(first.x()) || !std::isfinite(first.y())) {
            ++i;
            continue;
        }
        const double column = std::floor(first.x());
        QPointF low = first, high = first, last = first;
        size_t j = i + 1;
        for (; j < n; ++j) {
            const QPointF p = Pixel(j);
            if (!std::isfinite(p.y()))
                continue;
            if (std::floor(p.x()) != column)
                break;
            if (p.y() < low.y())
                low = p;
            if (p.y() > high.y())
                high = p;
            last = p;
        }
        points << first;
        if (j - i > 1) {
            points << QPointF(first.x(), low.y()) << QPointF(first.x(), high.y()) << last;
        }
        i = j;
    }
    return points;
}

void TSeriesPlottable::DrawPointers(QCPPainter* painter) const
{
    const double r = std::max(1, series_->pointerSize_) / 2.0;
    for (size_t i = 0; i < series_->x_.size(); ++i) {
        const QColor color = series_->ValueColor(static_cast<int>(i));
        painter->setPen(QPen(color.darker(150), 1));
        painter->setBrush(color);
        painter->drawEllipse(Pixel(i), r, r);
    }
}

void TSeriesPlottable::DrawArea(QCPPainter* painter) const
{
    const size_t n = series_->x_.size();
    const double base = BaseLine();
    QPolygonF polygon;
    polygon << QPointF(Pixel(0).x(), base);
    for (size_t i = 0; i < n; ++i) {
        const QPointF p = Pixel(i);
        polygon << p;
        if (series_->stairs_ && i + 1 < n)
            polygon << QPointF(Pixel(i + 1).x(), p.y());
    }
    polygon << QPointF(Pixel(n - 1).x(), base);
    const QColor outline = series_->outline_.isValid() ? series_->outline_ : series_->color_;
    painter->setPen(QPen(outline, series_->width_));
    painter->setBrush(series_->color_);
    painter->drawPolygon(polygon);
}

void TSeriesPlottable::DrawBars(QCPPainter* painter) const
{
    const size_t n = series_->x_.size();
    // Bars share the smallest spacing of neighbouring points.
    double spacing = std::numeric_limits<double>::max();
    for (size_t i = 1; i < n; ++i) {
        const double d = std::abs(Pixel(i).x() - Pixel(i - 1).x());
        if (d > 0)
            spacing = std::min(spacing, d);
    }
    if (spacing == std::numeric_limits<double>::max())
        spacing = 10;
    const double half = std::max(0.5, spacing * series_->barWidthPercent_ / 200.0);
    const double base = BaseLine();
    painter->setPen(Qt::NoPen);
    for (size_t i = 0; i < n; ++i) {
        const QPointF p = Pixel(i);
        painter->setBrush(series_->ValueColor(static_cast<int>(i)));
        painter->drawRect(QRectF(QPointF(p.x() - half, p.y()), QPointF(p.x() + half, base)).normalized());
    }
}

void TSeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    if (series_->kind_ == TSeriesKind::Line) {
        painter->setPen(QPen(series_->color_, std::max(1, series_->width_)));
        painter->drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    } else {
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(series_->color_);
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
        if (std::abs(t) < std::abs(step) * 1e-9)
            t = 0;
    return ticks;
}

class TPatternTicker : public QCPAxisTicker {
public:
    explicit TPatternTicker(const TChartAxis* axis) : axis_(axis) {}

protected:
    double getTickStep(const QCPRange& range) override
    {
        const double increment = axis_->Increment();
        // A desired increment that would crowd the axis with labels is ignored.
        if (increment > 0 && range.size() / increment <= 200)
            return increment;
        return QCPAxisTicker::getTickStep(range);
    }
    QVector<double> createTickVector(double step, const QCPRange& range) override
    {
        return SnapZero(QCPAxisTicker::createTickVector(step, range), step);
    }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return axis_->FormatLabel(tick); }

private:
    const TChartAxis* axis_;
};

class TPatternLogTicker : public QCPAxisTickerLog {
public:
    explicit TPatternLogTicker(const TChartAxis* axis) : axis_(axis) {}

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return axis_->FormatLabel(tick); }

private:
    const TChartAxis* axis_;
};

// The range QCustomPlot can draw for a logical range: it refuses empty
// ranges and non-positive ends on a logarithmic scale.
QCPRange DrawableRange(double min, double max, bool logarithmic)
{
    if (logarithmic) {
        if (max <= 0)
            return QCPRange(1, 10);
        if (min <= 0)
            min = max * 1e-3;
        if (max / min < 1.0001)
            return QCPRange(min / 10, max * 10);
        return QCPRange(min, max);
    }
    const double width = max - min;
    const double scale = std::max(std::abs(min), std::abs(max));
    if (width > scale * 1e-12 && width > 0)
        return QCPRange(min, max);
    if (scale == 0)
        return QCPRange(0, 1);
    return QCPRange(min - scale * 0.1, max + scale * 0.1);
}

}  // namespace

// ---------------------------------------------------------------------------
TChartSeries::TChartSeries(TChart* chart, TSeriesKind kind) : chart_(chart), kind_(kind)
{
    if (kind == TSeriesKind::Point)
        pointerVisible_ = true;
    plottable_ = new TSeriesPlottable(this, chart->plot_->xAxis, chart->plot_->yAxis);
    plottable_->removeFromLegend();
}

TChartSeries::~TChartSeries()
{
    if (plottable_)
        chart_->plot_->removePlottable(plottable_);
}

int TChartSeries::AddXY(double x, double y, const QString& label, const QColor& color)
{
    x_.push_back(x);
    y_.push_back(y);
    labels_.push_back(label);
    colors_.push_back(color);
    Changed();
    return Count() - 1;
}

void TChartSeries::SetXY(int index, double x, double y)
{
    x_.at(static_cast<size_t>(index)) = x;
    y_.at(static_cast<size_t>(index)) = y;
    Changed();
}

void TChartSeries::SetXValue(int index, double x)
{
    x_.at(static_cast<size_t>(index)) = x;
    Changed();
}

void TChartSeries::SetYValue(int index, double y)
{
    y_.at(static_cast<size_t>(index)) = y;
    Changed();
}

void TChartSeries::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw rtl::EListError(index);
    const auto at = static_cast<std::ptrdiff_t>(index);
    x_.erase(x_.begin() + at);
    y_.erase(y_.begin() + at);
    labels_.erase(labels_.begin() + at);
    colors_.erase(colors_.begin() + at);
    Changed();
}

void TChartSeries::Clear()
{
    x_.clear();
    y_.clear();
    labels_.clear();
    colors_.clear();
    Changed();
}

QColor TChartSeries::ValueColor(int index) const
{
    const QColor& own = colors_.at(static_cast<size_t>(index));
    return own.isValid() ? own : color_;
}

void TChartSeries::SetValueColor(int index, const QColor& color)
{
    colors_.at(static_cast<size_t>(index)) = color;
    Changed();
}

namespace {
// Extremes over the finite values only: one NaN from a failed computation
// must not leave the axes without a range.
template <typename Better>
double Extreme(const std::vector<double>& values, Better better)
{
    bool found = false;
    double result = 0;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        if (!found || better(v, result))
            result = v;
        found = true;
    }
    return result;
}
}  // namespace

double TChartSeries::MinXValue() const { return Extreme(x_, std::less<double>()); }
double TChartSeries::MaxXValue() const { return Extreme(x_, std::greater<double>()); }
double TChartSeries::MinYValue() const { return Extreme(y_, std::less<double>()); }
double TChartSeries::MaxYValue() const { return Extreme(y_, std::greater<double>()); }

void TChartSeries::SetTitle(const QString& title)
{
    title_ = title;
    plottable_->setName(title);
    Changed();
}

void TChartSeries::SetActive(bool active)
{
    active_ = active;
    Changed();
}

void TChartSeries::SetColor(const QColor& color)
{
    color_ = color;
    Changed();
}

void TChartSeries::SetWidth(int width)
{
    width_ = std::max(0, width);
    Changed();
}

void TChartSeries::SetShowInLegend(bool show)
{
    showInLegend_ = show;
    Changed();
}

void TChartSeries::SetPointerVisible(bool visible)
{
    pointerVisible_ = visible;
    Changed();
}

void TChartSeries::SetPointerSize(int pixels)
{
    pointerSize_ = std::max(1, pixels);
    Changed();
}

void TChartSeries::SetStairs(bool stairs)
{
    stairs_ = stairs;
    Changed();
}

void TChartSeries::SetOutlineColor(const QColor& color)
{
    outline_ = color;
    Changed();
}

void TChartSeries::SetBarWidthPercent(int percent)
{
    barWidthPercent_ = std::clamp(percent, 1, 100);
    Changed();
}

void TChartSeries::Repaint() { chart_->Repaint(); }

void TChartSeries::Changed()
{
    plottable_->setVisible(active_);
    const bool inLegend = active_ && showInLegend_;
    if (inLegend != chart_->plot_->legend->hasItemWithPlottable(plottable_)) {
        if (inLegend)
            plottable_->addToLegend();
        else
            plottable_->removeFromLegend();
    }
    chart_->SeriesChanged();
}

// ---------------------------------------------------------------------------
TChartAxis::TChartAxis(TChart* chart, TAxisPlace place, QCPAxis* axis) : chart_(chart), place_(place), axis_(axis)
{
    axis_->setTicker(QSharedPointer<QCPAxisTicker>(new TPatternTicker(this)));
    axis_->setNumberFormat("g");
    axis_->grid()->setSubGridVisible(false);
    ApplyLook();
}

TChartAxis::~TChartAxis() = default;

void TChartAxis::SetMinMax(double min, double max)
{
    if (std::isnan(min) || std::isnan(max) || min > max)
        throw rtl::Exception("Axis minimum value must be <= maximum.");
    min_ = min;
    max_ = max;
    autoMin_ = autoMax_ = false;
    chart_->Invalidate();
}

void TChartAxis::SetAutomatic(bool automatic)
{
    autoMin_ = autoMax_ = automatic;
    chart_->Invalidate();
}

void TChartAxis::SetAutomaticMinimum(bool automatic)
{
    autoMin_ = automatic;
    chart_->Invalidate();
}

void TChartAxis::SetAutomaticMaximum(bool automatic)
{
    autoMax_ = automatic;
    chart_->Invalidate();
}

void TChartAxis::Scroll(double delta, bool checkLimits)
{
    double min = min_ + delta, max = max_ + delta;
    if (checkLimits) {
        double lo, hi;
        if (Horizontal())
            chart_->DataRangeX(lo, hi);
        else
            chart_->DataRangeY(lo, hi);
        if (min < lo || max > hi)
            return;
    }
    min_ = min;
    max_ = max;
    autoMin_ = autoMax_ = false;
    chart_->Invalidate();
}

void TChartAxis::SetLabelsGap(int pixels)
{
    pixels = std::max(0, pixels);
    if (pixels == labelsGap_)
        return;
    axis_->setTickLabelPadding(axis_->tickLabelPadding() - labelsGap_ + pixels);
    labelsGap_ = pixels;
    chart_->Invalidate();
}

void TChartAxis::SetLogarithmic(bool logarithmic)
{
    if (logarithmic == logarithmic_)
        return;
    logarithmic_ = logarithmic;
    axis_->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (logarithmic)
        axis_->setTicker(QSharedPointer<QCPAxisTicker>(new TPatternLogTicker(this)));
    else
        axis_->setTicker(QSharedPointer<QCPAxisTicker>(new TPatternTicker(this)));
    chart_->Invalidate();
}

void TChartAxis::SetIncrement(double increment)
{
    if (!(increment >= 0) || std::isinf(increment))
        throw rtl::Exception("Axis increment must be >= 0.");
    increment_ = increment;
    chart_->Invalidate();
}

double TChartAxis::CalcIncrement() const
{
    chart_->Repaint();
    const QVector<double> ticks = axis_->tickVector();
    if (ticks.size() < 2)
        return 0;
    return ticks[1] - ticks[0];
}

void TChartAxis::SetLabelsSeparation(int percent)
{
    labelsSeparation_ = std::max(0, percent);
}

void TChartAxis::SetLabelFormat(const QString& pattern)
{
    format_ = pattern;
    chart_->Invalidate();
}

QString TChartAxis::FormatLabel(double value) const
{
    if (format_.isEmpty())
        return QString::fromStdString(rtl::FloatToStr(value));
    try {
        return QString::fromStdString(rtl::FormatFloat(format_.toStdString(), value));
    } catch (const std::exception&) {
        // A pattern the formatter refuses must not stop the chart from painting.
        return QString::fromStdString(rtl::FloatToStr(value));
    }
}

int TChartAxis::LabelWidth(double value) const
{
    return QFontMetrics(axis_->tickLabelFont()).horizontalAdvance(FormatLabel(value));
}

void TChartAxis::SetLabelsSize(int pixels)
{
    labelsSize_ = std::max(0, pixels);
    chart_->Invalidate();
}

void TChartAxis::SetTitle(const QString& title)
{
    title_ = title;
    ApplyLook();
    chart_->Invalidate();
}

void TChartAxis::SetVisible(bool visible)
{
    visible_ = visible;
    ApplyLook();
    chart_->Invalidate();
}

void TChartAxis::SetGridColor(const QColor& color)
{
    gridColor_ = color;
    ApplyLook();
    chart_->Invalidate();
}

void TChartAxis::SetGridVisible(bool visible)
{
    gridVisible_ = visible;
    ApplyLook();
    chart_->Invalidate();
}

QFont TChartAxis::LabelFont() const { return axis_->tickLabelFont(); }

void TChartAxis::SetLabelFont(const QFont& font)
{
    axis_->setTickLabelFont(font);
    chart_->Invalidate();
}

void TChartAxis::SetLabelFontColor(const QColor& color)
{
    labelColor_ = color;
    ApplyLook();
    chart_->Invalidate();
}

void TChartAxis::SetTitleColor(const QColor& color)
{
    titleColor_ = color;
    ApplyLook();
    chart_->Invalidate();
}

int TChartAxis::CalcPosValue(double value) const
{
    chart_->EnsureCurrent();
    const double pixel = axis_->coordToPixel(value);
    if (!std::isfinite(pixel))
        return 0;
    return static_cast<int>(std::lround(std::clamp(pixel, -1e9, 1e9)));
}

double TChartAxis::CalcPosPoint(int pixel) const
{
    chart_->EnsureCurrent();
    return axis_->pixelToCoord(pixel);
}

void TChartAxis::ApplyToPlot()
{
    axis_->setRange(DrawableRange(min_, max_, logarithmic_));
}

void TChartAxis::ApplyLook()
{
    // The top and right axes only carry a title when one is set.
    const bool secondary = place_ == TAxisPlace::Top || place_ == TAxisPlace::Right;
    axis_->setVisible(visible_ && (!secondary || !title_.isEmpty()));
    axis_->setTickLabels(!secondary);
    axis_->setTicks(!secondary);
    axis_->setLabel(title_);
    axis_->setLabelColor(titleColor_);
    axis_->setTickLabelColor(labelColor_);
    axis_->grid()->setVisible(gridVisible_ && !secondary);
    axis_->grid()->setPen(QPen(gridColor_, 1, Qt::DotLine));
    axis_->grid()->setZeroLinePen(QPen(gridColor_, 1, Qt::DotLine));
}

// ---------------------------------------------------------------------------
TChart::TChart(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this))
{
    // The chart handles the mouse itself; the plot only paints.
    plot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    plot_->setInteractions(QCP::iNone);
    plot_->setNoAntialiasingOnDrag(true);
    axes_[0] = std::make_unique<TChartAxis>(this, TAxisPlace::Bottom, plot_->xAxis);
    axes_[1] = std::make_unique<TChartAxis>(this, TAxisPlace::Left, plot_->yAxis);
    axes_[2] = std::make_unique<TChartAxis>(this, TAxisPlace::Top, plot_->xAxis2);
    axes_[3] = std::make_unique<TChartAxis>(this, TAxisPlace::Right, plot_->yAxis2);
    panelColor_ = palette().color(QPalette::Button);
    plot_->setBackground(panelColor_);
    plot_->axisRect()->setBackground(backColor_);
    plot_->legend->setVisible(false);
    connect(plot_, &QCustomPlot::beforeReplot, this, [this] { UpdateAxes(); });
    connect(plot_, &QCustomPlot::afterReplot, this, [this] {
        pending_ = false;
        if (OnAfterDraw)
            OnAfterDraw(this);
        emit AfterDraw(this);
    });
    resize(400, 300);
}

TChart::~TChart()
{
    // Series remove their drawing from the plot, which must still be alive.
    series_.clear();
}

TChartSeries* TChart::AddSeries(TSeriesKind kind)
{
    series_.push_back(std::make_unique<TChartSeries>(this, kind));
    TChartSeries* series = series_.back().get();
    series->Changed();
    return series;
}

void TChart::RemoveSeries(TChartSeries* series)
{
    const int index = IndexOfSeries(series);
    if (index < 0)
        return;
    series_.erase(series_.begin() + index);
    SeriesChanged();
}

int TChart::IndexOfSeries(const TChartSeries* series) const
{
    for (size_t i = 0; i < series_.size(); ++i)
        if (series_[i].get() == series)
            return static_cast<int>(i);
    return -1;
}

TChartSeries* TChart::GetASeries() const
{
    for (const auto& series : series_)
        if (series->Active())
            return series.get();
    return nullptr;
}

void TChart::ClearSeries()
{
    for (const auto& series : series_)
        series->Clear();
}

namespace {
template <typename Pick>
void DataRange(const std::vector<std::unique_ptr<TChartSeries>>& series, double& min, double& max, Pick pick)
{
    bool found = false;
    min = max = 0;
    for (const auto& s : series) {
        if (!s->Active() || s->Count() == 0)
            continue;
        const auto [lo, hi] = pick(*s);
        min = found ? std::min(min, lo) : lo;
        max = found ? std::max(max, hi) : hi;
        found = true;
    }
}
}  // namespace

void TChart::DataRangeX(double& min, double& max) const
{
    DataRange(series_, min, max, [](const TChartSeries& s) { return std::pair(s.MinXValue(), s.MaxXValue()); });
}

void TChart::DataRangeY(double& min, double& max) const
{
    DataRange(series_, min, max, [](const TChartSeries& s) { return std::pair(s.MinYValue(), s.MaxYValue()); });
}

void TChart::SetTitle(const QString& title)
{
    title_ = title;
    if (title.isEmpty()) {
        if (titleElement_) {
            plot_->plotLayout()->remove(titleElement_);
            plot_->plotLayout()->simplify();
            titleElement_ = nullptr;
        }
    } else {
        if (!titleElement_) {
            plot_->plotLayout()->insertRow(0);
            titleElement_ = new QCPTextElement(plot_, title, QFont(font().family(), 10, QFont::Bold));
            plot_->plotLayout()->addElement(0, 0, titleElement_);
        }
        titleElement_->setText(title);
        titleElement_->setTextColor(titleColor_);
    }
    Invalidate();
}

QFont TChart::TitleFont() const
{
    return titleElement_ ? titleElement_->font() : QFont(font().family(), 10, QFont::Bold);
}

void TChart::SetTitleFont(const QFont& font)
{
    if (titleElement_)
        titleElement_->setFont(font);
    Invalidate();
}

void TChart::SetTitleColor(const QColor& color)
{
    titleColor_ = color;
    if (titleElement_)
        titleElement_->setTextColor(color);
    Invalidate();
}

void TChart::SetBackColor(const QColor& color)
{
    backColor_ = color;
    plot_->axisRect()->setBackground(color);
    Invalidate();
}

void TChart::SetPanelColor(const QColor& color)
{
    panelColor_ = color;
    plot_->setBackground(color);
    Invalidate();
}

void TChart::SetLegendVisible(bool visible)
{
    legendVisible_ = visible;
    plot_->legend->setVisible(visible);
    Invalidate();
}

void TChart::SetLegendAtBottom(bool bottom)
{
    if (bottom == legendAtBottom_)
        return;
    legendAtBottom_ = bottom;
    QCPLegend* legend = plot_->legend;
    QCPLayoutInset* inset = plot_->axisRect()->insetLayout();
    QCPLayoutGrid* layout = plot_->plotLayout();
    if (bottom) {
        inset->take(legend);
        const int row = layout->rowCount();
        layout->addElement(row, 0, legend);
        layout->setRowStretchFactor(row, 0.001);
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setWrap(0);
        legend->setMargins(QMargins(4, 2, 4, 2));
        // A row as wide as the chart needs no frame of its own.
        legend->setBorderPen(Qt::NoPen);
        legend->setBrush(Qt::NoBrush);
    } else {
        layout->take(legend);
        layout->simplify();
        inset->addElement(legend, Qt::AlignTop | Qt::AlignRight);
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
        legend->setBorderPen(QPen(Qt::black));
        legend->setBrush(Qt::white);
    }
    Invalidate();
}

QRect TChart::ChartRect() const
{
    const_cast<TChart*>(this)->EnsureCurrent();
    return plot_->axisRect()->rect();
}

void TChart::SaveRangesBeforeZoom()
{
    for (int i = 0; i < 2; ++i) {
        const TChartAxis* axis = axes_[i].get();
        saved_[i] = {axis->min_, axis->max_, axis->autoMin_, axis->autoMax_};
    }
}

void TChart::ZoomRect(const QRect& pixels)
{
    const QRect r = pixels.normalized();
    Repaint();
    const double x1 = BottomAxis()->axis_->pixelToCoord(r.left());
    const double x2 = BottomAxis()->axis_->pixelToCoord(r.right());
    const double y1 = LeftAxis()->axis_->pixelToCoord(r.bottom());
    const double y2 = LeftAxis()->axis_->pixelToCoord(r.top());
    if (!zoomed_)
        SaveRangesBeforeZoom();
    zoomed_ = true;
    TChartAxis* bottom = BottomAxis();
    TChartAxis* left = LeftAxis();
    bottom->min_ = std::min(x1, x2);
    bottom->max_ = std::max(x1, x2);
    left->min_ = std::min(y1, y2);
    left->max_ = std::max(y1, y2);
    bottom->autoMin_ = bottom->autoMax_ = left->autoMin_ = left->autoMax_ = false;
    Repaint();
    if (OnZoom)
        OnZoom(this);
}

void TChart::UndoZoom()
{
    if (zoomed_) {
        for (int i = 0; i < 2; ++i) {
            TChartAxis* axis = axes_[i].get();
            axis->min_ = saved_[i].min;
            axis->max_ = saved_[i].max;
            axis->autoMin_ = saved_[i].autoMin;
            axis->autoMax_ = saved_[i].autoMax;
        }
        zoomed_ = false;
    }
    Repaint();
    if (OnUndoZoom)
        OnUndoZoom(this);
}

void TChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
    event->accept();
}

void TChart::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton && !rightDragging_) {
        leftDragging_ = true;
        pressPoint_ = event->position().toPoint();
    } else if (event->button() == Qt::RightButton && !leftDragging_) {
        rightDragging_ = true;
        rightClickPending_ = true;
        pressPoint_ = lastScrollPoint_ = event->position().toPoint();
    }
    event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (leftDragging_) {
        if (!rubberBand_)
            rubberBand_ = new QRubberBand(QRubberBand::Rectangle, this);
        rubberBand_->setGeometry(QRect(pressPoint_, pos).normalized());
        rubberBand_->show();
    } else if (rightDragging_) {
        if (rightClickPending_ && (pos - pressPoint_).manhattanLength() < MinimumDragPixels)
            return;
        const QPoint d = pos - lastScrollPoint_;
        if (d.isNull())
            return;
        Repaint();
        if (!zoomed_) {
            SaveRangesBeforeZoom();
            zoomed_ = true;
        }
        // Move each logical end by the dragged pixels, so that logarithmic
        // axes scroll evenly too.
        for (int i = 0; i < 2; ++i) {
            TChartAxis* axis = axes_[i].get();
            const int shift = axis->Horizontal() ? d.x() : d.y();
            if (shift == 0)
                continue;
            const double lo = axis->axis_->coordToPixel(axis->axis_->range().lower) - shift;
            const double hi = axis->axis_->coordToPixel(axis->axis_->range().upper) - shift;
            const double a = axis->axis_->pixelToCoord(lo), b = axis->axis_->pixelToCoord(hi);
            axis->min_ = std::min(a, b);
            axis->max_ = std::max(a, b);
            axis->autoMin_ = axis->autoMax_ = false;
        }
        lastScrollPoint_ = pos;
        rightClickPending_ = false;
        Repaint();
        if (OnScroll)
            OnScroll(this);
    }
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, event->button(), pos);
    if (event->button() == Qt::LeftButton && leftDragging_) {
        leftDragging_ = false;
        if (rubberBand_)
            rubberBand_->hide();
        const QPoint d = pos - pressPoint_;
        if (d.x() >= MinimumDragPixels && d.y() >= MinimumDragPixels)
            ZoomRect(QRect(pressPoint_, pos));
        else if (d.x() <= -MinimumDragPixels && d.y() <= -MinimumDragPixels)
            UndoZoom();
    } else if (event->button() == Qt::RightButton && rightDragging_) {
        rightDragging_ = false;
        if (rightClickPending_) {
            rightClickPending_ = false;
            if (OnPopup)
                OnPopup(this, pos);
            if (popupMenu_)
                popupMenu_->popup(mapToGlobal(pos));
        }
    }
    event->accept();
}

void TChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    plot_->setGeometry(rect());
    Invalidate();
}

void TChart::SeriesChanged() { Invalidate(); }

void TChart::UpdateAxes()
{
    double xlo, xhi, ylo, yhi;
    DataRangeX(xlo, xhi);
    DataRangeY(ylo, yhi);
    for (int i = 0; i < 2; ++i) {
        TChartAxis* axis = axes_[i].get();
        const double lo = i == 0 ? xlo : ylo, hi = i == 0 ? xhi : yhi;
        if (axis->autoMin_)
            axis->min_ = axis->autoMax_ ? lo : std::min(lo, axis->max_);
        if (axis->autoMax_)
            axis->max_ = std::max(hi, axis->min_);
        axis->ApplyToPlot();
    }
    // The top and right axes follow their partners.
    plot_->xAxis2->setScaleType(plot_->xAxis->scaleType());
    plot_->yAxis2->setScaleType(plot_->yAxis->scaleType());
    plot_->xAxis2->setRange(plot_->xAxis->range());
    plot_->yAxis2->setRange(plot_->yAxis->range());

    // A fixed label width on the left gives charts stacked in a column one
    // common plot edge.
    QCPAxisRect* rect = plot_->axisRect();
    const TChartAxis* left = LeftAxis();
    if (left->labelsSize_ > 0) {
        const QCPAxis* a = left->axis_;
        int margin = a->offset() + a->tickLengthOut() + a->tickLabelPadding() + left->labelsSize_ + a->padding();
        if (!left->title_.isEmpty())
            margin += a->labelPadding() + QFontMetrics(a->labelFont()).height();
        rect->setAutoMargins(QCP::msRight | QCP::msTop | QCP::msBottom);
        QMargins margins = rect->margins();
        margins.setLeft(margin);
        rect->setMargins(margins);
    } else
        rect->setAutoMargins(QCP::msAll);
}

void TChart::Repaint()
{
    if (replotting_)
        return;
    replotting_ = true;
    plot_->setGeometry(rect());
    pending_ = false;
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    replotting_ = false;
}

void TChart::EnsureCurrent()
{
    if (pending_ || plot_->size() != size())
        Repaint();
}

void TChart::Invalidate()
{
    // Only marks the chart; ranges and layout are brought up to date once,
    // right before the next drawing, however many points changed.
    pending_ = true;
    if (!replotting_)
        plot_->replot(QCustomPlot::rpQueuedReplot);
}

QImage TChart::ToImage()
{
    Repaint();
    return grab().toImage();
}

void TChart::CopyToClipboard() { QApplication::clipboard()->setImage(ToImage()); }

bool TChart::SaveToBitmapFile(const QString& path, QString& error)
{
    QString format = QFileInfo(path).suffix().toUpper();
    if (format.isEmpty())
        format = QStringLiteral("BMP");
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
