#pragma once
// The chart every window draws with: series of a few kinds, four axes with
// logical ranges, titles, colours, a legend, and the mouse rules users know
// from the program (left drag down-right zooms, left drag up-left undoes the
// zoom, right drag scrolls, a right click without a drag opens the popup).
// QCustomPlot only paints; ranges, labels and zoom state are kept here so
// that every window behaves the same and a range of 0..0 reads back as 0..0.

#include "gui/Chartaxis.h"
#include "gui/Chartseries.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCustomPlot;
class QCPTextElement;
class QMenu;
class QRubberBand;

namespace gui {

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
    void ArrangeBottomLegend();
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
