#include "gui/Chartaxis.h"

#include "gui/Chart.h"

#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

#include <QRegularExpression>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace gui {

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
    // The same fixed range again changes nothing on the screen.
    if (min == Min && max == Max && !AutoMin && !AutoMax) return;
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
    if (std::max(0, pixels) == FLabelsSize) return;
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

}  // namespace gui
