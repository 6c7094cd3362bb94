#pragma once
// The chart every window draws with: series of a few kinds, four axes with
// logical ranges, titles, colours, a legend, and the mouse rules users know
// from the program (left drag down-right zooms, left drag up-left undoes the
// zoom, right drag scrolls, a right click without a drag opens the popup).
// QCustomPlot only paints; ranges, labels and zoom state are kept here so
// that every window behaves the same and a range of 0..0 reads back as 0..0.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QCPTextElement;
class QMenu;
class QRubberBand;

namespace gui {

class TChart;
class TChartAxis;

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

enum class TAxisPlace { Bottom, Left, Top, Right };

struct TTickLabel {
    QString Text;
    QRect Rect;
};

// One axis. Its range is logical: whatever was set reads back, also an
// empty range; only the drawing widens a range the plot cannot show.
class TChartAxis {
public:
    TChartAxis(TChart* chart, TAxisPlace place, QCPAxis* axis);
    ~TChartAxis();

    TAxisPlace Place() const { return FPlace; }
    bool Horizontal() const { return FPlace == TAxisPlace::Bottom || FPlace == TAxisPlace::Top; }

    double Minimum() const { return Min; }
    double Maximum() const { return Max; }
    // Sets both ends; throws rtl::Exception when min > max. Switches the
    // automatic range off.
    void SetMinMax(double min, double max);
    // Automatic: the range follows the data of the chart's active series.
    // The two ends can also follow the data one at a time.
    bool Automatic() const { return AutoMin && AutoMax; }
    void SetAutomatic(bool automatic);
    bool AutomaticMinimum() const { return AutoMin; }
    void SetAutomaticMinimum(bool automatic);
    bool AutomaticMaximum() const { return AutoMax; }
    void SetAutomaticMaximum(bool automatic);
    // With an automatic maximum, the drawing reaches this fraction of the
    // range above the largest value and on to a round value; Maximum()
    // still reads the data's.
    double Headroom() const { return FHeadroom; }
    void SetHeadroom(double fraction);
    // Moves the range by delta without changing its width. With checkLimits
    // the range stays inside the data range.
    void Scroll(double delta, bool checkLimits);

    bool Logarithmic() const { return FLogarithmic; }
    void SetLogarithmic(bool logarithmic);
    // Desired distance of labels; 0 lets the axis choose.
    double Increment() const { return FIncrement; }
    void SetIncrement(double increment);
    // The increment the axis chooses by itself for its current range.
    double CalcIncrement() const;
    // Minimum gap between labels in percent; kept for the settings store.
    int LabelsSeparation() const { return FLabelsSeparation; }
    void SetLabelsSeparation(int percent);
    // Float pattern of the labels ("#0.###", "0.0###e+00;-0.0###e+00;0").
    QString LabelFormat() const { return Format; }
    void SetLabelFormat(const QString& pattern);
    // With `decimals`, the pattern shows at least that many digits after
    // the point (the labels of a step of 0.0025 need four).
    QString FormatLabel(double value, int decimals = 0) const;
    // Width in pixels the label of a value needs.
    int LabelWidth(double value) const;
    // The tick labels as drawn, with their places in the chart widget.
    std::vector<TTickLabel> TickLabels() const;
    // Width reserved for the labels; 0 lets the chart choose.
    int LabelsSize() const { return FLabelsSize; }
    void SetLabelsSize(int pixels);
    // Room in pixels kept free between the axis line and its labels, where
    // the markers of the chart tools sit; 0 unless a tool asks for it.
    int LabelsGap() const { return FLabelsGap; }
    void SetLabelsGap(int pixels);

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);
    // The title as the chart draws it: whole, its first part or none on a
    // chart too low for it; on a chart that keeps readable, the left title
    // written across above the axis counts too.
    QString ShownTitle() const;
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    QColor GridColor() const { return FGridColor; }
    void SetGridColor(const QColor& color);
    bool GridVisible() const { return FGridVisible; }
    void SetGridVisible(bool visible);
    QFont LabelFont() const;
    void SetLabelFont(const QFont& font);
    QColor LabelFontColor() const { return LabelColor; }
    void SetLabelFontColor(const QColor& color);
    QColor TitleColor() const { return FTitleColor; }
    void SetTitleColor(const QColor& color);

    // Value <-> pixel in the chart widget's coordinates.
    int CalcPosValue(double value) const;
    double CalcPosPoint(int pixel) const;

private:
    friend class TChart;
    void ApplyToPlot();
    void ApplyLook();

    TChart* Chart;
    TAxisPlace FPlace;
    QCPAxis* Axis;
    double Min = 0, Max = 0;
    bool AutoMin = true, AutoMax = true;
    bool FLogarithmic = false;
    double FHeadroom = 0;
    double FIncrement = 0;
    int FLabelsSeparation = 10;
    QString Format = QStringLiteral("#,##0.###");
    int FLabelsSize = 0;
    int FLabelsGap = 0;
    QString FTitle;
    bool FVisible = true;
    QColor FGridColor = QColor(0xC0, 0xC0, 0xC0);
    bool FGridVisible = true;
    QColor LabelColor = Qt::black;
    QColor FTitleColor = Qt::black;
};

using TChartEvent = std::function<void(TChart* sender)>;

class TChart : public QWidget {
    Q_OBJECT
public:
    explicit TChart(QWidget* parent = nullptr);
    ~TChart() override;

    // The component name windows use for settings sections.
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    TChartSeries* AddSeries(TSeriesKind kind);
    // Deletes a series of this chart.
    void RemoveSeries(TChartSeries* series);
    int SeriesCount() const { return static_cast<int>(FSeries.size()); }
    TChartSeries* Series(int index) const { return FSeries.at(static_cast<size_t>(index)).get(); }
    int IndexOfSeries(const TChartSeries* series) const;
    // The first active series, or null.
    TChartSeries* GetASeries() const;
    // Clears the points of every series.
    void ClearSeries();

    TChartAxis* BottomAxis() const { return Axes[0].get(); }
    TChartAxis* LeftAxis() const { return Axes[1].get(); }
    TChartAxis* TopAxis() const { return Axes[2].get(); }
    TChartAxis* RightAxis() const { return Axes[3].get(); }

    // Data range over the finite values of the active series; 0..0 when none.
    void DataRangeX(double& min, double& max) const;
    void DataRangeY(double& min, double& max) const;

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);
    QColor TitleColor() const { return FTitleColor; }
    void SetTitleColor(const QColor& color);
    // Colour of the plotting area and of the panel around it.
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& color);
    QColor PanelColor() const { return FPanelColor; }
    void SetPanelColor(const QColor& color);
    bool LegendVisible() const { return FLegendVisible; }
    void SetLegendVisible(bool visible);
    // The legend inside the plot's top right corner, or in a row below it.
    bool LegendAtBottom() const { return FLegendAtBottom; }
    void SetLegendAtBottom(bool bottom);
    // The legend in a column right of the plot, for charts too low to give
    // it room inside or below. Charts stacked on one time axis give their
    // legends one width (SetLegendWidth) so that their plots line up.
    bool LegendAtRight() const { return FLegendAtRight; }
    void SetLegendAtRight(bool right);
    int LegendNaturalWidth();
    void SetLegendWidth(int pixels);
    // Whether the left axis's title (whole or its first part) has room at
    // the chart's present height; a low chart leaves it out.
    bool LeftTitleFits() const;
    // A chart that keeps readable is never laid out lower than three value
    // labels and its axis titles need (its minimum height follows its fonts
    // and titles), and writes a left title too long to run along the plot
    // across, above the axis; for charts a window stacks in a column that
    // scrolls when the window is low.
    bool KeepsReadable() const { return FKeepReadable; }
    void SetKeepReadable(bool keep);
    // The least height at which the chart stays readable so.
    int ReadableHeight() const;
    // Free word kept with the chart (the configuration dialog's flags).
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    // The plotting area in widget coordinates.
    QRect ChartRect() const;

    // Zoom and scroll. ZoomRect zooms bottom and left axes to a pixel
    // rectangle and fires OnZoom; UndoZoom restores the ranges from before
    // the first zoom and fires OnUndoZoom.
    bool Zoomed() const { return FZoomed; }
    void ZoomRect(const QRect& pixels);
    void UndoZoom();
    // Smallest drag, in pixels, that counts as a zoom or a scroll.
    static constexpr int MinimumDragPixels = 4;

    TChartEvent OnZoom;
    TChartEvent OnUndoZoom;
    TChartEvent OnScroll;
    // After every drawing (also emitted as the AfterDraw signal, so that
    // markers and the window can both follow the chart).
    TChartEvent OnAfterDraw;
    TChartEvent OnDblClick;
    // Every press and release, before the chart's own zoom and scroll rules.
    std::function<void(TChart* sender, Qt::MouseButton button, const QPoint& position)> OnMouseDown;
    std::function<void(TChart* sender, Qt::MouseButton button, const QPoint& position)> OnMouseUp;
    // A right click without a scroll: the popup menu opens (when set) and
    // this runs first, so a window can enable its items.
    std::function<void(TChart* sender, const QPoint& position)> OnPopup;
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    // True between a right press and its release while no scroll happened.
    bool RightClickPending() const { return FRightClickPending; }

    // Draws now (ranges, layout and pixels are current afterwards).
    void Repaint();
    // Draws at the next event loop pass.
    void Invalidate();
    // Draws now when a change is still waiting to be drawn.
    void EnsureCurrent();
    // The chart as a picture of its current size.
    QImage ToImage();
    void CopyToClipboard();
    // Writes the picture whole or not at all; the format follows the
    // extension (".bmp", ".png"). False with `error` set on failure.
    bool SaveToBitmapFile(const QString& path, QString& error, const char* format = nullptr);

signals:
    void AfterDraw(gui::TChart* sender);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TChartSeries;
    friend class TChartAxis;
    struct TSavedRange {
        double Min, Max;
        bool AutoMin, AutoMax;
    };
    void UpdateAxes();
    void SeriesChanged();
    void SaveRangesBeforeZoom();
    void LayOutAgain();
    enum class TLegendPlace { Inside, Bottom, Right };
    void PlaceLegend(TLegendPlace place);
    void FitAxisTitles();
    // The plot height left for the side titles once the bottom and top
    // titles that fit have taken theirs (which of them fit goes to
    // `horizontalTitlesShown` if given), and the side title shown in that room.
    int SideTitleRoom(std::array<bool, 2>* horizontalTitlesShown = nullptr) const;
    QString ShownSideTitle(const TChartAxis& axis) const;
    void ArrangeRightLegend();
    // Writes the left title across above the plot, or takes it away (empty).
    void PlaceAcrossTitle(const QString& text);
    void UpdateReadableMinimum();

    QCustomPlot* Plot;
    QCPTextElement* TitleElement = nullptr;
    QCPTextElement* AcrossTitle = nullptr;
    bool FKeepReadable = false;
    bool Pending = false;
    // Size of the plotting area the axis ticks were chosen for.
    QSize TickedSize;
    // The left label width the margin holds now: the fixed one, or wider
    // when the labels need it.
    int AppliedLabelsSize = 0;
    std::unique_ptr<TChartAxis> Axes[4];
    std::vector<std::unique_ptr<TChartSeries>> FSeries;
    QString FTitle;
    QColor FTitleColor = Qt::blue;
    QColor FBackColor = Qt::white;
    QColor FPanelColor;
    bool FLegendVisible = false;
    bool FLegendAtBottom = false;
    bool FLegendAtRight = false;
    bool LegendInLayout = false;
    // The group whose plots line up with this one (TChartZooming): a left
    // title that fits on any of its charts keeps its room on all of them.
    friend class TChartZooming;
    class TChartZooming* Column = nullptr;
    bool LeftTitleFitted = false;
    int FTag = 0;
    bool FZoomed = false;
    TSavedRange Saved[2] = {};
    QMenu* FPopupMenu = nullptr;
    QRubberBand* RubberBand = nullptr;
    QPoint PressPoint;
    QPoint LastScrollPoint;
    bool LeftDragging = false;
    bool RightDragging = false;
    bool FRightClickPending = false;
    bool Replotting = false;
};

}  // namespace gui
