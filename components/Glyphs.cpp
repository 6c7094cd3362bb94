/*
 * Draws small marker glyphs pixel by pixel onto a QImage. TGlyphCanvas keeps a pen point and
 * offers a whole-image fill, clipped plotting, Bresenham lines and a four-neighbour flood fill.
 * Each Draw*Marker fills the image with a key colour, outlines its shape in black and white lines,
 * then floods the inside with the fill colour; the *Image variants first create a square canvas.
 * ResourceGlyph maps a name to one of these 10-pixel glyphs and gives a null image for any other
 * name.
 */
#include "components/Glyphs.h"

#include <QApplication>
#include <QPalette>

#include <cstdlib>
#include <vector>

void TGlyphCanvas::FillRect(const QColor& color)
{
    Image.fill(color);
}

void TGlyphCanvas::Plot(int x, int y, QRgb color)
{
    // Points outside the image are dropped, so lines may run past the edges.
    if (x >= 0 && y >= 0 && x < Image.width() && y < Image.height()) Image.setPixel(x, y, color);
}

void TGlyphCanvas::LineTo(int x1, int y1, const QColor& color)
{
    // Bresenham from the pen to (x1, y1), leaving out the end point.
    int x = Pen.x(), y = Pen.y();
    // dy is kept negative so that a single error term serves both axes: a step in x adds dy and a
    // step in y adds dx. From (0,0) to (3,1) the loop plots (0,0), (1,0) and (2,1), then stops at
    // (3,1).
    const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int error = dx + dy;
    const QRgb rgb = color.rgba();
    // The end point is never plotted, so chained LineTo calls draw each corner once, and a line to
    // the pen's own point draws nothing.
    while (x != x1 || y != y1) {
        Plot(x, y, rgb);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
    Pen = QPoint(x1, y1);
}

void TGlyphCanvas::FloodFill(int x, int y, const QColor& fill)
{
    if (x < 0 || y < 0 || x >= Image.width() || y >= Image.height()) return;
    const QRgb surface = Image.pixel(x, y);
    const QRgb with = fill.rgba();
    // If the fill colour equalled the seed colour, every filled pixel would still match and the
    // stack would never empty.
    if (surface == with) return;
    // Only pixels exactly equal to the seed's colour are replaced, so an outline of any other
    // colour stops the fill. A Bresenham line touches diagonally, so a four-neighbour fill cannot
    // leak through it.
    std::vector<QPoint> stack{QPoint(x, y)};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        if (p.x() < 0 || p.y() < 0 || p.x() >= Image.width() || p.y() >= Image.height()) continue;
        if (Image.pixel(p) != surface) continue;
        Image.setPixel(p, with);
        stack.push_back(p + QPoint(1, 0));
        stack.push_back(p + QPoint(-1, 0));
        stack.push_back(p + QPoint(0, 1));
        stack.push_back(p + QPoint(0, -1));
    }
}

namespace {
QImage NewCanvas(int n)
{
    // Sizes below one become 1 by 1. The pixels start uninitialised, which is why every glyph
    // begins with FillRect.
    return QImage(std::max(1, n), std::max(1, n), QImage::Format_ARGB32);
}
}  // namespace

void DrawLeftMarker(QImage& image, int n, int, const QColor& key, const QColor& fill)
{
    TGlyphCanvas c(image);
    c.FillRect(key);
    c.MoveTo(n - 1, 1);
    c.LineTo(n - 1, n - 2, Qt::black);
    c.LineTo(n / 2, n - 2, Qt::black);
    c.MoveTo(n - 2, 1);
    c.LineTo(n / 2, n - 2, Qt::white);
    c.LineTo(n / 2 - 1, n - 2, Qt::white);
    // With n = 10 the seed is (8, 7), enclosed by the black right edge and base and the white
    // diagonal.
    c.FloodFill(n - 2, n - 3, fill);
}

void DrawRightMarker(QImage& image, int n, int, const QColor& key, const QColor& fill)
{
    TGlyphCanvas c(image);
    c.FillRect(key);
    c.MoveTo(0, 1);
    c.LineTo(0, n - 2, Qt::white);
    c.LineTo(n / 2 - 1, n - 2, Qt::black);
    c.LineTo(1, 1, Qt::black);
    // From (1,1) this adds only the pixel (1,1), which the previous line left out as its end
    // point.
    c.LineTo(1, 0, Qt::black);
    c.FloodFill(1, n - 3, fill);
}

void DrawBottomMarker(QImage& image, int n, int, const QColor& key, const QColor& fill)
{
    TGlyphCanvas c(image);
    c.FillRect(key);
    c.MoveTo(1, 0);
    c.LineTo(1, n / 2 - 1, Qt::black);
    c.LineTo(n - 2, 1, Qt::black);
    c.LineTo(n - 2, 0, Qt::black);
    c.LineTo(1, 0, Qt::white);
    c.FloodFill(2, 1, fill);
}

void DrawTopMarker(QImage& image, int n, int, const QColor& key, const QColor& fill)
{
    TGlyphCanvas c(image);
    c.FillRect(key);
    c.MoveTo(n - 2, n - 2);
    c.LineTo(1, n / 2, Qt::white);
    c.LineTo(1, n / 2 + 1, Qt::white);
    c.LineTo(1, n - 1, Qt::black);
    c.LineTo(n - 1, n - 1, Qt::black);
    c.FloodFill(2, n - 2, fill);
}

QImage DrawLeftMarkerImage(int n, const QColor& key, const QColor& fill)
{
    QImage image = NewCanvas(n);
    DrawLeftMarker(image, n, n, key, fill);
    return image;
}

QImage DrawRightMarkerImage(int n, const QColor& key, const QColor& fill)
{
    QImage image = NewCanvas(n);
    DrawRightMarker(image, n, n, key, fill);
    return image;
}

QImage DrawBottomMarkerImage(int n, const QColor& key, const QColor& fill)
{
    QImage image = NewCanvas(n);
    DrawBottomMarker(image, n, n, key, fill);
    return image;
}

QImage DrawTopMarkerImage(int n, const QColor& key, const QColor& fill)
{
    QImage image = NewCanvas(n);
    DrawTopMarker(image, n, n, key, fill);
    return image;
}

namespace {
const QColor resourceKey(0, 128, 0);
const QColor resourceFill(0xC0, 0xC0, 0xC0);

// An upward triangle with its apex in the top middle: light left edge, dark
// right edge and base, grey inside.
QImage ValueMarkerGlyph()
{
    const int n = 10;
    QImage image = NewCanvas(n);
    TGlyphCanvas c(image);
    c.FillRect(resourceKey);
    // The bottom-left pixel stays background: it is the transparent colour.
    const QColor dark(0x80, 0x80, 0x80);
    c.MoveTo(n / 2, 0);
    c.LineTo(n - 1, n - 1, dark);
    c.MoveTo(1, n - 1);
    // Column n lies outside the image, but the end point is not plotted, so the base still reaches
    // column n-1 and starts at column 1.
    c.LineTo(n, n - 1, dark);
    c.MoveTo(n / 2 - 1, 0);
    c.LineTo(1, n - 1, Qt::white);
    c.FloodFill(n / 2, n / 2, resourceFill);
    return image;
}
}  // namespace

QImage ResourceGlyph(const QString& name)
{
    // Each named glyph is 10 pixels square on the green key with the silver fill; unknown names
    // give a null QImage.
    if (name == QLatin1String("BMPMARKER")) return ValueMarkerGlyph();
    if (name == QLatin1String("BMPLEFTMARKER")) return DrawLeftMarkerImage(10, resourceKey, resourceFill);
    if (name == QLatin1String("BMPRIGHTMARKER")) return DrawRightMarkerImage(10, resourceKey, resourceFill);
    if (name == QLatin1String("BMPBOTTOMMARKER")) return DrawBottomMarkerImage(10, resourceKey, resourceFill);
    if (name == QLatin1String("BMPTOPMARKER")) return DrawTopMarkerImage(10, resourceKey, resourceFill);
    return QImage();
}

QColor GlyphKeyColor()
{
    return Qt::blue;
}

QColor ButtonFaceColor()
{
    // Read at each call, so it reflects the application palette at that moment.
    return QApplication::palette().color(QPalette::Button);
}
