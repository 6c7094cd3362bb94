#pragma once
// How a chart series is drawn on the plot. Only the chart and its series use
// it; windows go through TChartSeries.

#include "gui/Chartseries.h"

#include <qcustomplot.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace gui {

// Drawing of one series. QCustomPlot's own graphs cannot colour single points
// and have no stairs with an outline colour, so each series draws itself.
class TSeriesPlottable : public QCPAbstractPlottable {
public:
    TSeriesPlottable(TChartSeries* series, QCPAxis* keyAxis, QCPAxis* valueAxis)
        : QCPAbstractPlottable(keyAxis, valueAxis), Series(series)
    {
        setSelectable(QCP::stNone);
    }

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }

    QCPRange getKeyRange(bool& found, QCP::SignDomain domain) const override { return Range(Series->X, found, domain); }
    QCPRange getValueRange(bool& found, QCP::SignDomain domain, const QCPRange&) const override
    {
        return Range(Series->Y, found, domain);
    }

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    static QCPRange Range(const std::vector<double>& values, bool& found, QCP::SignDomain domain)
    {
        found = false;
        QCPRange range;
        for (double v : values) {
            if ((domain == QCP::sdPositive && v <= 0) || (domain == QCP::sdNegative && v >= 0)) continue;
            if (!found) {
                range = QCPRange(v, v);
                found = true;
            } else
                range.expand(v);
        }
        return range;
    }
    QPointF Pixel(size_t i) const
    {
        return QPointF(mKeyAxis->coordToPixel(Series->X[i]), mValueAxis->coordToPixel(Series->Y[i]));
    }
    // Pixel row of the value 0, or of the axis bottom when 0 cannot be drawn.
    double BaseLine() const
    {
        const QCPRange range = mValueAxis->range();
        double base = 0;
        if (mValueAxis->scaleType() == QCPAxis::stLogarithmic || base < range.lower)
            base = range.lower;
        else if (base > range.upper)
            base = range.upper;
        return mValueAxis->coordToPixel(base);
    }
    void DrawLine(QCPPainter* painter) const;
    // The points to draw: in ascending order those over the plot and one
    // beyond each end (where a line leaves it); otherwise all of them.
    std::pair<size_t, size_t> VisiblePoints() const;
    // The key axis's pixels on its linear scale: pixel = Origin + (x -
    // Lower) * Scale. Not Linear on a log scale or without a width.
    struct TKeyScale {
        double Lower = 0, Origin = 0, Scale = 0;
        bool Linear = false;
        double Pixel(double x) const { return Origin + (x - Lower) * Scale; }
    };
    TKeyScale KeyScale() const;
    // Whether the points from `begin` to `end` are drawn by pixel columns:
    // ascending on a linear scale, at least four per column. Lines and bars
    // share this rule and the columns below, so both draw as fast as the
    // plot is wide, whatever the count they hold.
    bool DrawnByColumns(size_t begin, size_t end, const TKeyScale& key) const;
    // Some point has a colour of its own.
    bool HasOwnColors() const
    {
        return std::any_of(Series->Colors.begin(), Series->Colors.end(), [](const QColor& c) { return c.isValid(); });
    }
    // The pixels the line passes through; with `colors`, the colour of the
    // segment that leads to each. A point without a value (NaN) breaks the
    // line: a NaN pixel stands between the runs it separates.
    QVector<QPointF> LinePoints(QVector<QColor>* colors = nullptr) const;
    // The points of a long trace that each pixel column keeps (first,
    // lowest, highest, last, and the one whose colour it shows), for the
    // points from `begin` to `end` on the key axis's linear scale.
    void FindColumns(size_t begin, size_t end, double origin, double scale, bool colors) const;
    struct TColumn {
        size_t First, Low, High, Last, Colored;
        bool AfterGap;  // points without a value lie between it and the column before
    };
    // What the columns were found for: the series' values, the key range
    // and its pixels; a drawing with another value range reuses them.
    struct TColumnsKey {
        uint64_t Version = 0;
        double Lower = 0, Upper = 0, Origin = 0, Scale = 0;
        bool Colors = false;
        bool operator==(const TColumnsKey&) const = default;
    };
    mutable TColumnsKey ColumnsKey;
    mutable std::vector<TColumn> Columns;
    // The columns of the points from `begin` to `end`, found again only when
    // the values, the key range or its pixels changed.
    const std::vector<TColumn>& ColumnsOf(size_t begin, size_t end, const TKeyScale& key, bool colors) const;
    void DrawPointers(QCPPainter* painter) const;
    void DrawArea(QCPPainter* painter) const;
    void DrawBars(QCPPainter* painter) const;

    TChartSeries* Series;
};

}  // namespace gui
