#pragma once
// The marker glyphs: the four triangles that stand with one side on a value
// (drawn at any size, for the interval manager and the markers editor) and
// the fixed 10-pixel glyphs of markers outside an interval manager.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

// Pixel drawing with the platform canvas's rules: a line from a to b covers
// a up to, not including, b; a flood fill replaces the 4-connected area of
// one colour around a point.
class TGlyphCanvas {
public:
    explicit TGlyphCanvas(QImage& image) : Image(image) {}

    void FillRect(const QColor& color);
    void MoveTo(int x, int y) { Pen = QPoint(x, y); }
    void LineTo(int x, int y, const QColor& color);
    void FloodFill(int x, int y, const QColor& fill);

private:
    void Plot(int x, int y, QRgb color);

    QImage& Image;
    QPoint Pen;
};

// The glyphs at n x n on `key` (which the marker shows as transparent),
// filled inside with `fill`. Left: the interval's Min glyph, a right
// triangle whose vertical side is the right-most column; Right: its mirror
// image; Bottom: the band's Min glyph, horizontal side in the top row; Top:
// the band's Max glyph, horizontal side in the bottom row.
QImage DrawLeftMarkerImage(int n, const QColor& key, const QColor& fill);
QImage DrawRightMarkerImage(int n, const QColor& key, const QColor& fill);
QImage DrawBottomMarkerImage(int n, const QColor& key, const QColor& fill);
QImage DrawTopMarkerImage(int n, const QColor& key, const QColor& fill);
void DrawLeftMarker(QImage& canvas, int width, int height, const QColor& key, const QColor& fill);
void DrawRightMarker(QImage& canvas, int width, int height, const QColor& key, const QColor& fill);
void DrawBottomMarker(QImage& canvas, int width, int height, const QColor& key, const QColor& fill);
void DrawTopMarker(QImage& canvas, int width, int height, const QColor& key, const QColor& fill);

// The fixed 10 x 10 glyphs by their resource names ("BMPMARKER",
// "BMPLEFTMARKER", "BMPRIGHTMARKER", "BMPBOTTOMMARKER", "BMPTOPMARKER") on a
// green background; a null image for another name.
QImage ResourceGlyph(const QString& name);

// The key and fill colours of the glyphs a manager draws.
QColor GlyphKeyColor();
QColor ButtonFaceColor();
