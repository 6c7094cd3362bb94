/*
 * Fills a combo box with sixteen named colours. Each item carries a swatch icon and its QColor as
 * item data. Any change of the current index is emitted again as ColorChanged with the selected
 * colour. Setting a colour that is not in the list appends it as a Custom item.
 */
#include "gui/Colorcombo.h"

#include <QPainter>
#include <QPixmap>

namespace gui {

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent)
{
    static const std::pair<const char*, QRgb> colors[] = {
        {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
        {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
        {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
    };
    for (const auto& [name, rgb] : colors) AddColor(QString::fromLatin1(name), QColor(rgb));
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit ColorChanged(ColorValue()); });
}

void TColorComboBox::AddColor(const QString& name, const QColor& color)
{
    QPixmap swatch(16, 12);
    swatch.fill(color);
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    // The rectangle is shrunk by one pixel on the right and bottom so that the outline stays
    // inside the 16x12 pixmap, on pixels 0 to 15 and 0 to 11.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    addItem(QIcon(swatch), name, color);
}

QColor TColorComboBox::ColorValue() const
{
    // An empty combo has index -1, which gives an invalid QColor.
    return currentIndex() < 0 ? QColor() : currentData().value<QColor>();
}

void TColorComboBox::SetColorValue(const QColor& color)
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i).value<QColor>().rgb() == color.rgb()) {
            setCurrentIndex(i);
            return;
        }
    AddColor(QStringLiteral("Custom"), color);
    setCurrentIndex(count() - 1);
}

}  // namespace gui
