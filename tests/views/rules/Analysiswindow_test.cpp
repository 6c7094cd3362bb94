// The rules of the data-container view, without a display.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "views/rules/Analysiswindow.h"
#include "SysLib/Conversions.h"
#include "experiment/Experiment.h"
#include "framework/Parameters.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

using namespace views;

namespace {

std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(AnalysisWindowTableTest, PairsAreIndependentAndOutsideValuesRaise)
{
    TAnalysisWindowTable table;
    for (AnalysisKind kind : AllAnalysisKinds)
        for (const char* name : {"Total", "Channel1", "Channel2"}) {
            EXPECT_EQ(table.GetStartChannel(kind, name), 0);
            EXPECT_EQ(table.GetEndChannel(kind, name), 0);
        }
    table.SetStartChannel(AnalysisKind::Autocorrelation, "Channel2", 7);
    table.SetEndChannel(AnalysisKind::Autocorrelation, "Channel2", 90);
    table.SetStartChannel(AnalysisKind::Fluorescence, "Channel1", 5);
    EXPECT_EQ(table.GetStartChannel(AnalysisKind::Autocorrelation, "Channel2"), 7);
    EXPECT_EQ(table.GetEndChannel(AnalysisKind::Autocorrelation, "Channel2"), 90);
    EXPECT_EQ(table.GetStartChannel(AnalysisKind::Fluorescence, "Channel1"), 5);
    EXPECT_EQ(table.GetEndChannel(AnalysisKind::Fluorescence, "Channel1"), 0);
    // Every pair has its own entry.
    int value = 100;
    for (AnalysisKind kind : AllAnalysisKinds)
        for (const char* name : {"Total", "Channel1", "Channel2"}) table.SetEndChannel(kind, name, value++);
    value = 100;
    for (AnalysisKind kind : AllAnalysisKinds)
        for (const char* name : {"Total", "Channel1", "Channel2"}) EXPECT_EQ(table.GetEndChannel(kind, name), value++);

    // A number without a kind is refused before it can reach the table.
    EXPECT_EQ(AnalysisKindFromNumber(0), std::nullopt);
    EXPECT_EQ(AnalysisKindFromNumber(8), std::nullopt);
    EXPECT_EQ(MessageOf([&] { table.GetEndChannel(AnalysisKind::Fluorescence, "Channel3"); }),
              "ContainerType is out of bound!");
    EXPECT_EQ(MessageOf([] { ContainerNameOfIndex(3); }), "Index of ContainerType is out of bound!");
    EXPECT_EQ(MessageOf([] { ContainerNameOfIndex(-1); }), "Index of ContainerType is out of bound!");
}

TEST(AnalysisWindowTest, AUnitIsShownWithTheContainerDownOrElseItsFirst)
{
    const struct {
        std::array<bool, 3> held;
        int down, shown;
    } cases[] = {
        {{true, true, true}, 1, 1},      // the button down stays down
        {{true, false, true}, 1, 0},     // its container missing: the first held
        {{false, false, true}, 0, 2},    // only Channel2
        {{false, true, true}, -1, 1},    // no button down
        {{false, false, false}, 0, -1},  // nothing to show
        {{false, false, false}, -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainerToShow(c.held, c.down), c.shown)
            << c.held[0] << c.held[1] << c.held[2] << " down " << c.down;
}

TEST(AnalysisWindowTest, PointOfXFindsTheNeighbours)
{
    const std::vector<double> xs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        double x;
        bool upper;
        int point;
    } cases[] = {{-1, true, 0}, {0, false, 0},   {10.5, true, 11}, {10.5, false, 10}, {7, true, 7},
                 {7, false, 7}, {12, false, 12}, {40, true, 12},   {0.2, false, 0},   {11.99, true, 12}};
    for (const Case& c : cases) EXPECT_EQ(PointOfX(xs, c.x, c.upper), c.point) << c.x << " " << c.upper;
    EXPECT_EQ(PointOfX({}, 3, true), 0);
    EXPECT_EQ(PointOfX({5}, 3, true), 0);
    EXPECT_EQ(PointX({}, 4), 0);
    EXPECT_EQ(PointX(xs, 99), 12);
    EXPECT_EQ(PointX(xs, 3), 3);
}

TEST(AnalysisWindowTest, DragsStoreChannelsAndTheStartNeverPassesTheEnd)
{
    const std::vector<double> xs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const double between = 10.5;
    // Fluorescence: the left marker between points 10 and 11 takes 11, the right one 10.
    EXPECT_EQ(StartChannelOfDrag(AnalysisKind::Fluorescence, PointOfX(xs, between, true), 15), 11);
    EXPECT_EQ(EndChannelOfDrag(AnalysisKind::Fluorescence, PointOfX(xs, between, false), 0), 10);
    // Autocorrelation: point p is channel p + 1.
    EXPECT_EQ(StartChannelOfDrag(AnalysisKind::Autocorrelation, PointOfX(xs, between, true), 16), 12);
    EXPECT_EQ(EndChannelOfDrag(AnalysisKind::Autocorrelation, PointOfX(xs, between, false), 1), 11);
    // Both markers on the same point of a correlation curve: one channel.
    EXPECT_EQ(StartChannelOfDrag(AnalysisKind::Autocorrelation, 5, 16), 6);
    EXPECT_EQ(EndChannelOfDrag(AnalysisKind::Autocorrelation, 5, 6), 6);

    // Every kind, every dragged point and every stored other end: the
    // window stays ordered.
    for (AnalysisKind kind : AllAnalysisKinds)
        for (int point = 0; point < 16; ++point)
            for (int other = 0; other <= 16; ++other) {
                EXPECT_LE(StartChannelOfDrag(kind, point, other), other);
                EXPECT_GE(EndChannelOfDrag(kind, point, other), other);
            }
    // The stored start is the point's own channel whenever it lies before the end.
    EXPECT_EQ(StartChannelOfDrag(AnalysisKind::Crosscorrelation, 4, 5), 5);
    EXPECT_EQ(ChannelToPoint(AnalysisKind::Crosscorrelation, 5), 4);
    EXPECT_EQ(ChannelToPoint(AnalysisKind::Crosscorrelation, 0), 0);
    EXPECT_EQ(ChannelToPoint(AnalysisKind::IATD, 5), 5);
}

TEST(AnalysisWindowTest, CurveLayoutPlacesTheFitCurves)
{
    // Other kinds: the fit starts at the start channel's point.
    TCurveLayout l = CurveLayout(AnalysisKind::Fluorescence, 100, 20, 30);
    EXPECT_EQ(l.FirstChannel, 0);
    EXPECT_EQ(l.Points, 100);
    EXPECT_EQ(l.Offset, 20);
    EXPECT_EQ(l.FitFirst, 0);
    EXPECT_EQ(l.FitCount, 30);
    // Correlation from channel 0: lag 0 is skipped in the arrays as on the chart.
    l = CurveLayout(AnalysisKind::Autocorrelation, 100, 0, 40);
    EXPECT_EQ(l.FirstChannel, 1);
    EXPECT_EQ(l.Points, 99);
    EXPECT_EQ(l.Offset, 0);
    EXPECT_EQ(l.FitFirst, 1);
    EXPECT_EQ(l.FitCount, 39);
    // Correlation from channel 5: chart point 4.
    l = CurveLayout(AnalysisKind::FCCS, 100, 5, 40);
    EXPECT_EQ(l.Offset, 4);
    EXPECT_EQ(l.FitFirst, 0);
    EXPECT_EQ(l.FitCount, 40);
    // A window reaching past the drawn points is cut there.
    l = CurveLayout(AnalysisKind::FCS, 100, 90, 10);
    EXPECT_EQ(l.Offset, 89);
    EXPECT_EQ(l.FitCount, 10);
    l = CurveLayout(AnalysisKind::Fluorescence, 50, 45, 30);
    EXPECT_EQ(l.FitCount, 5);
}

TEST(AnalysisWindowTest, ResidualAutocorrelationIsDrawnOnlyWhereItsLagsWereComputed)
{
    // The criterion writes lag j (1 <= j < n / 2, n the channels from its own
    // start) at element offset + j; every other element is no lag at all.
    struct TCase {
        AnalysisKind Kind;
        int Channels, Start, Analysed, Offset;
    };
    const TCase cases[] = {
        {AnalysisKind::Fluorescence, 64, 10, 31, 0},     // a decay: lags 1 .. 14 of 31 channels
        {AnalysisKind::Autocorrelation, 100, 0, 40, 1},  // a correlation whose criterion starts after lag 0
        {AnalysisKind::Fluorescence, 100, 20, 30, 10},   // a criterion window inside the analysed one
        {AnalysisKind::Fluorescence, 50, 45, 30, 0},     // the chart ends before the lags do
        {AnalysisKind::Fluorescence, 64, 0, 3, 0},       // too short for any lag but 0
    };
    for (const TCase& c : cases) {
        const TCurveLayout layout = CurveLayout(c.Kind, c.Channels, c.Start, c.Analysed);
        int first = -1, count = 0;
        for (int e = layout.FitFirst; e < layout.FitFirst + layout.FitCount; ++e) {
            const int lag = e - c.Offset;
            if (lag >= 1 && lag < (c.Analysed - c.Offset) / 2) {
                if (first < 0) first = e;
                ++count;
            }
        }
        const TLagSpan span = AutocorrelationSpan(layout, c.Analysed, c.Offset);
        EXPECT_EQ(span.Count, count) << c.Analysed << " from " << c.Offset;
        if (count > 0) {
            EXPECT_EQ(span.First, first) << c.Analysed << " from " << c.Offset;
        }
    }
    EXPECT_EQ(AutocorrelationSpan(CurveLayout(AnalysisKind::Fluorescence, 64, 10, 31), 31, 0).Count, 14);
}

TEST(AnalysisWindowTest, ScatterNormalizationAndShift)
{
    const double experiment[] = {-5, 10, 40, 20};
    const double scatter[] = {0, 2, 8, -1};
    EXPECT_DOUBLE_EQ(ScatterNormalization(experiment, scatter, 4), 5.0);
    const double flat[] = {0, -3, 0, 0};
    EXPECT_DOUBLE_EQ(ScatterNormalization(experiment, flat, 4), 40.0);

    // Against linear interpolation written out: shifting by d moves the
    // value at i to i + d, so v[i] = u(i - d) between the samples (0 outside).
    const std::vector<double> u = {1, 4, 9, 16, 25, 36, 49, 64};
    const int n = static_cast<int>(u.size());
    auto at = [&](int i) { return i >= 0 && i < n ? u[i] : 0.0; };
    for (double d : {0.0, 2.0, -3.0, 0.25, 1.75, -0.5, -2.25}) {
        const std::vector<double> v = ShiftedCurve(u.data(), n, d);
        const int whole = static_cast<int>(std::trunc(d));
        const double f = d - whole;
        for (int i = 0; i < n; ++i) {
            double expected = at(i - whole);
            if (f > 0 && i >= 1) expected = (1 - f) * at(i - whole) + f * at(i - 1 - whole);
            if (f < 0 && i + 1 < n) expected = (1 + f) * at(i - whole) - f * at(i + 1 - whole);
            EXPECT_NEAR(v[i], expected, 1e-12) << "d=" << d << " i=" << i;
        }
    }
}

TEST(AnalysisWindowTest, SeriesPointsDropNonPositiveTimesOnALogAxisWithoutShiftingTheRest)
{
    const double xs[] = {0, 1, 10, 100};
    const double ys[] = {5, 0, 2, 1000};
    const auto linear = SeriesPoints(xs, ys, 4, 2.0, false, false);
    ASSERT_EQ(linear.size(), 4u);
    EXPECT_DOUBLE_EQ(linear[3].second, 2000);
    const auto logged = SeriesPoints(xs, ys, 4, 1.0, true, true);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_DOUBLE_EQ(logged[0].first, 0);   // time 1
    EXPECT_DOUBLE_EQ(logged[0].second, 0);  // y 0 is drawn at 0
    EXPECT_DOUBLE_EQ(logged[1].first, 1);
    EXPECT_NEAR(logged[1].second, std::log10(2.0), 1e-15);
    EXPECT_DOUBLE_EQ(logged[2].first, 2);
    EXPECT_DOUBLE_EQ(logged[2].second, 3);
}

TEST(AnalysisWindowTest, ParameterEditsAreCheckedAndTakeOnlyRealChanges)
{
    rtl::TDecimalSeparatorScope separator('.');
    TParameter p;
    p.Name = "tau1";
    p.Value = 2.123456;
    p.LeftMargin = 0.5;
    p.RightMargin = 10;

    const auto row = ParameterRowTexts(p, false);
    EXPECT_EQ(row[pcName], "tau1");
    EXPECT_EQ(row[pcValue], FormatNumber3(2.123456));
    EXPECT_EQ(row[pcFixed], "false");
    EXPECT_EQ(row[pcCILeft], "-");
    p.LeftDeviation = "1.98765";
    EXPECT_EQ(ParameterRowTexts(p, true)[pcCILeft], ReformatNumberText("1.98765", 3));
    EXPECT_EQ(ParameterRowTexts(p, false)[pcCILeft], "-");

    struct Case {
        int col;
        std::string text;
        std::string message;  // empty: accepted
        bool changes;
    } cases[] = {
        {pcValue, FormatNumber3(2.123456), "", false},  // the shown text: nothing changes
        {pcMinimum, "3", "Minimum must be less than Value", false},
        {pcMaximum, "1", "Maximum must be more than Value", false},
        {pcValue, "11", "Value must be between Minimum and Maximum", false},
        {pcValue, "0.1", "Value must be between Minimum and Maximum", false},
        {pcValue, "abc", "'abc' is not a valid floating point value", false},
        {pcFixed, "false", "", false},
        {pcName, "x", "", false},
        {pcMinimum, "1", "", true},
        {pcMaximum, "2.5", "", true},
        {pcValue, "2.2", "", true},
        {pcFixed, "true", "", true},
        {pcCIAnalysis, "true", "", true},
    };
    for (const Case& c : cases) {
        const double value = p.Value, left = p.LeftMargin, right = p.RightMargin;
        bool changed = false;
        // A column without a field cannot be typed into: nothing changes.
        const std::optional<TParameterField> field = ParameterFieldOfColumn(c.col);
        const std::string message = MessageOf([&] { changed = field && ApplyParameterEdit(p, *field, c.text); });
        EXPECT_EQ(message, c.message) << c.col << " " << c.text;
        EXPECT_EQ(changed, c.changes) << c.col << " " << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(p.Value, value);
            EXPECT_EQ(p.LeftMargin, left);
            EXPECT_EQ(p.RightMargin, right);
        }
    }
    EXPECT_DOUBLE_EQ(p.Value, 2.2);
    EXPECT_DOUBLE_EQ(p.LeftMargin, 1);
    EXPECT_DOUBLE_EQ(p.RightMargin, 2.5);
    EXPECT_TRUE(p.Fixed);
    EXPECT_TRUE(p.NeedsCIAnalysis);
    EXPECT_FALSE(CanEditParameterColumn(pcIcon));
    EXPECT_FALSE(CanEditParameterColumn(pcName));
    EXPECT_TRUE(CanEditParameterColumn(pcValue));
    EXPECT_TRUE(CanEditParameterColumn(pcCIAnalysis));
    EXPECT_FALSE(CanEditParameterColumn(pcCILeft));
    EXPECT_FALSE(CanEditParameterColumn(pcCIRight));
}

TEST(AnalysisWindowTest, PaneHeights)
{
    EXPECT_EQ(PaneHeights(500, true, true, true), (std::array<int, 3>{294, 100, 100}));
    EXPECT_EQ(PaneHeights(300, true, false, true), (std::array<int, 3>{197, 0, 100}));
    EXPECT_EQ(PaneHeights(300, true, true, false), (std::array<int, 3>{197, 100, 0}));
    EXPECT_EQ(PaneHeights(300, false, true, true), (std::array<int, 3>{0, 197, 100}));
    EXPECT_FALSE(PaneHeights(300, false, true, false));
    EXPECT_FALSE(PaneHeights(0, true, true, true));
    EXPECT_EQ(CurveBoxCaption(AnalysisKind::FCS), "Autocorrelation:");
    EXPECT_EQ(CurveBoxCaption(AnalysisKind::FCCS), "Crosscorrelation:");
    EXPECT_EQ(CurveBoxCaption(AnalysisKind::Fluorescence), "Fluorescence decays:");
}
