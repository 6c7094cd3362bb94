// The main window opens maximised on the screen's work area the first time
// and where the user left it afterwards, also where no window manager
// maximises it.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include "Configfolder.h"
#include "app/Windowplacement.h"
#include "gui/Settings.h"

namespace {

const std::string Key = "Software\\Orvo\\Tesk Data Analyser";

TEST(WindowPlacement, OpensMaximisedThenAsTheUserLeftIt)
{
    TConfigFolder config;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QMainWindow window;
        ShowMainWindow(window, Key);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(window.isMaximized());
        // The whole work area, less the frame the platform draws around it.
        EXPECT_NEAR(window.geometry().width(), area.width(), 8);
        EXPECT_NEAR(window.geometry().height(), area.height(), 8);
        ASSERT_TRUE(SaveWindowPlacement(window, Key));
    }
    {
        QMainWindow window;
        ShowMainWindow(window, Key);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(window.isMaximized());
        window.showNormal();
        window.setGeometry(area.left() + 40, area.top() + 30, 700, 500);
        QTest::qWait(10);
        ASSERT_TRUE(SaveWindowPlacement(window, Key));
    }
    QMainWindow again;
    ShowMainWindow(again, Key);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.geometry(), QRect(area.left() + 40, area.top() + 30, 700, 500));
}

// A stored size larger than the screen, or a place off it, is brought back
// onto the work area.
TEST(WindowPlacement, KeepsAStoredPlaceOnTheScreen)
{
    TConfigFolder config;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QMainWindow window;
        window.setGeometry(area.right() + 500, area.bottom() + 500, area.width() * 3, 200);
        ASSERT_TRUE(SaveWindowPlacement(window, Key));
    }
    QMainWindow window;
    ShowMainWindow(window, Key);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Within the frame the platform may add around it.
    EXPECT_TRUE(area.adjusted(-4, -4, 4, 4).contains(window.geometry()))
        << window.geometry().x() << "," << window.geometry().y();
    EXPECT_NEAR(window.geometry().width(), area.width(), 8);
}

// A window that grew past its screen is stored as the screen holds it.
TEST(WindowPlacement, StoresNoSizePastTheScreen)
{
    TConfigFolder config;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow window;
    window.setGeometry(area.left(), area.top(), area.width() + 40, area.height() + 30);
    ASSERT_TRUE(SaveWindowPlacement(window, Key));
    const gui::TRegistryIniFile store(Key);
    EXPECT_EQ(store.ReadInteger(WindowPlacementSection, "Width", 0), area.width());
    EXPECT_EQ(store.ReadInteger(WindowPlacementSection, "Height", 0), area.height());
}

}  // namespace
