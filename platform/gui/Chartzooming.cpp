/*
 * Keeps a column of charts on one shared time axis. AddChart takes over each chart's zoom,
 * undo-zoom and scroll handlers and keeps the old ones in a TZoomingInfo, so a zoom, scroll or
 * undo on one chart is repeated on the others before that chart's own handler runs. Charts, Alive
 * and ZoomingInfos are parallel, one entry per added chart in the order added, so an index from
 * IndexOf reaches the saved handlers. Synchronize switches the repeating off, and AlignLabels
 * switches on shared label and legend widths.
 */
#include "gui/Chartzooming.h"

#include "rtl/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// Sets both ends at once; a group's ranges are always well ordered.
void SetRange(TChartAxis* axis, double min, double max)
{
    axis->SetMinMax(min, max);
}

}  // namespace

// Alive holds guarded pointers, so a chart destroyed before the group is skipped; a live chart
// gets back the handlers it had before AddChart, and loses its Column only if it still names this
// group.
TChartZooming::~TChartZooming()
{
    for (size_t i = 0; i < Alive.size(); ++i) {
        TChart* chart = Alive[i].data();
        if (!chart) continue;
        chart->OnZoom = ZoomingInfos[i]->OnZoom;
        chart->OnUndoZoom = ZoomingInfos[i]->OnUndoZoom;
        chart->OnScroll = ZoomingInfos[i]->OnScroll;
        if (chart->Column == this) chart->Column = nullptr;
    }
}

void TChartZooming::AddChart(TChart* chart, bool symmetric)
{
    auto info = std::make_unique<TZoomingInfo>();
    info->OnZoom = chart->OnZoom;
    info->OnUndoZoom = chart->OnUndoZoom;
    info->OnScroll = chart->OnScroll;
    info->Symmetric = symmetric;
    Charts.push_back(chart);
    Alive.emplace_back(chart);
    ZoomingInfos.push_back(std::move(info));
    // These handlers capture this; the destructor puts the saved ones back, so no live chart keeps
    // calling into a destroyed group.
    chart->OnZoom = [this](TChart* sender) { ChartZoom(sender); };
    chart->OnUndoZoom = [this](TChart* sender) { ChartUndoZoom(sender); };
    chart->OnScroll = [this](TChart* sender) { ChartScroll(sender); };
    chart->Column = this;
    // A new member may change whether any chart's left title fits, so every other live chart is
    // redrawn.
    LeftTitleFitChanged(chart);
}

bool TChartZooming::AnyLeftTitleFits() const
{
    // A chart its window does not show (its box hidden) sets no edge.
    return std::any_of(Alive.begin(), Alive.end(), [](const QPointer<TChart>& chart) {
        return chart && chart->isVisibleTo(chart->window()) && chart->LeftTitleFits();
    });
}

void TChartZooming::LeftTitleFitChanged(TChart* sender)
{
    for (const QPointer<TChart>& chart : Alive)
        if (chart && chart != sender) chart->Invalidate();
}

// The position in Charts is also the position in ZoomingInfos; -1 for a chart never added, for
// which the handlers call no saved original.
int TChartZooming::IndexOf(const TChart* chart) const
{
    const auto it = std::find(Charts.begin(), Charts.end(), chart);
    return it == Charts.end() ? -1 : static_cast<int>(it - Charts.begin());
}

// Only stores the range and turns the automatic range off; ApplyBottomAxisRange puts it on the
// charts. Equal ends are allowed.
void TChartZooming::SetBottomAxisRange(double min, double max)
{
    if (min > max) throw rtl::Exception("Min must be less or equal Max!");
    BottomMin = min;
    BottomMax = max;
    AutoBottomRange = false;
}

void TChartZooming::ApplyBottomAxisRange()
{
    double min = BottomMin, max = BottomMax;
    if (AutoBottomRange) {
        bool found = false;
        // With no active series holding points, the range stays 0..0. Example: series spanning
        // 2..8 and 5..12 give 2..12 on every chart.
        min = max = 0;
        for (TChart* chart : Charts) {
            for (int i = 0; i < chart->SeriesCount(); ++i) {
                const TChartSeries* series = chart->Series(i);
                if (!series->Active() || series->Count() == 0) continue;
                min = found ? std::min(min, series->MinXValue()) : series->MinXValue();
                max = found ? std::max(max, series->MaxXValue()) : series->MaxXValue();
                found = true;
            }
        }
    }
    for (TChart* chart : Charts) SetRange(chart->BottomAxis(), min, max);
}

void TChartZooming::AutoRangeLeftAxes()
{
    for (size_t i = 0; i < Charts.size(); ++i) {
        TChart* chart = Charts[i];
        double min, max;
        chart->DataRangeY(min, max);
        if (ZoomingInfos[i]->Symmetric) {
            // Symmetric around zero with a 5% margin: data -2..4 gives m = 4.2 and a range of
            // -4.2..4.2.
            const double m = 1.05 * std::max(std::abs(min), std::abs(max));
            SetRange(chart->LeftAxis(), -m, m);
        } else {
            const double d = std::abs(max - min);
            // A 5% margin on each side: 10..20 gives d = 10 and a range of 9.5..20.5; a flat
            // series (min = max) gets an empty range.
            SetRange(chart->LeftAxis(), min - 0.05 * d, max + 0.05 * d);
        }
    }
}

void TChartZooming::AlignLeftAxisLabels()
{
    int width = 0;
    for (TChart* chart : Charts) {
        const TChartAxis* axis = chart->LeftAxis();
        const double min = axis->Minimum(), max = axis->Maximum();
        // Labels at 20 evenly spaced values, from the minimum up to 95% of the span, are measured;
        // the widest over all charts, plus 3 pixels, becomes every chart's label width, so the
        // plots start at one left edge.
        for (int j = 0; j < 20; ++j) width = std::max(width, axis->LabelWidth(min + j * 0.05 * (max - min)));
    }
    for (TChart* chart : Charts) chart->LeftAxis()->SetLabelsSize(width + 3);
    // Legends beside the plots take one width too, so that the plots end
    // at one right edge as well.
    int legend = 0;
    for (TChart* chart : Charts) legend = std::max(legend, chart->LegendNaturalWidth());
    for (TChart* chart : Charts) chart->SetLegendWidth(legend);
}

void TChartZooming::ClearCharts()
{
    for (TChart* chart : Charts) {
        chart->ClearSeries();
        // Series are removed and both axes collapse to 0..0 on every chart.
        SetRange(chart->BottomAxis(), 0, 0);
        SetRange(chart->LeftAxis(), 0, 0);
    }
}

void TChartZooming::ChartZoom(TChart* sender)
{
    const int index = IndexOf(sender);
    for (TChart* other : Charts) {
        // With synchronizing off, the loop ends at once, but the sender's own handler still runs
        // below.
        if (!Synchronize) break;
        if (other == sender || other->GetASeries() == nullptr) continue;
        // The other chart takes the zoomed time range and keeps its own
        // vertical range; its handler is off so that the zoom does not recurse.
        const QRect plot = other->ChartRect();
        // ZoomRect takes pixels, so the sender's bottom range is turned into positions on this
        // chart's axis; the full plot height keeps the vertical range unchanged.
        const int left = other->BottomAxis()->CalcPosValue(sender->BottomAxis()->Minimum());
        const int right = other->BottomAxis()->CalcPosValue(sender->BottomAxis()->Maximum());
        const double keepMin = other->LeftAxis()->Minimum(), keepMax = other->LeftAxis()->Maximum();
        // Moving the handler out while this chart zooms keeps its zoom from calling ChartZoom
        // again and repeating on every chart.
        TChartEvent saved = std::move(other->OnZoom);
        other->OnZoom = nullptr;
        other->ZoomRect(QRect(QPoint(left, plot.top()), QPoint(right, plot.bottom())));
        // Pixels round; the exact ranges are set afterwards.
        other->BottomAxis()->SetMinMax(sender->BottomAxis()->Minimum(), sender->BottomAxis()->Maximum());
        other->LeftAxis()->SetMinMax(keepMin, keepMax);
        other->OnZoom = std::move(saved);
    }
    if (AlignLabels) AlignLeftAxisLabels();
    // The chart's handler from before AddChart runs last, once every chart has the new range.
    if (index >= 0 && ZoomingInfos[static_cast<size_t>(index)]->OnZoom)
        ZoomingInfos[static_cast<size_t>(index)]->OnZoom(sender);
}

void TChartZooming::ChartScroll(TChart* sender)
{
    const int index = IndexOf(sender);
    sender->Repaint();
    const double min = sender->BottomAxis()->Minimum();
    for (TChart* other : Charts) {
        if (!Synchronize) break;
        // Each other chart scrolls by the difference of the left ends; one already at the sender's
        // left end is left alone, and its handler is off meanwhile so the scroll does not recurse.
        if (other == sender || other->BottomAxis()->Minimum() == min) continue;
        TChartEvent saved = std::move(other->OnScroll);
        other->OnScroll = nullptr;
        other->BottomAxis()->Scroll(min - other->BottomAxis()->Minimum(), false);
        other->OnScroll = std::move(saved);
    }
    if (index >= 0 && ZoomingInfos[static_cast<size_t>(index)]->OnScroll)
        ZoomingInfos[static_cast<size_t>(index)]->OnScroll(sender);
}

void TChartZooming::ChartUndoZoom(TChart* sender)
{
    const int index = IndexOf(sender);
    for (TChart* chart : Charts) {
        if (!Synchronize) break;
        if (chart == sender || !chart->Zoomed()) continue;
        TChartEvent saved = std::move(chart->OnUndoZoom);
        chart->OnUndoZoom = nullptr;
        chart->UndoZoom();
        chart->OnUndoZoom = std::move(saved);
    }
    // After the other zoomed charts undo, the bottom range and the left ranges are set again from
    // the group's data, replacing what each UndoZoom restored.
    ApplyBottomAxisRange();
    AutoRangeLeftAxes();
    if (AlignLabels) AlignLeftAxisLabels();
    if (index >= 0 && ZoomingInfos[static_cast<size_t>(index)]->OnUndoZoom)
        ZoomingInfos[static_cast<size_t>(index)]->OnUndoZoom(sender);
}

}  // namespace gui
