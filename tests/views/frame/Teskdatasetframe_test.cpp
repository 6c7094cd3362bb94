// The macro-time frame on real widgets over synthetic measurements: traces
// against counts computed here, the layouts, bins and bin time, the ranges
// with their coupling and drags, stored selection, bursts and the zoom group.

#include "Framefixture.h"
#include "Realboxes.h"
#include "Realdisplay.h"
#include "Savedialog.h"

#include "SysLib/Conversions.h"
#include "gui/Chartexport.h"
#include "gui/Chartzooming.h"
#include "gui/Mdspinedit.h"
#include "rtl/Filepaths.h"
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "flow/Flowintensity.h"
#include "session/Configfile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace frametest;

namespace {

std::vector<double> Ys(const gui::TChartSeries* series)
{
    return series->YValues();
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

}  // namespace

TEST_F(FrameFixture, TwoPolarizedChannelsTheirTotalAndDerivedTraces)
{
    info.SampleGFactor12 = 1.5;
    WriteMeasurement(MakePhotons({0, 1}, 600));
    Load(10);

    EXPECT_DOUBLE_EQ(frame->SampleDuration(), Duration());
    const std::vector<double> ch1 = ExpectedCounts(0, 10), ch2 = ExpectedCounts(1, 10);
    ASSERT_EQ(SeriesOf("ChannelsMTChart", 0)->Count(), 10);
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)), ch1);
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 1)), ch2);
    EXPECT_EQ(SeriesOf("ChannelsMTChart", 2)->Count(), 0);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(SeriesOf("ChannelsMTChart", 0)->XValue(k), k * Duration() / 10, 1e-12 * Duration()) << k;
        const double total = ch1[k] + 2 * 1.5 * ch2[k];
        EXPECT_DOUBLE_EQ(SeriesOf("TotalMTChart", 0)->YValue(k), total) << k;
        EXPECT_DOUBLE_EQ(SeriesOf("CalculatedMTChart", 0)->YValue(k), total == 0 ? 0 : (ch1[k] - 1.5 * ch2[k]) / total)
            << k;
        const double polarizationDenominator = ch1[k] + 1.5 * ch2[k];
        EXPECT_DOUBLE_EQ(SeriesOf("CalculatedMTChart", 1)->YValue(k),
                         polarizationDenominator == 0 ? 0 : (ch1[k] - 1.5 * ch2[k]) / polarizationDenominator)
            << k;
    }
    EXPECT_EQ(SeriesOf("ChannelsMTChart", 0)->Color(), QColor(0, 0, 255));
    EXPECT_EQ(SeriesOf("ChannelsMTChart", 1)->Color(), QColor(255, 0, 0));
    EXPECT_EQ(SeriesOf("TotalMTChart", 0)->Color(), QColor(0, 255, 0));
    // Progress: heading, "Done" in place of the percentages, empty line;
    // the same for the combination.
    const std::vector<std::string> expected = {"Loading Sample Total ...",     "Done", "",
                                               "Calculating Sample Total ...", "Done", ""};
    EXPECT_EQ(progress, expected);
    // The bottom axes show the whole measurement.
    EXPECT_DOUBLE_EQ(Chart("ChannelsMTChart")->BottomAxis()->Maximum(), Duration());
    EXPECT_DOUBLE_EQ(Chart("TotalMTChart")->BottomAxis()->Maximum(), Duration());

    // Log mode: decimal logarithms, 0 for an empty bin.
    Part<QToolButton>("LogModeBtn")->click();
    for (int k = 0; k < 10; ++k)
        EXPECT_DOUBLE_EQ(SeriesOf("ChannelsMTChart", 1)->YValue(k), ch2[k] > 0 ? std::log10(ch2[k]) : 0.0) << k;
}

TEST_F(FrameFixture, FourTwoColourDetectorsAndOneDetector)
{
    info.NumberOfDetectors = 4;
    info.IsPolarization = false;
    info.Group1Routers.Clear();
    info.Group1Routers.Add(0);
    info.Group1Routers.Add(1);
    info.Group2Routers.Clear();
    info.Group2Routers.Add(2);
    info.Group2Routers.Add(4);  // no photon: an empty trace
    info.SampleGFactor12 = 2;
    info.SampleGFactor34 = 3;
    info.SampleDFactor = 0.5;
    WriteMeasurement(MakePhotons({0, 1, 2}, 500));
    Load(8);
    const std::vector<double> c1 = ExpectedCounts(0, 8), c2 = ExpectedCounts(1, 8), c3 = ExpectedCounts(2, 8);
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 2)), c3);
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 3)), std::vector<double>(8, 0.0));
    EXPECT_EQ(SeriesOf("ChannelsMTChart", 3)->Color(), QColor(0x80, 0, 0x80));
    for (int k = 0; k < 8; ++k) {
        const double a = c1[k] + 2 * 2 * c2[k], b = c3[k];
        EXPECT_DOUBLE_EQ(SeriesOf("TotalMTChart", 0)->YValue(k), a + 0.5 * b) << k;
        EXPECT_DOUBLE_EQ(SeriesOf("CalculatedMTChart", 1)->YValue(k), a + b == 0 ? 0 : a / (a + b)) << k;
    }
    EXPECT_EQ(SeriesOf("CalculatedMTChart", 0)->Title(), "Energy Transfer efficiency");
    EXPECT_EQ(Part<QToolButton>("CalculatedMTShowBtn")->text(), "EF");
    EXPECT_TRUE(Part<QGroupBox>("TotalMTGroupBox")->isVisibleTo(frame.get()));

    // One detector: the channel chart alone, one lime trace, no total.
    info.NumberOfDetectors = 1;
    info.Group1Routers.Clear();
    info.Group1Routers.Add(1);
    progress.clear();
    Load(8);
    EXPECT_FALSE(Part<QGroupBox>("TotalMTGroupBox")->isVisibleTo(frame.get()));
    EXPECT_FALSE(Part<QGroupBox>("CalculatedMTGroupBox")->isVisibleTo(frame.get()));
    EXPECT_TRUE(Part<QGroupBox>("ChannelsMTGroupBox")->isVisibleTo(frame.get()));
    EXPECT_FALSE(Part<QTabWidget>("TeskDataTypesPageControl")->tabBar()->isVisibleTo(frame.get()));
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)), c2);
    EXPECT_EQ(SeriesOf("ChannelsMTChart", 0)->Color(), QColor(0, 255, 0));
    EXPECT_EQ(SeriesOf("TotalMTChart", 0)->Count(), 0);
    EXPECT_FALSE(Contains(progress, "Calculating Sample Total ..."));
    // Only the channel chart holds the ranges; a setter changes only it.
    EXPECT_EQ(ManagerOf("ChannelsMTChart")->GetIntervalCount(), 2);
    EXPECT_EQ(ManagerOf("TotalMTChart")->GetIntervalCount(), 0);
    frame->SetInitialRangeBegin(0.25 * Duration());
    EXPECT_DOUBLE_EQ(frame->GetInitialRangeBegin(), 0.25 * Duration());
}

TEST_F(FrameFixture, TabsFollowTheMeasurementsOfTheConfiguration)
{
    info.IsConvolution = true;
    info.IsBackground = true;
    frame->ApplyDataSetLayout();
    QTabWidget* tabs = Part<QTabWidget>("TeskDataTypesPageControl");
    EXPECT_TRUE(tabs->tabBar()->isVisibleTo(frame.get()));
    EXPECT_TRUE(tabs->isTabVisible(1));
    EXPECT_TRUE(tabs->isTabVisible(2));
    EXPECT_EQ(tabs->tabText(0), " Sample ");
    EXPECT_EQ(tabs->currentIndex(), 0);
    info.IsConvolution = false;
    frame->ApplyDataSetLayout();
    EXPECT_FALSE(tabs->isTabVisible(1));
    EXPECT_TRUE(tabs->isTabVisible(2));
    EXPECT_EQ(Part<QToolButton>("CalculatedMTShowBtn")->text(), "AP");
    EXPECT_EQ(Part<QGroupBox>("CalculatedMTGroupBox")->title(), " Anisotropy and Polarization: ");

    // The show buttons hide and show their boxes.
    Part<QToolButton>("TotalMTShowBtn")->click();
    EXPECT_FALSE(Part<QGroupBox>("TotalMTGroupBox")->isVisibleTo(frame.get()));
    Part<QToolButton>("TotalMTShowBtn")->click();
    EXPECT_TRUE(Part<QGroupBox>("TotalMTGroupBox")->isVisibleTo(frame.get()));
}

TEST_F(FrameFixture, ARedrawOverAFailingReaderReportsTheReader)
{
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    ASSERT_EQ(SeriesOf("ChannelsMTChart", 0)->Count(), 10);
    std::filesystem::remove(path);
    progress.clear();
    Part<QToolButton>("RedrawBtn")->click();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0], "Loading Sample Total ...");
    EXPECT_EQ(progress[1], "Sample: Cannot open file 'm.spc'");
    EXPECT_FALSE(Contains(progress, "Done"));
    EXPECT_FALSE(Contains(progress, "Calculating Sample Total ..."));
    // No zeros drawn as if they had been counted.
    EXPECT_EQ(SeriesOf("ChannelsMTChart", 0)->Count(), 0);
    EXPECT_FALSE(Part<QToolButton>("RedrawBtn")->isDown());
}

TEST_F(FrameFixture, BinCountAndBinTime)
{
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    EXPECT_EQ(Part<QLineEdit>("BinTimeEdit")->text().toStdString(), FormatNumber3(Duration() / 10));
    Part<gui::TMDSpinEdit>("BinsNumberEdit")->SetValue(100);
    EXPECT_EQ(Part<QLineEdit>("BinTimeEdit")->text().toStdString(), FormatNumber3(Duration() / 100));
    // One bin per clock period at most.
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->MaxValue(), static_cast<int>(LastMacro));

    auto typeBinTime = [&](const std::string& text) {
        Part<QLineEdit>("BinTimeEdit")->setFocus();
        Part<QLineEdit>("BinTimeEdit")->selectAll();
        QTest::keyClicks(Part<QLineEdit>("BinTimeEdit"), QString::fromStdString(text));
        QTest::keyClick(Part<QLineEdit>("BinTimeEdit"), Qt::Key_Return);
        // The box waits until the Return has been handled.
        QApplication::processEvents();
    };
    typeBinTime("0");
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Bin Time must be more than zero.");
    EXPECT_EQ(messages.Boxes[0].Caption, "Error");
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 100);
    EXPECT_TRUE(Part<QRadioButton>("BinTimeRadioButton")->isChecked());

    typeBinTime("x");
    ASSERT_EQ(messages.Boxes.size(), 2u);
    EXPECT_EQ(messages.Boxes[1].Caption, "Convert Error");
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 100);

    // A bin time that gives 2.5 bins gives 3; the redraw then draws 3.
    typeBinTime(rtl::FloatToStr(Duration() / 2.5));
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 3);
    Part<QToolButton>("RedrawBtn")->click();
    EXPECT_EQ(SeriesOf("ChannelsMTChart", 0)->Count(), 3);
    EXPECT_EQ(messages.Boxes.size(), 2u);

    // A bin time that asks for more bins than a trace may have is refused
    // with the bound; the count stays.
    typeBinTime("1E-12");
    ASSERT_EQ(messages.Boxes.size(), 3u);
    EXPECT_EQ(messages.Boxes[2].Text, "The Bin Time is too small: a trace may have at most 2000000 bins.");
    EXPECT_EQ(messages.Boxes[2].Caption, "Error");
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 3);

    // A bin time longer than the measurement draws 2 bins, and says so.
    typeBinTime(rtl::FloatToStr(Duration() * 10));
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 2);
    EXPECT_EQ(Part<QLineEdit>("BinTimeEdit")->text().toStdString(), FormatNumber3(Duration() / 2));
    ASSERT_EQ(messages.Boxes.size(), 4u);
    EXPECT_EQ(messages.Boxes[3].Text,
              "The Bin Time is too large: a trace has at least 2 bins, and the measurement "
              "lasts " +
                  FormatNumber3(Duration()) + " s. The Bin Time used is " + FormatNumber3(Duration() / 2) + " s.");
    // One shorter than a clock period draws one bin per period, and says so.
    typeBinTime(rtl::FloatToStr(Duration() / (1.5 * LastMacro)));
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), static_cast<int>(LastMacro));
    ASSERT_EQ(messages.Boxes.size(), 5u);
    EXPECT_EQ(messages.Boxes[4].Text,
              "The Bin Time is too small: a bin lasts at least one macro-time clock period. "
              "The Bin Time used is " +
                  FormatNumber3(Duration() / LastMacro) + " s.");
    // A bin time the edit can draw as typed says nothing.
    typeBinTime(rtl::FloatToStr(Duration() / 4));
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 4);
    EXPECT_EQ(messages.Boxes.size(), 5u);
}

TEST_F(FrameFixture, RangesStartOverTheWholeMeasurementAndSettersMoveBothCharts)
{
    WriteMeasurement(MakePhotons({0, 1}, 100));
    // Before any load no range exists.
    EXPECT_EQ(frame->GetSlidingRangeEnd(), 0);
    EXPECT_FALSE(frame->HoldsRange(views::TRangeKind::Initial));
    frame->SetInitialRangeEnd(3);
    Load(10);
    const double d = Duration();
    EXPECT_TRUE(frame->HoldsRange(views::TRangeKind::Initial));
    EXPECT_FALSE(frame->HoldsRange(views::TRangeKind::Compound));
    EXPECT_EQ(frame->GetSlidingRangeBegin(), 0);
    EXPECT_DOUBLE_EQ(frame->GetSlidingRangeEnd(), d);
    EXPECT_DOUBLE_EQ(frame->GetInitialRangeEnd(), d);
    EXPECT_EQ(frame->GetCompoundRangeEnd(), 0);
    EXPECT_EQ(frame->GetBackgroundRangeBegin(), 0);
    EXPECT_EQ(ManagerOf("ChannelsMTChart")->GetIntervalTitle(1), "Channels Initial");
    EXPECT_EQ(ManagerOf("TotalMTChart")->GetIntervalTitle(0), "Total");
    EXPECT_EQ(ManagerOf("ChannelsMTChart")->GetInterval(1)->LineStyle(), lsDashDot);

    frame->SetInitialRangeEnd(0.6 * d);
    frame->SetInitialRangeBegin(0.2 * d);
    frame->SetSlidingRangeBegin(0.1 * d);
    EXPECT_DOUBLE_EQ(frame->GetInitialRangeBegin(), 0.2 * d);
    EXPECT_DOUBLE_EQ(frame->GetInitialRangeEnd(), 0.6 * d);
    EXPECT_DOUBLE_EQ(ManagerOf("TotalMTChart")->GetInterval(1)->GetMin(), 0.2 * d);
    EXPECT_DOUBLE_EQ(ManagerOf("TotalMTChart")->GetInterval(1)->GetMax(), 0.6 * d);
    EXPECT_DOUBLE_EQ(ManagerOf("TotalMTChart")->GetInterval(0)->GetMin(), 0.1 * d);
    // A begin beyond the end is refused; a value beyond the limits clamps.
    frame->SetInitialRangeBegin(0.7 * d);
    EXPECT_DOUBLE_EQ(frame->GetInitialRangeBegin(), 0.2 * d);
    frame->SetSlidingRangeEnd(5 * d);
    EXPECT_DOUBLE_EQ(frame->GetSlidingRangeEnd(), d);

    // A redraw keeps the ranges; a new load covers the whole measurement.
    Part<QToolButton>("RedrawBtn")->click();
    EXPECT_DOUBLE_EQ(frame->GetInitialRangeBegin(), 0.2 * d);
    Load(10);
    EXPECT_EQ(frame->GetInitialRangeBegin(), 0);
    EXPECT_EQ(ManagerOf("ChannelsMTChart")->GetIntervalCount(), 2);
}

TEST_F(FrameFixture, DraggingMarkersChangesTheRangesOnBothCharts)
{
    WriteMeasurement(MakePhotons({0, 1}, 300));
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    Load(50);
    for (gui::TChart* chart : {Chart("ChannelsMTChart"), Chart("TotalMTChart")}) chart->Repaint();
    QApplication::processEvents();
    const double d = Duration();

    // The initial range's begin marker, dragged right on the channel chart.
    TInterval* initial = ManagerOf("ChannelsMTChart")->GetInterval(1);
    ASSERT_TRUE(initial->isVisible());
    DragMarker(initial, QPoint(200, 0));
    const double begin = frame->GetInitialRangeBegin();
    EXPECT_GT(begin, 0.2 * d);
    EXPECT_LT(begin, 0.6 * d);
    EXPECT_DOUBLE_EQ(ManagerOf("TotalMTChart")->GetInterval(1)->GetMin(), begin);
    // The sliding range did not move.
    EXPECT_EQ(frame->GetSlidingRangeBegin(), 0);

    // The initial range's end marker, dragged left.
    DragMarker(initial->RightMarker(), QPoint(-150, 0));
    const double end = frame->GetInitialRangeEnd();
    EXPECT_LT(end, 0.9 * d);
    EXPECT_GT(end, begin);
    EXPECT_DOUBLE_EQ(ManagerOf("TotalMTChart")->GetInterval(1)->GetMax(), end);

    // The total chart's sliding end, dragged left: the getters read the
    // channel chart, which follows.
    TInterval* totalSliding = ManagerOf("TotalMTChart")->GetInterval(0);
    DragMarker(totalSliding->RightMarker(), QPoint(-300, 0));
    EXPECT_LT(frame->GetSlidingRangeEnd(), 0.7 * d);
    EXPECT_DOUBLE_EQ(frame->GetSlidingRangeEnd(), totalSliding->GetMax());
}

TEST_F(FrameFixture, ApplyStoredSelectionRestoresBothEnds)
{
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    const double d = Duration();
    std::string stored;
    bool fileExists = true;
    TFrameBinding binding = frame->Binding();
    const std::string fileName = folder.File("Velkor.ini");
    // The main window's reader, over the file.
    binding.OnReadStoredRanges = [&](const std::vector<std::string>& keys, std::vector<std::optional<double>>& values) {
        std::filesystem::remove(fileName);
        if (fileExists) rtl::WriteFileAtomically(fileName, stored);
        return ReadStoredRangesFile(fileName, keys, values);
    };
    frame->Bind(binding);
    frame->SetInitialRangeEnd(0.3 * d);
    frame->SetSlidingRangeEnd(0.9 * d);
    stored = "[Options]\r\nInitialRangeBegin=" + FloatToPointText(0.5 * d) +
             "\r\nInitialRangeEnd=" + FloatToPointText(0.8 * d) + "\r\nSlidingRangeEnd=" + FloatToPointText(0.4 * d) +
             "\r\nCIProbability=0.95";
    frame->SetPopupChart(Chart("TotalMTChart"));
    frame->ChartsPopupMenuPopup();
    ASSERT_TRUE(MenuItem("Apply stored Selection")->isEnabled());
    MenuItem("Apply stored Selection")->trigger();
    // [0.5, 0.8] over [0, 0.3]: both ends, on both charts.
    EXPECT_NEAR(frame->GetInitialRangeBegin(), 0.5 * d, 1e-12);
    EXPECT_NEAR(frame->GetInitialRangeEnd(), 0.8 * d, 1e-12);
    EXPECT_NEAR(ManagerOf("TotalMTChart")->GetInterval(1)->GetMin(), 0.5 * d, 1e-12);
    // The missing sliding begin keeps the current one, with one box.
    EXPECT_EQ(frame->GetSlidingRangeBegin(), 0);
    EXPECT_NEAR(frame->GetSlidingRangeEnd(), 0.4 * d, 1e-12);
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Some settings could not be read from '" + fileName +
                                          "':\n\nCould not find the parameter 'SlidingRangeBegin'\n\nThe ranges "
                                          "not read stay as they are.");
    EXPECT_EQ(messages.Boxes[0].Caption, "Import Error");

    // A file of something else: one box, and nothing moves.
    stored = std::string(4096, '\x7f');
    MenuItem("Apply stored Selection")->trigger();
    ASSERT_EQ(messages.Boxes.size(), 2u);
    EXPECT_EQ(messages.Boxes[1].Text.rfind("'" + fileName + "' is no settings file", 0), 0u) << messages.Boxes[1].Text;
    EXPECT_NEAR(frame->GetInitialRangeBegin(), 0.5 * d, 1e-12);
    EXPECT_NEAR(frame->GetSlidingRangeEnd(), 0.4 * d, 1e-12);

    // Without a file nothing moves.
    fileExists = false;
    frame->SetInitialRangeBegin(0.1 * d);
    MenuItem("Apply stored Selection")->trigger();
    EXPECT_DOUBLE_EQ(frame->GetInitialRangeBegin(), 0.1 * d);
}

TEST_F(FrameFixture, PopupItemsFollowTheChart)
{
    frame->SetPopupChart(Chart("ChannelsMTChart"));
    frame->ChartsPopupMenuPopup();
    // No interval before a load: the interval items are disabled.
    EXPECT_TRUE(MenuItem("Customize Markers...")->isVisible());
    EXPECT_FALSE(MenuItem("Customize Markers...")->isEnabled());
    WriteMeasurement(MakePhotons({0, 1}, 50));
    Load(10);
    frame->ChartsPopupMenuPopup();
    EXPECT_TRUE(MenuItem("Apply stored Selection")->isEnabled());
    EXPECT_TRUE(MenuItem("Calculate Photons Count...")->isEnabled());
    frame->SetPopupChart(Chart("CalculatedMTChart"));
    frame->ChartsPopupMenuPopup();
    EXPECT_FALSE(MenuItem("Customize Markers...")->isVisible());
    EXPECT_FALSE(MenuItem("Calculate Photons Count...")->isVisible());
    EXPECT_FALSE(MenuItem("Apply stored Selection")->isVisible());
    EXPECT_EQ(frame->ManagerOfChart(Chart("CalculatedMTChart")), nullptr);
    EXPECT_EQ(frame->ManagerOfChart(Chart("TotalMTChart")), ManagerOf("TotalMTChart"));
    EXPECT_EQ(frame->CalculatorOfChart(Chart("TotalMTChart")), &sampleCalculator);
}

// The chart exports as a user reaches them: a right click on the total
// trace, then an item of the menu that opens.
TEST_F(FrameFixture, TheTotalTraceIsExportedAsTextPictureAndClipboard)
{
    info.SampleGFactor12 = 1.5;
    WriteMeasurement(MakePhotons({0, 1}, 400));
    Load(10);
    frame->show();
    QTest::mouseClick(Chart("TotalMTChart"), Qt::RightButton, {}, Chart("TotalMTChart")->rect().center());
    QMenu* menu = Chart("TotalMTChart")->PopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    auto item = [menu](const char* caption) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String(caption)) return action;
        ADD_FAILURE() << "no item " << caption;
        return nullptr;
    };
    auto choose = [menu](QAction* action) {
        if (!menu->isVisible()) menu->popup(QPoint(0, 0));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    };

    // Text: the heading row, then one row per bin with its start time and
    // the total ch1 + 2 G ch2 of the test's own binning.
    const std::string text = folder.File("total.txt");
    {
        TSaveDialogAnswer answer(text);
        choose(item("Export to ASCII file"));
        EXPECT_TRUE(answer.Answered());
    }
    const std::vector<double> ch1 = ExpectedCounts(0, 10), ch2 = ExpectedCounts(1, 10);
    const std::string written = rtl::ReadWholeFile(text);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(written.substr(at, end - at));
    ASSERT_EQ(lines.size(), 11u) << written;
    EXPECT_EQ(lines[0], "Time, s\tTotal Macro Time, Counts\t");
    for (int k = 0; k < 10; ++k) {
        const std::string& row = lines[static_cast<std::size_t>(k) + 1];
        const std::size_t tab = row.find('\t');
        ASSERT_NE(tab, std::string::npos) << row;
        EXPECT_NEAR(rtl::StrToFloat(row.substr(0, tab)), k * Duration() / 10, 1e-12 * Duration()) << k;
        EXPECT_EQ(row.substr(tab + 1), rtl::FloatToStr(ch1[k] + 2 * 1.5 * ch2[k]) + "\t") << k;
    }

    // The picture at the chart's size, and the clipboard.
    const std::string picture = folder.File("total.bmp");
    {
        TSaveDialogAnswer answer(picture);
        choose(item("Save to BMP file"));
    }
    EXPECT_EQ(QImage(QString::fromStdString(picture)).size(), Chart("TotalMTChart")->size());
    QApplication::clipboard()->clear();
    choose(item("Copy to Clipboard"));
    EXPECT_EQ(QApplication::clipboard()->image().size(), Chart("TotalMTChart")->size());
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST_F(FrameFixture, ALogModeTraceExportSaysItHoldsDecades)
{
    WriteMeasurement(MakePhotons({0, 1}, 400));
    Load(10);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QTest::mouseClick(Part<QToolButton>("LogModeBtn"), Qt::LeftButton);
    ASSERT_TRUE(Part<QToolButton>("LogModeBtn")->isChecked());
    QTest::mouseClick(Chart("ChannelsMTChart"), Qt::RightButton, {}, Chart("ChannelsMTChart")->rect().center());
    QMenu* menu = Chart("ChannelsMTChart")->PopupMenu();
    ASSERT_NE(menu, nullptr);
    QAction* exportItem = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QLatin1String("Export to ASCII file")) exportItem = action;
    ASSERT_NE(exportItem, nullptr);
    const std::string text = folder.File("channels.txt");
    {
        TSaveDialogAnswer answer(text);
        if (!menu->isVisible()) menu->popup(QPoint(0, 0));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exportItem).center());
        EXPECT_TRUE(answer.Answered());
    }
    const std::string written = rtl::ReadWholeFile(text);
    const std::string heading = written.substr(0, written.find("\r\n"));
    EXPECT_EQ(heading, "Time, s\tChannel 1 Macro Time, log(Counts)\tChannel 2 Macro Time, log(Counts)\t");
    // The first bin holds the decimal logarithm of its count.
    const std::string first =
        written.substr(heading.size() + 2, written.find("\r\n", heading.size() + 2) - heading.size() - 2);
    const std::vector<double> ch1 = ExpectedCounts(0, 10);
    ASSERT_GT(ch1[0], 1);
    EXPECT_EQ(first.substr(0, first.find('\t')), "0");
    const std::size_t second = first.find('\t') + 1;
    EXPECT_NEAR(rtl::StrToFloat(first.substr(second, first.find('\t', second) - second)), std::log10(ch1[0]), 1e-12);
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST_F(FrameFixture, ALongTraceIsDrawnByPixelColumnsAndKeepsEveryBin)
{
    // More bins than the charts have pixel columns by far.
    constexpr int Bins = 200000;
    WriteMeasurement(MakePhotons({0, 1}, 400));
    Load(Bins);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    for (gui::TChart* chart : {Chart("ChannelsMTChart"), Chart("TotalMTChart")}) chart->Repaint();
    for (gui::TChartSeries* series :
         {SeriesOf("ChannelsMTChart", 0), SeriesOf("ChannelsMTChart", 1), SeriesOf("TotalMTChart", 0)}) {
        const int columns = series->ParentChart()->ChartRect().width();
        SCOPED_TRACE(series->Title().toStdString());
        EXPECT_GT(series->DrawnPoints(), 0);
        EXPECT_LE(series->DrawnPoints(), 4 * columns + 8);
        EXPECT_EQ(series->Count(), Bins);
    }
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)), ExpectedCounts(0, Bins));
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 1)), ExpectedCounts(1, Bins));
    // The export writes every bin.
    const std::string text = gui::ChartText(*Chart("ChannelsMTChart"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), Bins + 1);
}

TEST_F(FrameFixture, BurstsAreMarkedOnWholeBinsAndTheMarkingIsCleared)
{
    WriteMeasurement(MakePhotons({0, 1}, 400));
    Load(10);
    const double d = Duration();
    // Bins of width d/10: [0.2d, 0.45d] holds bins 2 and 3 wholly; the end
    // in the middle of bin 4 leaves it out.
    frame->SelectedBursts()->Add(rtl::FloatToStr(0.2 * d) + "=" + rtl::FloatToStr(0.45 * d));
    frame->SelectedBursts()->Add(rtl::FloatToStr(0.9 * d) + "=" + rtl::FloatToStr(d));
    frame->HighlightBursts();
    const QColor yellow(255, 255, 0);
    for (gui::TChartSeries* series :
         {SeriesOf("ChannelsMTChart", 0), SeriesOf("ChannelsMTChart", 1), SeriesOf("TotalMTChart", 0)})
        for (int k = 0; k < 10; ++k) {
            const bool marked = k == 2 || k == 3 || k == 9;
            EXPECT_EQ(series->HasOwnColor(k), marked) << k;
            if (marked) {
                EXPECT_EQ(series->ValueColor(k), yellow) << k;
            }
        }
    // A redraw with the same bins keeps the marking on the same bins.
    Part<QToolButton>("RedrawBtn")->click();
    EXPECT_EQ(SeriesOf("TotalMTChart", 0)->ValueColor(2), yellow);

    MenuItem("Clear Bursts Selection")->trigger();
    for (int k = 0; k < 10; ++k) EXPECT_FALSE(SeriesOf("TotalMTChart", 0)->HasOwnColor(k)) << k;
    EXPECT_EQ(frame->SelectedBursts()->Count(), 2);
    // Another bin count rebuilds the series without marking; a new load
    // empties the bursts.
    frame->HighlightBursts();
    Part<gui::TMDSpinEdit>("BinsNumberEdit")->SetValue(20);
    Part<QToolButton>("RedrawBtn")->click();
    EXPECT_FALSE(SeriesOf("TotalMTChart", 0)->HasOwnColor(5));
    frame->Update();
    EXPECT_EQ(frame->SelectedBursts()->Count(), 0);
}

TEST_F(FrameFixture, AZoomOnATraceMovesTheWholeGroup)
{
    WriteMeasurement(MakePhotons({0, 1}, 200));
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    Load(20);
    Chart("ChannelsMTChart")->Repaint();
    const QRect plot = Chart("ChannelsMTChart")->ChartRect();
    Chart("ChannelsMTChart")
        ->ZoomRect(QRect(plot.left() + plot.width() / 4, plot.top() + 5, plot.width() / 4, plot.height() / 2));
    const double min = Chart("ChannelsMTChart")->BottomAxis()->Minimum();
    const double max = Chart("ChannelsMTChart")->BottomAxis()->Maximum();
    EXPECT_GT(min, 0);
    EXPECT_LT(max, Duration());
    for (gui::TChart* chart : {Chart("TotalMTChart"), Chart("CalculatedMTChart")}) {
        EXPECT_DOUBLE_EQ(chart->BottomAxis()->Minimum(), min);
        EXPECT_DOUBLE_EQ(chart->BottomAxis()->Maximum(), max);
    }
    frame->SetPopupChart(Chart("TotalMTChart"));
    frame->Defaultview1Click();
    EXPECT_DOUBLE_EQ(Chart("ChannelsMTChart")->BottomAxis()->Maximum(), Duration());
}

TEST_F(FrameFixture, TheSampleServesAsBackground)
{
    info.IsBackground = true;
    info.UseSampleAsBackground = true;
    WriteMeasurement(MakePhotons({0, 1}, 200));
    Load(10);
    frame->SetupBackgroundTab();
    frame->SetIntervalLimits(ManagerOf("BackgrChannelsMTChart"), ManagerOf("BackgrTotalMTChart"),
                             frame->BackgroundDuration());
    EXPECT_EQ(frame->BackgroundDuration(), frame->SampleDuration());
    EXPECT_EQ(Ys(SeriesOf("BackgrChannelsMTChart", 1)), Ys(SeriesOf("ChannelsMTChart", 1)));
    EXPECT_EQ(Ys(SeriesOf("BackgrTotalMTChart", 0)), Ys(SeriesOf("TotalMTChart", 0)));
    EXPECT_DOUBLE_EQ(frame->GetBackgroundRangeEnd(), Duration());
    frame->SetBackgroundRangeBegin(0.5 * Duration());
    EXPECT_DOUBLE_EQ(ManagerOf("BackgrTotalMTChart")->GetInterval(0)->GetMin(), 0.5 * Duration());
    EXPECT_EQ(frame->GetCompoundRangeBegin(), 0);
}

TEST_F(FrameFixture, NewFactorsRecombineTheDrawnChannels)
{
    WriteMeasurement(MakePhotons({0, 1}, 300));
    Load(10);
    const std::vector<double> ch1 = ExpectedCounts(0, 10), ch2 = ExpectedCounts(1, 10);
    progress.clear();
    frame->RecalculateCombinedTraces(Chart("ChannelsMTChart"), Chart("TotalMTChart"), 2.5, 1.0, 1.0,
                                     frame->SampleZooming(), "Sample");
    for (int k = 0; k < 10; ++k)
        EXPECT_DOUBLE_EQ(SeriesOf("TotalMTChart", 0)->YValue(k), ch1[k] + 2 * 2.5 * ch2[k]) << k;
    EXPECT_EQ(progress, (std::vector<std::string>{"Calculating Sample Total ...", "Done", ""}));
}

TEST_F(FrameFixture, SwitchingTabsShowsTheBinCountDrawn)
{
    info.IsConvolution = true;
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    // Changed without a redraw: the edits no longer describe the traces.
    Part<gui::TMDSpinEdit>("BinsNumberEdit")->SetValue(64);
    Part<QTabWidget>("TeskDataTypesPageControl")->setCurrentIndex(1);
    Part<QTabWidget>("TeskDataTypesPageControl")->setCurrentIndex(0);
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 10);
    EXPECT_EQ(Part<QLineEdit>("BinTimeEdit")->text().toStdString(), FormatNumber3(Duration() / 10));
    // The scatter tab was never drawn and keeps its value.
    EXPECT_EQ(Part<gui::TMDSpinEdit>("ConvBinsNumberEdit")->Value(), 1000);
}

TEST_F(FrameFixture, ARedrawClickedWhileAPassRunsWaitsForIt)
{
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    progress.clear();
    int pumped = 0;
    // The pass pumps the queue; a click arriving there must not start a
    // second pass over the calculator in use.
    rtl::TPumpHook saved = rtl::SetProcessMessagesHook([&] {
        ++pumped;
        Part<QToolButton>("RedrawBtn")->click();
    });
    Part<QToolButton>("RedrawBtn")->click();
    rtl::SetProcessMessagesHook(saved);
    EXPECT_GT(pumped, 0);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "Loading Sample Total ..."), 1);
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)), ExpectedCounts(0, 10));
}

// The Log button says how the trace is drawn: a click whose redraw is
// refused, because another command's pass or the frame's own redraw holds
// the calculator, puts the button back.
TEST_F(FrameFixture, ARefusedLogClickPutsTheButtonBack)
{
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const std::vector<double> linear = ExpectedCounts(0, 10);
    ASSERT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)), linear);
    ASSERT_FALSE(Part<QToolButton>("LogModeBtn")->isChecked());

    // Another command's pass.
    sampleCalculator.ClearCharacteristics();
    auto* count = dynamic_cast<TFlowEventsCount*>(sampleCalculator.AddCharacteristic("Flow events count"));
    ASSERT_NE(count, nullptr);
    count->AddInterval(0, 2 * Duration());
    count->SelectAllChannels();
    int clicks = 0;
    reader.OnProgress = [&](int) {
        if (clicks++ == 0) QTest::mouseClick(Part<QToolButton>("LogModeBtn"), Qt::LeftButton);
        return false;
    };
    sampleCalculator.Calculate();
    reader.OnProgress = nullptr;
    sampleCalculator.ClearCharacteristics();
    ASSERT_GT(clicks, 0);
    EXPECT_FALSE(Part<QToolButton>("LogModeBtn")->isChecked());
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)), linear);

    // The frame's own redraw.
    clicks = 0;
    const rtl::TPumpHook saved = rtl::SetProcessMessagesHook([&] {
        if (clicks++ == 0) QTest::mouseClick(Part<QToolButton>("LogModeBtn"), Qt::LeftButton);
    });
    QTest::mouseClick(Part<QToolButton>("RedrawBtn"), Qt::LeftButton);
    rtl::SetProcessMessagesHook(saved);
    ASSERT_GT(clicks, 0);
    EXPECT_FALSE(Part<QToolButton>("LogModeBtn")->isChecked());
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)), linear);

    // A bin time beyond the bound is refused, but the redraw goes on with
    // the count drawn: the click draws the logarithm and the button stays.
    Part<QLineEdit>("BinTimeEdit")->setFocus();
    Part<QLineEdit>("BinTimeEdit")->selectAll();
    QTest::keyClicks(Part<QLineEdit>("BinTimeEdit"), QStringLiteral("1E-12"));
    QTest::mouseClick(Part<QToolButton>("LogModeBtn"), Qt::LeftButton);
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "The Bin Time is too small: a trace may have at most 2000000 bins.");
    EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 10);
    EXPECT_TRUE(Part<QToolButton>("LogModeBtn")->isChecked());
    EXPECT_NE(Ys(SeriesOf("ChannelsMTChart", 0)), linear);
    EXPECT_EQ(Ys(SeriesOf("ChannelsMTChart", 0)).size(), linear.size());
}

TEST_F(FrameFixture, CustomizedMarkersAreCopiedToThePartnerChart)
{
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    const double d = Duration();
    // Moved without the coupling, as the markers editor moves them.
    ManagerOf("ChannelsMTChart")->GetInterval(0)->SetInterval(0.1 * d, 0.7 * d);
    ManagerOf("ChannelsMTChart")->GetInterval(1)->SetInterval(0.3 * d, 0.4 * d);
    frame->SetPopupChart(Chart("ChannelsMTChart"));
    QTimer::singleShot(0, [] {
        if (QWidget* editor = QApplication::activeModalWidget()) editor->close();
    });
    MenuItem("Customize Markers...")->trigger();
    for (int i = 0; i < 2; ++i) {
        const TInterval* edited = ManagerOf("ChannelsMTChart")->GetInterval(i);
        const TInterval* partner = ManagerOf("TotalMTChart")->GetInterval(i);
        EXPECT_DOUBLE_EQ(partner->GetMin(), edited->GetMin()) << i;
        EXPECT_DOUBLE_EQ(partner->GetMax(), edited->GetMax()) << i;
    }
    EXPECT_DOUBLE_EQ(ManagerOf("TotalMTChart")->GetInterval(1)->GetMin(), 0.3 * d);
}

// On a real display (tools/check-display.sh: Xvfb, a window manager, the xcb
// platform) with the program's own modal boxes, each closed by a click on its
// OK button. A bin time that is no number, left in every way a user leaves
// it, shows one box once the edit has been left, keeps the bin count, the
// typed text and the page, and gives the focus back to the edit. A click on
// a tab leaves it; a tool button takes no focus and leaves the edit as it
// is, and Redraw takes the bin time first.
class RealDisplay : public FrameFixture {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_REAL_DISPLAY();
        FrameFixture::SetUp();
    }
};

TEST_F(RealDisplay, ABinTimeThatIsNoNumberShowsOneBoxWhicheverWayTheEditIsLeft)
{
    // With a background measurement the frame shows its row of tabs.
    info.IsBackground = true;
    WriteMeasurement(MakePhotons({0, 1}, 100));
    Load(10);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QLineEdit* binTime = Part<QLineEdit>("BinTimeEdit");
    QTabBar* tabs = Part<QTabWidget>("TeskDataTypesPageControl")->tabBar();
    ASSERT_TRUE(tabs->isVisible());
    QToolButton* channels = Part<QToolButton>("ChannelsMTShowBtn");
    const auto type = [&](const char* text) {
        binTime->setFocus();
        binTime->selectAll();
        QTest::keyClicks(binTime, QString::fromLatin1(text));
    };
    enum class TLeave { Tab, ClickBins, Return, ClickPageTab, ClickRedraw, ClickToolButtonThenTab };
    const struct {
        const char* name;
        TLeave leave;
    } cases[] = {{"Tab", TLeave::Tab},
                 {"click on the bin count", TLeave::ClickBins},
                 {"Return", TLeave::Return},
                 {"click on the Background tab", TLeave::ClickPageTab},
                 {"click on Redraw", TLeave::ClickRedraw},
                 {"click on Ch, then Tab", TLeave::ClickToolButtonThenTab}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRealBoxes boxes;
        type("abc");
        switch (c.leave) {
        case TLeave::Tab: QTest::keyClick(binTime, Qt::Key_Tab); break;
        case TLeave::ClickBins: QTest::mouseClick(Part<QRadioButton>("ChannelsRadioButton"), Qt::LeftButton); break;
        case TLeave::Return: QTest::keyClick(binTime, Qt::Key_Return); break;
        case TLeave::ClickPageTab:
            QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
            break;
        case TLeave::ClickRedraw: QTest::mouseClick(Part<QToolButton>("RedrawBtn"), Qt::LeftButton); break;
        case TLeave::ClickToolButtonThenTab:
            QTest::mouseClick(channels, Qt::LeftButton);
            boxes.Settle(200);
            EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
            EXPECT_EQ(QApplication::focusWidget(), binTime);
            EXPECT_FALSE(channels->isChecked());
            QTest::mouseClick(channels, Qt::LeftButton);
            QTest::keyClick(binTime, Qt::Key_Tab);
            break;
        }
        boxes.Settle();
        EXPECT_EQ(boxes.Texts, std::vector<std::string>{"'abc' is not a valid floating point value"});
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 10);
        EXPECT_EQ(binTime->text(), "abc");
        EXPECT_EQ(QApplication::focusWidget(), binTime);
    }
    // A valid bin time is taken by the click on a tab, which then shows
    // its page.
    {
        TRealBoxes boxes;
        type(rtl::FloatToStr(Duration() / 4).c_str());
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
        boxes.Settle(200);
        EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
        EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), 4);
        EXPECT_EQ(tabs->currentIndex(), 2);
    }
    // A window closed before its box was shown shows none.
    {
        tabs->setCurrentIndex(0);
        const int bins = Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value();
        TRealBoxes boxes;
        type("x");
        QTest::keyClick(binTime, Qt::Key_Return);
        frame->close();
        boxes.Settle();
        EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
        EXPECT_EQ(Part<gui::TMDSpinEdit>("BinsNumberEdit")->Value(), bins);
    }
}
