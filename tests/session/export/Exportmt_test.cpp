// The macro-time export text against text written out here, for charts
// held as arrays, and the trace lists of every detector layout.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Exportfixture.h"
#include "framework/Analysiskinds.h"
#include "session/Exportdata.h"
#include "session/Exportmt.h"
#include "session/Tdsinfo.h"

using exportfixture::MacroTimeExportText;

namespace {

// The frame's and the main window's charts for a two-detector measurement
// with reference and background, three bins on the sample tab.
struct TCharts {
    TStoredExportChart channels, total, calculated, convChannels, convTotal, backgrChannels, backgrTotal;
    TStoredExportChart fluorescence, triplet, crossCorr, iatd;
    TMacroTimeCharts view;

    TCharts()
    {
        // Only the first two channel series have points; in a two-detector layout the first
        // group's channel reads series 0 and the second group's reads series 1, whatever the
        // router numbers, as the routers 2 and 5 case shows.
        channels.Add("Channel 1 Macro Time", {0, 0.5, 1}, {1, 2, 3})
            .Add("Channel 2 Macro Time", {0, 0.5, 1}, {5, 6, 7})
            .Add("Channel 3 Macro Time", {}, {})
            .Add("Channel 4 Macro Time", {}, {});
        // The totals 11, 14 and 17 differ from every channel value, so a column taken from the
        // wrong series shows in the expected text.
        total.Add("Total Macro Time", {0, 0.5, 1}, {11, 14, 17});
        // One point short: its last cell stays empty.
        calculated.Add("Anisotropy", {0, 0.5, 1}, {0.1, 0.2, 0.3}).Add("Polarization", {0, 0.5}, {0.4, 0.5});
        // The reference table takes its time column from these charts' own x values, 0 and 1, not
        // from the sample's times.
        convChannels.Add("c1", {0, 1}, {7, 8}).Add("c2", {0, 1}, {9, 10});
        convTotal.Add("t", {0, 1}, {25, 28});
        // Background points sit at times 0 and 2, a third time axis, so the background table has
        // rows of its own.
        backgrChannels.Add("b1", {0, 2}, {1, 1}).Add("b2", {0, 2}, {2, 2});
        backgrTotal.Add("t", {0, 2}, {5, 5});
        // Series indexes run 0..3 here: the marker (1) and the empty series (3) are not offered,
        // so tau1 keeps series 0 and tau2 series 2.
        fluorescence.Add("tau1 (Total)", {1, 2, 3}, {4, 5, 6})
            .Add("tau1 (Total) (marker)", {2}, {5})
            .Add("tau2 (Total)", {1, 3}, {7, 9})
            .Add("bg (Total)", {}, {});
        triplet.Add("tauD (Total)", {0.5}, {0.01});
        crossCorr.Add("N (Total)", {1, 2}, {3, 4});
        iatd.Add("k (Total)", {1}, {2});
        // The braced list follows the member order of TMacroTimeCharts, and it holds pointers into
        // this object's own charts, so a copy of a TCharts would still point at the source's
        // charts.
        view = {&channels,    &total,        &calculated, &convChannels, &convTotal, &backgrChannels,
                &backgrTotal, &fluorescence, &triplet,    &crossCorr,    &iatd};
    }
};

// Clears both router groups before adding, so an info reused across cases gets exactly the given
// layout, not one accumulated from earlier calls.
void SetLayout(TTeskDataSetInfo& info, int detectors, bool polarization, const std::vector<int>& group1,
               const std::vector<int>& group2)
{
    info.NumberOfDetectors = detectors;
    info.IsPolarization = polarization;
    info.Group1Routers.Clear();
    info.Group2Routers.Clear();
    for (int r : group1) info.Group1Routers.Add(r);
    for (int r : group2) info.Group2Routers.Add(r);
}

// Keeps the items' order, so comparing with an expected vector checks the order of the list as
// well as its texts.
std::vector<std::string> Texts(const std::vector<TTraceItem>& items)
{
    std::vector<std::string> texts;
    for (const TTraceItem& item : items) texts.push_back(item.Text);
    return texts;
}

// Checks every item whose text matches exactly; a text with no match changes nothing and shows
// only as a missing column in the exported text.
void Check(std::vector<TTraceItem>& items, const std::string& text)
{
    for (TTraceItem& item : items)
        if (item.Text == text) item.Checked = true;
}

// Builds the lists as offered: the trace and dependence items come back unchecked, and the tab
// flags and the reference flag are copied from the info; callers then check what a case needs.
TMacroTimeSelection SelectionFor(const TTeskDataSetInfo& info, const TMacroTimeCharts& charts)
{
    TMacroTimeSelection selection;
    selection.Sample = TraceItems(info, TTracePart::Sample);
    selection.Scatter = TraceItems(info, TTracePart::Scatter);
    selection.Background = TraceItems(info, TTracePart::Background);
    selection.ScatterVisible = ScatterTraceTabVisible(info);
    selection.BackgroundVisible = BackgroundTraceTabVisible(info);
    selection.IsReference = info.IsReference;
    // Tabs 0..3 index Dependences the same way the dtFluorescence and dtCrosscorrelation constants
    // do in the later tests.
    for (int tab = 0; tab < 4; ++tab) selection.Dependences[tab] = DependenceItems(DependenceChart(charts, tab));
    return selection;
}

TEST(MacroTimeTraceLists, EveryDetectorLayout)
{
    using V = std::vector<std::string>;
    struct TCase {
        const char* name;
        int detectors;
        bool polarization;
        std::vector<int> group1, group2;
        V sample, scatter;
    };
    // Channels are named by router number plus one (routers 2 and 5 give Channel 3 and Channel 6);
    // the single-detector case lists only Channel 1 without a Total, though its group holds router
    // 3. Calculated traces are Anisotropy and Polarization when polarised and the two
    // energy-transfer traces otherwise, and only the sample list has them.
    const std::vector<TCase> cases = {
        {"one detector", 1, true, {3}, {}, {"Channel 1"}, {"Channel 1"}},
        {"two, polarised, routers 0 and 1",
         2,
         true,
         {0},
         {1},
         {"Total", "Channel 1", "Channel 2", "Anisotropy", "Polarization"},
         {"Total", "Channel 1", "Channel 2"}},
        {"two, two-colour, routers 2 and 5",
         2,
         false,
         {2},
         {5},
         {"Total", "Channel 3", "Channel 6", "Energy Transfer efficiency", "Fractional intensity"},
         {"Total", "Channel 3", "Channel 6"}},
        // The frame titles its calculated traces "Anisotropy" and
        // "Polarization" here too, so list and columns agree.
        {"four, polarised, detectors 3 and 4",
         4,
         true,
         {2},
         {3},
         {"Total", "Channel 3", "Channel 4", "Anisotropy", "Polarization"},
         {"Total", "Channel 3", "Channel 4"}},
        {"four, two-colour",
         4,
         false,
         {0, 1},
         {2, 3},
         {"Total", "Channel 1", "Channel 2", "Channel 3", "Channel 4", "Energy Transfer efficiency",
          "Fractional intensity"},
         {"Total", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}},
    };
    // Convolution and background are on in each case so the scatter and background lists are
    // filled; the background list is expected to equal the scatter list.
    for (const TCase& c : cases) {
        TTeskDataSetInfo info;
        info.IsConvolution = true;
        info.IsBackground = true;
        SetLayout(info, c.detectors, c.polarization, c.group1, c.group2);
        EXPECT_EQ(Texts(TraceItems(info, TTracePart::Sample)), c.sample) << c.name;
        EXPECT_EQ(Texts(TraceItems(info, TTracePart::Scatter)), c.scatter) << c.name;
        EXPECT_EQ(Texts(TraceItems(info, TTracePart::Background)), c.scatter) << c.name;
        for (const TTraceItem& item : TraceItems(info, TTracePart::Sample)) EXPECT_FALSE(item.Checked);
    }

    // Without convolution and with the sample used as background, both extra lists are empty and
    // both tabs hidden; this info keeps its default layout.
    TTeskDataSetInfo info;
    info.IsConvolution = false;
    info.IsBackground = true;
    info.UseSampleAsBackground = true;
    EXPECT_TRUE(TraceItems(info, TTracePart::Scatter).empty());
    EXPECT_TRUE(TraceItems(info, TTracePart::Background).empty());
    EXPECT_FALSE(ScatterTraceTabVisible(info));
    EXPECT_FALSE(BackgroundTraceTabVisible(info));
}

TEST(MacroTimeDependenceLists, MarkersEmptySeriesAndSeriesOfGapsAreNotOffered)
{
    TCharts charts;
    // Windows without a fitted value are gaps: a curve of gaps alone has no
    // value to export, one gap among values does not hide the curve.
    const double gap = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // These series take indexes 4, 5 and 6 after the four of TCharts; infinities count as no value
    // too, so the series of only infinities is not offered either.
    charts.fluorescence.Add("gamma (Total)", {1, 2, 3}, {gap, gap, gap})
        .Add("b (Total)", {1, 2}, {inf, -inf})
        .Add("c (Total)", {1, 2}, {gap, 0.5});
    // Series is the index in the chart, not the position in the list: c (Total) is third in the
    // list but reads series 6.
    const std::vector<TDependenceItem> items = DependenceItems(&charts.fluorescence);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Text, "tau1 (Total)");
    EXPECT_EQ(items[0].Series, 0);
    EXPECT_EQ(items[1].Text, "tau2 (Total)");
    EXPECT_EQ(items[1].Series, 2);
    EXPECT_EQ(items[2].Text, "c (Total)");
    EXPECT_EQ(items[2].Series, 6);
    // A missing chart offers nothing.
    EXPECT_TRUE(DependenceItems(nullptr).empty());
}

TEST(MacroTimeExportText, EverythingChecked)
{
    TCharts charts;
    TTeskDataSetInfo info;
    info.IsConvolution = true;
    // With the reference flag on, the scatter table is written under the title Reference: Macro
    // Time:.
    info.IsReference = true;
    info.IsBackground = true;
    SetLayout(info, 2, true, {0}, {1});
    TMacroTimeSelection selection = SelectionFor(info, charts.view);
    for (auto* list : {&selection.Sample, &selection.Scatter, &selection.Background})
        for (TTraceItem& item : *list) item.Checked = true;
    for (auto& list : selection.Dependences)
        for (TDependenceItem& item : list) item.Checked = true;

    // Records the latest progress report as (done, total).
    std::pair<int, int> last{0, 0};
    const std::string text = MacroTimeExportText(charts.view, selection, [&](int done, int total) {
        last = {done, total};
    });
    // Each table is a title line, an empty line, a header of Time: and the column names with
    // colons, then one row per time; every cell, the last too, ends with a tab, and two empty
    // lines close the table. Sample columns are the channels, then Total, then the calculated
    // traces.
    EXPECT_EQ(text,
              "Sample Macro Time:\r\n\r\n"
              "Time:\tChannel 1:\tChannel 2:\tTotal:\tAnisotropy:\tPolarization:\t\r\n"
              "0\t1\t5\t11\t0.1\t0.4\t\r\n"
              "0.5\t2\t6\t14\t0.2\t0.5\t\r\n"
              "1\t3\t7\t17\t0.3\t\t\r\n"
              "\r\n\r\n"
              "Reference: Macro Time:\r\n\r\n"
              "Time:\tChannel 1:\tChannel 2:\tTotal:\t\r\n"
              "0\t7\t9\t25\t\r\n"
              "1\t8\t10\t28\t\r\n"
              "\r\n\r\n"
              "Background Macro Time:\r\n\r\n"
              "Time:\tChannel 1:\tChannel 2:\tTotal:\t\r\n"
              "0\t1\t2\t5\t\r\n"
              "2\t1\t2\t5\t\r\n"
              "\r\n\r\n"
              // tau2 has no point at 2: its row is merged by x, its cell empty.
              "Fluorescence Parameters dependence:\r\n\r\n"
              "Time:\ttau1 (Total):\ttau2 (Total):\t\r\n"
              "1\t4\t7\t\r\n"
              "2\t5\t\t\r\n"
              "3\t6\t9\t\r\n"
              "\r\n\r\n"
              "Autocorrelation Parameters dependence:\r\n\r\n"
              "Time:\ttauD (Total):\t\r\n"
              "0.5\t0.01\t\r\n"
              "\r\n\r\n"
              "Crosscorrelation Parameters dependence:\r\n\r\n"
              "Time:\tN (Total):\t\r\n"
              "1\t3\t\r\n"
              "2\t4\t\r\n"
              "\r\n\r\n"
              "IATD Parameters dependence:\r\n\r\n"
              "Time:\tk (Total):\t\r\n"
              "1\t2\t\r\n"
              "\r\n\r\n");
    // The final report has done equal to total, here 15.
    EXPECT_EQ(last, std::make_pair(15, 15));
}

TEST(MacroTimeExportText, AWindowWithoutAFittedValueIsAnEmptyCellAndATimeWithoutAnyHasNoRow)
{
    // The dependence charts keep a point for every sliding window and break
    // their lines with NaN where a window has no fitted value; the table
    // reads as if those windows had no point.
    const double gap = std::nan("");
    TCharts charts;
    // Replaced by a chart of only these two series, so tau1 is series 0 and tau2 series 1.
    charts.fluorescence = TStoredExportChart();
    charts.fluorescence.Add("tau1 (Total)", {1, 2, 3, 4}, {4, gap, 6, gap})
        .Add("tau2 (Total)", {1, 2, 3, 4}, {7, 8, gap, gap});
    // Only fluorescence items are listed; the trace lists and the other tabs stay empty, so
    // exactly one table is written.
    TMacroTimeSelection selection;
    selection.Dependences[dtFluorescence] = DependenceItems(&charts.fluorescence);
    for (TDependenceItem& item : selection.Dependences[dtFluorescence]) item.Checked = true;

    // Time 4 has a gap in both series and gets no row; times 2 and 3 keep their rows with one
    // empty cell each.
    EXPECT_EQ(MacroTimeExportText(charts.view, selection, {}),
              "Fluorescence Parameters dependence:\r\n\r\n"
              "Time:\ttau1 (Total):\ttau2 (Total):\t\r\n"
              "1\t4\t7\t\r\n"
              "2\t\t8\t\r\n"
              "3\t6\t\t\r\n"
              "\r\n\r\n");
}

TEST(MacroTimeExportText, ChosenParts)
{
    TCharts charts;
    struct TCase {
        const char* name;
        std::vector<int> group1, group2;
        bool useSampleAsBackground;
        std::vector<std::string> sample, background;
        std::vector<std::pair<int, std::string>> dependences;
        std::string expected;
    };
    // Nothing checked gives the bare message No selected data. with no line end. In the routers 2
    // and 5 case Channel 6 prints 5, 6, 7, the values of series 1. With only tau2 checked the rows
    // are times 1 and 3; tau1's time 2 adds no row. A checked background item on a hidden
    // background tab writes nothing.
    const std::vector<TCase> cases = {
        {"nothing checked", {0}, {1}, false, {}, {}, {}, "No selected data."},
        {"routers 0 and 1, Channel 2: time and series 1",
         {0},
         {1},
         false,
         {"Channel 2"},
         {},
         {},
         "Sample Macro Time:\r\n\r\nTime:\tChannel 2:\t\r\n0\t5\t\r\n0.5\t6\t\r\n1\t7\t\r\n\r\n\r\n"},
        {"routers 2 and 5: the second group's item reads series 1",
         {2},
         {5},
         false,
         {"Channel 6"},
         {},
         {},
         "Sample Macro Time:\r\n\r\nTime:\tChannel 6:\t\r\n0\t5\t\r\n0.5\t6\t\r\n1\t7\t\r\n\r\n\r\n"},
        {"only crosscorrelation",
         {0},
         {1},
         false,
         {},
         {},
         {{dtCrosscorrelation, "N (Total)"}},
         "Crosscorrelation Parameters dependence:\r\n\r\nTime:\tN (Total):\t\r\n1\t3\t\r\n2\t4\t\r\n\r\n\r\n"},
        {"the first item unchecked: rows follow the checked series",
         {0},
         {1},
         false,
         {},
         {},
         {{dtFluorescence, "tau2 (Total)"}},
         "Fluorescence Parameters dependence:\r\n\r\nTime:\ttau2 (Total):\t\r\n1\t7\t\r\n3\t9\t\r\n\r\n\r\n"},
        {"sample used as background: no background table", {0}, {1}, true, {}, {"Total"}, {}, "No selected data."},
    };
    for (const TCase& c : cases) {
        TTeskDataSetInfo info;
        info.IsConvolution = true;
        info.IsBackground = true;
        info.UseSampleAsBackground = c.useSampleAsBackground;
        SetLayout(info, 2, true, c.group1, c.group2);
        TMacroTimeSelection selection = SelectionFor(info, charts.view);
        // The hidden tab's list as it stood before the tab was hidden.
        if (c.useSampleAsBackground) selection.Background = {{"Total", TTraceItem::Total, 0, false}};
        for (const std::string& text : c.sample) Check(selection.Sample, text);
        for (const std::string& text : c.background) Check(selection.Background, text);
        // Dependence cases name their tab by its dt constant, used as the index into Dependences.
        for (const auto& [tab, text] : c.dependences)
            for (TDependenceItem& item : selection.Dependences[static_cast<std::size_t>(tab)])
                if (item.Text == text) item.Checked = true;
        EXPECT_EQ(MacroTimeExportText(charts.view, selection), c.expected) << c.name;
    }
}

// A series that lacks a channel series or the calculated chart writes
// empty cells instead of reading outside its points.
TEST(MacroTimeExportText, MissingSeriesGiveEmptyCells)
{
    // Only the channel and total charts are set; the calculated chart and the rest of the view
    // stay at their defaults.
    TStoredExportChart channels;
    channels.Add("Channel 1 Macro Time", {0, 1, 2}, {1, 2, 3});
    TStoredExportChart total;  // no series at all
    TMacroTimeCharts view;
    view.ChannelsMT = &channels;
    view.TotalMT = &total;
    TTeskDataSetInfo info;
    // A two-colour, two-detector layout, so the sample list ends with the two energy-transfer
    // traces.
    SetLayout(info, 2, false, {0}, {1});
    TMacroTimeSelection selection;
    selection.Sample = TraceItems(info, TTracePart::Sample);
    for (TTraceItem& item : selection.Sample) item.Checked = true;
    // Times come from Channel 1, the only series with points; Channel 2, Total and both calculated
    // traces print empty cells on each row.
    EXPECT_EQ(MacroTimeExportText(view, selection),
              "Sample Macro Time:\r\n\r\n"
              "Time:\tChannel 1:\tChannel 2:\tTotal:\tEnergy Transfer efficiency:\tFractional intensity:\t\r\n"
              "0\t1\t\t\t\t\t\r\n"
              "1\t2\t\t\t\t\t\r\n"
              "2\t3\t\t\t\t\t\r\n"
              "\r\n\r\n");
}

}  // namespace
