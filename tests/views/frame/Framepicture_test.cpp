// The frame drawn with a real single-molecule measurement (two colours on
// routing channels 0 and 1), its ranges and a marked burst, saved as a
// picture in the build tree: the traces must be on screen.

#include "views/Teskdatasetframe.h"

#include "experiment/Experimentservices.h"
#include "flow/Flowcalculator.h"
#include "Guitestmain.h"
#include "components/Intervalmanager.h"
#include "Messagerecorder.h"
#include "Named.h"
#include "flow/Spcflowsource.h"
#include "session/Tdsinfo.h"
#include "gui/Chart.h"
#include "gui/Mdspinedit.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"
#include "Testdata.h"

#include <QGroupBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const std::string measurement = testdata::Path("spc/spc132_smfret.spc");

// Pixels of a trace colour inside a chart's plotting area in the picture.
int TracePixels(const QImage& picture, const TTeskDataSetFrame& frame, gui::TChart* chart, const QColor& color)
{
    const QRect plot = chart->ChartRect().translated(chart->mapTo(&frame, QPoint(0, 0)));
    return guitest::CountPixels(picture, plot.adjusted(2, 2, -2, -2), color, 60);
}

}  // namespace

TEST(FramePicture, ARealMeasurementIsDrawnOnEveryChart)
{
    SKIP_WITHOUT_TESTDATA(measurement);
    TMessageRecorder messages;
    TTeskDataSetInfo info;
    info.IsPolarization = false;
    info.IsConvolution = true;
    info.NumberOfDetectors = 2;
    // With the default factors the efficiency equals the fractional
    // intensity and one trace would hide the other.
    info.EnTrD = 3.0;
    TSPC830FlowSource reader;
    reader.SetFileNames(measurement);
    TFlowCalculator sample;
    sample.SetFlowSource(&reader);
    reader.Scan();  // the reader's own scan takes the clock from the file
    ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;

    std::vector<std::string> progress;
    TTeskDataSetFrame frame;
    frame.resize(1000, 720);
    TFrameBinding binding;
    binding.DataSetInfo = &info;
    binding.SampleCalculator = &sample;
    binding.OnMessage = [&](const std::string& text, int line) { return WriteProgressLines(progress, text, line); };
    frame.Bind(binding);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.ApplyDataSetLayout();
    Named<gui::TMDSpinEdit>(frame, "BinsNumberEdit")->SetValue(500);
    frame.SetupSampleTab();
    gui::TChart* channels = Named<gui::TChart>(frame, "ChannelsMTChart");
    gui::TChart* total = Named<gui::TChart>(frame, "TotalMTChart");
    gui::TChart* calculated = Named<gui::TChart>(frame, "CalculatedMTChart");
    frame.SetIntervalLimits(frame.ManagerOfChart(channels), frame.ManagerOfChart(total), frame.SampleDuration());
    frame.Update();
    const double d = frame.SampleDuration();
    ASSERT_GT(d, 50.0);
    frame.SetInitialRangeEnd(0.6 * d);
    frame.SetInitialRangeBegin(0.2 * d);
    frame.SetSlidingRangeBegin(0.05 * d);
    frame.SetSlidingRangeEnd(0.9 * d);
    frame.SelectedBursts()->Add(rtl::FloatToStr(0.30 * d) + "=" + rtl::FloatToStr(0.34 * d));
    frame.HighlightBursts();
    QApplication::processEvents();
    for (gui::TChart* chart : {channels, total, calculated}) chart->Repaint();
    QApplication::processEvents();

    const QImage picture = frame.grab().toImage();
    const QString path = guitest::SavePicture(picture, QStringLiteral("Teskdatasetframe.png"));
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(channels->Series(0)->Count(), 500);
    EXPECT_GT(channels->Series(0)->MaxYValue(), 0);
    EXPECT_GT(channels->Series(1)->MaxYValue(), 0);
    EXPECT_GT(TracePixels(picture, frame, channels, channels->Series(0)->Color()), 200);
    EXPECT_GT(TracePixels(picture, frame, channels, channels->Series(1)->Color()), 200);
    EXPECT_GT(TracePixels(picture, frame, total, total->Series(0)->Color()), 200);
    EXPECT_GT(TracePixels(picture, frame, calculated, calculated->Series(0)->Color()), 100);
    EXPECT_GT(TracePixels(picture, frame, calculated, calculated->Series(1)->Color()), 100);
    EXPECT_TRUE(messages.Boxes.empty());

    // In a small main window every chart still shows its traces.
    frame.resize(640, 420);
    QApplication::processEvents();
    for (gui::TChart* chart : {channels, total, calculated}) chart->Repaint();
    const QImage small = frame.grab().toImage();
    guitest::SavePicture(small, QStringLiteral("Teskdatasetframe-small.png"));
    EXPECT_GT(TracePixels(small, frame, channels, channels->Series(0)->Color()), 100);
    EXPECT_GT(TracePixels(small, frame, total, total->Series(0)->Color()), 100);
}
