#pragma once
// One series of a chart: its points with their own colours and labels, and
// how it is drawn (line, points, area or bars).

#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gui {

class TChart;

// Colour of a point that follows its series' colour.
inline const QColor clDefaultPointColor = QColor();

enum class TSeriesKind { Line, Point, Area, Bar };

// One series of a chart, owned by it. Values are kept as given; the chart
// draws them on its bottom (x) and left (y) axes.
class TChartSeries {
public:
    TChartSeries(TChart* chart, TSeriesKind kind);
    ~TChartSeries();
    TChartSeries(const TChartSeries&) = delete;
    TChartSeries& operator=(const TChartSeries&) = delete;

    TChart* ParentChart() const { return Chart; }
    TSeriesKind Kind() const { return FKind; }

    // Appends a point and returns its index.
    int AddXY(double x, double y, const QString& label = QString(), const QColor& color = clDefaultPointColor);
    // Overwrites a point in place; its colour and label stay.
    void SetXY(int index, double x, double y);
    void SetXValue(int index, double x);
    void SetYValue(int index, double y);
    // All points at once (x and y of one count): a trace of millions of
    // bins in one change. Own colours and labels stay when the count does,
    // and go otherwise.
    void SetValues(std::vector<double> x, std::vector<double> y);
    // The same from arrays of `count` values, copied into the series' own
    // storage: a trace drawn again at its bin count overwrites its values
    // in place and takes no new memory.
    void SetValues(const double* x, const double* y, std::size_t count);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(X.size()); }
    double XValue(int index) const { return X.at(static_cast<size_t>(index)); }
    double YValue(int index) const { return Y.at(static_cast<size_t>(index)); }
    const std::vector<double>& XValues() const { return X; }
    const std::vector<double>& YValues() const { return Y; }
    QString Label(int index) const;

    // The colour a point is drawn with: its own, else the series colour.
    QColor ValueColor(int index) const;
    void SetValueColor(int index, const QColor& color);
    bool HasOwnColor(int index) const;

    // Smallest and largest values; 0 for an empty series.
    double MinXValue() const;
    double MaxXValue() const;
    double MinYValue() const;
    double MaxYValue() const;

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);
    bool Active() const { return FActive; }
    void SetActive(bool active);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    // Line width in pixels (line series; the outline of areas). Widths the
    // configuration dialog offers and stored settings are held to; a very
    // wide pen makes every drawing crawl.
    static constexpr int MinWidth = 1;
    static constexpr int MaxWidth = 10;
    int Width() const { return FWidth; }
    void SetWidth(int width);
    bool ShowInLegend() const { return FShowInLegend; }
    void SetShowInLegend(bool show);

    // Point markers: always drawn by point series, optional on lines.
    bool PointerVisible() const { return FPointerVisible; }
    void SetPointerVisible(bool visible);
    int PointerSize() const { return FPointerSize; }
    void SetPointerSize(int pixels);

    // Area series: drawn as stairs (each value holds until the next x) or
    // straight; the outline has its own colour (invalid: the series colour).
    bool Stairs() const { return FStairs; }
    void SetStairs(bool stairs);
    QColor OutlineColor() const { return Outline; }
    void SetOutlineColor(const QColor& color);

    // Bar series: width of a bar in percent of the spacing of the x values.
    int BarWidthPercent() const { return FBarWidthPercent; }
    void SetBarWidthPercent(int percent);

    // Repaints the chart after a batch of changes.
    void Repaint();
    // Points the last drawing handed to the painter: a line over more
    // points than its plot has pixel columns draws at most four per column
    // (first, lowest, highest, last), bars one rectangle per column,
    // whatever the count it holds.
    int DrawnPoints() const { return FDrawnPoints; }

private:
    friend class TChart;
    friend class TSeriesPlottable;
    void Changed();
    // A change of the points or of their own colours.
    void ValuesChanged();
    // Throws std::out_of_range for an index without a point.
    void CheckIndex(int index) const;
    struct TBounds {
        double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
        // Whether any value is finite (else the extremes are 0).
        bool FiniteX = false, FiniteY = false;
        bool Ascending = true;
    };
    // The extremes of the values and whether x ascends, kept until the
    // next change.
    const TBounds& Bounds() const;

    TChart* Chart;
    TSeriesKind FKind;
    std::vector<double> X, Y;
    // Empty until a point gets its own colour or a label; then one per point.
    std::vector<QColor> Colors;
    std::vector<QString> Labels;
    mutable std::optional<TBounds> FBounds;
    // Counts the changes, so that drawings can keep what they derived.
    uint64_t Version = 1;
    int FDrawnPoints = 0;
    QString FTitle;
    bool FActive = true;
    QColor FColor = Qt::red;
    int FWidth = 1;
    bool FShowInLegend = true;
    bool FPointerVisible = false;
    int FPointerSize = 3;
    bool FStairs = false;
    QColor Outline;
    int FBarWidthPercent = 70;
    class TSeriesPlottable* Plottable = nullptr;
    bool InLegend = false;
};

}  // namespace gui
