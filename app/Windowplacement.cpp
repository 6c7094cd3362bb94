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
        // A stored normal size, kept on the screen as it is now.
        QRect r(store.ReadInteger(section, "Left", area.left()), store.ReadInteger(section, "Top", area.top()),
                store.ReadInteger(section, "Width", area.width()), store.ReadInteger(section, "Height", area.height()));
        r.setWidth(std::clamp(r.width(), std::min(400, area.width()), area.width()));
        r.setHeight(std::clamp(r.height(), std::min(300, area.height()), area.height()));
        r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
        r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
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
