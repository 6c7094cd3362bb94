#include "app/Toolicons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

struct TGlyph {
    const char* Text;
    QColor Color;
    // Sliding images show a stack of windows behind the glyph.
    bool Sliding;
};

TGlyph GlyphOf(int index)
{
    const QColor fluor(0xC0, 0x30, 0x30), aniso(0xB0, 0x60, 0x10), ac(0x20, 0x60, 0xB0), cc(0x10, 0x80, 0x90),
        iatd(0x70, 0x40, 0xA0), file(0x40, 0x70, 0x40), fit(0x30, 0x50, 0x80), grey(0x60, 0x60, 0x60);
    switch (index) {
    case tiImport: return {"In", file, false};
    case tiExport: return {"Ex", file, false};
    case tiExportMacroTraces: return {"MT", file, false};
    case tiShiftDetection: return {"Sh", grey, false};
    case tiAnalysisInfo: return {"i", grey, false};
    case tiFluorInitial: return {"FD", fluor, false};
    case tiFluorSliding: return {"FD", fluor, true};
    case tiAnisoInitial: return {"AD", aniso, false};
    case tiAnisoSliding: return {"AD", aniso, true};
    case tiACInitial: return {"AC", ac, false};
    case tiACSliding: return {"AC", ac, true};
    case tiFCS: return {"FS", ac, false};
    case tiFCCS: return {"FC", cc, false};
    case tiSelectedGuesses: return {"G", fit, false};
    case tiSlidingGuesses: return {"G", fit, true};
    case tiSingleAnalysis: return {"A", fit, false};
    case tiSlidingAnalysis: return {"A", fit, true};
    case tiStop: return {"", QColor(0xD0, 0x20, 0x20), false};
    case tiCI: return {"CI", fit, false};
    case tiOptions: return {"Op", grey, false};
    case tiIATDInitial: return {"IA", iatd, false};
    case tiIATDSliding: return {"IA", iatd, true};
    case tiCCInitial: return {"CC", cc, false};
    case tiCCSliding: return {"CC", cc, true};
    case tiExportAC: return {"AC", file, false};
    default: return {"?", grey, false};
    }
}

QPixmap PaintGlyph(const TGlyph& glyph, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(1.5, 1.5, size - 3.0, size - 3.0);
    if (glyph.Sliding) {
        // Two windows behind the front one, shifted up and to the right.
        box = QRectF(1.5, 5.5, size - 7.0, size - 7.0);
        p.setPen(QPen(glyph.Color.darker(130), 1));
        p.setBrush(glyph.Color.lighter(170));
        p.drawRoundedRect(box.translated(4, -4), 3, 3);
        p.drawRoundedRect(box.translated(2, -2), 3, 3);
    }
    p.setPen(QPen(glyph.Color.darker(130), 1));
    p.setBrush(glyph.Color);
    if (glyph.Text[0] == '\0') {
        // Stop: an octagon-like round sign with a white bar.
        p.drawEllipse(box);
        p.fillRect(QRectF(box.center().x() - size * 0.25, box.center().y() - 1.5, size * 0.5, 3), Qt::white);
        return pixmap;
    }
    p.drawRoundedRect(box, 3, 3);
    QFont font;
    font.setPixelSize(static_cast<int>(box.height() * (glyph.Text[1] == '\0' ? 0.7 : 0.55)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QString::fromLatin1(glyph.Text));
    return pixmap;
}

}  // namespace

QIcon ToolBarImage(int index)
{
    QIcon icon;
    for (int size : {16, 20, 24, 32}) icon.addPixmap(PaintGlyph(GlyphOf(index), size));
    return icon;
}

QIcon ListBoxImage(int index)
{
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
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        // A decay: photon counts falling away from a peak.
        QPainterPath decay;
        decay.moveTo(size * 0.12, size * 0.85);
        decay.lineTo(size * 0.25, size * 0.18);
        for (int i = 0; i <= 10; ++i) {
            const double x = 0.25 + 0.63 * i / 10.0;
            const double y = 0.85 - 0.67 * std::exp(-3.0 * i / 10.0);
            decay.lineTo(size * x, size * y);
        }
        p.setPen(QPen(QColor(0xFF, 0xC0, 0x40), std::max(1.0, size / 14.0)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(decay);
        icon.addPixmap(pixmap);
    }
    return icon;
}
