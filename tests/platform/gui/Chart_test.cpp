#include "gui/Chart.h"
#include "gui/Fillseries.h"

#include "Chartlabels.h"
#include "Guitestmain.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"
#include "Tempfolder.h"

#include <cmath>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cstdint>
#include <utility>
#include <vector>

using namespace gui;

namespace {

// A shown chart with one line series from 0..10 on x and -2..8 on y.
class ChartFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart.resize(400, 300);
        chart.show();
        series = chart.AddSeries(TSeriesKind::Line);
        for (int i = 0; i <= 10; ++i) series->AddXY(i, i - 2);
        chart.OnZoom = [this](TChart*) { ++zooms; };
        chart.OnUndoZoom = [this](TChart*) { ++undos; };
        chart.OnScroll = [this](TChart*) { ++scrolls; };
        chart.OnPopup = [this](TChart*, const QPoint&) { ++popups; };
        chart.Repaint();
    }
    // The value at a pixel, interpolated from the plot rectangle and the
    // axis range (independent of the chart's own conversion): horizontally
    // the range runs from the left edge to one pixel past the last column,
    // vertically from the last row up to one pixel above the first.
    double XAt(int pixel, double min, double max) const
    {
        const QRect r = chart.ChartRect();
        return min + (pixel - r.left()) * (max - min) / r.width();
    }
    double YAt(int pixel, double min, double max) const
    {
        const QRect r = chart.ChartRect();
        return max - (pixel - (r.top() - 1)) * (max - min) / r.height();
    }

    TChart chart;
    TChartSeries* series = nullptr;
    int zooms = 0, undos = 0, scrolls = 0, popups = 0;
};

}  // namespace

TEST(Chart, AxisRangesAreLogicalAndAnEmptyRangeReadsBack)
{
    TChart chart;
    chart.BottomAxis()->SetMinMax(0, 0);
    chart.LeftAxis()->SetMinMax(3, 3);
    chart.Repaint();
    EXPECT_EQ(chart.BottomAxis()->Minimum(), 0);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 0);
    EXPECT_EQ(chart.LeftAxis()->Minimum(), 3);
    EXPECT_EQ(chart.LeftAxis()->Maximum(), 3);
    EXPECT_FALSE(chart.BottomAxis()->Automatic());
    EXPECT_THROW(chart.BottomAxis()->SetMinMax(2, 1), rtl::Exception);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 0);

    // Automatic axes follow the active series only; nothing to show is 0..0.
    chart.BottomAxis()->SetAutomatic(true);
    TChartSeries* hidden = chart.AddSeries(TSeriesKind::Point);
    hidden->AddXY(-5, 1);
    hidden->SetActive(false);
    chart.Repaint();
    EXPECT_EQ(chart.BottomAxis()->Minimum(), 0);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 0);
    hidden->SetActive(true);
    TChartSeries* line = chart.AddSeries(TSeriesKind::Line);
    line->AddXY(7, 1);
    // A value that is no number neither widens nor breaks the range.
    line->AddXY(std::nan(""), std::nan(""));
    chart.Repaint();
    EXPECT_EQ(chart.BottomAxis()->Minimum(), -5);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 7);
}

TEST(Chart, LabelsUseThePlatformFloatPatterns)
{
    TChart chart;
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"#0.###", 1.5, "1.5"},
        {"#0.###", 0, "0"},
        {"#0.###", 2.00049, "2"},
        {"0.0###e+00;-0.0###e+00;0", 12345, "1.2345e+04"},
        {"0.0###e+00;-0.0###e+00;0", -0.5, "-5.0e-01"},
        {"0.0###e+00;-0.0###e+00;0", 0, "0"},
    };
    for (const Case& c : cases) {
        chart.BottomAxis()->SetLabelFormat(c.pattern);
        EXPECT_EQ(chart.BottomAxis()->FormatLabel(c.value).toStdString(), c.text) << c.pattern << " " << c.value;
    }
    rtl::TDecimalSeparatorScope comma(',');
    chart.LeftAxis()->SetLabelFormat("#0.###");
    EXPECT_EQ(chart.LeftAxis()->FormatLabel(1.5).toStdString(), "1,5");
}

TEST(Chart, PointColoursSurviveAnOverwriteAndVanishOnARebuild)
{
    TChart chart;
    TChartSeries* series = chart.AddSeries(TSeriesKind::Line);
    series->SetColor(Qt::red);
    const double ys[] = {1, 2, 3};
    FillLineSeries(series, nullptr, ys, 3, 1, 1, false, false, false, 0, 1);
    series->SetValueColor(1, Qt::green);

    const double ys2[] = {4, 5, 6};
    FillLineSeries(series, nullptr, ys2, 3, 1, 1, false, false, false, 0, 1);
    EXPECT_EQ(series->ValueColor(1), QColor(Qt::green));
    EXPECT_EQ(series->YValue(1), 5);

    const double ys4[] = {1, 1, 1, 1};
    FillLineSeries(series, nullptr, ys4, 4, 1, 1, false, false, false, 0, 1);
    ASSERT_EQ(series->Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(series->ValueColor(i), QColor(Qt::red)) << i;

    series->Delete(0);
    EXPECT_EQ(series->Count(), 3);
    EXPECT_THROW(series->Delete(3), rtl::EListError);
}

TEST(Chart, FillLineSeriesScalesAndTakesLogarithms)
{
    TChart chart;
    TChartSeries* series = chart.AddSeries(TSeriesKind::Line);
    const double xs[] = {0.5, 0, 10, 100};
    const double ys[] = {10, 0, -3, 1000};
    struct Case {
        bool logX, logY, useXs;
        double xScale, yScale, start, step;
    };
    const Case cases[] = {
        {false, false, true, 2, 3, 0, 1},  {true, true, true, 10, 0.1, 0, 1}, {false, true, false, 1, 1, 5, 0.5},
        {true, false, false, 1, 1, -1, 1}, {true, true, true, -1, -1, 0, 1},  // a scale that makes values negative
                                                                              // draws them at 0
    };
    for (const Case& c : cases) {
        FillLineSeries(series, xs, ys, 4, c.xScale, c.yScale, c.logX, c.logY, c.useXs, c.start, c.step);
        ASSERT_EQ(series->Count(), 4);
        for (int i = 0; i < 4; ++i) {
            double x = c.useXs ? c.xScale * xs[i] : c.start + i * c.step;
            const double rawX = c.useXs ? xs[i] : x;
            if (c.logX) x = rawX > 0 && x > 0 ? std::log(x) / std::log(10.0) : 0;
            double y = c.yScale * ys[i];
            if (c.logY) y = ys[i] > 0 && y > 0 ? std::log(y) / std::log(10.0) : 0;
            EXPECT_NEAR(series->XValue(i), x, 1e-12) << i;
            EXPECT_NEAR(series->YValue(i), y, 1e-12) << i;
            EXPECT_TRUE(std::isfinite(series->XValue(i)) && std::isfinite(series->YValue(i)));
        }
    }
    FillLineSeries(series, xs, ys, 0, 1, 1, false, false, true, 0, 1);
    EXPECT_EQ(series->Count(), 0);
}

TEST_F(ChartFixture, CoordinatesAndPixelsRoundTrip)
{
    chart.BottomAxis()->SetMinMax(0, 10);
    chart.LeftAxis()->SetMinMax(-2, 8);
    const QRect r = chart.ChartRect();
    EXPECT_EQ(chart.BottomAxis()->CalcPosValue(0), r.left());
    EXPECT_EQ(chart.BottomAxis()->CalcPosValue(10), r.left() + r.width());
    EXPECT_EQ(chart.LeftAxis()->CalcPosValue(8), r.top() - 1);
    EXPECT_EQ(chart.LeftAxis()->CalcPosValue(-2), r.bottom());
    for (double v : {0.0, 2.5, 7.25, 10.0}) {
        const int pixel = chart.BottomAxis()->CalcPosValue(v);
        EXPECT_NEAR(chart.BottomAxis()->CalcPosPoint(pixel), v, 10.0 / r.width()) << v;
        EXPECT_NEAR(XAt(pixel, 0, 10), v, 10.0 / r.width()) << v;
    }
    chart.LeftAxis()->SetLogarithmic(true);
    chart.LeftAxis()->SetMinMax(1, 1000);
    const int mid = chart.LeftAxis()->CalcPosValue(std::sqrt(1000.0));
    EXPECT_NEAR(mid, r.top() - 1 + r.height() / 2.0, 1.0);
    EXPECT_NEAR(chart.LeftAxis()->CalcPosPoint(chart.LeftAxis()->CalcPosValue(31.6)), 31.6, 31.6 * 0.05);
}

TEST_F(ChartFixture, LeftDragZoomsOnceAndADragUpLeftRestoresTheRanges)
{
    chart.BottomAxis()->SetMinMax(0, 10);
    chart.LeftAxis()->SetAutomatic(true);
    chart.Repaint();
    const QRect r = chart.ChartRect();
    const QPoint from(r.left() + r.width() / 4, r.top() + r.height() / 4);
    const QPoint to(r.left() + r.width() / 2, r.top() + r.height() / 2);
    const double x1 = XAt(from.x(), 0, 10), x2 = XAt(to.x(), 0, 10);
    const double y1 = YAt(to.y(), -2, 8), y2 = YAt(from.y(), -2, 8);
    guitest::Drag(&chart, Qt::LeftButton, from, to);
    EXPECT_EQ(zooms, 1);
    EXPECT_TRUE(chart.Zoomed());
    EXPECT_NEAR(chart.BottomAxis()->Minimum(), x1, 0.05);
    EXPECT_NEAR(chart.BottomAxis()->Maximum(), x2, 0.05);
    EXPECT_NEAR(chart.LeftAxis()->Minimum(), y1, 0.05);
    EXPECT_NEAR(chart.LeftAxis()->Maximum(), y2, 0.05);

    // A second zoom keeps the ranges from before the first one.
    guitest::Drag(&chart, Qt::LeftButton, from, to);
    EXPECT_EQ(zooms, 2);
    guitest::Drag(&chart, Qt::LeftButton, to, from);
    EXPECT_EQ(undos, 1);
    EXPECT_FALSE(chart.Zoomed());
    EXPECT_EQ(chart.BottomAxis()->Minimum(), 0);
    EXPECT_EQ(chart.BottomAxis()->Maximum(), 10);
    EXPECT_FALSE(chart.BottomAxis()->Automatic());
    EXPECT_TRUE(chart.LeftAxis()->Automatic());
    EXPECT_EQ(chart.LeftAxis()->Minimum(), -2);
    EXPECT_EQ(chart.LeftAxis()->Maximum(), 8);

    // A drag too small, or down-left, does neither.
    guitest::Drag(&chart, Qt::LeftButton, from, from + QPoint(2, 2));
    guitest::Drag(&chart, Qt::LeftButton, to, to + QPoint(-30, 30));
    EXPECT_EQ(zooms, 2);
    EXPECT_EQ(undos, 1);
}

TEST_F(ChartFixture, RightDragScrollsWithoutPopupAndARightClickOpensIt)
{
    QMenu menu;
    menu.addAction("Customize Chart...");
    chart.SetPopupMenu(&menu);
    chart.BottomAxis()->SetMinMax(0, 10);
    chart.LeftAxis()->SetMinMax(-2, 8);
    const QRect r = chart.ChartRect();
    const QPoint from = r.center();
    const QPoint to = from + QPoint(40, -20);
    guitest::Drag(&chart, Qt::RightButton, from, to);
    EXPECT_GE(scrolls, 1);
    EXPECT_EQ(popups, 0);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(chart.RightClickPending());
    // Dragging right moves the view to smaller x; dragging up to smaller y.
    const double dx = 40 * 10.0 / r.width(), dy = 20 * 10.0 / r.height();
    EXPECT_NEAR(chart.BottomAxis()->Minimum(), -dx, 0.05);
    EXPECT_NEAR(chart.BottomAxis()->Maximum(), 10 - dx, 0.05);
    EXPECT_NEAR(chart.LeftAxis()->Minimum(), -2 - dy, 0.05);
    EXPECT_NEAR(chart.LeftAxis()->Maximum(), 8 - dy, 0.05);
    EXPECT_EQ(zooms, 0);

    guitest::Click(&chart, Qt::RightButton, from);
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    // Undo restores what was there before the scroll.
    chart.UndoZoom();
    EXPECT_EQ(chart.BottomAxis()->Minimum(), 0);
    EXPECT_EQ(chart.LeftAxis()->Maximum(), 8);
}

TEST_F(ChartFixture, AfterDrawAndMouseEventsReachEveryListener)
{
    int draws = 0, signalled = 0;
    chart.OnAfterDraw = [&](TChart*) { ++draws; };
    QObject::connect(&chart, &TChart::AfterDraw, [&](TChart* sender) {
        EXPECT_EQ(sender, &chart);
        ++signalled;
    });
    chart.Repaint();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(signalled, 1);
    series->AddXY(11, 3);
    QApplication::processEvents();
    EXPECT_GE(draws, 2);
    EXPECT_EQ(signalled, draws);

    // The window sees presses and releases; RightClickPending is still set
    // when the release of a plain right click arrives.
    std::vector<std::pair<Qt::MouseButton, bool>> seen;
    chart.OnMouseDown = [&](TChart*, Qt::MouseButton button, const QPoint&) { seen.emplace_back(button, true); };
    chart.OnMouseUp = [&](TChart* sender, Qt::MouseButton button, const QPoint&) {
        seen.emplace_back(button, sender->RightClickPending());
    };
    guitest::Click(&chart, Qt::RightButton, chart.ChartRect().center());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(Qt::RightButton, true));
    int doubles = 0;
    chart.OnDblClick = [&](TChart*) { ++doubles; };
    QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, chart.ChartRect().center());
    EXPECT_EQ(doubles, 1);
}

TEST_F(ChartFixture, SavesAPictureWholeOrReportsWhy)
{
    TTempFolder folder;
    QString error;
    const QString path = QString::fromStdString(folder.File("chart.png"));
    ASSERT_TRUE(chart.SaveToBitmapFile(path, error)) << error.toStdString();
    QImage saved(path);
    EXPECT_EQ(saved.size(), chart.size());
    const QString missing = QString::fromStdString(folder.File("no/such/folder/chart.bmp"));
    EXPECT_FALSE(chart.SaveToBitmapFile(missing, error));
    EXPECT_TRUE(error.contains("chart.bmp"));
    EXPECT_FALSE(QFile::exists(missing));
    chart.CopyToClipboard();
}

// A chart with two series, a title and formatted axes is drawn as a user
// would see it; a broken paint shows in the colours counted here.
TEST(ChartPicture, TwoSeriesTitleAndFormattedAxes)
{
    TChart chart;
    chart.resize(480, 320);
    chart.SetTitle("Decay and fit");
    chart.SetTitleColor(Qt::black);
    chart.SetLegendVisible(true);
    TChartSeries* measured = chart.AddSeries(TSeriesKind::Bar);
    measured->SetTitle("Measured");
    measured->SetColor(QColor(0, 160, 0));
    measured->SetBarWidthPercent(100);
    TChartSeries* fit = chart.AddSeries(TSeriesKind::Line);
    fit->SetTitle("Fit");
    fit->SetColor(Qt::red);
    fit->SetWidth(2);
    for (int i = 0; i < 40; ++i) {
        const double t = i * 0.25;
        measured->AddXY(t, 100 * std::exp(-t / 3) + (i % 3));
        fit->AddXY(t, 100 * std::exp(-t / 3));
    }
    chart.BottomAxis()->SetTitle("Time, ns");
    chart.BottomAxis()->SetLabelFormat("#0.###");
    chart.LeftAxis()->SetTitle("Counts");
    chart.LeftAxis()->SetLabelFormat("0.0###e+00;-0.0###e+00;0");
    chart.LeftAxis()->SetMinMax(0, 110);
    chart.show();
    const QImage image = chart.ToImage();
    guitest::SavePicture(image, "chart.png");
    // The same chart with its legend in a row below the plot.
    TChart below;
    below.resize(480, 320);
    below.SetLegendVisible(true);
    below.SetLegendAtBottom(true);
    below.SetTitle("Legend below");
    for (const TChartSeries* source : {measured, fit}) {
        TChartSeries* copy = below.AddSeries(source->Kind());
        copy->SetTitle(source->Title());
        copy->SetColor(source->Color());
        for (int i = 0; i < source->Count(); ++i) copy->AddXY(source->XValue(i), source->YValue(i));
    }
    below.show();
    const QImage belowImage = below.ToImage();
    guitest::SavePicture(belowImage, "chart-legend-below.png");
    const QRect belowPlot = below.ChartRect();
    EXPECT_LT(belowPlot.bottom(), 320 - 40);
    EXPECT_GT(guitest::CountPixels(belowImage, QRect(0, belowPlot.bottom() + 25, 480, 320), QColor(Qt::red)), 5);

    ASSERT_EQ(image.size(), QSize(480, 320));
    const QRect plot = chart.ChartRect();
    EXPECT_GT(plot.width(), 300);
    EXPECT_GT(plot.height(), 180);
    // Panel around the plot in the button face colour, the plot white.
    EXPECT_EQ(image.pixelColor(2, image.height() - 2), chart.PanelColor());
    EXPECT_EQ(image.pixelColor(plot.right() - 5, plot.top() + plot.height() / 2), QColor(Qt::white));
    // Bars fill a good part of the plot; the fit line is drawn over them.
    EXPECT_GT(guitest::CountPixels(image, plot, QColor(0, 160, 0)), plot.width() * plot.height() / 10);
    EXPECT_GT(guitest::CountPixels(image, plot, QColor(Qt::red)), 300);
    // Title, labels and axis titles are dark text outside the plot.
    const QRect titleBand(0, 0, image.width(), plot.top());
    EXPECT_GT(guitest::CountPixels(image, titleBand, QColor(Qt::black), 80), 30);
    const QRect labelBand(0, plot.top(), plot.left(), plot.height());
    EXPECT_GT(guitest::CountPixels(image, labelBand, QColor(Qt::black), 80), 100);
}

// A trace with far more points than pixel columns still shows every
// column's extremes: a zigzag between 0 and 10 fills the band top to bottom.
TEST(ChartPicture, DenseTraceKeepsTheExtremesOfEveryColumn)
{
    TChart chart;
    chart.resize(300, 200);
    chart.LeftAxis()->SetMinMax(-1, 11);
    TChartSeries* trace = chart.AddSeries(TSeriesKind::Line);
    trace->SetColor(Qt::red);
    std::vector<double> ys(200000);
    for (size_t i = 0; i < ys.size(); ++i) ys[i] = (i % 2) ? 10 : 0;
    FillLineSeries(trace, nullptr, ys.data(), static_cast<int>(ys.size()), 1, 1, false, false, false, 0, 1);
    chart.show();
    const QImage image = chart.ToImage();
    guitest::SavePicture(image, "dense-trace.png");
    const QRect plot = chart.ChartRect();
    const int top = chart.LeftAxis()->CalcPosValue(10), bottom = chart.LeftAxis()->CalcPosValue(0);
    int full = 0;
    for (int x = plot.left() + 2; x < plot.right() - 2; ++x)
        if (guitest::CountPixels(image, QRect(x, top, 1, bottom - top + 1), QColor(Qt::red)) >= (bottom - top) * 9 / 10)
            ++full;
    EXPECT_GT(full, (plot.width() - 4) * 9 / 10);
}

// A point without a value (NaN) breaks a line, whether it is drawn point
// by point or column by column; a series of such points alone gives the
// axes no range.
TEST(ChartPicture, APointWithoutAValueBreaksTheLine)
{
    for (int points : {21, 200001}) {
        SCOPED_TRACE(points);
        TChart chart;
        chart.resize(300, 200);
        chart.BottomAxis()->SetMinMax(0, 1);
        chart.LeftAxis()->SetMinMax(-1, 11);
        TChartSeries* line = chart.AddSeries(TSeriesKind::Line);
        line->SetColor(Qt::red);
        line->SetPointerVisible(points < 100);
        // A rising line with no values over the middle fifth.
        for (int i = 0; i < points; ++i) {
            const double x = static_cast<double>(i) / (points - 1);
            line->AddXY(x, x > 0.4 && x < 0.6 ? std::nan("") : 2 + 8 * x);
        }
        TChartSeries* gaps = chart.AddSeries(TSeriesKind::Line);
        for (double x : {0.2, 0.8}) gaps->AddXY(x, std::nan(""));
        double min = -5, max = -5;
        chart.DataRangeY(min, max);
        EXPECT_EQ(min, 2);
        EXPECT_EQ(max, 10);

        chart.show();
        const QImage image = chart.ToImage();
        const QRect plot = chart.ChartRect();
        const int from = chart.BottomAxis()->CalcPosValue(0.45), to = chart.BottomAxis()->CalcPosValue(0.55);
        // An antialiased line a pixel wide is red blended with the white
        // behind it; the grid's grey stays out of this tolerance.
        const int reddish = 130;
        EXPECT_EQ(
            guitest::CountPixels(image, QRect(from, plot.top(), to - from, plot.height()), QColor(Qt::red), reddish),
            0);
        EXPECT_GT(guitest::CountPixels(image, plot, QColor(Qt::red), reddish), 40);
    }
}

// However low or narrow a chart is drawn, its tick labels stand apart and
// are drawn whole: the axis takes a wider step (or fewer decades) instead.
TEST(ChartTickLabels, StayApartAndWholeAtAnySize)
{
    struct TRange {
        double Min, Max;
        bool Logarithmic;
        const char* Format;
    };
    const TRange ranges[] = {
        {0, 1000, false, "#0.###"},  {0, 0.0125, false, "#0.###"},    {-5.5, 5.5, false, "#,##0.###"},
        {1e-3, 1e5, true, "#0.###"}, {0, 1.2e-2, false, "0.000E+00"}, {12345678, 98765432, false, "#,##0.###"},
    };
    for (const QSize size : {QSize(1000, 44), QSize(1000, 58), QSize(400, 70), QSize(160, 120), QSize(800, 400)}) {
        for (const TRange& r : ranges) {
            QWidget window;
            window.resize(size);
            auto* chart = new TChart(&window);
            chart->setObjectName(
                QStringLiteral("%1x%2 %3..%4").arg(size.width()).arg(size.height()).arg(r.Min).arg(r.Max));
            chart->setGeometry(window.rect());
            TChartSeries* series = chart->AddSeries(TSeriesKind::Line);
            series->AddXY(r.Min, r.Min);
            series->AddXY(r.Max, r.Max);
            for (TChartAxis* axis : {chart->BottomAxis(), chart->LeftAxis()}) {
                axis->SetLogarithmic(r.Logarithmic);
                axis->SetLabelFormat(QString::fromLatin1(r.Format));
                axis->SetTitle(QStringLiteral("Time, s"));
            }
            window.show();
            chart->Repaint();
            const std::vector<std::string> faults = guitest::TickLabelFaults(&window);
            EXPECT_TRUE(faults.empty()) << faults.front();
            EXPECT_GE(chart->LeftAxis()->TickLabels().size(), 1u) << chart->objectName().toStdString();
            EXPECT_GE(chart->BottomAxis()->TickLabels().size(), size.width() >= 800 ? 2u : 1u)
                << chart->objectName().toStdString();
        }
    }
}

// A chart shrunk after it was drawn chooses its labels again for the new
// height, in the same drawing.
TEST(ChartTickLabels, FollowAResizeAtOnce)
{
    QWidget window;
    window.resize(600, 400);
    auto* chart = new TChart(&window);
    chart->setGeometry(window.rect());
    TChartSeries* series = chart->AddSeries(TSeriesKind::Line);
    series->AddXY(0, 0);
    series->AddXY(1, 1000);
    window.show();
    chart->Repaint();
    const size_t tall = chart->LeftAxis()->TickLabels().size();
    chart->setGeometry(0, 0, 600, 50);
    chart->Repaint();
    EXPECT_LT(chart->LeftAxis()->TickLabels().size(), tall);
    EXPECT_TRUE(guitest::TickLabelFaults(&window).empty());
}

// A chart that keeps readable, laid out at the least height it asks for,
// shows at least three value labels standing apart whatever the range (a 3 %
// change of a count rate, ranges straddling zero, ranges whose ends fall
// badly between round values), and its value title: along the axis when it
// fits, written across above the plot when it is too long for it.
TEST(ChartTickLabels, AReadableChartKeepsThreeLabelsAndItsTitleAtItsLeastHeight)
{
    QWidget window;
    window.resize(900, 400);
    auto* chart = new TChart(&window);
    chart->SetKeepReadable(true);
    chart->BottomAxis()->SetTitle(QStringLiteral("Time, s"));
    chart->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
    TChartSeries* series = chart->AddSeries(TSeriesKind::Line);
    series->AddXY(0, 0);
    series->AddXY(1, 1);
    window.show();
    std::vector<std::pair<double, double>> ranges = {
        {54543 - 83, 56210 + 83},
        {-0.55, 0.55},
        {0, 1},
        {0.101, 0.299},
        {9.99, 10.21},
        {-3e-6, 7e-6},
        {1, 1000},
        // The worst: the widest step with three ticks is a 4.49th of the range.
        {0.01, 4.49},
        {100.1, 144.9}};
    // Ends that fall anywhere between round values (a fixed generator, so
    // that a failure repeats).
    uint32_t state = 7;
    for (int i = 0; i < 150; ++i) {
        state = state * 1664525u + 1013904223u;
        const double scale = std::pow(10.0, static_cast<int>(state >> 28) - 6);
        state = state * 1664525u + 1013904223u;
        const double low = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 20 * scale;
        state = state * 1664525u + 1013904223u;
        ranges.emplace_back(low, low + (0.5 + static_cast<double>(state >> 8) / 16777216.0 * 9.5) * scale);
    }
    for (const QString& title : {QStringLiteral("Counts"), QStringLiteral("Parameter value of the model")}) {
        chart->LeftAxis()->SetTitle(title);
        const int least = chart->ReadableHeight();
        EXPECT_EQ(chart->minimumHeight(), least);
        chart->setGeometry(0, 0, 900, least);
        for (const auto& [min, max] : ranges) {
            chart->LeftAxis()->SetMinMax(min, max);
            chart->Repaint();
            const std::vector<std::string> faults = guitest::ScaleFaults(chart);
            EXPECT_TRUE(faults.empty()) << faults.front() << " for " << min << ".." << max;
            const std::vector<std::string> placed = guitest::TickLabelFaults(&window);
            EXPECT_TRUE(placed.empty()) << placed.front() << " for " << min << ".." << max;
        }
        EXPECT_EQ(chart->LeftAxis()->ShownTitle(), title);
    }
    // A chart that does not keep readable leaves the long title out.
    chart->SetKeepReadable(false);
    chart->Repaint();
    EXPECT_TRUE(chart->LeftAxis()->ShownTitle().isEmpty());
}

// What a readable chart asks for follows what it has to show.
TEST(ChartTickLabels, AReadableChartAsksForTheRoomOfItsTitlesAndMarkers)
{
    TChart chart;
    chart.SetKeepReadable(true);
    const int bare = chart.ReadableHeight();
    EXPECT_EQ(chart.minimumHeight(), bare);
    chart.BottomAxis()->SetTitle(QStringLiteral("Time, s"));
    const int titled = chart.ReadableHeight();
    EXPECT_GT(titled, bare);
    chart.BottomAxis()->SetLabelsGap(10);
    EXPECT_EQ(chart.ReadableHeight(), titled + 10);
    // A value title too long for the plot takes a line above it.
    chart.LeftAxis()->SetTitle(QStringLiteral("Counts"));
    EXPECT_EQ(chart.ReadableHeight(), titled + 10);
    chart.LeftAxis()->SetTitle(QStringLiteral("Anisotropy r, polarization P of the sample"));
    EXPECT_GT(chart.ReadableHeight(), titled + 10);
    EXPECT_EQ(chart.minimumHeight(), chart.ReadableHeight());
}

// A chart lays out and draws when it is painted: not while it is hidden,
// and once for its first paint however often the window's layouts resized
// it and its data changed before. Reading its layout brings it up to date.
TEST(ChartDrawing, LaysOutOnceForItsFirstPaintAndNotWhileHidden)
{
    QWidget window;
    window.resize(600, 400);
    auto* chart = new TChart(&window);
    int draws = 0;
    chart->OnAfterDraw = [&](TChart*) { ++draws; };
    TChartSeries* series = chart->AddSeries(TSeriesKind::Line);
    for (int i = 0; i <= 10; ++i) series->AddXY(i, i * i);
    QApplication::processEvents();
    EXPECT_EQ(draws, 0);

    window.show();
    for (int height : {300, 120, 250}) chart->setGeometry(0, 0, 600, height);
    series->AddXY(11, 121);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(draws, 1);
    EXPECT_GE(chart->LeftAxis()->Maximum(), 121);
    EXPECT_FALSE(chart->LeftAxis()->TickLabels().empty());
    EXPECT_EQ(draws, 1);  // the paint left it current

    window.hide();
    series->AddXY(12, 144);
    QApplication::processEvents();
    EXPECT_EQ(draws, 1);
    EXPECT_FALSE(chart->LeftAxis()->TickLabels().empty());
    EXPECT_EQ(draws, 2);
    EXPECT_GE(chart->LeftAxis()->Maximum(), 144);
}

// Labels keep the digits of the step: 0.0025 apart reads 0.0025, 0.005,
// 0.0075, not the pattern's three decimals rounded unevenly.
TEST(ChartTickLabels, KeepTheDigitsOfTheStep)
{
    TChart chart;
    chart.resize(400, 600);
    TChartSeries* series = chart.AddSeries(TSeriesKind::Line);
    series->AddXY(0, 0);
    series->AddXY(1, 0.0125);
    chart.LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
    chart.LeftAxis()->SetMinMax(0, 0.0125);
    chart.LeftAxis()->SetIncrement(0.0025);
    chart.show();
    QStringList texts;
    for (const TTickLabel& label : chart.LeftAxis()->TickLabels()) texts << label.Text;
    EXPECT_EQ(texts.join(' ').toStdString(), "0 0.0025 0.005 0.0075 0.01 0.0125");
    // Patterns with literal text, grouping or an exponent.
    const struct {
        const char* Pattern;
        double Value;
        int Decimals;
        const char* Text;
    } cases[] = {
        {"#,##0.###", 1234.0025, 4, "1,234.0025"},
        {"#0", 2.5, 1, "2.5"},
        {"0.0###e+00;-0.0###e+00;0", 0.0025, 4, "2.5e-03"},
        {"#0.###", 0.0075, 0, "0.008"},
    };
    for (const auto& c : cases) {
        chart.LeftAxis()->SetLabelFormat(QString::fromLatin1(c.Pattern));
        EXPECT_EQ(chart.LeftAxis()->FormatLabel(c.Value, c.Decimals).toStdString(), c.Text) << c.Pattern;
    }
}

// Series without points have no entry in the legend.
TEST(ChartLegend, NamesOnlyDrawnSeries)
{
    TChart chart;
    chart.resize(500, 200);
    chart.SetLegendVisible(true);
    chart.SetLegendAtRight(true);
    TChartSeries* drawn = chart.AddSeries(TSeriesKind::Line);
    drawn->SetTitle(QStringLiteral("Total"));
    drawn->AddXY(0, 1);
    drawn->AddXY(1, 2);
    TChartSeries* empty = chart.AddSeries(TSeriesKind::Line);
    empty->SetTitle(QStringLiteral("Channel1"));
    chart.show();
    const int one = chart.LegendNaturalWidth();
    EXPECT_GT(one, 0);
    empty->AddXY(0, 3);
    chart.Repaint();
    EXPECT_GT(chart.ChartRect().width(), 0);
    // A common legend width lines the plots of stacked charts up.
    chart.SetLegendWidth(one + 80);
    chart.Repaint();
    EXPECT_LE(chart.ChartRect().right(), 500 - one - 80);
}

// The legend inside the plot names the series that are drawn: a chart
// whose series hold no points (the analysis-info window between two units,
// or while a pass runs) shows no empty white frame in its corner.
TEST(ChartLegend, InsideThePlotItIsDrawnOnlyWhileItNamesASeries)
{
    TChart chart;
    chart.resize(400, 300);
    chart.SetBackColor(Qt::black);
    for (TChartAxis* axis : {chart.BottomAxis(), chart.LeftAxis()}) axis->SetGridColor(QColor(0xC0, 0xC0, 0xC0));
    chart.SetLegendVisible(true);
    TChartSeries* measured = chart.AddSeries(TSeriesKind::Line);
    measured->SetTitle(QStringLiteral("Experimental decays"));
    measured->SetColor(Qt::green);
    chart.show();
    // White is the legend's fill alone on this chart.
    auto whiteInPlot = [&chart] {
        const QImage image = chart.ToImage().convertToFormat(QImage::Format_RGB32);
        const QRect plot = chart.ChartRect();
        int white = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x) white += image.pixel(x, y) == qRgb(255, 255, 255);
        return white;
    };
    EXPECT_EQ(whiteInPlot(), 0);
    measured->AddXY(0, 1);
    measured->AddXY(1, 2);
    EXPECT_GT(whiteInPlot(), 200);
    measured->Clear();
    EXPECT_EQ(whiteInPlot(), 0);
}

// A row of legend entries below the plot that the chart is too narrow for
// wraps into further rows, each entry showing its whole name: squeezed into
// one row, "IRF Channel 1" and "IRF Channel 2" both read "IRF Channel".
TEST(ChartLegend, EntriesBelowThePlotWrapRatherThanCutTheirNames)
{
    const QStringList names = {QStringLiteral("IRF Channel 1"),    QStringLiteral("IRF Channel 2"),
                               QStringLiteral("IRF Total"),        QStringLiteral("Sample Channel 1"),
                               QStringLiteral("Sample Channel 2"), QStringLiteral("Sample Total")};
    TChart chart;
    chart.resize(1200, 400);
    chart.SetLegendVisible(true);
    chart.SetLegendAtBottom(true);
    for (const QString& name : names) {
        TChartSeries* series = chart.AddSeries(TSeriesKind::Line);
        series->SetTitle(name);
        series->AddXY(0, 1);
        series->AddXY(1, 2);
    }
    chart.show();
    // Narrowed as a user narrows the window, and widened again: the entries
    // are arranged anew each time, the last row of a wrapped legend holding
    // empty cells.
    for (const int width : {1200, 640, 300, 640, 1200}) {
        chart.resize(width, 400);
        chart.Repaint();
        chart.Repaint();
        SCOPED_TRACE(width);
        const QCPLegend* legend = chart.findChild<QCustomPlot*>()->legend;
        QSet<int> rows;
        int entries = 0;
        // The legend's grid counts the empty cells of its last row too.
        for (int i = 0; i < legend->itemCount(); ++i) {
            QCPAbstractLegendItem* item = legend->item(i);
            if (item == nullptr) continue;
            ++entries;
            const QRect shown = item->outerRect();
            EXPECT_GE(shown.width(), item->minimumOuterSizeHint().width()) << i;
            EXPECT_LE(shown.right(), width) << i;
            rows.insert(shown.top());
        }
        EXPECT_EQ(entries, names.size());
        // Wide enough for one row, the entries keep to it.
        if (width == 1200) {
            EXPECT_EQ(rows.size(), 1);
        } else if (width == 300) {
            EXPECT_GT(rows.size(), 2);
        }
        EXPECT_LT(chart.ChartRect().bottom(), legend->outerRect().top());
    }
}

// The column beside the plot is as narrow as its entries allow: where the
// chart is tall enough a name of several words takes two lines, so the
// column needs the longer line and not the whole name; the series keeps
// its title.
TEST(ChartLegend, ANameOfSeveralWordsTakesTwoLinesWhereThereIsRoom)
{
    const QString longName = QStringLiteral("Energy Transfer efficiency");
    struct TCase {
        int Height;
        bool TwoLines;
    };
    for (const TCase& c : {TCase{200, true}, TCase{60, false}}) {
        TChart chart;
        chart.resize(600, c.Height);
        chart.SetLegendVisible(true);
        chart.SetLegendAtRight(true);
        for (const QString& title : {longName, QStringLiteral("Fractional intensity")}) {
            TChartSeries* series = chart.AddSeries(TSeriesKind::Line);
            series->SetTitle(title);
            series->AddXY(0, 1);
            series->AddXY(1, 2);
        }
        chart.show();
        const QFontMetrics metrics(chart.font());
        const int whole = metrics.horizontalAdvance(longName);
        const int line = std::max(metrics.horizontalAdvance(QStringLiteral("Energy Transfer")),
                                  metrics.horizontalAdvance(QStringLiteral("efficiency")));
        const int width = chart.LegendNaturalWidth();
        SCOPED_TRACE(c.Height);
        if (c.TwoLines) {
            EXPECT_GE(width, line);
            EXPECT_LT(width, whole);
        } else {
            // Too low for two two-line entries above each other, which
            // would take two columns: one line each, in one column.
            EXPECT_GE(width, whole);
            EXPECT_LT(width, whole + line / 2);
        }
        EXPECT_EQ(chart.Series(0)->Title(), longName);
        guitest::SavePicture(chart.ToImage(), QStringLiteral("chart-legend-right-%1.png").arg(c.Height));
    }
}
