/*
 * Turns each tool-bar image index into an icon. ImageOf maps the index to a drawing kind, a colour
 * and a sliding flag. Theme commands return the style's standard icon from a cache kept per
 * application. Every other index gets a TPaintedIconEngine, which calls PaintImage only when a
 * size is first asked for, paints at one of four sizes and caches each size and mode. PaintImage
 * draws the gear, the shift and the export sheet over the whole square, and every other kind as a
 * small white chart carrying its curve, optionally in front of two tinted sheets. ListBoxImage and
 * ProgramIcon paint fixed sets of pixmaps directly.
 */
#include "app/Toolicons.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// What an image shows: the theme's own icon for the commands every program
// has, a small drawing of the curve the command makes for the rest.
enum class TDrawing {
    Theme,
    Decay,        // fluorescence decays
    Anisotropy,   // parallel and perpendicular decays
    Correlation,  // a correlation falling over the lag
    Fcs,          // correlation points
    Cross,        // two correlations crossing
    Iatd,         // a histogram of arrival intervals
    Guesses,      // a model curve dashed over the data
    Analysis,     // data points with the fitted curve through them
    Interval,     // a value with its confidence interval
    Shift,        // two peaks and the shift between them
    Options,      // a gear
    ExportTrace,  // a saved trace
    ExportCorrelation,
};

// Pixmap is read only for Theme drawings, and Color only for painted ones, because Theme images
// return before any painting.
struct TImage {
    TDrawing Drawing;
    QStyle::StandardPixmap Pixmap;
    QColor Color;
    // Sliding images show a stack of windows behind the drawing.
    bool Sliding;
};

// The desktop's icons for the standard commands, decoded from their files
// once per application: the cache belongs to the application and goes with
// it.
class TThemeIcons : public QObject {
public:
    using QObject::QObject;
    // The style is asked only on a cache miss, so each standard icon is built once per
    // application.
    QIcon Icon(QStyle::StandardPixmap pixmap)
    {
        auto it = Icons.find(pixmap);
        if (it == Icons.end()) it = Icons.insert(pixmap, QApplication::style()->standardIcon(pixmap));
        return *it;
    }

private:
    // Keyed by the integer value of the StandardPixmap enum.
    QHash<int, QIcon> Icons;
};

QIcon ThemeIcon(QStyle::StandardPixmap pixmap)
{
    // QPointer becomes null when the application deletes the cache object, so a later application
    // gets a fresh cache instead of a dangling pointer.
    static QPointer<TThemeIcons> icons;
    if (icons == nullptr) icons = new TThemeIcons(QCoreApplication::instance());
    return icons->Icon(pixmap);
}

TImage ImageOf(int index)
{
    const QColor fluor(0xC0, 0x30, 0x30), aniso(0xB0, 0x60, 0x10), ac(0x20, 0x60, 0xB0), cc(0x10, 0x80, 0x90),
        iatd(0x70, 0x40, 0xA0), file(0x40, 0x70, 0x40), fit(0x30, 0x50, 0x80), grey(0x50, 0x50, 0x50);
    // Painted drawings carry SP_CustomBase, which is never read for them.
    const auto none = QStyle::SP_CustomBase;
    switch (index) {
    case tiImport: return {TDrawing::Theme, QStyle::SP_DialogOpenButton, file, false};
    case tiExport: return {TDrawing::Theme, QStyle::SP_DialogSaveButton, file, false};
    case tiExportMacroTraces: return {TDrawing::ExportTrace, none, file, false};
    case tiExportAC: return {TDrawing::ExportCorrelation, none, file, false};
    case tiShiftDetection: return {TDrawing::Shift, none, grey, false};
    case tiAnalysisInfo: return {TDrawing::Theme, QStyle::SP_MessageBoxInformation, grey, false};
    case tiFluorInitial: return {TDrawing::Decay, none, fluor, false};
    case tiFluorSliding: return {TDrawing::Decay, none, fluor, true};
    case tiAnisoInitial: return {TDrawing::Anisotropy, none, aniso, false};
    case tiAnisoSliding: return {TDrawing::Anisotropy, none, aniso, true};
    case tiACInitial: return {TDrawing::Correlation, none, ac, false};
    case tiACSliding: return {TDrawing::Correlation, none, ac, true};
    case tiFCS: return {TDrawing::Fcs, none, ac, false};
    case tiFCCS: return {TDrawing::Cross, none, cc, false};
    case tiSelectedGuesses: return {TDrawing::Guesses, none, fit, false};
    case tiSlidingGuesses: return {TDrawing::Guesses, none, fit, true};
    case tiSingleAnalysis: return {TDrawing::Analysis, none, fit, false};
    case tiSlidingAnalysis: return {TDrawing::Analysis, none, fit, true};
    case tiStop: return {TDrawing::Theme, QStyle::SP_BrowserStop, grey, false};
    case tiCI: return {TDrawing::Interval, none, fit, false};
    case tiOptions: return {TDrawing::Options, none, grey, false};
    case tiIATDInitial: return {TDrawing::Iatd, none, iatd, false};
    case tiIATDSliding: return {TDrawing::Iatd, none, iatd, true};
    case tiCCInitial: return {TDrawing::Cross, none, cc, false};
    case tiCCSliding: return {TDrawing::Cross, none, cc, true};
    // Any unlisted index, tiImageCount included, falls back to the grey gear.
    default: return {TDrawing::Options, none, grey, false};
    }
}

// A curve y(t), t and y in 0..1 (y up), through the box.
template <typename Curve>
QPainterPath CurvePath(const QRectF& box, Curve curve, int steps = 24)
{
    // Samples steps+1 evenly spaced points in t (25 by default) and flips y because screen y grows
    // downward. For example, t=0.5 with curve 0.5 in box (0,0,10,10) gives the point (5,5).
    QPainterPath path;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const QPointF p(box.left() + t * box.width(), box.bottom() - curve(t) * box.height());
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

double Decay(double t)
{
    // Rises linearly to 1 at t=0.12, then falls as exp(-4.5(t-0.12)); at t=1 this is exp(-3.96),
    // about 0.019.
    return t < 0.12 ? t / 0.12 : std::exp(-(t - 0.12) * 4.5);
}
double Correlation(double t)
{
    // Equals 0.95 at t=0 and 0.525 at t=0.45, then falls toward 0.1. At t=1 it is
    // 0.1+0.85/(1+2.22^3), about 0.17.
    return 0.1 + 0.85 / (1 + std::pow(t / 0.45, 3));
}

void DrawGear(QPainter& p, const QRectF& box, const QColor& color)
{
    const QPointF c = box.center();
    const double outer = box.width() * 0.48, inner = box.width() * 0.34;
    QPainterPath gear;
    const int teeth = 8;
    // Each tooth has four vertices: i%4 of 0 and 1 lie on the outer radius and 2 and 3 on the
    // inner one, giving flat tops and flat valleys. The -0.5 offset centres the first tooth on
    // angle 0.
    for (int i = 0; i < teeth * 4; ++i) {
        const double a = (i - 0.5) * M_PI * 2 / (teeth * 4);
        const double r = (i % 4 < 2) ? outer : inner;
        const QPointF q(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            gear.moveTo(q);
        else
            gear.lineTo(q);
    }
    gear.closeSubpath();
    // The centre hole is added as a second subpath. Because it lies inside the outline, the
    // odd-even fill leaves it unpainted.
    gear.addEllipse(c, box.width() * 0.14, box.width() * 0.14);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(color);
    p.drawPath(gear);
}

void DrawShift(QPainter& p, const QRectF& box, const QColor& color)
{
    // Returns a Gaussian of width 0.09 around centre, rising from a 0.05 baseline to 0.85 at its
    // peak.
    auto peak = [](double centre) {
        return [centre](double t) { return 0.05 + 0.8 * std::exp(-std::pow((t - centre) / 0.09, 2)); };
    };
    // The first peak is drawn in grey at t=0.3 and the shifted one in the image's colour at t=0.7.
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1.2));
    p.drawPath(CurvePath(box, peak(0.3)));
    p.setPen(QPen(color, 1.6));
    p.drawPath(CurvePath(box, peak(0.7)));
    // The arrow from the first peak to the second.
    const double y = box.top() + box.height() * 0.1;
    const double x1 = box.left() + box.width() * 0.3, x2 = box.left() + box.width() * 0.7;
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    // The arrow head consists of two strokes reaching back 12% of the width, 10% of the height
    // above and below the shaft.
    p.drawLine(QPointF(x2, y), QPointF(x2 - box.width() * 0.12, y - box.height() * 0.1));
    p.drawLine(QPointF(x2, y), QPointF(x2 - box.width() * 0.12, y + box.height() * 0.1));
}

// A sheet with the curve on it and the theme's save icon in the corner.
void DrawExport(QPainter& p, const QRectF& box, const QColor& color, bool correlation, int size)
{
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    p.setBrush(Qt::white);
    // The sheet takes the left three quarters of the box, leaving the bottom-right corner for the
    // save badge.
    p.drawRect(box.adjusted(0, 0, -box.width() * 0.25, 0));
    const QRectF plot = box.adjusted(2, 3, -box.width() * 0.25 - 2, -box.height() * 0.35);
    p.setPen(QPen(color, 1.4));
    if (correlation)
        p.drawPath(CurvePath(plot, Correlation));
    else
        p.drawPath(CurvePath(plot, [](double t) { return 0.45 + 0.3 * std::sin(t * 17) * std::sin(t * 5); }));
    // The badge is size*9/16 with a floor of 8: 9 at 16 pixels and 18 at 32.
    const int badge = std::max(8, size * 9 / 16);
    const QIcon save = ThemeIcon(QStyle::SP_DialogSaveButton);
    // The badge is placed against the pixmap's own bottom-right corner, not the inset box.
    p.drawPixmap(QRectF(size - badge, size - badge, badge, badge).toRect(), save.pixmap(badge, badge));
}

QPixmap PaintImage(const TImage& image, int size)
{
    // Theme images are not painted; the style's icon is rendered at the requested size.
    if (image.Drawing == TDrawing::Theme) return ThemeIcon(image.Pixmap).pixmap(size, size);
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so it is cleared to transparent before anything is
    // drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel inset puts 1-pixel pens on pixel centres inside the square; at size 16 the box
    // spans 1.5 to 14.5.
    const QRectF whole(1.5, 1.5, size - 3.0, size - 3.0);
    // These four kinds fill the square themselves and skip the chart sheet below.
    switch (image.Drawing) {
    case TDrawing::Options: DrawGear(p, whole, image.Color); return pixmap;
    case TDrawing::Shift: DrawShift(p, whole, image.Color); return pixmap;
    case TDrawing::ExportTrace: DrawExport(p, whole, image.Color, false, size); return pixmap;
    case TDrawing::ExportCorrelation: DrawExport(p, whole, image.Color, true, size); return pixmap;
    default: break;
    }

    // A small chart: white sheet, axes, the kind's curve in its colour.
    QRectF sheet = whole;
    if (image.Sliding) {
        // Two sheets behind the front one: the sliding windows.
        sheet = QRectF(1.5, 5.5, size - 7.0, size - 7.0);
        p.setPen(QPen(image.Color.darker(120), 1));
        p.setBrush(image.Color.lighter(175));
        p.drawRect(sheet.translated(4, -4));
        p.drawRect(sheet.translated(2, -2));
    }
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    const QRectF plot = sheet.adjusted(2.5, 2.5, -2, -2.5);
    // The curve width is max(1.4, size/14): 1.4 at 16 pixels and about 2.3 at 32.
    const QPen curve(image.Color, std::max(1.4, size / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Without this, closed curve paths would be filled with the sheet's white brush.
    p.setBrush(Qt::NoBrush);
    switch (image.Drawing) {
    case TDrawing::Decay:
        p.setPen(curve);
        p.drawPath(CurvePath(plot, Decay));
        break;
    case TDrawing::Anisotropy:
        p.setPen(curve);
        p.drawPath(CurvePath(plot, Decay));
        // The perpendicular decay is drawn lighter, at 60% of the parallel one.
        p.setPen(QPen(image.Color.lighter(150), curve.widthF()));
        p.drawPath(CurvePath(plot, [](double t) { return 0.6 * Decay(t); }));
        break;
    case TDrawing::Correlation:
        p.setPen(curve);
        p.drawPath(CurvePath(plot, Correlation));
        break;
    case TDrawing::Fcs:
        p.setPen(Qt::NoPen);
        p.setBrush(image.Color);
        // Draws seven dots at t = 0, 1/6, ..., 1 with radius size/16+0.5, which is 1.5 at 16
        // pixels.
        for (int i = 0; i <= 6; ++i) {
            const double t = i / 6.0;
            p.drawEllipse(QPointF(plot.left() + t * plot.width(), plot.bottom() - Correlation(t) * plot.height()),
                          size / 16.0 + 0.5, size / 16.0 + 0.5);
        }
        break;
    case TDrawing::Cross:
        p.setPen(curve);
        p.drawPath(CurvePath(plot, Correlation));
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), curve.widthF()));
        // The second correlation is a red bump centred at t=0.35, so it crosses the falling blue
        // curve.
        p.drawPath(CurvePath(plot, [](double t) { return 0.1 + 0.6 * std::exp(-std::pow((t - 0.35) / 0.3, 2)); }));
        break;
    case TDrawing::Iatd: {
        p.setPen(Qt::NoPen);
        p.setBrush(image.Color);
        const int bars = 5;
        for (int i = 0; i < bars; ++i) {
            // The bar heights fall as exp(-0.55i): 1, 0.58, 0.33, 0.19 and 0.11 of the plot
            // height. The 0.5 offset and the width w-1 leave a gap between bars.
            const double h = std::exp(-i * 0.55) * plot.height();
            const double w = plot.width() / bars;
            p.drawRect(QRectF(plot.left() + i * w + 0.5, plot.bottom() - h, w - 1, h));
        }
        break;
    }
    case TDrawing::Guesses:
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p.drawPath(CurvePath(plot, Decay));
        p.setPen(QPen(image.Color, curve.widthF(), Qt::DashLine));
        // The guess, 0.85*Decay(0.8t), peaks later (at t=0.15) and lower than the grey data curve,
        // and falls more slowly.
        p.drawPath(CurvePath(plot, [](double t) { return 0.85 * Decay(t * 0.8); }));
        break;
    case TDrawing::Analysis:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x80, 0x80, 0x80));
        for (int i = 0; i <= 5; ++i) {
            const double t = 0.15 + i * 0.15;
            // Six points from t=0.15 to 0.90, alternately 0.05 below and 0.06 above the curve, so
            // the fitted line runs between them.
            const double y = Decay(t) + (i % 2 ? 0.06 : -0.05);
            p.drawEllipse(QPointF(plot.left() + t * plot.width(), plot.bottom() - y * plot.height()), 1.2, 1.2);
        }
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), curve.widthF()));
        p.setBrush(Qt::NoBrush);
        p.drawPath(CurvePath(plot, Decay));
        break;
    case TDrawing::Interval: {
        // The bar spans 38% of the plot height above and below the centre, with caps 40% of the
        // width wide.
        const double x = plot.center().x(), y = plot.center().y(), h = plot.height() * 0.38;
        p.setPen(QPen(image.Color, curve.widthF()));
        p.drawLine(QPointF(x, y - h), QPointF(x, y + h));
        p.drawLine(QPointF(x - plot.width() * 0.2, y - h), QPointF(x + plot.width() * 0.2, y - h));
        p.drawLine(QPointF(x - plot.width() * 0.2, y + h), QPointF(x + plot.width() * 0.2, y + h));
        p.setBrush(image.Color);
        p.drawEllipse(QPointF(x, y), size / 10.0, size / 10.0);
        break;
    }
    default: break;
    }
    return pixmap;
}

// The sizes an image is painted in; another size is the nearest larger one
// scaled down (the largest when none is larger), as an icon made of
// pixmaps of these sizes gives it.
constexpr int PaintedSizes[] = {16, 20, 24, 32};

// Uses the larger side of the request: 18x18 gives 20, 22x10 gives 24, and 48x48 gives the
// largest, 32.
int PaintedSizeFor(const QSize& size)
{
    const int wanted = std::max(size.width(), size.height());
    for (int painted : PaintedSizes)
        if (painted >= wanted) return painted;
    return PaintedSizes[std::size(PaintedSizes) - 1];
}

// An image painted when a size of it is first shown, at that size: the tool
// bar shows one size of each image, a menu none until it opens.
class TPaintedIconEngine : public QIconEngine {
public:
    explicit TPaintedIconEngine(const TImage& image) : Image(image) {}

    // The clone takes only the image; its pixmap cache starts empty and fills again on demand.
    QIconEngine* clone() const override { return new TPaintedIconEngine(Image); }
    QString key() const override { return QStringLiteral("VelkorPainted"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int painted : PaintedSizes) sizes << QSize(painted, painted);
        return sizes;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int painted = PaintedSizeFor(size);
        // The result is never larger than the painted size or the request: 48x48 gives 32x32, and
        // 20x10 gives 10x10.
        return QSize(painted, painted).scaled(size, Qt::KeepAspectRatio).boundedTo(QSize(painted, painted));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        // An empty result, for example from a 0x0 request, yields a null pixmap without painting
        // anything.
        if (actual.isEmpty()) return QPixmap();
        // Because actualSize bounds the size to 32x32, width*1000+height is distinct for each
        // size. State is not part of the key, since each image has a single state.
        const std::pair<int, int> key(actual.width() * 1000 + actual.height(), static_cast<int>(mode));
        auto it = Pixmaps.find(key);
        if (it != Pixmaps.end()) return it->second;
        const int painted = PaintedSizeFor(size);
        // The image is painted at the size bucket and scaled down when the actual size is smaller
        // or has a different shape.
        QPixmap pixmap = PaintImage(Image, painted);
        if (pixmap.size() != actual) pixmap = pixmap.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Modes other than Normal (disabled, active, selected) are derived from the painted pixmap
        // by the style, using the application palette.
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        // emplace returns the inserted entry, so the caller gets the cached copy.
        return Pixmaps.emplace(key, pixmap).first->second;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap drawn = pixmap(rect.size(), mode, state);
        const QSize size = drawn.size();
        // The pixmap is centred in rect; a 48x48 rect receives the 32x32 pixmap at offset (8,8).
        painter->drawPixmap(QRect(rect.x() + (rect.width() - size.width()) / 2,
                                  rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height()),
                            drawn);
    }

private:
    TImage Image;
    // (size, mode) -> what was painted.
    std::map<std::pair<int, int>, QPixmap> Pixmaps;
};

}  // namespace

// Theme images share the cached style icon; each painted image gets its own engine and pixmap
// cache.
QIcon ToolBarImage(int index)
{
    const TImage image = ImageOf(index);
    if (image.Drawing == TDrawing::Theme) return ThemeIcon(image.Pixmap);
    const QIcon icon(new TPaintedIconEngine(image));
    // The desktop's own settings icon where it has one.
    if (index == tiOptions) return QIcon::fromTheme(QStringLiteral("preferences-system"), icon);
    return icon;
}
QIcon ListBoxImage(int index)
{
    // Index 1 gives a green circle with a white tick, and any other index a grey empty circle,
    // each added at 16 and 24 pixels.
    QIcon icon;
    for (int size : {16, 24}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(2.5, 2.5, size - 5.0, size - 5.0);
        if (index == 1) {
            p.setPen(QPen(QColor(0x20, 0x80, 0x30), 1));
            p.setBrush(QColor(0x40, 0xB0, 0x50));
            p.drawEllipse(dot);
            QPainterPath tick;
            // The tick's three points are fractions of the size, so it scales with the pixmap.
            tick.moveTo(size * 0.30, size * 0.52);
            tick.lineTo(size * 0.45, size * 0.67);
            tick.lineTo(size * 0.72, size * 0.35);
            p.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
            p.setBrush(QColor(0xF0, 0xF0, 0xF0));
            p.drawEllipse(dot);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x40, 0x70));
        // A dark rounded square whose corner radius is a sixth of the size.
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        // A decay: photon counts falling away from a peak.
        QPainterPath decay;
        // The path climbs from (0.12, 0.85) to the peak at (0.25, 0.18), then passes 11 points
        // falling as exp(-3i/10), ending near y=0.82 at x=0.88.
        decay.moveTo(size * 0.12, size * 0.85);
        decay.lineTo(size * 0.25, size * 0.18);
        for (int i = 0; i <= 10; ++i) {
            const double x = 0.25 + 0.63 * i / 10.0;
            const double y = 0.85 - 0.67 * std::exp(-3.0 * i / 10.0);
            decay.lineTo(size * x, size * y);
        }
        // The line width is max(1, size/14): 1 at 16 pixels and about 4.6 at 64.
        p.setPen(QPen(QColor(0xFF, 0xC0, 0x40), std::max(1.0, size / 14.0)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(decay);
        icon.addPixmap(pixmap);
    }
    return icon;
}
