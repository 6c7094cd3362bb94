/*
 * Builds the text of the macro-time export and the checklists it is chosen from. TraceItems and
 * DependenceItems make the unchecked lists from the record's detector layout and from the charts.
 * WriteMacroTimeExport keeps only the parts that have a checked item and counts their rows ahead,
 * so progress can show a total. It then writes the sample, scatter and background trace tables and
 * the dependence tables in a fixed order. One `rows` counter is passed by reference through
 * ExportTraces and ExportDependence, so progress keeps rising across all the tables.
 */
#include "session/Exportmt.h"

#include "rtl/Textfile.h"
#include "framework/Analysiskinds.h"
#include "session/Exportdata.h"
#include "session/Tdsinfo.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

#include <algorithm>
#include <cmath>

namespace {

// Every cell and heading is followed by S, and every row by E, so a row ends with a separator
// before its line end.
constexpr std::string_view S = ExportSeparator;
constexpr std::string_view E = ExportLineEnd;

std::string Number(double value)
{
    return rtl::FloatToStr(value);
}

// The first router of a group, shown 1-based; a missing group shows as the
// group's own number so that the two items never lose their text.
std::string RouterChannelText(const TValuesList<int>& routers, int fallback)
{
    // Example: if Group1Routers starts with 2, the text is "Channel 3". If the list is empty and
    // the fallback is 0, it is "Channel 1".
    return "Channel " + std::to_string((routers.Count() > 0 ? routers.Value(0) : fallback) + 1);
}

bool AnyChecked(const std::vector<TTraceItem>& items)
{
    for (const TTraceItem& item : items)
        if (item.Checked) return true;
    return false;
}

bool AnyChecked(const std::vector<TDependenceItem>& items)
{
    for (const TDependenceItem& item : items)
        if (item.Checked) return true;
    return false;
}

int SeriesCount(const TExportChart* chart)
{
    // A null chart counts as having no series, so any of the optional TMacroTimeCharts pointers
    // can be passed.
    return chart == nullptr ? 0 : chart->SeriesCount();
}

// Series `index` of the chart; an empty series when the chart lacks it.
TExportSeries SeriesOf(const TExportChart* chart, int index)
{
    // Bounds are checked here because TExportChart::Series requires 0 <= index < SeriesCount().
    if (chart == nullptr || index < 0 || index >= chart->SeriesCount()) return {};
    return chart->Series(index);
}

int TraceRows(const TExportChart* channels)
{
    // A trace table has one row per point of the channels chart's first series. The progress total
    // and ExportTraces both count rows by this rule.
    return SeriesOf(channels, 0).Count();
}

// One row of a dependence table: its x and, per series, the index of the
// point in it (-1: no point at this x).
struct TMergedRow {
    double X;
    std::vector<int> Points;
};

// Walks the series side by side, each ascending in x, taking the smallest
// head x each time; every series whose head has that x joins the row. The
// series that supplied the x always advances, so the walk ends whatever the
// values (NaN included).
std::vector<TMergedRow> MergeByX(const std::vector<TExportSeries>& series)
{
    std::vector<TMergedRow> rows;
    std::vector<int> next(series.size(), 0);
    // Example: A has x {1,2} and B has x {2,3}. The rows are 1 (A point 0, B none), then 2 (A
    // point 1, B point 0), then 3 (A none, B point 1): three rows.
    for (;;) {
        int pick = -1;
        double x = 0;
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (next[i] >= series[i].Count()) continue;
            const double xi = series[i].X[static_cast<std::size_t>(next[i])];
            // The comparison is strict, so a tie keeps the series with the lower index. A NaN head
            // compares false, so it is picked only when no earlier series has a head.
            if (pick < 0 || xi < x) {
                pick = static_cast<int>(i);
                x = xi;
            }
        }
        if (pick < 0) break;
        TMergedRow row{x, std::vector<int>(series.size(), -1)};
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (next[i] >= series[i].Count()) continue;
            // The picked series advances even when its x is NaN (NaN == NaN is false), so every
            // pass of the loop uses up at least one point.
            if (static_cast<int>(i) == pick || series[i].X[static_cast<std::size_t>(next[i])] == x)
                row.Points[i] = next[i]++;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The series come in the order of the checked items, which is the order of the headings in
// ExportDependence. Index i of TMergedRow::Points refers to this vector.
std::vector<TExportSeries> CheckedSeries(const TExportChart* chart, const std::vector<TDependenceItem>& items)
{
    std::vector<TExportSeries> series;
    for (const TDependenceItem& item : items)
        if (item.Checked) series.push_back(SeriesOf(chart, item.Series));
    return series;
}

}  // namespace

bool ScatterTraceTabVisible(const TTeskDataSetInfo& info)
{
    return info.IsConvolution;
}

bool BackgroundTraceTabVisible(const TTeskDataSetInfo& info)
{
    return info.IsBackground && !info.UseSampleAsBackground;
}

std::vector<std::string> CalculatedTraceNames(const TTeskDataSetInfo& info)
{
    // Only two or four detectors give calculated traces; any other count gives none.
    if (info.NumberOfDetectors != 2 && info.NumberOfDetectors != 4) return {};
    // The frame titles its calculated traces by the same rule.
    if (info.IsPolarization) return {"Anisotropy", "Polarization"};
    return {"Energy Transfer efficiency", "Fractional intensity"};
}

std::vector<TTraceItem> TraceItems(const TTeskDataSetInfo& info, TTracePart part)
{
    std::vector<TTraceItem> items;
    // A hidden tab gets an empty list. ExportTraces writes nothing for an empty list.
    if (part == TTracePart::Scatter && !ScatterTraceTabVisible(info)) return items;
    if (part == TTracePart::Background && !BackgroundTraceTabVisible(info)) return items;

    auto channel = [&items](std::string text, int series) {
        items.push_back({std::move(text), TTraceItem::Channel, series, false});
    };
    // With one detector there is a single channel item: no Total and no calculated traces.
    if (info.NumberOfDetectors == 1) {
        channel("Channel 1", 0);
        return items;
    }
    items.push_back({"Total", TTraceItem::Total, 0, false});
    // Four detectors without polarization give one item per detector, series 0..3. Every other
    // layout gives the two group items, series 0 and 1.
    if (info.NumberOfDetectors == 4 && !info.IsPolarization) {
        for (int k = 0; k < 4; ++k) channel("Channel " + std::to_string(k + 1), k);
    } else {
        channel(RouterChannelText(info.Group1Routers, 0), 0);
        channel(RouterChannelText(info.Group2Routers, 1), 1);
    }
    // Only the sample part lists calculated traces, which matches the null calculated chart passed
    // for scatter and background.
    if (part == TTracePart::Sample) {
        const std::vector<std::string> names = CalculatedTraceNames(info);
        for (std::size_t i = 0; i < names.size(); ++i)
            items.push_back({names[i], TTraceItem::Calculated, static_cast<int>(i), false});
    }
    return items;
}

// A curve keeps a point for every sliding window, with a gap (NaN, or any
// value that is not finite) where the window has no fitted value: a curve
// of gaps alone has nothing to export.
namespace {
bool HasValue(const TExportSeries& series)
{
    // Count() is the shorter of X and Y, so values of Y beyond the last point are not considered.
    const auto values = series.Y.first(static_cast<std::size_t>(series.Count()));
    return std::any_of(values.begin(), values.end(), [](double y) { return std::isfinite(y); });
}
}  // namespace

std::vector<TDependenceItem> DependenceItems(const TExportChart* chart)
{
    std::vector<TDependenceItem> items;
    for (int i = 0; i < SeriesCount(chart); ++i) {
        const TExportSeries series = chart->Series(i);
        // The item keeps the chart index i, so the series is still found after other series were
        // skipped.
        if (HasValue(series) && series.Title.find("(marker)") == std::string::npos)
            items.push_back({series.Title, i, false});
    }
    return items;
}

const TExportChart* DependenceChart(const TMacroTimeCharts& charts, int tab)
{
    switch (tab) {
    case dtFluorescence: return charts.FluorLifeTimeDependence;
    case dtCorrelation: return charts.TripletLifeTimeDependence;
    case dtCoincidence: return charts.IATD;
    case dtCrosscorrelation: return charts.CrossCorr;
    default: return nullptr;
    }
}

AnalysisKind DependenceKind(int tab)
{
    switch (tab) {
    case dtFluorescence: return AnalysisKind::Fluorescence;
    case dtCorrelation: return AnalysisKind::Autocorrelation;
    case dtCoincidence: return AnalysisKind::IATD;
    case dtCrosscorrelation: return AnalysisKind::Crosscorrelation;
    // DependenceChart answers nullptr for the same numbers for which this function raises.
    default: throw rtl::Exception("Dependence tab is out of bound!");
    }
}

void ExportTraces(rtl::TTextSink& sink, const TExportChart* channels, const TExportChart* total,
                  const TExportChart* calculated, const std::vector<TTraceItem>& items, int& rows,
                  const TMacroTimeProgress& progress, int totalRows)
{
    // An empty list writes nothing, not even the blank lines that close a table.
    if (items.empty()) return;

    // Columns in the order channels (by series), total, calculated traces.
    struct TTraceColumn {
        std::string Heading;
        TExportSeries Series;
    };
    std::vector<TTraceColumn> columns;
    // The outer loop runs over the series numbers, so the channel columns come in series order
    // whatever the order of the items.
    for (int series = 0; series < 4; ++series)
        for (const TTraceItem& item : items)
            if (item.Checked && item.Source == TTraceItem::Channel && item.Series == series)
                columns.push_back({item.Text + ":", SeriesOf(channels, series)});
    for (const TTraceItem& item : items)
        if (item.Checked && item.Source == TTraceItem::Total) columns.push_back({"Total:", SeriesOf(total, 0)});
    for (int series = 0; series < 2; ++series)
        for (const TTraceItem& item : items)
            if (item.Checked && item.Source == TTraceItem::Calculated && item.Series == series)
                columns.push_back({item.Text + ":", SeriesOf(calculated, series)});

    sink << "Time:" << S;
    for (const TTraceColumn& column : columns) sink << column.Heading << S;
    sink << E;
    // The time column and the row count come from the channels chart's series 0. This keeps the
    // rows counted here equal to those TraceRows added to the total.
    const TExportSeries time = SeriesOf(channels, 0);
    for (int k = 0; k < time.Count(); ++k) {
        sink << Number(time.X[static_cast<std::size_t>(k)]) << S;
        for (const TTraceColumn& column : columns) {
            // A cell past the end of a shorter series is left empty but still gets its separator,
            // so the columns stay aligned.
            if (k < column.Series.Count()) sink << Number(column.Series.Y[static_cast<std::size_t>(k)]);
            sink << S;
        }
        sink << E;
        ++rows;
        if (progress) progress(rows, totalRows);
    }
    // The two line ends leave a blank line between this table and the next part.
    sink << E << E;
}

void ExportDependence(rtl::TTextSink& sink, const TExportChart* chart, AnalysisKind kind,
                      const std::vector<TDependenceItem>& items, int& rows, const TMacroTimeProgress& progress,
                      int totalRows)
{
    if (items.empty()) return;
    sink << AnalysisTypeName(kind) << " Parameters dependence:" << E << E;
    sink << "Time:" << S;
    for (const TDependenceItem& item : items)
        if (item.Checked) sink << item.Text << ":" << S;
    sink << E;
    const std::vector<TExportSeries> series = CheckedSeries(chart, items);
    // A window that has no fitted value is a gap in its curve (NaN): its
    // cell stays empty, and a time at which no curve has a value gets no row.
    auto value = [&series](const TMergedRow& row, std::size_t i) {
        return row.Points[i] >= 0 ? series[i].Y[static_cast<std::size_t>(row.Points[i])] : std::nan("");
    };
    // Every merged row is counted, including those skipped below. This makes the count match the
    // MergeByX size that WriteMacroTimeExport added to the total.
    for (const TMergedRow& row : MergeByX(series)) {
        ++rows;
        if (progress) progress(rows, totalRows);
        bool any = false;
        for (std::size_t i = 0; i < series.size(); ++i) any = any || !std::isnan(value(row, i));
        if (!any) continue;
        sink << Number(row.X) << S;
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (!std::isnan(value(row, i))) sink << Number(value(row, i));
            sink << S;
        }
        sink << E;
    }
    sink << E << E;
}

void WriteMacroTimeExport(rtl::TTextSink& sink, const TMacroTimeCharts& charts, const TMacroTimeSelection& selection,
                          const TMacroTimeProgress& progress)
{
    const bool sample = AnyChecked(selection.Sample);
    const bool scatter = selection.ScatterVisible && AnyChecked(selection.Scatter);
    const bool background = selection.BackgroundVisible && AnyChecked(selection.Background);
    // A dependence part is written only when its chart has a series and one of its items is
    // checked.
    std::array<bool, 4> dependence{};
    for (int tab = 0; tab < 4; ++tab) {
        const TExportChart* chart = DependenceChart(charts, tab);
        dependence[static_cast<std::size_t>(tab)] =
            SeriesCount(chart) > 0 && AnyChecked(selection.Dependences[static_cast<std::size_t>(tab)]);
    }

    // Both the total and `rows` start at 1, so the first progress call reports a step before any
    // row is written. With nothing selected, progress is reported as complete at once.
    int total = 1;
    if (sample) total += TraceRows(charts.ChannelsMT);
    if (scatter) total += TraceRows(charts.ConvChannelsMT);
    if (background) total += TraceRows(charts.BackgrChannelsMT);
    for (std::size_t tab = 0; tab < 4; ++tab)
        if (dependence[tab]) {
            const TExportChart* chart = DependenceChart(charts, static_cast<int>(tab));
            // MergeByX is run here only to count the rows; ExportDependence merges the series
            // again when it writes them.
            total += static_cast<int>(MergeByX(CheckedSeries(chart, selection.Dependences[tab])).size());
        }

    const bool anything =
        sample || scatter || background || dependence[0] || dependence[1] || dependence[2] || dependence[3];
    if (!anything) {
        if (progress) progress(total, total);
        sink << NoSelectedDataText;
        return;
    }

    int rows = 1;
    if (progress) progress(rows, total);
    if (sample) {
        sink << "Sample Macro Time:" << E << E;
        ExportTraces(sink, charts.ChannelsMT, charts.TotalMT, charts.CalculatedMT, selection.Sample, rows, progress,
                     total);
    }
    if (scatter) {
        // For example "Reference: Macro Time:" or "Scatter: Macro Time:", followed by a blank
        // line.
        sink << (selection.IsReference ? "Reference:" : "Scatter:") << " Macro Time:" << E << E;
        ExportTraces(sink, charts.ConvChannelsMT, charts.ConvTotalMT, nullptr, selection.Scatter, rows, progress,
                     total);
    }
    if (background) {
        sink << "Background Macro Time:" << E << E;
        ExportTraces(sink, charts.BackgrChannelsMT, charts.BackgrTotalMT, nullptr, selection.Background, rows, progress,
                     total);
    }
    // Kinds 1, 3, 6, 5: the tabs' order differs from the tables'.
    for (int tab : {dtFluorescence, dtCorrelation, dtCrosscorrelation, dtCoincidence})
        if (dependence[static_cast<std::size_t>(tab)])
            ExportDependence(sink, DependenceChart(charts, tab), DependenceKind(tab),
                             selection.Dependences[static_cast<std::size_t>(tab)], rows, progress, total);
}
