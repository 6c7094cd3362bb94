#include "Markerfixture.h"

#include "Guitestmain.h"

#include <cmath>

using namespace markertest;

namespace {

// Rows (or columns) of a line of the image, inside a range, that hold the
// colour.
int CountInColumn(const QImage& image, int x, int from, int to, const QColor& color)
{
    return guitest::CountPixels(image, QRect(QPoint(x, from), QPoint(x, to)), color, 30);
}
int CountInRow(const QImage& image, int y, int from, int to, const QColor& color)
{
    return guitest::CountPixels(image, QRect(QPoint(from, y), QPoint(to, y)), color, 30);
}

}  // namespace

// The colour a translucent colour gives over an opaque one.
QColor Over(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

TEST_F(MarkerFixture, AnIntervalAndABandAreDrawnWhereTheirValuesAre)
{
    series->SetColor(Qt::darkBlue);
    TInterval* interval = manager.AddInterval();
    interval->SetLimits(0, 20, false);
    interval->SetInterval(5, 12.5);
    TVInterval* band = manager.AddVInterval();
    band->SetLimits(0, 10, false);
    band->SetMin(2);
    band->TopMarker()->SetMValue(7.5);
    band->SetMin(2);

    // On the grey plot of the program's default chart look, and on the
    // white plot of a new chart.
    for (const QColor back : {QColor(0x80, 0x80, 0x80), QColor(Qt::white)}) {
        chart.SetBackColor(back);
        const QImage image = chart.ToImage();
        const QString name = back == Qt::white ? "white" : "grey";
        ASSERT_FALSE(guitest::SavePicture(image, "markers-interval-and-band-" + name + ".png").isEmpty());
        // Close-ups of the glyphs, for the eye.
        const auto closeUp = [&](const QPoint& centre, const QString& what) {
            const QImage part = image.copy(QRect(centre - QPoint(30, 20), QSize(60, 40)));
            guitest::SavePicture(part.scaled(360, 240), "markers-closeup-" + what + "-" + name + ".png");
        };
        closeUp(QPoint(interval->GetX(), interval->y()), "min");
        closeUp(QPoint(band->x(), band->GetY()), "band-min");

        const QRect r = chart.ChartRect();
        const QColor line = manager.LineColor();
        const QColor shadow = Over(LineShadowColor(line), back);
        // Each vertical line stands on the pixel of its value (from the plot
        // rectangle and the axis range), dashed over the plot's height, its
        // dark companion one column to the left.
        for (double value : {5.0, 12.5}) {
            const int x = static_cast<int>(std::lround(XPixel(value)));
            const int top = r.top() + 1, bottom = r.bottom() - 1;
            const int dark = CountInColumn(image, x - 1, top, bottom, shadow);
            EXPECT_GT(dark, r.height() / 3) << name.toStdString() << " " << value;
            EXPECT_LT(dark, r.height() * 2 / 3) << name.toStdString() << " " << value << ": dashed, not solid";
            EXPECT_LT(CountInColumn(image, x - 3, top, bottom, shadow), r.height() / 10) << value;
            EXPECT_LT(CountInColumn(image, x + 2, top, bottom, shadow), r.height() / 10) << value;
            if (back != line) {
                const int onLine = CountInColumn(image, x, top, bottom, line);
                EXPECT_GT(onLine, r.height() / 3) << value;
                EXPECT_LT(onLine, r.height() * 2 / 3) << value;
                EXPECT_LT(CountInColumn(image, x + 2, top, bottom, line), r.height() / 10) << value;
            }
        }
        for (double value : {2.0, 7.5}) {
            const int y = static_cast<int>(std::lround(YPixel(value)));
            const int left = r.left() + 1, right = r.right() - 1;
            EXPECT_GT(CountInRow(image, y - 1, left, right, shadow), r.width() / 3) << value;
            EXPECT_LT(CountInRow(image, y - 3, left, right, shadow), r.width() / 10) << value;
            EXPECT_LT(CountInRow(image, y + 2, left, right, shadow), r.width() / 10) << value;
            if (back != line) {
                EXPECT_GT(CountInRow(image, y, left, right, line), r.width() / 3) << value;
            }
        }
        // The glyphs sit below the plot (interval) and left of it (band),
        // the straight side on the value, clear of the axis labels.
        EXPECT_EQ(interval->geometry().right(), interval->GetX());
        EXPECT_EQ(interval->RightMarker()->geometry().left(), interval->RightMarker()->GetX());
        EXPECT_EQ(interval->y(), r.bottom() + 3);
        EXPECT_EQ(band->geometry().right() + 2, r.left());
        EXPECT_EQ(band->geometry().top(), band->GetY());
        EXPECT_EQ(band->TopMarker()->geometry().bottom(), band->TopMarker()->GetY());
        EXPECT_GE(chart.BottomAxis()->LabelsGap(), interval->height());
        EXPECT_GE(chart.LeftAxis()->LabelsGap(), band->width());
    }
}
