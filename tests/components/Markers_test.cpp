/*
 * Tests how the interval manager's markers move, clamp and draw on the fixture's chart of 0..20 by
 * 0..10. IntervalDrag and BandDrag each add one unit in SetUp and record every change callback as
 * a (sender, isMin) pair, so a test can check which unit reported and for which end. Marker drags
 * go through DragMarker, so the moving marker gets every move. Zoom and scroll come from mouse
 * events sent to the chart itself. The last tests check anchor arithmetic, dash segments and glyph
 * pixels without using the manager.
 */
#include "Markerfixture.h"

#include "components/Glyphs.h"
#include "components/Stealth.h"
#include "rtl/Numbertext.h"

#include <QCoreApplication>

#include <cmath>

using namespace markertest;

namespace {

// Fixture whose one interval has limits 0..20 and ends at 4 and 10; a refused or ignored change
// must leave exactly these two values.
class IntervalDrag : public MarkerFixture {
protected:
    void SetUp() override
    {
        MarkerFixture::SetUp();
        interval = manager.AddInterval();
        ASSERT_NE(interval, nullptr);
        // The limits are set before the ends, so 4..10 lies inside them when SetInterval runs.
        interval->SetLimits(0, 20, false);
        interval->SetInterval(4, 10);
        // The handlers are installed only after the values are set, so the setup's own changes are
        // never recorded and both vectors start empty in each test.
        interval->SetOnChange([this](QObject* sender, bool isMin) { changes.push_back(Record(sender, isMin)); });
        interval->SetOnAfterChange(
            [this](QObject* sender, bool isMin) { afterChanges.push_back(Record(sender, isMin)); });
        // Repaint places the markers on the pixels of 4 and 10 before any test reads GetX or
        // drags.
        chart.Repaint();
    }

    TInterval* interval = nullptr;
    // changes gets every OnChange call made during a drag; afterChanges gets the OnAfterChange
    // calls, one per release.
    std::vector<TChangeRecord> changes, afterChanges;
};

}  // namespace

TEST_F(IntervalDrag, LimitsMoveTheEndsOnlyWhenTheyMakeARange)
{
    // Passing true here still leaves auto limits off, on the interval and on its right marker
    // alike.
    interval->SetLimits(0, 12.5, true);
    EXPECT_EQ(interval->GetMin(), 0);
    EXPECT_EQ(interval->GetMax(), 12.5);
    EXPECT_FALSE(interval->UseAutoLimits());
    EXPECT_FALSE(interval->RightMarker()->UseAutoLimits());

    interval->SetInterval(3, 7);
    // Equal limits make no range, so this call changes neither the ends 3 and 7 nor the limits 0
    // and 12.5 set above.
    interval->SetLimits(5, 5, true);
    EXPECT_EQ(interval->GetMin(), 3);
    EXPECT_EQ(interval->GetMax(), 7);
    EXPECT_EQ(interval->LeftLimit(), 0);
    EXPECT_EQ(interval->RightLimit(), 12.5);

    struct Case {
        double min, max;
        double expectedMin, expectedMax;
    };
    // Each case sets the ends under wide limits and then narrows the limits to 2..8. For 1..6 the
    // min is pulled up to 2 and 6 stays. 9..10 lies wholly above the limits, so the ends take 2
    // and 8. 3..7 already fits and is unchanged.
    const Case cases[] = {{1, 6, 2, 6}, {9, 10, 2, 8}, {3, 7, 3, 7}};
    for (const Case& c : cases) {
        interval->SetLimits(0, 20, false);
        interval->SetInterval(c.min, c.max);
        interval->SetLimits(2, 8, false);
        EXPECT_EQ(interval->GetMin(), c.expectedMin) << c.min << ".." << c.max;
        EXPECT_EQ(interval->GetMax(), c.expectedMax) << c.min << ".." << c.max;
    }
    EXPECT_TRUE(messages.Boxes.empty());
    EXPECT_TRUE(changes.empty()) << "values set by code fire nothing";
}

TEST_F(IntervalDrag, MinAboveMaxIsRefusedWithAMessage)
{
    // Min above max is refused with one error box, and the ends keep the fixture's 4 and 10.
    interval->SetInterval(3, 1);
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Min > Max");
    EXPECT_EQ(messages.Boxes[0].Caption, "Error");
    EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Error);
    EXPECT_EQ(messages.Boxes[0].Buttons, rtl::TMsgButtons::Ok);
    EXPECT_EQ(interval->GetMin(), 4);
    EXPECT_EQ(interval->GetMax(), 10);
    // Each end alone refuses to pass the other.
    interval->SetMin(11);
    interval->SetMax(3);
    EXPECT_EQ(interval->GetMin(), 4);
    EXPECT_EQ(interval->GetMax(), 10);
}

TEST_F(IntervalDrag, DraggingMaxLeftOfMinStopsAtMin)
{
    TRightMarker* max = interval->RightMarker();
    // 200 pixels to the left is far past the min at 4, so the max stops at the min instead of
    // crossing it. Every move reports with isMin false, and the release reports once.
    DragMarker(max, QPoint(-200, 0));
    EXPECT_EQ(interval->GetMax(), interval->GetMin());
    EXPECT_EQ(interval->GetMin(), 4);
    ASSERT_FALSE(changes.empty());
    for (const TChangeRecord& change : changes) EXPECT_EQ(change, Record(interval, false));
    ASSERT_EQ(afterChanges.size(), 1u);
    EXPECT_EQ(afterChanges[0], Record(interval, false));
    // The marker stands on its value, with its line.
    EXPECT_EQ(max->GetX(), chart.BottomAxis()->CalcPosValue(4));
    // The marker's line stands one column left of the marker's point.
    EXPECT_EQ(max->Line()->x() + 1, max->GetX());
}

TEST_F(IntervalDrag, DraggingMinRightOfMaxStopsAtMax)
{
    // A drag on the interval itself moves its min end. 300 pixels overshoots the max at 10, so the
    // min stops at 10, and the last change names the min end.
    DragMarker(interval, QPoint(300, 0));
    EXPECT_EQ(interval->GetMin(), 10);
    EXPECT_EQ(interval->GetMax(), 10);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), Record(interval, true));
    ASSERT_EQ(afterChanges.size(), 1u);
    EXPECT_EQ(afterChanges[0], Record(interval, true));
}

TEST_F(IntervalDrag, ADragPutsTheValueUnderTheMouse)
{
    const int from = interval->GetX();
    DragMarker(interval, QPoint(30, 0));
    const int to = from + 30;
    EXPECT_EQ(interval->GetX(), to);
    // The value of the pixel, from the axis range and the plot rectangle.
    const QRect r = chart.ChartRect();
    // The test takes the axis as 0..20, so one pixel is worth 20/width units; on a 400-pixel plot
    // that is 0.05. The tolerance of one pixel's worth absorbs rounding.
    const double perPixel = 20.0 / r.width();
    const double expected = (to - r.left()) * perPixel;
    EXPECT_NEAR(interval->GetMin(), expected, perPixel);
    EXPECT_EQ(interval->RightMarker()->GetX(), chart.BottomAxis()->CalcPosValue(10));
    // The tooltip shows the new min as FloatToStr writes it, so it follows the drag.
    EXPECT_EQ(interval->toolTip().toStdString(), rtl::FloatToStr(interval->GetMin()));
}

TEST_F(IntervalDrag, OnlyAPlainLeftDragMovesAMarker)
{
    struct Case {
        Qt::MouseButtons held;
        Qt::KeyboardModifiers modifiers;
    };
    // A left drag with the right button also held, and left drags with Shift or with Control; none
    // of them may move the min or fire OnChange.
    const Case cases[] = {{Qt::LeftButton | Qt::RightButton, Qt::NoModifier},
                          {Qt::LeftButton, Qt::ShiftModifier},
                          {Qt::LeftButton, Qt::ControlModifier}};
    for (const Case& c : cases) {
        DragMarker(interval, QPoint(40, 0), 4, c.held, c.modifiers);
        EXPECT_EQ(interval->GetMin(), 4);
    }
    // The three releases still give three OnAfterChange calls.
    EXPECT_TRUE(changes.empty());
    // The release still reports, as after a click.
    EXPECT_EQ(afterChanges.size(), 3u);

    // With SetMovable(false), even a plain left drag on the right marker leaves the max at 10.
    interval->SetMovable(false);
    DragMarker(interval->RightMarker(), QPoint(-40, 0));
    EXPECT_EQ(interval->GetMax(), 10);
}

TEST_F(IntervalDrag, ZoomAndScrollMoveTheMarkersWithTheirValues)
{
    // The ends 6..9 are chosen so that zooming up to 10 keeps both ends in view, and scrolling the
    // left edge to 7.5 drops only the 6.
    interval->SetInterval(6, 9);
    const QRect r = chart.ChartRect();
    // Lines let the mouse through to the chart; only the glyphs take it.
    const QPoint onLine(interval->GetX(), r.center().y());
    EXPECT_TRUE(interval->Line()->geometry().contains(onLine));
    EXPECT_NE(chart.childAt(onLine), interval->Line());
    EXPECT_EQ(chart.childAt(interval->geometry().center()), interval);
    // Zoom on the left half of the plot: Max (9) stays, 12 would not.
    const QPoint from(r.left() + 5, r.top() + 5);
    // A left drag on the chart from near the plot's top-left corner to the bottom at the pixel of
    // 10 zooms onto the left half.
    const QPoint to(static_cast<int>(XPixel(10)), r.bottom() - 5);
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(chart.Zoomed());
    // After the zoom, each marker must stay visible within one pixel of its value's new pixel, and
    // its line must follow it.
    for (TMarker* marker : {static_cast<TMarker*>(interval), static_cast<TMarker*>(interval->RightMarker())}) {
        EXPECT_TRUE(marker->isVisible());
        EXPECT_NEAR(marker->GetX(), XPixel(marker->MValue()), 1.0);
        EXPECT_EQ(marker->Line()->x() + 1, marker->GetX());
    }

    // Scroll until 7.5 is the left end: 6 leaves the visible range, so Min
    // hides with its line, and Max stays.
    const QPoint start = chart.ChartRect().center();
    // The pixel distance from the axis minimum to 7.5 is how far a right-button drag must pull the
    // content left; the move is sent directly, with only the right button held.
    const QPoint end = start - QPoint(static_cast<int>(XPixel(7.5) - XPixel(chart.BottomAxis()->Minimum())), 0);
    QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, end, chart.mapToGlobal(end), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    QTest::mouseRelease(&chart, Qt::RightButton, Qt::NoModifier, end);
    // These bounds prove the scroll happened: the axis now starts between the min at 6 and the max
    // at 9.
    ASSERT_GT(chart.BottomAxis()->Minimum(), 6);
    ASSERT_LT(chart.BottomAxis()->Minimum(), 9);
    EXPECT_FALSE(interval->isVisible());
    EXPECT_FALSE(interval->Line()->isVisible());
    EXPECT_TRUE(interval->RightMarker()->isVisible());
    EXPECT_NEAR(interval->RightMarker()->GetX(), XPixel(9), 1.0);

    // UndoZoom restores the full range, so the min and its line show again at 6's pixel. Neither
    // the zoom nor the scroll fired OnChange.
    chart.UndoZoom();
    EXPECT_TRUE(interval->isVisible());
    EXPECT_TRUE(interval->Line()->isVisible());
    EXPECT_NEAR(interval->GetX(), XPixel(6), 1.0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(IntervalDrag, AReplotCausesNoCascadeOfReplots)
{
    int draws = 0;
    QObject::connect(&chart, &gui::TChart::AfterDraw, [&draws] { ++draws; });
    // settle runs pending events five times, so queued repaints happen before the draws are
    // counted.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    settle();
    draws = 0;
    // The manager's Stealth counts its paints; one Repaint must add exactly one paint and one
    // AfterDraw.
    const int placed = manager.Stealth()->PaintCount();
    chart.Repaint();
    settle();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(manager.Stealth()->PaintCount(), placed + 1);

    // Changing limits asks for one drawing.
    draws = 0;
    // A change of limits must ask for exactly one drawing, not one per moved marker.
    interval->SetLimits(1, 15, false);
    settle();
    EXPECT_EQ(draws, 1);

    // A resize draws the chart as often as it draws a twin without markers.
    gui::TChart twin;
    // A twin chart with one point and no markers is the baseline. Both charts are resized to 520
    // wide, so the markers must add no extra drawings, and the min must move to 4's new pixel.
    twin.resize(chart.size());
    twin.AddSeries(gui::TSeriesKind::Line)->AddXY(0, 0);
    twin.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&twin));
    settle();
    int twinDraws = 0;
    QObject::connect(&twin, &gui::TChart::AfterDraw, [&twinDraws] { ++twinDraws; });
    draws = 0;
    chart.resize(520, 360);
    twin.resize(520, 360);
    settle();
    EXPECT_GE(twinDraws, 1);
    EXPECT_EQ(draws, twinDraws);
    EXPECT_NEAR(interval->GetX(), XPixel(4), 1.0);

    // A drag moves widgets only; the chart is not drawn again.
    draws = 0;
    // A drag moves only the marker widgets, so AfterDraw must not fire.
    DragMarker(interval->RightMarker(), QPoint(-20, 0));
    settle();
    EXPECT_EQ(draws, 0);
}

TEST_F(MarkerFixture, AnchorsPickThePointOfTheMarker)
{
    TMarker* marker = new TMarker(&manager);
    manager.AddUnit(marker);
    marker->resize(10, 10);
    marker->move(100, 50);
    // The marker is 10 by 10 at x 100. The centre anchor gives GetX 100 + 5 = 105, and SetX(105)
    // moves it back to x 100. The end anchor gives 100 + 9 = 109.
    marker->SetAnchorX(TCustomMarker::AnchorCentre);
    EXPECT_EQ(marker->GetX(), 105);
    marker->SetX(105);
    EXPECT_EQ(marker->x(), 100);
    marker->SetAnchorX(TCustomMarker::AnchorEnd);
    EXPECT_EQ(marker->GetX(), 109);
    // With an anchor of 7, GetX gives 0 and SetX leaves the widget at x 100.
    marker->SetAnchorX(7);
    EXPECT_EQ(marker->GetX(), 0);
    marker->SetX(3);
    EXPECT_EQ(marker->x(), 100);
}

TEST_F(MarkerFixture, HidingAUnitHidesItsChildrenAndShowingShowsWhatIsInRange)
{
    TInterval* interval = manager.AddInterval();
    interval->SetLimits(0, 30, false);
    interval->SetInterval(5, 25);  // 25 lies beyond the data's 20: not visible
    chart.Repaint();
    EXPECT_TRUE(interval->isVisible());
    EXPECT_FALSE(interval->RightMarker()->isVisible());

    // Hiding the interval hides four units: the interval, its line, its right marker and that
    // marker's line. Showing it again shows only what lies in the visible range, so the right
    // marker at 25 and its line stay hidden.
    interval->SetDisplayed(false);
    for (TUnit* unit : std::initializer_list<TUnit*>{interval, interval->Line(), interval->RightMarker(),
                                                     interval->RightMarker()->Line()}) {
        EXPECT_FALSE(unit->Displayed());
        EXPECT_FALSE(unit->isVisible());
    }
    interval->SetDisplayed(true);
    EXPECT_TRUE(interval->isVisible());
    EXPECT_TRUE(interval->Line()->isVisible());
    EXPECT_FALSE(interval->RightMarker()->isVisible());
    EXPECT_FALSE(interval->RightMarker()->Line()->isVisible());
}

TEST_F(MarkerFixture, NewMarkersStartAtTheDataLimitsAndFollowAutoLimits)
{
    TInterval* interval = manager.AddInterval();
    // A fresh interval uses auto limits and starts at the data's 0 and 20.
    EXPECT_TRUE(interval->UseAutoLimits());
    EXPECT_EQ(interval->GetMin(), 0);
    EXPECT_EQ(interval->GetMax(), 20);
    interval->SetLimits(2, 8, true);
    // AutoLimits drops the limits 2..8 set just before and returns the ends to 0 and 20.
    interval->AutoLimits();
    EXPECT_TRUE(interval->UseAutoLimits());
    EXPECT_EQ(interval->GetMin(), 0);
    EXPECT_EQ(interval->GetMax(), 20);
    // A value outside the data's range is pulled in when it is set.
    interval->SetMax(35);
    // Under auto limits, a max of 35 is pulled back to the data's 20.
    EXPECT_EQ(interval->GetMax(), 20);
}

namespace {

class BandDrag : public MarkerFixture {
protected:
    void SetUp() override
    {
        MarkerFixture::SetUp();
        band = manager.AddVInterval();
        ASSERT_NE(band, nullptr);
        // The band's limits are set to 0..10, which matches the y range of the data.
        band->SetLimits(0, 10, true);
        band->SetMin(3);
        band->TopMarker()->SetMValue(7);
        band->SetMin(3);
        // Only the band's own OnChange is installed here; topChanges stays empty until a test
        // gives the top marker a handler of its own.
        band->SetOnChange([this](QObject* sender, bool isMin) { bandChanges.push_back(Record(sender, isMin)); });
        chart.Repaint();
    }

    TVInterval* band = nullptr;
    std::vector<TChangeRecord> bandChanges, topChanges;
};

}  // namespace

TEST_F(BandDrag, DraggingTheTopMarkerCallsOnlyItsOwnHandler)
{
    TTopMarker* top = band->TopMarker();
    EXPECT_EQ(band->GetMin(), 3);
    EXPECT_EQ(band->GetMax(), 7);
    // Dragging the top marker 30 pixels up raises the max above 7, and the marker stays on its
    // value's pixel.
    DragMarker(top, QPoint(0, -30));
    EXPECT_GT(band->GetMax(), 7);
    EXPECT_NEAR(top->GetY(), YPixel(band->GetMax()), 1.0);
    EXPECT_TRUE(bandChanges.empty()) << "the band does not pass its handler on";

    top->SetOnChange([this](QObject* sender, bool isMin) { topChanges.push_back(Record(sender, isMin)); });
    // 300 pixels down overshoots the min, so the max stops at the min. The top marker's handler
    // reports with the band as sender and isMin false.
    DragMarker(top, QPoint(0, 300));
    EXPECT_EQ(band->GetMax(), band->GetMin());
    ASSERT_FALSE(topChanges.empty());
    for (const TChangeRecord& change : topChanges) EXPECT_EQ(change, Record(band, false));
    EXPECT_TRUE(bandChanges.empty());

    // The band's own marker reports on its own handler, and a release
    // fires nothing.
    const size_t before = topChanges.size();
    // Dragging the band itself moves its min marker down, below 3.
    DragMarker(band, QPoint(0, 40));
    EXPECT_LT(band->GetMin(), 3);
    ASSERT_FALSE(bandChanges.empty());
    EXPECT_EQ(bandChanges.back(), Record(band, true));
    EXPECT_EQ(topChanges.size(), before);
}

TEST_F(BandDrag, LimitsOfTheVisibleRangeKeepValuesInsideAndSendMaxToTheTop)
{
    band->SetLimits(0, 20, false);
    band->TopMarker()->SetMValue(15);
    // Limits equal to the left axis's range keep the min of 3 and pull the max of 15 down to the
    // axis maximum.
    band->SetLimits(chart.LeftAxis()->Minimum(), chart.LeftAxis()->Maximum(), false);
    EXPECT_EQ(band->GetMin(), 3);
    EXPECT_EQ(band->GetMax(), chart.LeftAxis()->Maximum());
}

TEST_F(BandDrag, ALevelMarkerReturnsTo10PixelsAtTheNextDrawing)
{
    // A level marker resized to 16 by 16 is back to 10 by 10 after the next Repaint, with its GetX
    // two pixels left of the plot.
    TVMarker* level = new TVMarker(&manager);
    manager.AddUnit(level);
    level->resize(16, 16);
    chart.Repaint();
    EXPECT_EQ(level->size(), QSize(10, 10));
    EXPECT_EQ(level->GetX() + 2, chart.ChartRect().left());
    // The band keeps the manager's size.
    EXPECT_EQ(band->size(), QSize(manager.MarkerSize(), manager.MarkerSize()));
}

TEST(MarkerLines, DashPatternsCoverTheRowsTheirPeriodGives)
{
    // Length 100 with period 5 gives 20 periods of one dash each. The first dash runs down from
    // the top row 99.
    const auto dashes = DashSegments(lsDash, 100, 5);
    ASSERT_EQ(dashes.size(), 20u);
    EXPECT_EQ(dashes[0].From, 99);
    EXPECT_EQ(dashes[0].To, 96);  // rows 99, 98, 97
    EXPECT_EQ(DashSegments(lsUnVisible, 100, 5).size(), 0u);
    const auto solid = DashSegments(lsSolid, 100, 5);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(solid[0].From, 1);
    EXPECT_EQ(solid[0].To, 99);
    // Dots step downward one period at a time: the second dot covers rows 89 to 90.
    const auto dots = DashSegments(lsDot, 100, 10);
    ASSERT_EQ(dots.size(), 10u);
    EXPECT_EQ(dots[1].From, 89);
    EXPECT_EQ(dots[1].To, 90);
    // Dash-dot gives two segments per period, so 10 periods give 20.
    const auto dashDot = DashSegments(lsDashDot, 100, 10);
    ASSERT_EQ(dashDot.size(), 20u);
    EXPECT_EQ(dashDot[0].From, 93);  // the dot, 0.6 periods up
    EXPECT_EQ(dashDot[1].From, 99);
    EXPECT_EQ(dashDot[1].To, 95);
    // A period of 0 cannot hang the drawing.
    EXPECT_EQ(DashSegments(lsDash, 10, 0).size(), 9u);
}

TEST(MarkerGlyphs, TheStraightSideStandsOnTheValue)
{
    const QColor key = Qt::blue, fill = QColor(0xF0, 0xF0, 0xF0);
    // The glyphs are drawn at sizes 10, 15 and 20, and each one's straight side must lie on the
    // edge that faces its value.
    for (int n : {10, 15, 20}) {
        const QImage left = DrawLeftMarkerImage(n, key, fill);
        const QImage right = DrawRightMarkerImage(n, key, fill);
        const QImage bottom = DrawBottomMarkerImage(n, key, fill);
        const QImage top = DrawTopMarkerImage(n, key, fill);
        // The left glyph's straight side is its last column, drawn black, and the right glyph's is
        // its first column, drawn white. The bottom glyph's top row is white and the top glyph's
        // bottom row is black. Corners outside the triangle keep the key colour.
        EXPECT_EQ(left.pixelColor(n - 1, n / 2), QColor(Qt::black)) << n;
        EXPECT_EQ(left.pixelColor(n - 2, n - 3), fill) << n;
        EXPECT_EQ(left.pixelColor(0, n - 1), key) << n;
        EXPECT_EQ(right.pixelColor(0, n / 2), QColor(Qt::white)) << n;
        EXPECT_EQ(right.pixelColor(1, n - 3), fill) << n;
        EXPECT_EQ(right.pixelColor(n - 1, n / 2), key) << n;
        EXPECT_EQ(bottom.pixelColor(n / 2, 0), QColor(Qt::white)) << n;
        EXPECT_EQ(bottom.pixelColor(2, 1), fill) << n;
        EXPECT_EQ(bottom.pixelColor(n / 2, n - 1), key) << n;
        EXPECT_EQ(top.pixelColor(n / 2, n - 1), QColor(Qt::black)) << n;
        EXPECT_EQ(top.pixelColor(2, n - 2), fill) << n;
        EXPECT_EQ(top.pixelColor(n / 2, 0), key) << n;
        // The fill stays inside the triangle.
        EXPECT_EQ(left.pixelColor(0, 0), key) << n;
        EXPECT_EQ(top.pixelColor(n - 1, 0), key) << n;
    }
    // Every resource glyph is 10 by 10 with the same colour in its bottom-left pixel.
    for (const char* name : {"BMPMARKER", "BMPLEFTMARKER", "BMPRIGHTMARKER", "BMPBOTTOMMARKER", "BMPTOPMARKER"}) {
        const QImage glyph = ResourceGlyph(name);
        EXPECT_EQ(glyph.size(), QSize(10, 10)) << name;
        EXPECT_EQ(glyph.pixelColor(0, 9), QColor(0, 128, 0)) << name;
    }
}
