// A line of far more points than its plot has pixel columns: what is drawn
// is bounded by the columns, yet every extreme and every marked point
// shows, a zoom draws the points over the plot as they are, and the series
// and its text export keep every point.

#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "Guitestmain.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace gui;

TEST(ChartSeries, ALongLineDrawsWhatItsPixelsShowAndKeepsEveryPoint)
{
    constexpr int Count = 300000;
    constexpr int Spike = 123457, Dip = 200001;
    TChart chart;
    chart.resize(420, 240);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    TChartSeries* series = chart.AddSeries(TSeriesKind::Line);
    series->SetColor(Qt::blue);
    std::vector<double> x(Count), y(Count, 0.0);
    for (int i = 0; i < Count; ++i) x[static_cast<std::size_t>(i)] = i;
    y[Spike] = 100;
    y[Dip] = -100;
    series->SetValues(x, y);
    chart.Repaint();

    const int columns = chart.ChartRect().width();
    ASSERT_GT(columns, 100);
    EXPECT_GT(series->DrawnPoints(), columns / 2);
    EXPECT_LE(series->DrawnPoints(), 4 * columns + 8);
    EXPECT_EQ(series->Count(), Count);

    // The one-point spike and dip reach the rows of their values.
    auto pixelsNear = [&](const QImage& picture, double value, QColor color) {
        const int row = chart.LeftAxis()->CalcPosValue(value);
        return guitest::CountPixels(picture, QRect(chart.ChartRect().left(), row - 2, columns, 5), color);
    };
    QImage picture = chart.ToImage();
    EXPECT_GT(pixelsNear(picture, 100, Qt::blue), 0);
    EXPECT_GT(pixelsNear(picture, -100, Qt::blue), 0);

    // A marked point narrower than a pixel keeps its colour on the drawing.
    series->SetValueColor(Spike, Qt::red);
    picture = chart.ToImage();
    guitest::SavePicture(picture, QStringLiteral("Chartseries-long.png"));
    EXPECT_GT(pixelsNear(picture, 100, Qt::red), 0);
    EXPECT_LE(series->DrawnPoints(), 4 * columns + 8);

    // Zoomed in, the points over the plot are drawn as they are, with one
    // beyond each end where the line leaves the plot.
    chart.BottomAxis()->SetMinMax(1000, 1100);
    chart.Repaint();
    EXPECT_EQ(series->DrawnPoints(), 103);

    // The text holds every point.
    const std::string text = ChartText(chart);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), Count + 1);
    EXPECT_NE(text.find("\r\n" + std::to_string(Spike) + "\t100\t\r\n"), std::string::npos);
}

// Bars of far more points than the plot has pixel columns: one rectangle
// per column, filled from the base line to the column's highest and lowest
// bar, with no hole between columns, in the colour of a marked bar it holds.
TEST(ChartSeries, LongBarsDrawWhatTheirPixelsShow)
{
    constexpr int Count = 124000;
    constexpr int Spike = 61001, Dip = 90007, Marked = 30011;
    TChart chart;
    chart.resize(420, 240);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart.SetBackColor(Qt::white);
    TChartSeries* series = chart.AddSeries(TSeriesKind::Bar);
    series->SetBarWidthPercent(100);
    series->SetOutlineColor(QColor());
    series->SetColor(Qt::green);
    std::vector<double> x(Count), y(Count, 20.0);
    for (int i = 0; i < Count; ++i) x[static_cast<std::size_t>(i)] = i;
    y[Spike] = 100;
    y[Dip] = -50;
    y[Marked] = 60;
    series->SetValues(x, y);
    series->SetValueColor(Marked, Qt::red);
    chart.LeftAxis()->SetMinMax(-60, 110);
    chart.BottomAxis()->SetMinMax(0, Count - 1);
    chart.Repaint();

    const int columns = chart.ChartRect().width();
    ASSERT_GT(columns, 100);
    EXPECT_GT(series->DrawnPoints(), columns / 2);
    EXPECT_LE(series->DrawnPoints(), columns + 8);
    const QImage picture = chart.ToImage();
    guitest::SavePicture(picture, QStringLiteral("Chartseries-bars.png"));
    const QRect plot = chart.ChartRect();
    auto pixelsAt = [&](double value, QColor color, int left, int width) {
        const int row = chart.LeftAxis()->CalcPosValue(value);
        return guitest::CountPixels(picture, QRect(left, row - 1, width, 3), color, 60);
    };
    // The bars of 20 fill their columns: a row halfway up is green across
    // the plot but for the marked column.
    EXPECT_GE(pixelsAt(10, Qt::green, plot.left() + 2, plot.width() - 4), 3 * (plot.width() - 4) - 3 * 3);
    // The one-bar spike and dip reach the rows of their values; the marked
    // bar shows red.
    EXPECT_GT(pixelsAt(95, Qt::green, plot.left(), plot.width()), 0);
    EXPECT_GT(pixelsAt(-45, Qt::green, plot.left(), plot.width()), 0);
    EXPECT_GT(pixelsAt(55, Qt::red, plot.left(), plot.width()), 0);

    // Zoomed in, the bars over the plot are drawn one by one, with one
    // beyond each end.
    chart.BottomAxis()->SetMinMax(1000, 1100);
    chart.Repaint();
    EXPECT_EQ(series->DrawnPoints(), 103);
}

// Automatic axes span the finite values of the active series after every
// kind of change of the points (each series keeps its extremes until its
// points change), and a trace written again at its count keeps its marked
// points.
TEST(ChartSeries, AutomaticAxesFollowEveryChangeOfThePoints)
{
    TChart chart;
    chart.resize(300, 200);
    TChartSeries* a = chart.AddSeries(TSeriesKind::Line);
    TChartSeries* b = chart.AddSeries(TSeriesKind::Line);
    const auto expectRange = [&](const char* step) {
        SCOPED_TRACE(step);
        bool found = false;
        double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        for (const TChartSeries* s : {a, b}) {
            if (!s->Active()) continue;
            for (int i = 0; i < s->Count(); ++i) {
                const double x = s->XValue(i), y = s->YValue(i);
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                xMin = found ? std::min(xMin, x) : x;
                xMax = found ? std::max(xMax, x) : x;
                yMin = found ? std::min(yMin, y) : y;
                yMax = found ? std::max(yMax, y) : y;
                found = true;
            }
        }
        chart.Repaint();
        EXPECT_EQ(chart.BottomAxis()->Minimum(), xMin);
        EXPECT_EQ(chart.BottomAxis()->Maximum(), xMax);
        EXPECT_EQ(chart.LeftAxis()->Minimum(), yMin);
        EXPECT_EQ(chart.LeftAxis()->Maximum(), yMax);
    };
    for (int i = 0; i < 5; ++i) a->AddXY(i, 10 + i);
    b->AddXY(1, std::nan(""));
    expectRange("added; a point without a value");
    a->SetXY(2, -3, 40);
    expectRange("one point overwritten");
    a->SetYValue(2, -7);
    expectRange("one value");
    a->SetXValue(0, 9);
    expectRange("one time");
    a->Delete(2);
    expectRange("one point deleted");
    const std::vector<double> x = {0.5, 1.5, 2.5, 3.5}, y = {3, -2, 8, 1};
    a->SetValueColor(1, Qt::red);
    a->SetValues(x.data(), y.data(), x.size());
    expectRange("all at the count");
    EXPECT_TRUE(a->HasOwnColor(1));
    a->SetValues(x.data(), y.data(), 3);
    expectRange("all at another count");
    EXPECT_FALSE(a->HasOwnColor(1));
    b->SetValues(std::vector<double>{-4, 20}, std::vector<double>{100, 0});
    expectRange("the other series");
    b->SetActive(false);
    expectRange("the other series off");
    a->Clear();
    b->SetActive(true);
    expectRange("cleared");
}
