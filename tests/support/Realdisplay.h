#pragma once
// Tests that need what only a real display gives: a window manager that
// frames, maximises and places the windows, the display's own fonts, the
// program's modal boxes closed by a click. tools/check-display.sh runs them
// on a virtual X display with openbox (the test command does, at three
// screen sizes); among the ctest tests, on the offscreen platform, they skip
// and say why, so that a skip read in ctest's output or its JUnit file is
// not taken for a test that never runs.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>

// Skips the running test (from its fixture's SetUp) unless the application
// runs on an X display (the xcb platform).
#define SKIP_WITHOUT_REAL_DISPLAY()                                                                           \
    do {                                                                                                      \
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))                                         \
            GTEST_SKIP() << "runs on a real X display with a window manager, in tools/check-display.sh (the " \
                            "test command runs it there); skipped here on the '"                              \
                         << QGuiApplication::platformName().toStdString() << "' platform";                    \
    } while (false)
