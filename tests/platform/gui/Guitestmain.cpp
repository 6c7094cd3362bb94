/*
 * Sets up one guarded application for the whole GUI test program and gives the tests mouse and
 * picture helpers. A Google Test global environment is registered while the program starts, so
 * SetUp builds the application before the first test and TearDown deletes it after the last. Drag
 * and Click send their events straight to one widget. SavePicture writes rendered images under the
 * build folder. CountPixels lets a test check a grabbed image without comparing every pixel.
 */
#include "Guitestmain.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/Eventguard.h"
#include "gui/Tabfocus.h"

namespace {

// One application object for the whole test program, the program's own
// (every event delivered inside its guard), on the offscreen platform
// unless a display was asked for; a click on a tab takes the focus, as the
// program sets up at its start.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt picks its platform when the application object is built, so the offscreen default has
        // to be set before the next line. A value already in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new gui::TGuardedApplication(argc_, argv_);
        // Needs the application object from the line above.
        gui::InstallTabFocus();
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    // Qt requires argc and argv to stay valid for the application's whole life, so they are
    // members that outlive app_.
    int argc_ = 1;
    // Nine chars hold the eight letters and the terminating zero.
    char name_[9] = "test_gui";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

// Google Test takes ownership of the environment and runs its SetUp before any test.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

namespace guitest {

void Drag(QWidget* widget, Qt::MouseButton button, QPoint from, QPoint to)
{
    QTest::mousePress(widget, button, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) {
        // The four steps spread the move evenly and the last lands exactly on to. For example,
        // from (0,0) to (8,4) the moves go to (2,1), (4,2), (6,3) and (8,4).
        const QPoint at = from + (to - from) * step / 4;
        // The button is held during the move, so it goes in the buttons state and the event's own
        // button is NoButton.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, button, Qt::NoModifier, to);
}

void Click(QWidget* widget, Qt::MouseButton button, QPoint at)
{
    QTest::mousePress(widget, button, Qt::NoModifier, at);
    QTest::mouseRelease(widget, button, Qt::NoModifier, at);
}

QString SavePicture(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(VELKOR_BUILD_DIR) + QStringLiteral("/tests/pictures");
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    image.save(path);
    return path;
}

int CountPixels(const QImage& image, const QRect& area, QColor color, int tolerance)
{
    int count = 0;
    // Clipping to the image keeps pixelColor inside it. An area wholly outside gives an empty
    // rectangle and a count of 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each of red, green and blue must be within tolerance. Alpha is not compared.
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

}  // namespace guitest
