#include "app/Windowplacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "gui/Settings.h"

void ShowMainWindow(QWidget& window, const std::string& keyPath)
{
    const gui::TRegistryIniFile store(keyPath);
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const std::string section = WindowPlacementSection;
    const bool stored = store.SectionExists(section);
    if (stored && !store.ReadBool(section, "Maximized", true)) {
        // A stored normal size, kept on the screen as it is now. Each value
        // is clamped on its own before any sum: a hand-edited or foreign
        // store may hold values whose sum does not fit an int.
        const int width =
            std::clamp(store.ReadInteger(section, "Width", area.width()), std::min(400, area.width()), area.width());
        const int height = std::clamp(store.ReadInteger(section, "Height", area.height()), std::min(300, area.height()),
                                      area.height());
        // The width is at most the area's, so the last left that keeps the
        // window on the area lies at or right of its left edge.
        const int left = std::clamp(store.ReadInteger(section, "Left", area.left()), area.left(),
                                    area.left() + (area.width() - width));
        const int top = std::clamp(store.ReadInteger(section, "Top", area.top()), area.top(),
                                   area.top() + (area.height() - height));
        const QRect r(left, top, width, height);
        window.setGeometry(r);
        window.show();
        return;
    }
    window.setGeometry(area);
    window.showMaximized();
}

bool SaveWindowPlacement(const QWidget& window, const std::string& keyPath)
{
    const gui::TRegistryIniFile store(keyPath);
    const std::string section = WindowPlacementSection;
    QRect normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    // A window pushed past its screen (a wide child it had to make room
    // for) is kept as the screen holds it, not as wide as it was.
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        normal.setWidth(std::min(normal.width(), area.width()));
        normal.setHeight(std::min(normal.height(), area.height()));
    }
    std::string error;
    return store.WriteBool(section, "Maximized", window.isMaximized(), error) &&
           store.WriteInteger(section, "Left", normal.left(), error) &&
           store.WriteInteger(section, "Top", normal.top(), error) &&
           store.WriteInteger(section, "Width", normal.width(), error) &&
           store.WriteInteger(section, "Height", normal.height(), error);
}

QRect FramedPlaceOver(const QRect& area, const QMargins& frame, const QSize& minimum, const QRect& screen)
{
    QRect place = area.marginsRemoved(frame);
    place.setWidth(std::max(place.width(), minimum.width()));
    place.setHeight(std::max(place.height(), minimum.height()));
    const int pastRight = place.right() + frame.right() - screen.right();
    if (pastRight > 0) place.moveLeft(std::max(screen.left() + frame.left(), place.left() - pastRight));
    const int pastBottom = place.bottom() + frame.bottom() - screen.bottom();
    if (pastBottom > 0) place.setHeight(std::max(minimum.height(), place.height() - pastBottom));
    return place;
}

QMargins FrameMargins(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {std::max(inner.left() - outer.left(), 0), std::max(inner.top() - outer.top(), 0),
            std::max(outer.right() - inner.right(), 0), std::max(outer.bottom() - inner.bottom(), 0)};
}

namespace {

// Looks at a window until the window manager has framed it, then places it
// by its real frame once and goes. The frame comes with no event to the
// window (its own place stays where it was asked to be): the placer looks
// every 50 ms, for two seconds at most.
class TFramedPlacer : public QObject {
public:
    TFramedPlacer(QWidget& window, const QRect& area, const QMargins& guess, const QSize& minimum, const QRect& screen)
        : QObject(&window), Window(window), Area(area), Guess(guess), Minimum(minimum), Screen(screen)
    {
        Timer.setInterval(50);
        connect(&Timer, &QTimer::timeout, this, [this] { Look(); });
        Timer.start();
    }

private:
    void Look()
    {
        const QMargins frame = FrameMargins(Window);
        // A window manager gives every window it frames a title bar.
        if (frame.top() > 0 && frame != Guess && Window.isVisible())
            Window.setGeometry(FramedPlaceOver(Area, frame, Minimum, Screen));
        if (frame.top() > 0 || ++Looks >= 40 || !Window.isVisible()) {
            Timer.stop();
            deleteLater();
        }
    }

    QWidget& Window;
    const QRect Area;
    const QMargins Guess;
    const QSize Minimum;
    const QRect Screen;
    QTimer Timer;
    int Looks = 0;
};

}  // namespace

void PlaceAgainWhenFramed(QWidget& window, const QRect& area, const QMargins& guess, const QSize& minimum,
                          const QRect& screen)
{
    new TFramedPlacer(window, area, guess, minimum, screen);
}
