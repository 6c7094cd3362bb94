#include "gui/Chart.h"

#include "gui/Chartzooming.h"
#include "gui/Seriesplottable.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSaveFile>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace gui {

namespace {

// The plot of a chart draws its layers only when it is about to be painted:
// a chart changed or resized many times before it shows lays out once, and
// a chart that is not shown not at all (what reads its layout asks the chart
// to be current first, EnsureCurrent).
class TPlot : public QCustomPlot {
public:
    // `stale`: whether the chart has changed since the plot last drew.
    TPlot(QWidget* parent, std::function<bool()> stale) : QCustomPlot(parent), Stale(std::move(stale))
    {
        // The replot QCustomPlot queued for itself while it was made: the
        // first paint draws.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        mReplotQueued = false;
        connect(this, &QCustomPlot::afterReplot, this, [this] { DrawnViewport = viewport(); });
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // QCustomPlot draws everything again on every resize; here the
        // next paint draws once, whatever the layouts did before it.
        setViewport(rect());
        update();
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (Stale() || viewport() != DrawnViewport) {
            // The replot asks for a paint of its own; this one paints it.
            setAttribute(Qt::WA_UpdatesDisabled, true);
            replot(rpQueuedRefresh);
            setAttribute(Qt::WA_UpdatesDisabled, false);
        }
        QCustomPlot::paintEvent(event);
    }

private:
    std::function<bool()> Stale;
    QRect DrawnViewport;
};

}  // namespace

// ---------------------------------------------------------------------------
TChart::TChart(QWidget* parent) : QWidget(parent), Plot(new TPlot(this, [this] { return Pending; }))
{
    // The chart handles the mouse itself; the plot only paints.
    Plot->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    Plot->setInteractions(QCP::iNone);
    Plot->setNoAntialiasingOnDrag(true);
    Axes[0] = std::make_unique<TChartAxis>(this, TAxisPlace::Bottom, Plot->xAxis);
    Axes[1] = std::make_unique<TChartAxis>(this, TAxisPlace::Left, Plot->yAxis);
    Axes[2] = std::make_unique<TChartAxis>(this, TAxisPlace::Top, Plot->xAxis2);
    Axes[3] = std::make_unique<TChartAxis>(this, TAxisPlace::Right, Plot->yAxis2);
    FPanelColor = palette().color(QPalette::Button);
    Plot->setBackground(FPanelColor);
    Plot->axisRect()->setBackground(FBackColor);
    Plot->legend->setVisible(false);
    connect(Plot, &QCustomPlot::beforeReplot, this, [this] { UpdateAxes(); });
    connect(Plot, &QCustomPlot::afterLayout, this, [this] { LayOutAgain(); });
    connect(Plot, &QCustomPlot::afterReplot, this, [this] {
        Pending = false;
        if (OnAfterDraw) OnAfterDraw(this);
        emit AfterDraw(this);
    });
    resize(400, 300);
}

TChart::~TChart()
{
    // Series remove their drawing from the plot, which must still be alive.
    FSeries.clear();
}

TChartSeries* TChart::AddSeries(TSeriesKind kind)
{
    FSeries.push_back(std::make_unique<TChartSeries>(this, kind));
    TChartSeries* series = FSeries.back().get();
    series->Changed();
    return series;
}

void TChart::RemoveSeries(TChartSeries* series)
{
    const int index = IndexOfSeries(series);
    if (index < 0) return;
    FSeries.erase(FSeries.begin() + index);
    SeriesChanged();
}

int TChart::IndexOfSeries(const TChartSeries* series) const
{
    for (size_t i = 0; i < FSeries.size(); ++i)
        if (FSeries[i].get() == series) return static_cast<int>(i);
    return -1;
}

TChartSeries* TChart::GetASeries() const
{
    for (const auto& series : FSeries)
        if (series->Active()) return series.get();
    return nullptr;
}

void TChart::ClearSeries()
{
    for (const auto& series : FSeries) series->Clear();
}

namespace {
// Over the finite values only: a series whose points all lack a value (NaN
// gaps) holds nothing to range over. Each series keeps its extremes until
// its points change, so ranging a group of charts again and again over a
// trace of millions of points scans them once.
template <typename Pick>
void DataRange(const std::vector<std::unique_ptr<TChartSeries>>& series, double& min, double& max, Pick pick)
{
    bool found = false;
    min = max = 0;
    for (const auto& s : series) {
        if (!s->Active()) continue;
        double low, high;
        if (!pick(*s, low, high)) continue;
        min = found ? std::min(min, low) : low;
        max = found ? std::max(max, high) : high;
        found = true;
    }
}
}  // namespace

void TChart::DataRangeX(double& min, double& max) const
{
    DataRange(FSeries, min, max, [](const TChartSeries& s, double& low, double& high) {
        const TChartSeries::TBounds& b = s.Bounds();
        low = b.MinX;
        high = b.MaxX;
        return b.FiniteX;
    });
}

void TChart::DataRangeY(double& min, double& max) const
{
    DataRange(FSeries, min, max, [](const TChartSeries& s, double& low, double& high) {
        const TChartSeries::TBounds& b = s.Bounds();
        low = b.MinY;
        high = b.MaxY;
        return b.FiniteY;
    });
}

void TChart::SetTitle(const QString& title)
{
    FTitle = title;
    if (title.isEmpty()) {
        if (TitleElement) {
            Plot->plotLayout()->remove(TitleElement);
            Plot->plotLayout()->simplify();
            TitleElement = nullptr;
        }
    } else {
        if (!TitleElement) {
            Plot->plotLayout()->insertRow(0);
            TitleElement = new QCPTextElement(Plot, title, QFont(font().family(), 10, QFont::Bold));
            Plot->plotLayout()->addElement(0, 0, TitleElement);
        }
        TitleElement->setText(title);
        TitleElement->setTextColor(FTitleColor);
    }
    UpdateReadableMinimum();
    Invalidate();
}

QFont TChart::TitleFont() const
{
    return TitleElement ? TitleElement->font() : QFont(font().family(), 10, QFont::Bold);
}

void TChart::SetTitleFont(const QFont& font)
{
    if (TitleElement) TitleElement->setFont(font);
    Invalidate();
}

void TChart::SetTitleColor(const QColor& color)
{
    FTitleColor = color;
    if (TitleElement) TitleElement->setTextColor(color);
    Invalidate();
}

void TChart::SetBackColor(const QColor& color)
{
    FBackColor = color;
    Plot->axisRect()->setBackground(color);
    Invalidate();
}

void TChart::SetPanelColor(const QColor& color)
{
    FPanelColor = color;
    Plot->setBackground(color);
    Invalidate();
}

void TChart::SetLegendVisible(bool visible)
{
    FLegendVisible = visible;
    Plot->legend->setVisible(visible);
    Invalidate();
}

void TChart::SetLegendAtBottom(bool bottom)
{
    if (bottom != FLegendAtBottom) PlaceLegend(bottom ? TLegendPlace::Bottom : TLegendPlace::Inside);
}

void TChart::SetLegendAtRight(bool right)
{
    if (right != FLegendAtRight) PlaceLegend(right ? TLegendPlace::Right : TLegendPlace::Inside);
}

void TChart::PlaceLegend(TLegendPlace place)
{
    QCPLegend* legend = Plot->legend;
    QCPLayoutInset* inset = Plot->axisRect()->insetLayout();
    QCPLayoutGrid* layout = Plot->plotLayout();
    if (FLegendAtBottom || (FLegendAtRight && LegendInLayout)) {
        layout->take(legend);
        layout->simplify();
    } else if (!FLegendAtRight)
        inset->take(legend);
    LegendInLayout = false;
    FLegendAtBottom = place == TLegendPlace::Bottom;
    FLegendAtRight = place == TLegendPlace::Right;
    // Names split over two lines and the short icon belong to the column.
    for (const auto& series : FSeries) series->Plottable->setName(series->FTitle);
    legend->setIconSize(FLegendAtRight ? QSize(20, 12) : QSize(32, 18));
    legend->setIconTextPadding(FLegendAtRight ? 5 : 7);
    if (place == TLegendPlace::Inside) {
        inset->addElement(legend, Qt::AlignTop | Qt::AlignRight);
        legend->setWrap(0);
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
        legend->setMinimumSize(0, 0);
        legend->setBorderPen(QPen(Qt::black));
        legend->setBrush(Qt::white);
        Invalidate();
        return;
    }
    if (place == TLegendPlace::Bottom) {
        const int row = layout->rowCount();
        layout->addElement(row, 0, legend);
        layout->setRowStretchFactor(row, 0.001);
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setWrap(0);
    } else {
        // Beside the plot, in the row of the plotting area; its entries wrap
        // into further columns when the chart is too low for one column.
        int row = 0;
        for (int r = 0; r < layout->rowCount(); ++r)
            if (layout->element(r, 0) == Plot->axisRect()) row = r;
        layout->addElement(row, 1, legend);
        layout->setColumnStretchFactor(1, 0.001);
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
        LegendInLayout = true;
    }
    legend->setMargins(QMargins(4, 2, 4, 2));
    // A legend outside the plot needs no frame of its own.
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    Invalidate();
}

int TChart::LegendNaturalWidth()
{
    if (!FLegendAtRight || !FLegendVisible) return 0;
    // The column's entries follow the names and the chart's height alone:
    // they are arranged without drawing the chart (whose points a group of
    // charts would otherwise draw once more for each measure).
    ArrangeRightLegend();
    const QSize minimum = Plot->legend->minimumSize();
    Plot->legend->setMinimumSize(0, 0);
    const int width = static_cast<QCPLayoutElement*>(Plot->legend)->minimumOuterSizeHint().width();
    Plot->legend->setMinimumSize(minimum);
    return width;
}

void TChart::SetLegendWidth(int pixels)
{
    const QSize width(std::max(0, pixels), 0);
    if (Plot->legend->minimumSize() == width) return;
    Plot->legend->setMinimumSize(width);
    Invalidate();
}

QRect TChart::ChartRect() const
{
    const_cast<TChart*>(this)->EnsureCurrent();
    return Plot->axisRect()->rect();
}

void TChart::SaveRangesBeforeZoom()
{
    for (int i = 0; i < 2; ++i) {
        const TChartAxis* axis = Axes[i].get();
        Saved[i] = {axis->Min, axis->Max, axis->AutoMin, axis->AutoMax};
    }
}

void TChart::ZoomRect(const QRect& pixels)
{
    const QRect r = pixels.normalized();
    Repaint();
    const double x1 = BottomAxis()->Axis->pixelToCoord(r.left());
    const double x2 = BottomAxis()->Axis->pixelToCoord(r.right());
    const double y1 = LeftAxis()->Axis->pixelToCoord(r.bottom());
    const double y2 = LeftAxis()->Axis->pixelToCoord(r.top());
    if (!FZoomed) SaveRangesBeforeZoom();
    FZoomed = true;
    TChartAxis* bottom = BottomAxis();
    TChartAxis* left = LeftAxis();
    bottom->Min = std::min(x1, x2);
    bottom->Max = std::max(x1, x2);
    left->Min = std::min(y1, y2);
    left->Max = std::max(y1, y2);
    bottom->AutoMin = bottom->AutoMax = left->AutoMin = left->AutoMax = false;
    Repaint();
    if (OnZoom) OnZoom(this);
}

void TChart::UndoZoom()
{
    if (FZoomed) {
        for (int i = 0; i < 2; ++i) {
            TChartAxis* axis = Axes[i].get();
            axis->Min = Saved[i].Min;
            axis->Max = Saved[i].Max;
            axis->AutoMin = Saved[i].AutoMin;
            axis->AutoMax = Saved[i].AutoMax;
        }
        FZoomed = false;
        Repaint();
    } else
        // Nothing to undo: drawn again only when a change waits, so that a
        // redraw starting with it does not draw the old points once more.
        EnsureCurrent();
    if (OnUndoZoom) OnUndoZoom(this);
}

void TChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
    event->accept();
}

void TChart::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown) OnMouseDown(this, event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton && !RightDragging) {
        LeftDragging = true;
        PressPoint = event->position().toPoint();
    } else if (event->button() == Qt::RightButton && !LeftDragging) {
        RightDragging = true;
        FRightClickPending = true;
        PressPoint = LastScrollPoint = event->position().toPoint();
    }
    event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (LeftDragging) {
        if (!RubberBand) RubberBand = new QRubberBand(QRubberBand::Rectangle, this);
        RubberBand->setGeometry(QRect(PressPoint, pos).normalized());
        RubberBand->show();
    } else if (RightDragging) {
        if (FRightClickPending && (pos - PressPoint).manhattanLength() < MinimumDragPixels) return;
        const QPoint d = pos - LastScrollPoint;
        if (d.isNull()) return;
        Repaint();
        if (!FZoomed) {
            SaveRangesBeforeZoom();
            FZoomed = true;
        }
        // Move each logical end by the dragged pixels, so that logarithmic
        // axes scroll evenly too.
        for (int i = 0; i < 2; ++i) {
            TChartAxis* axis = Axes[i].get();
            const int shift = axis->Horizontal() ? d.x() : d.y();
            if (shift == 0) continue;
            const double lo = axis->Axis->coordToPixel(axis->Axis->range().lower) - shift;
            const double hi = axis->Axis->coordToPixel(axis->Axis->range().upper) - shift;
            const double a = axis->Axis->pixelToCoord(lo), b = axis->Axis->pixelToCoord(hi);
            axis->Min = std::min(a, b);
            axis->Max = std::max(a, b);
            axis->AutoMin = axis->AutoMax = false;
        }
        LastScrollPoint = pos;
        FRightClickPending = false;
        Repaint();
        if (OnScroll) OnScroll(this);
    }
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), pos);
    if (event->button() == Qt::LeftButton && LeftDragging) {
        LeftDragging = false;
        if (RubberBand) RubberBand->hide();
        const QPoint d = pos - PressPoint;
        if (d.x() >= MinimumDragPixels && d.y() >= MinimumDragPixels)
            ZoomRect(QRect(PressPoint, pos));
        else if (d.x() <= -MinimumDragPixels && d.y() <= -MinimumDragPixels)
            UndoZoom();
    } else if (event->button() == Qt::RightButton && RightDragging) {
        RightDragging = false;
        if (FRightClickPending) {
            FRightClickPending = false;
            if (OnPopup) OnPopup(this, pos);
            if (FPopupMenu) FPopupMenu->popup(mapToGlobal(pos));
        }
    }
    event->accept();
}

void TChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Plot->setGeometry(rect());
    Invalidate();
}

void TChart::SeriesChanged()
{
    Invalidate();
}

void TChart::UpdateAxes()
{
    if (FLegendAtBottom) ArrangeBottomLegend();
    double xlo, xhi, ylo, yhi;
    DataRangeX(xlo, xhi);
    DataRangeY(ylo, yhi);
    for (int i = 0; i < 2; ++i) {
        TChartAxis* axis = Axes[i].get();
        const double lo = i == 0 ? xlo : ylo, hi = i == 0 ? xhi : yhi;
        if (axis->AutoMin) axis->Min = axis->AutoMax ? lo : std::min(lo, axis->Max);
        if (axis->AutoMax) axis->Max = std::max(hi, axis->Min);
        axis->ApplyToPlot();
    }
    // The top and right axes follow their partners.
    Plot->xAxis2->setScaleType(Plot->xAxis->scaleType());
    Plot->yAxis2->setScaleType(Plot->yAxis->scaleType());
    Plot->xAxis2->setRange(Plot->xAxis->range());
    Plot->yAxis2->setRange(Plot->yAxis->range());

    FitAxisTitles();
    // A fixed label width on the left gives charts stacked in a column one
    // common plot edge.
    QCPAxisRect* rect = Plot->axisRect();
    TickedSize = rect->rect().size();
    // Room for half a label above the plot and right of it, so that the
    // labels at the top and right ends are drawn whole rather than dropped.
    const QCPAxis* bottomAxis = BottomAxis()->Axis;
    const QCPAxis* leftAxis = LeftAxis()->Axis;
    QMargins minimum(0, 0, 0, 0);
    if (leftAxis->visible() && leftAxis->tickLabels()) {
        const int half = QFontMetrics(leftAxis->tickLabelFont()).height() / 2 + 2;
        minimum.setTop(half);
        // The lowest left label reaches half a line below the plot; the
        // bottom labels start below it, so that the two never meet at the
        // corner.
        BottomAxis()->Axis->setTickLabelPadding(std::max(5, half) + BottomAxis()->FLabelsGap);
    }
    if (bottomAxis->visible() && bottomAxis->tickLabels()) {
        const QCPRange range = bottomAxis->range();
        const int widest = std::max(BottomAxis()->LabelWidth(range.lower), BottomAxis()->LabelWidth(range.upper));
        minimum.setRight(widest / 2 + 2);
    }
    rect->setMinimumMargins(minimum);
    // The legend inside the plot names what is drawn; with nothing to name
    // it would be an empty frame in the plot's corner.
    const bool inside = !FLegendAtRight && !FLegendAtBottom;
    Plot->legend->setVisible(FLegendVisible && (!inside || Plot->legend->itemCount() > 0));
    if (FLegendAtRight) {
        QCPLegend* legend = Plot->legend;
        // An empty legend would hold the plot's row to its own (zero)
        // height: it leaves the layout until it names a series.
        QCPLayoutGrid* layout = Plot->plotLayout();
        const bool wanted = legend->itemCount() > 0;
        if (wanted != LegendInLayout) {
            if (wanted) {
                int row = 0;
                for (int r = 0; r < layout->rowCount(); ++r)
                    if (layout->element(r, 0) == Plot->axisRect()) row = r;
                layout->addElement(row, 1, legend);
                layout->setColumnStretchFactor(1, 0.001);
            } else {
                layout->take(legend);
                layout->simplify();
            }
            LegendInLayout = wanted;
        }
        ArrangeRightLegend();
    }
    const TChartAxis* left = LeftAxis();
    if (left->FLabelsSize > 0) {
        const QCPAxis* a = left->Axis;
        int margin = a->offset() + a->tickLengthOut() + a->tickLabelPadding() + left->FLabelsSize + a->padding();
        // The room of a left title that another chart of the column shows
        // is kept also where this chart is too low for its own, so that
        // the plots keep one left edge.
        if (!a->label().isEmpty() || (Column && Column->AnyLeftTitleFits()))
            margin += a->labelPadding() + QFontMetrics(a->labelFont()).height();
        rect->setAutoMargins(QCP::msRight | QCP::msTop | QCP::msBottom);
        QMargins margins = rect->margins();
        margins.setLeft(margin);
        rect->setMargins(margins);
        AppliedLabelsSize = left->FLabelsSize;
    } else
        rect->setAutoMargins(QCP::msAll);
}

namespace {

// A legend name on two lines, split at the space that leaves the narrower
// longest line; the name itself when no split makes it narrower.
QString TwoLineName(const QString& name, const QFontMetrics& metrics)
{
    QString best = name;
    int narrowest = metrics.horizontalAdvance(name);
    for (qsizetype i = name.indexOf(QLatin1Char(' ')); i >= 0; i = name.indexOf(QLatin1Char(' '), i + 1)) {
        const QString first = name.left(i), second = name.mid(i + 1);
        const int width = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (width < narrowest) {
            narrowest = width;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

}  // namespace

void TChart::ArrangeRightLegend()
{
    // The column beside the plot takes width from every chart stacked on
    // the same time axis, so it is kept as narrow as its entries allow:
    // of one line or two lines per name (split at a space), each in as few
    // columns as the chart's height allows, the narrower is taken.
    QCPLegend* legend = Plot->legend;
    const QFontMetrics metrics(legend->font());
    std::vector<TChartSeries*> named;
    for (const auto& series : FSeries)
        if (series->InLegend) named.push_back(series.get());
    const int count = std::max<int>(1, static_cast<int>(named.size()));
    const int room = std::max(1, height() - 8);
    const QSize icon = legend->iconSize();
    struct TArrangement {
        bool TwoLines = false;
        int Rows = 1;
        int Width = 0;
    };
    std::optional<TArrangement> best;
    for (const bool twoLines : {false, true}) {
        int widest = 0;
        for (const TChartSeries* series : named) {
            const QString text = twoLines ? TwoLineName(series->FTitle, metrics) : series->FTitle;
            widest = std::max(widest, metrics.boundingRect(QRect(), Qt::TextDontClip, text).width());
        }
        const int lines = twoLines ? 2 : 1;
        const int itemHeight = std::max(icon.height(), lines * metrics.height()) + legend->rowSpacing() + 2;
        // A chart too low for one two-line entry keeps one line.
        if (twoLines && itemHeight > room) continue;
        const int rows = std::max(1, room / std::max(1, itemHeight));
        const int columns = (count + rows - 1) / rows;
        const int width =
            columns * (icon.width() + legend->iconTextPadding() + widest) + (columns - 1) * legend->columnSpacing();
        if (!best || width < best->Width) best = TArrangement{twoLines, rows, width};
    }
    for (TChartSeries* series : named) {
        const QString text = best->TwoLines ? TwoLineName(series->FTitle, metrics) : series->FTitle;
        if (series->Plottable->name() != text) series->Plottable->setName(text);
    }
    if (legend->wrap() != best->Rows) {
        legend->setWrap(best->Rows);
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    }
}

void TChart::ArrangeBottomLegend()
{
    // In one row, entries wider together than the chart are squeezed and
    // their names cut short ("IRF Channel" twice, for channels 1 and 2):
    // they wrap into as many columns as the chart's width holds whole.
    QCPLegend* legend = Plot->legend;
    int widest = 0;
    // Once wrapped, the grid counts the empty cells of its last row too.
    for (int i = 0; i < legend->itemCount(); ++i)
        if (const QCPAbstractLegendItem* item = legend->item(i))
            widest = std::max(widest, item->minimumOuterSizeHint().width());
    if (widest <= 0) return;
    const QMargins margins = legend->margins();
    const int room = width() - margins.left() - margins.right();
    const int spacing = legend->columnSpacing();
    const int columns = std::max(1, (room + spacing) / (widest + spacing));
    if (legend->wrap() != columns) {
        legend->setWrap(columns);
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    }
}

int TChart::SideTitleRoom(std::array<bool, 2>* horizontalTitlesShown) const
{
    // Titles give way to the tick labels on a low chart: the bottom title
    // only where the plot keeps room for two label lines, the side titles
    // shortened to the plot's height.
    const QCPAxis* bottom = BottomAxis()->Axis;
    const int labelLine = QFontMetrics(bottom->tickLabelFont()).height();
    const int titleLine = QFontMetrics(bottom->labelFont()).height() + bottom->labelPadding();
    int plotHeight = height() - (labelLine + bottom->tickLabelPadding() + 4) - (labelLine / 2 + 2);
    if (TitleElement) plotHeight -= static_cast<QCPLayoutElement*>(TitleElement)->minimumOuterSizeHint().height();
    if (FLegendAtBottom && FLegendVisible)
        plotHeight -= static_cast<QCPLayoutElement*>(Plot->legend)->minimumOuterSizeHint().height();
    for (int k = 0; k < 2; ++k) {
        const bool shown = !Axes[2 * k]->FTitle.isEmpty() && plotHeight - titleLine >= 2 * labelLine;
        if (shown) plotHeight -= titleLine;
        if (horizontalTitlesShown) (*horizontalTitlesShown)[k] = shown;
    }
    return plotHeight;
}

QString TChart::ShownSideTitle(const TChartAxis& axis) const
{
    // The whole title, else its first part ("Efficiency E" of "Efficiency
    // E, fraction F"), else none: a cut word tells nothing.
    const QFontMetrics metrics(axis.Axis->labelFont());
    const int room = SideTitleRoom() - 4;
    QString shown = axis.FTitle;
    if (metrics.horizontalAdvance(shown) > room) shown = shown.section(QLatin1Char(','), 0, 0);
    if (metrics.horizontalAdvance(shown) > room) shown.clear();
    return shown;
}

bool TChart::LeftTitleFits() const
{
    return !ShownSideTitle(*LeftAxis()).isEmpty();
}

void TChart::SetKeepReadable(bool keep)
{
    if (keep == FKeepReadable) return;
    FKeepReadable = keep;
    if (!keep) PlaceAcrossTitle(QString());
    UpdateReadableMinimum();
    Invalidate();
}

int TChart::ReadableHeight() const
{
    const QCPAxis* bottom = BottomAxis()->Axis;
    const QCPAxis* left = LeftAxis()->Axis;
    const int bottomLine = QFontMetrics(bottom->tickLabelFont()).height();
    const int valueLine = QFontMetrics(left->tickLabelFont()).height();
    const int half = valueLine / 2 + 2;
    // Half a label above the plot; below it the bottom labels (where the
    // lowest value label ends, and past the room of the tools' markers)
    // and the few pixels of the frame; then the titles above and below.
    // A row of the layout beside the plot's takes its spacing too.
    const int spacing = Plot->plotLayout()->rowSpacing();
    int fixed = half + std::max(5, half) + BottomAxis()->FLabelsGap + bottomLine + 4;
    if (TitleElement) fixed += static_cast<QCPLayoutElement*>(TitleElement)->minimumOuterSizeHint().height() + spacing;
    if (FLegendAtBottom && FLegendVisible)
        fixed += static_cast<QCPLayoutElement*>(Plot->legend)->minimumOuterSizeHint().height() + spacing;
    for (int k = 0; k < 2; ++k) {
        const QCPAxis* axis = Axes[2 * k]->Axis;
        if (!Axes[2 * k]->FTitle.isEmpty()) fixed += QFontMetrics(axis->labelFont()).height() + axis->labelPadding();
    }
    // Three value labels packed at the widest step that gives three, which
    // is never narrower than a 4.5th of the range, and a few pixels the
    // layout may take from the plot.
    const int plot = static_cast<int>(std::ceil(4.5 * (valueLine + 2))) + 4;
    // The left title along the plot (its first part at least), else across.
    const QFontMetrics titleMetrics(left->labelFont());
    const QString first = LeftAxis()->FTitle.section(QLatin1Char(','), 0, 0);
    if (!first.isEmpty() && titleMetrics.horizontalAdvance(first) + 4 > plot)
        fixed += titleMetrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, LeftAxis()->FTitle).height() + 2 + spacing;
    return fixed + plot;
}

void TChart::UpdateReadableMinimum()
{
    if (!FKeepReadable) return;
    const int height = ReadableHeight();
    if (height != minimumHeight()) setMinimumHeight(height);
}

void TChart::PlaceAcrossTitle(const QString& text)
{
    QCPLayoutGrid* layout = Plot->plotLayout();
    if (text.isEmpty()) {
        if (!AcrossTitle) return;
        layout->remove(AcrossTitle);
        layout->simplify();
        AcrossTitle = nullptr;
        return;
    }
    const QFont font = LeftAxis()->Axis->labelFont();
    if (!AcrossTitle) {
        // In a row of its own right above the plot, from the chart's left edge.
        int row = 0;
        for (int r = 0; r < layout->rowCount(); ++r)
            if (layout->element(r, 0) == Plot->axisRect()) row = r;
        layout->insertRow(row);
        AcrossTitle = new QCPTextElement(Plot, text, font);
        AcrossTitle->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
        AcrossTitle->setMargins(QMargins(4, 2, 0, 0));
        layout->addElement(row, 0, AcrossTitle);
        layout->setRowStretchFactor(row, 0.001);
    }
    if (AcrossTitle->text() != text) AcrossTitle->setText(text);
    if (AcrossTitle->font() != font) AcrossTitle->setFont(font);
    AcrossTitle->setTextColor(LeftAxis()->FTitleColor);
}

void TChart::FitAxisTitles()
{
    std::array<bool, 2> shown{};
    SideTitleRoom(&shown);
    for (int k = 0; k < 2; ++k) Axes[2 * k]->Axis->setLabel(shown[k] ? Axes[2 * k]->FTitle : QString());
    for (int i : {1, 3}) Axes[i]->Axis->setLabel(ShownSideTitle(*Axes[i]));
    // A chart that keeps readable writes a left title too long for the plot
    // across, above it, rather than leave it out.
    if (FKeepReadable) {
        const TChartAxis* left = LeftAxis();
        const bool across = left->FVisible && !left->FTitle.isEmpty() && left->Axis->label().isEmpty();
        PlaceAcrossTitle(across ? left->FTitle : QString());
    }
    // The other charts of the column keep room for this title, or stop.
    const bool fits = LeftTitleFits();
    if (fits != LeftTitleFitted) {
        LeftTitleFitted = fits;
        if (Column) Column->LeftTitleFitChanged(this);
    }
}

void TChart::LayOutAgain()
{
    // The tickers chose their steps for the plot area of the last layout; a
    // resized chart needs a second pass with the new area, and new labels can
    // change the margins once more.
    QCPAxisRect* rect = Plot->axisRect();
    for (int pass = 0; pass < 3; ++pass) {
        bool again = rect->rect().size() != TickedSize;
        // A fixed label width that the labels of the chosen step outgrow is
        // widened rather than letting the labels run off the chart.
        const TChartAxis* left = LeftAxis();
        if (left->FLabelsSize > 0 && left->Axis->visible() && left->Axis->tickLabels()) {
            const QFontMetrics metrics(left->Axis->tickLabelFont());
            int widest = 0;
            for (const QString& label : left->Axis->tickVectorLabels())
                widest = std::max(widest, metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, label).width());
            const int needed = left->FLabelsSize + std::max(0, widest - left->FLabelsSize);
            if (needed != AppliedLabelsSize) {
                QMargins margins = rect->margins();
                margins.setLeft(margins.left() + needed - AppliedLabelsSize);
                rect->setMargins(margins);
                AppliedLabelsSize = needed;
                again = true;
            }
        }
        if (!again) break;
        TickedSize = rect->rect().size();
        QCPLayoutGrid* layout = Plot->plotLayout();
        layout->update(QCPLayoutElement::upPreparation);
        layout->update(QCPLayoutElement::upMargins);
        layout->update(QCPLayoutElement::upLayout);
    }
}

void TChart::Repaint()
{
    if (Replotting) return;
    Replotting = true;
    Plot->setGeometry(rect());
    // A hidden widget gets its resize event only when shown; the plot lays
    // out (and chooses its labels) for the chart's real size now.
    Plot->setViewport(rect());
    Pending = false;
    Plot->replot(QCustomPlot::rpImmediateRefresh);
    Replotting = false;
}

void TChart::EnsureCurrent()
{
    if (Pending || Plot->size() != size() || Plot->viewport() != rect()) Repaint();
}

void TChart::Invalidate()
{
    // Only marks the chart; ranges and layout are brought up to date once,
    // right before the next painting, however many points changed.
    Pending = true;
    if (!Replotting) Plot->update();
}

QImage TChart::ToImage()
{
    Repaint();
    return grab().toImage();
}

void TChart::CopyToClipboard()
{
    QApplication::clipboard()->setImage(ToImage());
}

bool TChart::SaveToBitmapFile(const QString& path, QString& error, const char* imageFormat)
{
    // Without a format the name's suffix says it, BMP when it has none.
    QString format = imageFormat ? QString::fromLatin1(imageFormat) : QFileInfo(path).suffix().toUpper();
    if (format.isEmpty()) format = QStringLiteral("BMP");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot create file '%1': %2").arg(path, file.errorString());
        return false;
    }
    if (!ToImage().save(&file, format.toLatin1().constData())) {
        file.cancelWriting();
        error = QStringLiteral("Cannot write file '%1'").arg(path);
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("Cannot write file '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace gui
