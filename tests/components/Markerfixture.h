#pragma once
// A shown chart with data from 0 to 20 on x and 0 to 10 on y, an interval
// manager on it, and mouse drags on markers as a user makes them: the mouse
// stays on the chart while the marker moves under it.

#include "components/Intervalmanager.h"
#include "gui/Chart.h"

#include "Messagerecorder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace markertest {

struct TChangeRecord {
    QObject* sender;
    bool isMin;
    bool operator==(const TChangeRecord&) const = default;
};

// Drags `marker` by `delta` pixels in `steps` moves. The moves are sent to
// the marker (it holds the mouse) at the positions the mouse has in its
// current place.
inline void DragMarker(QWidget* marker, QPoint delta, int steps = 4, Qt::MouseButtons held = Qt::LeftButton,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* chart = marker->parentWidget();
    const QPoint start = marker->mapTo(chart, marker->rect().center());
    QTest::mousePress(marker, Qt::LeftButton, modifiers, marker->rect().center());
    for (int step = 1; step <= steps; ++step) {
        const QPoint onChart = start + delta * step / steps;
        const QPoint local = onChart - marker->pos();
        QMouseEvent move(QEvent::MouseMove, local, marker->mapToGlobal(local), Qt::NoButton, held, modifiers);
        QApplication::sendEvent(marker, &move);
    }
    const QPoint local = start + delta - marker->pos();
    QTest::mouseRelease(marker, Qt::LeftButton, modifiers, local);
}

class MarkerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart.resize(500, 360);
        series = chart.AddSeries(gui::TSeriesKind::Line);
        for (int i = 0; i <= 20; ++i) series->AddXY(i, i % 11);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        chart.Repaint();
        manager.SetAssociate(&chart);
    }

    TChangeRecord Record(QObject* sender, bool isMin) const { return {sender, isMin}; }
    // The pixel of a value from the plot rectangle and the axis range,
    // independent of the chart's own conversion (see the chart's tests).
    double XPixel(double value) const
    {
        const QRect r = chart.ChartRect();
        const double min = chart.BottomAxis()->Minimum(), max = chart.BottomAxis()->Maximum();
        return r.left() + (value - min) * r.width() / (max - min);
    }
    double YPixel(double value) const
    {
        const QRect r = chart.ChartRect();
        const double min = chart.LeftAxis()->Minimum(), max = chart.LeftAxis()->Maximum();
        return (r.top() - 1) + (max - value) * r.height() / (max - min);
    }

    TMessageRecorder messages;
    gui::TChart chart;
    gui::TChartSeries* series = nullptr;
    TIntervalManager manager;
};

}  // namespace markertest
