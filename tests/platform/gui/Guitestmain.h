#pragma once
// What the GUI tests share: the application object (made once for the test
// program), mouse drags on real widgets, and the folder for rendered pictures.

#include <QImage>
#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace guitest {

// Press, a few moves and release of one button, as a user drags.
void Drag(QWidget* widget, Qt::MouseButton button, QPoint from, QPoint to);
void Click(QWidget* widget, Qt::MouseButton button, QPoint at);
// Saves a picture under <build>/tests/pictures/ and returns its path.
QString SavePicture(const QImage& image, const QString& name);
// Pixels of a colour (within a tolerance per channel) inside a rectangle.
int CountPixels(const QImage& image, const QRect& area, QColor color, int tolerance = 40);

}  // namespace guitest
