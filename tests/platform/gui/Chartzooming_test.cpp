#include "gui/Chartzooming.h"

#include "Guitestmain.h"
#include "rtl/Exceptions.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace gui;

namespace {

// A sample trace, a dependence chart and an empty chart in one group; the
// dependence chart has its own zoom handler and a symmetric left axis.
class ZoomGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (TChart* chart : {&trace, &dependence, &empty}) {
            chart->resize(400, 200);
            chart->show();
        }
        TChartSeries* counts = trace.AddSeries(TSeriesKind::Line);
        for (int i = 0; i <= 100; ++i) counts->AddXY(i * 0.1, 50 + (i % 7));
        TChartSeries* lifetime = dependence.AddSeries(TSeriesKind::Line);
        lifetime->AddXY(1, -2);
        lifetime->AddXY(5, 10);
        lifetime->AddXY(8, 3);
        empty.AddSeries(TSeriesKind::Line);
        dependence.OnZoom = [this](TChart*) { ++ownZooms; };
        dependence.OnUndoZoom = [this](TChart*) { ++ownUndos; };
        dependence.OnScroll = [this](TChart*) { ++ownScrolls; };
        group.AddChart(&trace, false);
        group.AddChart(&dependence, true);
        group.AddChart(&empty, false);
        group.AutoRangeLeftAxes();
        group.ApplyBottomAxisRange();
        group.AlignLeftAxisLabels();
    }

    TChart trace, dependence, empty;
    TChartZooming group;
    int ownZooms = 0, ownUndos = 0, ownScrolls = 0;
};

}  // namespace

TEST_F(ZoomGroup, RangesTheGroupFromItsData)
{
    // Symmetric: 1.05 * max(|-2|, |10|); the trace: 5 % of its span around it;
    // nothing to show: 0..0.
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Minimum(), -10.5);
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Maximum(), 10.5);
    EXPECT_DOUBLE_EQ(trace.LeftAxis()->Minimum(), 50 - 0.3);
    EXPECT_DOUBLE_EQ(trace.LeftAxis()->Maximum(), 56 + 0.3);
    EXPECT_EQ(empty.LeftAxis()->Minimum(), 0);
    EXPECT_EQ(empty.LeftAxis()->Maximum(), 0);
    for (TChart* chart : {&trace, &dependence, &empty}) {
        EXPECT_DOUBLE_EQ(chart->BottomAxis()->Minimum(), 0);
        EXPECT_DOUBLE_EQ(chart->BottomAxis()->Maximum(), 10);
    }
    // Non-symmetric with the same values as the dependence chart.
    TChartZooming single;
    single.AddChart(&dependence, false);
    single.AutoRangeLeftAxes();
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Minimum(), -2.6);
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Maximum(), 10.6);
    // An inactive series counts as none.
    dependence.Series(0)->SetActive(false);
    single.AutoRangeLeftAxes();
    EXPECT_EQ(dependence.LeftAxis()->Minimum(), 0);
    EXPECT_EQ(dependence.LeftAxis()->Maximum(), 0);
    TChartZooming none;
    none.ApplyBottomAxisRange();
    none.AutoRangeLeftAxes();
}

TEST_F(ZoomGroup, LabelsOfAllLeftAxesGetOneWidth)
{
    dependence.LeftAxis()->SetLabelFormat("0.0###e+00;-0.0###e+00;0");
    group.AlignLeftAxisLabels();
    const int width = trace.LeftAxis()->LabelsSize();
    EXPECT_GT(width, 3);
    EXPECT_EQ(dependence.LeftAxis()->LabelsSize(), width);
    EXPECT_EQ(trace.ChartRect().left(), dependence.ChartRect().left());
    EXPECT_EQ(trace.ChartRect().left(), empty.ChartRect().left());
}

// A chart too low for its left title leaves the title out but keeps its
// room while another chart of the group shows one, so that the plots keep
// one left edge; once no chart has room, none keeps it.
TEST_F(ZoomGroup, ALowChartKeepsTheRoomOfTheLeftTitlesOfTheGroup)
{
    trace.LeftAxis()->SetTitle("Counts");
    empty.LeftAxis()->SetTitle("Residuals");
    empty.resize(400, 70);
    dependence.resize(400, 70);
    auto settle = [&] {
        QApplication::processEvents();
        for (TChart* chart : {&trace, &dependence, &empty}) chart->Repaint();
    };
    group.AlignLeftAxisLabels();
    settle();
    ASSERT_TRUE(trace.LeftTitleFits());
    ASSERT_FALSE(empty.LeftTitleFits());
    const int left = trace.ChartRect().left();
    EXPECT_EQ(empty.ChartRect().left(), left);
    EXPECT_EQ(dependence.ChartRect().left(), left);

    trace.resize(400, 70);
    settle();
    ASSERT_FALSE(trace.LeftTitleFits());
    EXPECT_LT(trace.ChartRect().left(), left);
    EXPECT_EQ(empty.ChartRect().left(), trace.ChartRect().left());
    EXPECT_EQ(dependence.ChartRect().left(), trace.ChartRect().left());

    // Tall again, the room comes back on every chart.
    trace.resize(400, 200);
    settle();
    EXPECT_EQ(trace.ChartRect().left(), left);
    EXPECT_EQ(empty.ChartRect().left(), left);
}

TEST_F(ZoomGroup, ZoomMovesEveryBottomAxisAndUndoOnAnyRestoresAll)
{
    const double depMin = dependence.LeftAxis()->Minimum(), depMax = dependence.LeftAxis()->Maximum();
    empty.Series(0)->SetActive(false);
    const QRect r = trace.ChartRect();
    guitest::Drag(&trace, Qt::LeftButton, r.topLeft() + QPoint(r.width() / 5, 10),
                  r.topLeft() + QPoint(r.width() / 2, r.height() - 10));
    const double min = trace.BottomAxis()->Minimum(), max = trace.BottomAxis()->Maximum();
    EXPECT_NEAR(min, 2, 0.1);
    EXPECT_NEAR(max, 5, 0.1);
    EXPECT_DOUBLE_EQ(dependence.BottomAxis()->Minimum(), min);
    EXPECT_DOUBLE_EQ(dependence.BottomAxis()->Maximum(), max);
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Minimum(), depMin);
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Maximum(), depMax);
    EXPECT_TRUE(dependence.Zoomed());
    // A chart without an active series is left alone; the other charts' own
    // handlers do not run for a zoom the group made.
    EXPECT_FALSE(empty.Zoomed());
    EXPECT_EQ(empty.BottomAxis()->Maximum(), 10);
    EXPECT_EQ(ownZooms, 0);

    // Undo from the dependence chart: every chart of the group returns.
    const QRect d = dependence.ChartRect();
    guitest::Drag(&dependence, Qt::LeftButton, d.center() + QPoint(40, 40), d.center());
    EXPECT_EQ(ownUndos, 1);
    for (TChart* chart : {&trace, &dependence, &empty}) {
        EXPECT_FALSE(chart->Zoomed());
        EXPECT_DOUBLE_EQ(chart->BottomAxis()->Minimum(), 0);
        EXPECT_DOUBLE_EQ(chart->BottomAxis()->Maximum(), 10);
    }
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Maximum(), 10.5);

    // A chart's own handler runs after the group's work when it is zoomed itself.
    guitest::Drag(&dependence, Qt::LeftButton, d.center(), d.center() + QPoint(50, 30));
    EXPECT_EQ(ownZooms, 1);
    EXPECT_DOUBLE_EQ(trace.BottomAxis()->Minimum(), dependence.BottomAxis()->Minimum());
}

TEST_F(ZoomGroup, FixedBottomRangeAndItsErrors)
{
    try {
        group.SetBottomAxisRange(5, 1);
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Min must be less or equal Max!");
    }
    EXPECT_TRUE(group.AutoBottomRange);
    group.SetBottomAxisRange(0, 5);
    EXPECT_FALSE(group.AutoBottomRange);
    EXPECT_EQ(trace.BottomAxis()->Maximum(), 10);  // not applied yet
    trace.ZoomRect(QRect(trace.ChartRect().center(), QSize(60, 40)));
    trace.UndoZoom();
    for (TChart* chart : {&trace, &dependence, &empty}) {
        EXPECT_EQ(chart->BottomAxis()->Minimum(), 0);
        EXPECT_EQ(chart->BottomAxis()->Maximum(), 5);
    }
    group.SetBottomAxisRange(3, 3);
    group.ApplyBottomAxisRange();
    EXPECT_EQ(empty.BottomAxis()->Minimum(), 3);
    EXPECT_EQ(empty.BottomAxis()->Maximum(), 3);
}

TEST_F(ZoomGroup, ScrollMovesTheOtherBottomAxesOnlyWhileSynchronized)
{
    const QRect r = trace.ChartRect();
    guitest::Drag(&trace, Qt::RightButton, r.center(), r.center() + QPoint(-60, 0));
    const double min = trace.BottomAxis()->Minimum();
    EXPECT_GT(min, 0.5);
    for (TChart* chart : {&dependence, &empty}) {
        EXPECT_DOUBLE_EQ(chart->BottomAxis()->Minimum(), min);
        EXPECT_NEAR(chart->BottomAxis()->Maximum(), min + 10, 1e-9);
    }
    EXPECT_EQ(ownScrolls, 0);
    // Vertical ranges of the others stay.
    EXPECT_DOUBLE_EQ(dependence.LeftAxis()->Maximum(), 10.5);

    group.Synchronize = false;
    guitest::Drag(&trace, Qt::RightButton, r.center(), r.center() + QPoint(-60, 0));
    EXPECT_GT(trace.BottomAxis()->Minimum(), min + 0.5);
    EXPECT_DOUBLE_EQ(dependence.BottomAxis()->Minimum(), min);
    const QRect z = trace.ChartRect();
    trace.ZoomRect(QRect(z.center(), QSize(40, 40)));
    EXPECT_FALSE(dependence.Zoomed());
}

TEST_F(ZoomGroup, ClearEmptiesEveryChartToZeroRanges)
{
    group.ClearCharts();
    for (TChart* chart : {&trace, &dependence, &empty}) {
        EXPECT_EQ(chart->Series(0)->Count(), 0);
        EXPECT_EQ(chart->BottomAxis()->Minimum(), 0);
        EXPECT_EQ(chart->BottomAxis()->Maximum(), 0);
        EXPECT_EQ(chart->LeftAxis()->Minimum(), 0);
        EXPECT_EQ(chart->LeftAxis()->Maximum(), 0);
    }
    EXPECT_EQ(group.GetChart(1), &dependence);
}

TEST(ChartZooming, ADeletedGroupHandsTheChartsTheirOwnHandlersBack)
{
    TChart chart;
    chart.resize(300, 200);
    chart.AddSeries(TSeriesKind::Line)->AddXY(0, 0);
    chart.Series(0)->AddXY(10, 10);
    int own = 0;
    chart.OnZoom = [&](TChart*) { ++own; };
    {
        TChartZooming group;
        group.AddChart(&chart, false);
        chart.ZoomRect(QRect(chart.ChartRect().center(), QSize(30, 30)));
        EXPECT_EQ(own, 1);
    }
    chart.ZoomRect(QRect(chart.ChartRect().center(), QSize(20, 20)));
    EXPECT_EQ(own, 2);
    // A chart deleted before its group is skipped.
    auto* early = new TChart;
    {
        TChartZooming group;
        group.AddChart(early, false);
        delete early;
    }
}
