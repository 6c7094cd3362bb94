#include "app/Windowplacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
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
