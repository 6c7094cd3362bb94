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

#include <functional>
#include <memory>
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

    TChart* ParentChart() const { return chart_; }
    TSeriesKind Kind() const { return kind_; }

    // Appends a point and returns its index.
    int AddXY(double x, double y, const QString& label = QString(),
              const QColor& color = clDefaultPointColor);
    // Overwrites a point in place; its colour and label stay.
    void SetXY(int index, double x, double y);
    void SetXValue(int index, double x);
    void SetYValue(int index, double y);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(x_.size()); }
    double XValue(int index) const { return x_.at(static_cast<size_t>(index)); }
    double YValue(int index) const { return y_.at(static_cast<size_t>(index)); }
    const std::vector<double>& XValues() const { return x_; }
    const std::vector<double>& YValues() const { return y_; }
    QString Label(int index) const { return labels_.at(static_cast<size_t>(index)); }

    // The colour a point is drawn with: its own, else the series colour.
    QColor ValueColor(int index) const;
    void SetValueColor(int index, const QColor& color);
    bool HasOwnColor(int index) const { return colors_.at(static_cast<size_t>(index)).isValid(); }

    // Smallest and largest values; 0 for an empty series.
    double MinXValue() const;
    double MaxXValue() const;
    double MinYValue() const;
    double MaxYValue() const;

    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    bool Active() const { return active_; }
    void SetActive(bool active);
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // Line width in pixels (line series; the outline of areas).
    int Width() const { return width_; }
    void SetWidth(int width);
    bool ShowInLegend() const { return showInLegend_; }
    void SetShowInLegend(bool show);

    // Point markers: always drawn by point series, optional on lines.
    bool PointerVisible() const { return pointerVisible_; }
    void SetPointerVisible(bool visible);
    int PointerSize() const { return pointerSize_; }
    void SetPointerSize(int pixels);

    // Area series: drawn as stairs (each value holds until the next x) or
    // straight; the outline has its own colour (invalid: the series colour).
    bool Stairs() const { return stairs_; }
    void SetStairs(bool stairs);
    QColor OutlineColor() const { return outline_; }
    void SetOutlineColor(const QColor& color);

    // Bar series: width of a bar in percent of the spacing of the x values.
    int BarWidthPercent() const { return barWidthPercent_; }
    void SetBarWidthPercent(int percent);

    // Repaints the chart after a batch of changes.
    void Repaint();

private:
    friend class TChart;
    friend class TSeriesPlottable;
    void Changed();

    TChart* chart_;
    TSeriesKind kind_;
    std::vector<double> x_, y_;
    std::vector<QColor> colors_;
    std::vector<QString> labels_;
    QString title_;
    bool active_ = true;
    QColor color_ = Qt::red;
    int width_ = 1;
    bool showInLegend_ = true;
    bool pointerVisible_ = false;
    int pointerSize_ = 3;
    bool stairs_ = false;
    QColor outline_;
    int barWidthPercent_ = 70;
    class TSeriesPlottable* plottable_ = nullptr;
};

enum class TAxisPlace { Bottom, Left, Top, Right };

// One axis. Its range is logical: whatever was set reads back, also an
// empty range; only the drawing widens a range the plot cannot show.
class TChartAxis {
public:
    TChartAxis(TChart* chart, TAxisPlace place, QCPAxis* axis);
    ~TChartAxis();

    TAxisPlace Place() const { return place_; }
    bool Horizontal() const { return place_ == TAxisPlace::Bottom || place_ == TAxisPlace::Top; }

    double Minimum() const { return min_; }
    double Maximum() const { return max_; }
    // Sets both ends; throws rtl::Exception when min > max. Switches the
    // automatic range off.
    void SetMinMax(double min, double max);
    // Automatic: the range follows the data of the chart's active series.
    // The two ends can also follow the data one at a time.
    bool Automatic() const { return autoMin_ && autoMax_; }
    void SetAutomatic(bool automatic);
    bool AutomaticMinimum() const { return autoMin_; }
    void SetAutomaticMinimum(bool automatic);
    bool AutomaticMaximum() const { return autoMax_; }
    void SetAutomaticMaximum(bool automatic);
    // Moves the range by delta without changing its width. With checkLimits
    // the range stays inside the data range.
    void Scroll(double delta, bool checkLimits);

    bool Logarithmic() const { return logarithmic_; }
    void SetLogarithmic(bool logarithmic);
    // Desired distance of labels; 0 lets the axis choose.
    double Increment() const { return increment_; }
    void SetIncrement(double increment);
    // The increment the axis chooses by itself for its current range.
    double CalcIncrement() const;
    // Minimum gap between labels in percent; kept for the settings store.
    int LabelsSeparation() const { return labelsSeparation_; }
    void SetLabelsSeparation(int percent);
    // Float pattern of the labels ("#0.###", "0.0###e+00;-0.0###e+00;0").
    QString LabelFormat() const { return format_; }
    void SetLabelFormat(const QString& pattern);
    QString FormatLabel(double value) const;
    // Width in pixels the label of a value needs.
    int LabelWidth(double value) const;
    // Width reserved for the labels; 0 lets the chart choose.
    int LabelsSize() const { return labelsSize_; }
    void SetLabelsSize(int pixels);
    // Room in pixels kept free between the axis line and its labels, where
    // the markers of the chart tools sit; 0 unless a tool asks for it.
    int LabelsGap() const { return labelsGap_; }
    void SetLabelsGap(int pixels);

    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    QColor GridColor() const { return gridColor_; }
    void SetGridColor(const QColor& color);
    bool GridVisible() const { return gridVisible_; }
    void SetGridVisible(bool visible);
    QFont LabelFont() const;
    void SetLabelFont(const QFont& font);
    QColor LabelFontColor() const { return labelColor_; }
    void SetLabelFontColor(const QColor& color);
    QColor TitleColor() const { return titleColor_; }
    void SetTitleColor(const QColor& color);

    // Value <-> pixel in the chart widget's coordinates.
    int CalcPosValue(double value) const;
    double CalcPosPoint(int pixel) const;

private:
    friend class TChart;
    void ApplyToPlot();
    void ApplyLook();

    TChart* chart_;
    TAxisPlace place_;
    QCPAxis* axis_;
    double min_ = 0, max_ = 0;
    bool autoMin_ = true, autoMax_ = true;
    bool logarithmic_ = false;
    double increment_ = 0;
    int labelsSeparation_ = 10;
    QString format_ = QStringLiteral("#,##0.###");
    int labelsSize_ = 0;
    int labelsGap_ = 0;
    QString title_;
    bool visible_ = true;
    QColor gridColor_ = QColor(0xC0, 0xC0, 0xC0);
    bool gridVisible_ = true;
    QColor labelColor_ = Qt::black;
    QColor titleColor_ = Qt::black;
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
    int SeriesCount() const { return static_cast<int>(series_.size()); }
    TChartSeries* Series(int index) const { return series_.at(static_cast<size_t>(index)).get(); }
    int IndexOfSeries(const TChartSeries* series) const;
    // The first active series, or null.
    TChartSeries* GetASeries() const;
    // Clears the points of every series.
    void ClearSeries();

    TChartAxis* BottomAxis() const { return axes_[0].get(); }
    TChartAxis* LeftAxis() const { return axes_[1].get(); }
    TChartAxis* TopAxis() const { return axes_[2].get(); }
    TChartAxis* RightAxis() const { return axes_[3].get(); }

    // Data range over the active series holding points; 0..0 when none.
    void DataRangeX(double& min, double& max) const;
    void DataRangeY(double& min, double& max) const;

    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);
    QColor TitleColor() const { return titleColor_; }
    void SetTitleColor(const QColor& color);
    // Colour of the plotting area and of the panel around it.
    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& color);
    QColor PanelColor() const { return panelColor_; }
    void SetPanelColor(const QColor& color);
    bool LegendVisible() const { return legendVisible_; }
    void SetLegendVisible(bool visible);
    // The legend inside the plot's top right corner, or in a row below it.
    bool LegendAtBottom() const { return legendAtBottom_; }
    void SetLegendAtBottom(bool bottom);
    // Free word kept with the chart (the configuration dialog's flags).
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // The plotting area in widget coordinates.
    QRect ChartRect() const;

    // Zoom and scroll. ZoomRect zooms bottom and left axes to a pixel
    // rectangle and fires OnZoom; UndoZoom restores the ranges from before
    // the first zoom and fires OnUndoZoom.
    bool Zoomed() const { return zoomed_; }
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
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }
    // True between a right press and its release while no scroll happened.
    bool RightClickPending() const { return rightClickPending_; }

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
    bool SaveToBitmapFile(const QString& path, QString& error);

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
        double min, max;
        bool autoMin, autoMax;
    };
    void UpdateAxes();
    void SeriesChanged();
    void SaveRangesBeforeZoom();

    QCustomPlot* plot_;
    QCPTextElement* titleElement_ = nullptr;
    bool pending_ = false;
    std::unique_ptr<TChartAxis> axes_[4];
    std::vector<std::unique_ptr<TChartSeries>> series_;
    QString title_;
    QColor titleColor_ = Qt::blue;
    QColor backColor_ = Qt::white;
    QColor panelColor_;
    bool legendVisible_ = false;
    bool legendAtBottom_ = false;
    int tag_ = 0;
    bool zoomed_ = false;
    TSavedRange saved_[2] = {};
    QMenu* popupMenu_ = nullptr;
    QRubberBand* rubberBand_ = nullptr;
    QPoint pressPoint_;
    QPoint lastScrollPoint_;
    bool leftDragging_ = false;
    bool rightDragging_ = false;
    bool rightClickPending_ = false;
    bool replotting_ = false;
};

}  // namespace gui
