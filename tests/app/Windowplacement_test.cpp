// The main window opens maximised on the screen's work area the first time
// and where the user left it afterwards, also where no window manager
// maximises it.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <climits>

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

// Stored values at the ends of the int range, and sizes below zero, are
// each brought onto the work area before any of them is added to another
// (a sum such as INT_MAX + 1 would overflow).
TEST(WindowPlacement, ExtremeStoredValuesOpenOnTheScreen)
{
    struct TCase {
        int Left, Top, Width, Height;
    };
    const TCase cases[] = {
        {1, 1, INT_MAX, INT_MAX},   {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {INT_MAX, INT_MIN, -5, -1}, {INT_MIN, INT_MAX, INT_MAX, 0},       {-100, -100, 700, 500},
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const TCase& c : cases) {
        TConfigFolder config;
        {
            const gui::TRegistryIniFile store(Key);
            std::string error;
            ASSERT_TRUE(store.WriteBool(WindowPlacementSection, "Maximized", false, error) &&
                        store.WriteInteger(WindowPlacementSection, "Left", c.Left, error) &&
                        store.WriteInteger(WindowPlacementSection, "Top", c.Top, error) &&
                        store.WriteInteger(WindowPlacementSection, "Width", c.Width, error) &&
                        store.WriteInteger(WindowPlacementSection, "Height", c.Height, error))
                << error;
        }
        QMainWindow window;
        ShowMainWindow(window, Key);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect shown = window.geometry();
        SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height << " shown "
                                        << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                        << shown.height());
        EXPECT_FALSE(window.isMaximized());
        // Within the frame the platform may add around it.
        EXPECT_TRUE(area.adjusted(-4, -4, 4, 4).contains(shown));
        EXPECT_GE(shown.width(), std::min(400, area.width()) - 8);
        EXPECT_GE(shown.height(), std::min(300, area.height()) - 8);
    }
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

// A framed window over a part of the main window: its frame (a title bar of
// 20 pixels, borders of 1 and 4) lies inside the part; a window that needs
// more room moves left within the screen, and keeps its top.
TEST(FramedPlaceOver, TheFrameLiesInsideTheAreaAndTheScreen)
{
    const QMargins frame(1, 20, 1, 4);
    const QRect screen(0, 0, 1024, 768);
    struct TCase {
        QRect Area;
        QSize Minimum;
        QRect Expected;
    };
    const TCase cases[] = {
        // Room enough: the frame fills the area exactly.
        {QRect(240, 80, 780, 660), QSize(300, 200), QRect(241, 100, 778, 636)},
        // Wider than the area: moved left until its frame ends at the screen's right.
        {QRect(345, 80, 676, 660), QSize(760, 200), QRect(263, 100, 760, 636)},
        // Wider than the screen: at its left end.
        {QRect(345, 80, 676, 660), QSize(1100, 200), QRect(1, 100, 1100, 636)},
        // Higher than the room below the area's top: the top is kept, the
        // height lowered to what fits, but not below the minimum.
        {QRect(240, 80, 780, 660), QSize(300, 660), QRect(241, 100, 778, 660)},
        {QRect(240, 600, 780, 300), QSize(300, 100), QRect(241, 620, 778, 144)},
    };
    for (const TCase& c : cases) {
        const QRect place = FramedPlaceOver(c.Area, frame, c.Minimum, screen);
        EXPECT_EQ(place, c.Expected) << c.Area.x() << "," << c.Area.y() << " " << c.Minimum.width() << "x"
                                     << c.Minimum.height();
        // The title bar stays below the area's top edge.
        EXPECT_GE(place.top() - frame.top(), c.Area.top());
    }
}

}  // namespace
