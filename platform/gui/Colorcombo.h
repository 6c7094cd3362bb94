#pragma once
// A combo box of named colours, each with a swatch; a colour outside the
// list is added as "Custom" when set.

#include <QColor>
#include <QComboBox>

namespace gui {

class TColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorComboBox(QWidget* parent = nullptr);

    QColor ColorValue() const;
    void SetColorValue(const QColor& color);

signals:
    void ColorChanged(const QColor& color);

private:
    void AddColor(const QString& name, const QColor& color);
};

}  // namespace gui
