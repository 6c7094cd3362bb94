#pragma once
// The text of the macro-time export: the traces the macro-time frame shows
// for the sample, scatter and background measurements, and the
// parameter-dependence curves the main window charts for four analysis
// kinds.
//
// The export reads the charts through TExportChart (the series of a chart
// as titled arrays), which the windows' chart facade and the tests provide.
//
// The text goes to a sink as it is made, row by row.
//
// Layout: tab-separated, CR LF, every value and heading followed by a tab.
// A trace table has one row per point of the channel chart's first series;
// a series with fewer points leaves its later cells empty. A dependence
// table has one row per distinct x value of its checked series (x values in
// ascending order, equal values merged into one row); a series without a
// point at that x leaves its cell empty. When every series has the same x
// values, as after a complete sliding analysis, that is one row per window.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"

class TTeskDataSetInfo;
namespace rtl {
class TTextSink;
}

// One series of a chart as the export reads it. Point k is (X[k], Y[k]) for
// k below the shorter of the two.
struct TExportSeries {
    std::string Title;
    std::span<const double> X;
    std::span<const double> Y;

    int Count() const { return static_cast<int>(X.size() < Y.size() ? X.size() : Y.size()); }
};

// A chart as the export reads it: its series in chart order.
class TExportChart {
public:
    virtual ~TExportChart() = default;
    virtual int SeriesCount() const = 0;
    // 0 <= index < SeriesCount().
    virtual TExportSeries Series(int index) const = 0;
};

// A chart held as plain arrays (tests; anything that has no chart widget).
class TStoredExportChart : public TExportChart {
public:
    struct TStoredSeries {
        std::string Title;
        std::vector<double> X;
        std::vector<double> Y;
    };
    std::vector<TStoredSeries> Items;

    TStoredExportChart& Add(std::string title, std::vector<double> x, std::vector<double> y)
    {
        Items.push_back({std::move(title), std::move(x), std::move(y)});
        return *this;
    }
    int SeriesCount() const override { return static_cast<int>(Items.size()); }
    TExportSeries Series(int index) const override
    {
        const TStoredSeries& s = Items.at(static_cast<std::size_t>(index));
        return {s.Title, s.X, s.Y};
    }
};

// The charts the export reads; none is owned, any may be null (then it
// holds no series).
struct TMacroTimeCharts {
    // The frame's sample charts: channels (series 0..3), total (series 0),
    // calculated (series 0 and 1).
    const TExportChart* ChannelsMT = nullptr;
    const TExportChart* TotalMT = nullptr;
    const TExportChart* CalculatedMT = nullptr;
    const TExportChart* ConvChannelsMT = nullptr;
    const TExportChart* ConvTotalMT = nullptr;
    const TExportChart* BackgrChannelsMT = nullptr;
    const TExportChart* BackgrTotalMT = nullptr;
    // The main window's dependence charts.
    const TExportChart* FluorLifeTimeDependence = nullptr;
    const TExportChart* TripletLifeTimeDependence = nullptr;
    const TExportChart* CrossCorr = nullptr;
    const TExportChart* IATD = nullptr;
};

enum class TTracePart { Sample, Scatter, Background };

// One entry of a trace list: what it shows and where its values are.
struct TTraceItem {
    enum TSource { Channel, Total, Calculated };
    std::string Text;
    TSource Source = Channel;
    // The series of the channels chart (Channel) or of the calculated chart
    // (Calculated); unused for Total.
    int Series = 0;
    bool Checked = false;
};

// One entry of a dependence list: a series of its chart, by index.
struct TDependenceItem {
    std::string Text;
    int Series = 0;
    bool Checked = false;
};

// The four dependence lists in tab order.
enum TDependenceTab { dtFluorescence = 0, dtCorrelation = 1, dtCoincidence = 2, dtCrosscorrelation = 3 };
inline constexpr const char* DependenceTabNames[4] = {"Fluorescence", "Correlation", "Coincidence", "Crosscorrelation"};

// What the user chose, with the lists as the dialog shows them.
struct TMacroTimeSelection {
    std::vector<TTraceItem> Sample;
    std::vector<TTraceItem> Scatter;
    std::vector<TTraceItem> Background;
    bool ScatterVisible = false;
    bool BackgroundVisible = false;
    // The scatter measurement is a reference measurement.
    bool IsReference = false;
    std::array<std::vector<TDependenceItem>, 4> Dependences;
};

// Whether the Scatter and Background tabs are shown for the record.
bool ScatterTraceTabVisible(const TTeskDataSetInfo& info);
bool BackgroundTraceTabVisible(const TTeskDataSetInfo& info);

// The names the frame gives its two calculated traces for the record's
// layout; empty with one detector.
std::vector<std::string> CalculatedTraceNames(const TTeskDataSetInfo& info);

// The items of a trace list for the record's detector layout, unchecked.
// Channel items name the detector group they belong to and point at the
// series the frame draws that group into: with two detectors (or four with
// polarization) "Channel <first router of group 1 + 1>" is series 0 and
// "Channel <first router of group 2 + 1>" series 1.
std::vector<TTraceItem> TraceItems(const TTeskDataSetInfo& info, TTracePart part);

// The items of a dependence list: every series that has a value (a point
// whose y is finite, not a gap of a window without a fitted value) and
// whose title does not contain "(marker)", unchecked.
std::vector<TDependenceItem> DependenceItems(const TExportChart* chart);

// The chart of a dependence tab, and the analysis kind whose name heads its
// table (Fluorescence, Autocorrelation, IATD, Crosscorrelation); rtl::Exception
// for a number that is no dependence tab.
const TExportChart* DependenceChart(const TMacroTimeCharts& charts, int tab);
AnalysisKind DependenceKind(int tab);

// Called with the number of rows written so far and the total.
using TMacroTimeProgress = std::function<void(int done, int total)>;

// The export, or exactly "No selected data." when nothing is chosen,
// written into `sink`.
void WriteMacroTimeExport(rtl::TTextSink& sink, const TMacroTimeCharts& charts, const TMacroTimeSelection& selection,
                          const TMacroTimeProgress& progress = {});

// The parts of the text, each written into `sink`; `rows` counts the rows.
void ExportTraces(rtl::TTextSink& sink, const TExportChart* channels, const TExportChart* total,
                  const TExportChart* calculated, const std::vector<TTraceItem>& items, int& rows,
                  const TMacroTimeProgress& progress = {}, int totalRows = 0);
void ExportDependence(rtl::TTextSink& sink, const TExportChart* chart, AnalysisKind kind,
                      const std::vector<TDependenceItem>& items, int& rows, const TMacroTimeProgress& progress = {},
                      int totalRows = 0);
