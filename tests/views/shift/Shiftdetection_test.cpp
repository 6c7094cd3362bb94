// The shift-detection dialog on real widgets over synthetic measurements
// whose photons the test knows: the 400 ms loading, the curves against
// counts made here, Auto, the stored scatter shifts, the layouts, failed and
// cancelled passes, and a picture over a real measurement.

#include "views/Shiftdetection.h"

#include "flow/Flowcalculator.h"
#include "Guitestmain.h"
#include "Messagerecorder.h"
#include "Named.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "session/Tdsinfo.h"
#include "Tempfolder.h"
#include "gui/Chart.h"
#include "rtl/Filepaths.h"
#include "rtl/Hooks.h"
#include "Testdata.h"
#include "Waituntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TPhoton {
    int Channel;
    uint64_t Macro;
    int Micro;
};

// A peak of micro times: `height` photons at `micro`, fewer beside it.
void AddPeak(std::vector<int>& micros, int micro, int height)
{
    const std::map<int, int> shape = {
        {-2, height / 20}, {-1, height / 4}, {0, height}, {1, height / 4}, {2, height / 20}};
    for (auto [offset, count] : shape)
        for (int i = 0; i < count; ++i) micros.push_back(micro + offset);
}

// Photons on two channels, alternating, 7 macro-time units apart.
std::vector<TPhoton> Interleave(int channelA, const std::vector<int>& microsA, int channelB,
                                const std::vector<int>& microsB)
{
    std::vector<TPhoton> photons;
    uint64_t macro = 10;
    for (std::size_t i = 0; i < std::max(microsA.size(), microsB.size()); ++i) {
        if (i < microsA.size()) photons.push_back({channelA, macro += 7, microsA[i]});
        if (i < microsB.size()) photons.push_back({channelB, macro += 7, microsB[i]});
    }
    return photons;
}

// The dialog's controls as a user's tools find them: the widgets by object
// name, the chart's curves by their legend titles.
struct TShiftView {
    explicit TShiftView(const QObject& form)
        : Chart(Named<gui::TChart>(form, "Chart")),
          Ch0Series(Curve("IRF Channel 1")),
          Ch1Series(Curve("IRF Channel 2")),
          TotalSeries(Curve("IRF Total")),
          SCh0Series(Curve("Sample Channel 1")),
          ProgressBar(Named<QProgressBar>(form, "ProgressSeries")),
          LogBtn(Named<QToolButton>(form, "LogBtn")),
          ChannelNormBtn(Named<QToolButton>(form, "ChannelNormBtn")),
          Irf2SmplNormBtn(Named<QToolButton>(form, "Irf2SmplNormBtn")),
          ChannelsComboBox(Named<QComboBox>(form, "ChannelsComboBox")),
          Ch0CheckBox(Named<QCheckBox>(form, "Ch0CheckBox")),
          SCh0CheckBox(Named<QCheckBox>(form, "SCh0CheckBox")),
          ShiftEdit(Named<QLineEdit>(form, "ShiftEdit")),
          AutoBtn(Named<QPushButton>(form, "AutoBtn")),
          OkBtn(Named<QPushButton>(form, "OkBtn")),
          CancelBtn(Named<QPushButton>(form, "CancelBtn")),
          Timer(Named<QTimer>(form, "Timer"))
    {
    }

    gui::TChartSeries* Curve(const char* title) const
    {
        for (int i = 0; Chart != nullptr && i < Chart->SeriesCount(); ++i)
            if (Chart->Series(i)->Title() == QString::fromLatin1(title)) return Chart->Series(i);
        ADD_FAILURE() << "the chart has no curve " << title;
        return nullptr;
    }

    gui::TChart* Chart;
    gui::TChartSeries *Ch0Series, *Ch1Series, *TotalSeries, *SCh0Series;
    QProgressBar* ProgressBar;
    QToolButton *LogBtn, *ChannelNormBtn, *Irf2SmplNormBtn;
    QComboBox* ChannelsComboBox;
    QCheckBox *Ch0CheckBox, *SCh0CheckBox;
    QLineEdit* ShiftEdit;
    QPushButton *AutoBtn, *OkBtn, *CancelBtn;
    QTimer* Timer;
};

class ShiftDialog : public ::testing::Test {
protected:
    // Ends the dialog while the sample pass runs and checks that the pass
    // stopped there: the IRF is not loaded and the record keeps its shift.
    void EndDuringTheSamplePass(const std::function<void()>& end);

    // The clock record says 10 ns per macro-time unit.
    static constexpr double Clock = 1e-8;

    void SetUp() override
    {
        form = std::make_unique<TShiftDetectionForm>();
        form->Bind({nullptr, &info, &sample, &irf});
        view = std::make_unique<TShiftView>(*form);
        info.IsConvolution = true;
        info.IsPolarization = true;
        info.NumberOfDetectors = 2;
        info.ADCChannelsCount = 256;
    }

    std::string Write(const std::string& name, const std::vector<TPhoton>& photons)
    {
        TSpcWriter writer(TSpcLayout::Tesk);
        writer.Clock(100);
        for (const TPhoton& p : photons) writer.PhotonAt(p.Channel, p.Macro, p.Micro);
        const std::string path = folder.File(name);
        writer.Save(path);
        return path;
    }

    static void Open(TTeskFlowSource& reader, TFlowCalculator& calculator, const std::string& path)
    {
        reader.SetFileNames(path);
        calculator.SetFlowSource(&reader);
        reader.Scan();  // the reader's own scan takes the clock from the file
        ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;
    }

    // The decay of a channel by hand: micro-time channel m lies at point
    // 255 - m; only photons inside [begin, end] seconds count.
    static std::vector<double> Decay(const std::vector<TPhoton>& photons, int channel, double begin, double end)
    {
        std::vector<double> y(256, 0.0);
        for (const TPhoton& p : photons)
            if (p.Channel == channel && p.Macro * Clock >= begin && p.Macro * Clock <= end)
                y[static_cast<std::size_t>(255 - p.Micro)] += 1;
        return y;
    }

    // Shows the dialog and waits for its loading to end.
    void ShowAndLoad()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(WaitUntil([&] { return view->OkBtn->isEnabled() || !form->LoadingError().empty(); }));
    }

    void TypeShift(const QString& text)
    {
        view->ShiftEdit->setFocus();
        view->ShiftEdit->selectAll();
        QTest::keyClicks(view->ShiftEdit, text);
    }

    TMessageRecorder messages;
    TTempFolder folder;
    TTeskDataSetInfo info;
    TTeskFlowSource sampleReader, irfReader;
    TFlowCalculator sample, irf;
    std::unique_ptr<TShiftDetectionForm> form;
    std::unique_ptr<TShiftView> view;
};

// IRF peaks at micro times 100 and 104, sample peaks at 60 and 64.
struct TTwoChannelData {
    std::vector<TPhoton> Irf, Sample;
    TTwoChannelData(int channelA, int channelB)
    {
        std::vector<int> a, b, sa, sb;
        AddPeak(a, 100, 40);
        AddPeak(b, 104, 40);
        AddPeak(sa, 60, 80);
        AddPeak(sb, 64, 60);
        Irf = Interleave(channelA, a, channelB, b);
        Sample = Interleave(channelA, sa, channelB, sb);
    }
};

}  // namespace

TEST_F(ShiftDialog, LoadsAfterTheTimerShowsThePairAndAutoFindsTheShift)
{
    const TTwoChannelData data(0, 1);
    Open(sampleReader, sample, Write("s.spc", data.Sample));
    Open(irfReader, irf, Write("i.spc", data.Irf));
    info.ScatterShift12 = 1.5;
    info.ScatterGFactor12 = 1.5;
    // The sample range leaves out the last photons.
    form->SetSampleRange(0, data.Sample[data.Sample.size() - 5].Macro * Clock);
    form->SetIRFRange(0, 1);

    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // On screen first, loading 400 ms later; only Cancel works meanwhile.
    EXPECT_TRUE(view->Timer->isActive());
    EXPECT_EQ(view->Timer->interval(), 400);
    EXPECT_EQ(view->Chart->Title(), "Data loading ...");
    EXPECT_TRUE(view->ProgressBar->isVisible());
    EXPECT_FALSE(view->OkBtn->isEnabled());
    EXPECT_FALSE(view->ShiftEdit->isEnabled());
    EXPECT_TRUE(view->CancelBtn->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return view->OkBtn->isEnabled(); }));
    EXPECT_FALSE(view->ProgressBar->isVisible());
    EXPECT_TRUE(messages.Boxes.empty());

    // The curves against the photons counted here.
    ASSERT_EQ(form->IRFCurves().size(), 2u);
    EXPECT_EQ(form->IRFCurves()[0]->Y, Decay(data.Irf, 0, 0, 1));
    EXPECT_EQ(form->IRFCurves()[1]->Y, Decay(data.Irf, 1, 0, 1));
    EXPECT_EQ(form->SampleCurves()[0]->Y, Decay(data.Sample, 0, 0, form->SampleRangeEnd()));
    EXPECT_EQ(form->SampleCurves()[1]->Y, Decay(data.Sample, 1, 0, form->SampleRangeEnd()));
    EXPECT_NE(form->SampleCurves()[0]->Y, Decay(data.Sample, 0, 0, 1));  // the range did leave photons out
    EXPECT_EQ(form->IRFCurves()[0]->Maximum, 40);

    // The stored shift is in force; IRF curves shown, sample curves hidden.
    EXPECT_EQ(view->ShiftEdit->text(), "1.5");
    EXPECT_EQ(view->Chart->Title(), "Shift = 1.5");
    EXPECT_TRUE(view->Ch0CheckBox->isChecked() && view->Ch0Series->Active());
    EXPECT_FALSE(view->SCh0CheckBox->isChecked() || view->SCh0Series->Active());
    EXPECT_FALSE(view->ChannelsComboBox->isVisibleTo(form.get()));
    EXPECT_TRUE(view->AutoBtn->isEnabled());
    EXPECT_TRUE(view->Irf2SmplNormBtn->isEnabled());

    // Auto: peaks at micro times 100 and 104 lie at points 155 and 151.
    view->AutoBtn->click();
    EXPECT_EQ(view->ShiftEdit->text(), "4");
    EXPECT_EQ(form->Shifts()[0], 4);
    EXPECT_EQ(view->Chart->Title(), "Shift = 4");
    // The second channel now peaks where the first does; the total adds it
    // twice with the G factor.
    EXPECT_EQ(view->Ch0Series->YValue(155), 40);
    EXPECT_EQ(view->Ch1Series->YValue(155), 40);
    EXPECT_DOUBLE_EQ(view->TotalSeries->YValue(155), 40 + 2 * 1.5 * 40);
    EXPECT_DOUBLE_EQ(view->Ch1Series->XValue(155), view->Ch0Series->XValue(155));

    // Log shows decimal logarithms.
    view->LogBtn->click();
    EXPECT_DOUBLE_EQ(view->Ch0Series->YValue(155), std::log10(40.0));
    view->LogBtn->click();

    // Both norms: IRF curves scaled by channel 1's sample-to-IRF ratio.
    view->ChannelNormBtn->click();
    view->Irf2SmplNormBtn->click();
    const double a1 = form->SampleCurves()[0]->Maximum / 40.0;
    EXPECT_DOUBLE_EQ(view->Ch0Series->YValue(155), 40 * a1);
    EXPECT_DOUBLE_EQ(view->Ch1Series->MaxYValue(), 40 * a1);

    // A shift that is no number is ignored.
    TypeShift(QStringLiteral("abc"));
    EXPECT_EQ(form->Shifts()[0], 4);

    view->OkBtn->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(info.ScatterShift12, 4);
    EXPECT_EQ(info.ScatterShift34, 0);
}

TEST_F(ShiftDialog, CancelKeepsTheRecordAndReopeningShowsItsShifts)
{
    const TTwoChannelData data(0, 1);
    Open(sampleReader, sample, Write("s.spc", data.Sample));
    Open(irfReader, irf, Write("i.spc", data.Irf));
    info.ScatterShift12 = -2;
    ShowAndLoad();
    TypeShift(QStringLiteral("2.5"));
    EXPECT_EQ(form->Shifts()[0], 2.5);
    EXPECT_EQ(view->Chart->Title(), "Shift = 2.5");
    view->CancelBtn->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(info.ScatterShift12, -2);

    ShowAndLoad();
    EXPECT_EQ(view->ShiftEdit->text(), "-2");
    EXPECT_EQ(form->Shifts()[0], -2);
    // Without a scatter measurement the sample curves are shown and Auto is off.
    form->reject();
    info.IsConvolution = false;
    ShowAndLoad();
    EXPECT_TRUE(view->SCh0CheckBox->isChecked() && view->SCh0Series->Active());
    EXPECT_FALSE(view->Ch0CheckBox->isEnabled());
    EXPECT_FALSE(view->AutoBtn->isEnabled());
    EXPECT_FALSE(view->Irf2SmplNormBtn->isEnabled());
    EXPECT_EQ(form->IRFCurves()[0]->Maximum, 0);  // the IRF was not loaded
}

TEST_F(ShiftDialog, FourPolarisedDetectorsCompareTheTwoRoutersOfTheActivePair)
{
    info.NumberOfDetectors = 4;
    info.IsPolarization = true;
    info.ActiveChannelsSet = 1;
    info.Group1Routers.Clear();
    info.Group1Routers.Add(2);
    info.Group2Routers.Clear();
    info.Group2Routers.Add(3);
    info.ScatterShift12 = 7;
    const TTwoChannelData data(2, 3);
    Open(sampleReader, sample, Write("s.spc", data.Sample));
    Open(irfReader, irf, Write("i.spc", data.Irf));
    ShowAndLoad();
    // The pair "3-4", shown but not to be changed.
    EXPECT_TRUE(view->ChannelsComboBox->isVisibleTo(form.get()));
    EXPECT_EQ(view->ChannelsComboBox->currentText(), "3-4");
    EXPECT_FALSE(view->ChannelsComboBox->isEnabled());
    EXPECT_EQ(form->IRFCurves()[2]->Y, Decay(data.Irf, 2, 0, 1));
    EXPECT_EQ(form->IRFCurves()[3]->Y, Decay(data.Irf, 3, 0, 1));
    view->AutoBtn->click();
    EXPECT_EQ(form->Shifts()[1], 4);
    view->OkBtn->click();
    EXPECT_EQ(info.ScatterShift34, 4);
    EXPECT_EQ(info.ScatterShift12, 7);
}

TEST_F(ShiftDialog, FourTwoColourDetectorsSwitchPairsWithTheirOwnShifts)
{
    info.NumberOfDetectors = 4;
    info.IsPolarization = false;
    info.Group1Routers.Clear();
    info.Group1Routers.Add(0);
    info.Group1Routers.Add(1);
    info.Group2Routers.Clear();
    info.Group2Routers.Add(2);
    info.Group2Routers.Add(4);
    info.ScatterShift12 = 1;
    info.ScatterShift34 = 3;
    const TTwoChannelData data(2, 4);
    Open(sampleReader, sample, Write("s.spc", data.Sample));
    Open(irfReader, irf, Write("i.spc", data.Irf));
    ShowAndLoad();
    EXPECT_TRUE(view->ChannelsComboBox->isEnabled());
    EXPECT_EQ(view->ChannelsComboBox->currentText(), "1-2");
    EXPECT_EQ(view->ShiftEdit->text(), "1");
    view->ChannelsComboBox->setCurrentIndex(1);
    emit view->ChannelsComboBox->activated(1);
    EXPECT_EQ(form->FirstCurve(), 2);
    EXPECT_EQ(form->SecondCurve(), 3);
    // The edit follows the pair, so what it shows is the shift in force.
    EXPECT_EQ(view->ShiftEdit->text(), "3");
    EXPECT_EQ(view->Chart->Title(), "Shift = 3");
    view->AutoBtn->click();
    view->OkBtn->click();
    EXPECT_EQ(info.ScatterShift12, 1);
    EXPECT_EQ(info.ScatterShift34, 4);
}

TEST_F(ShiftDialog, OneDetectorLoadsNothing)
{
    info.NumberOfDetectors = 1;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(view->Timer->isActive());
    EXPECT_EQ(view->Chart->Title(), "Shift detection needs two or four detectors.");
    EXPECT_TRUE(form->IRFCurves().empty());
    EXPECT_FALSE(view->OkBtn->isEnabled());
    EXPECT_FALSE(view->AutoBtn->isEnabled());
    EXPECT_TRUE(view->CancelBtn->isEnabled());
    // Nothing a stray click could reach reads a missing curve.
    form->AutoBtnClick();
    form->DrawCurves();
    view->CancelBtn->click();
    EXPECT_EQ(info.ScatterShift12, 0);
}

TEST_F(ShiftDialog, AFailedPassShowsItsMessageInsteadOfFlatCurves)
{
    const TTwoChannelData data(0, 1);
    const std::string samplePath = Write("s.spc", data.Sample);
    Open(sampleReader, sample, samplePath);
    Open(irfReader, irf, Write("i.spc", data.Irf));
    std::filesystem::remove(samplePath);
    ShowAndLoad();
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Sample: Cannot open file 's.spc'");
    EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Error);
    EXPECT_EQ(view->Chart->Title(), "Sample: Cannot open file 's.spc'");
    EXPECT_FALSE(view->OkBtn->isEnabled());
    EXPECT_FALSE(view->ShiftEdit->isEnabled());
    EXPECT_TRUE(view->CancelBtn->isEnabled());
    EXPECT_EQ(view->Ch0Series->Count(), 0);
    // The readers got their own progress handlers back; no characteristic
    // is left pointing into the dialog's curves.
    EXPECT_FALSE(static_cast<bool>(sampleReader.OnProgress));
    EXPECT_EQ(sample.GetCharacteristicsCount(), 0);
    form->reject();

    // No scatter reader at all.
    messages.Boxes.clear();
    Open(sampleReader, sample, Write("s2.spc", data.Sample));
    TFlowCalculator empty;
    form->Bind({nullptr, &info, &sample, &empty});
    ShowAndLoad();
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Cannot load the IRF data: no photon file is loaded.");
    EXPECT_FALSE(view->OkBtn->isEnabled());
}

TEST_F(ShiftDialog, CancelStopsARunningPassAndSkipsTheIRF)
{
    EndDuringTheSamplePass([this] { view->CancelBtn->click(); });
}

// The end of the session ends a modal dialog by done(Rejected), not by its
// Cancel: the pass stops all the same.
TEST_F(ShiftDialog, TheSessionsEndStopsARunningPassAsCancelDoes)
{
    EndDuringTheSamplePass([this] { form->done(QDialog::Rejected); });
}

void ShiftDialog::EndDuringTheSamplePass(const std::function<void()>& end)
{
    // Long enough for several batches, so the pass reports progress.
    std::vector<int> a, b;
    for (int i = 0; i < 400; ++i) {
        AddPeak(a, 100, 40);
        AddPeak(b, 104, 40);
    }
    const std::vector<TPhoton> photons = Interleave(0, a, 1, b);
    Open(sampleReader, sample, Write("s.spc", photons));
    Open(irfReader, irf, Write("i.spc", photons));

    uint32_t tick = 0;
    bool clicked = false;
    // The hooks go back on every way out of the test.
    struct THooks {
        rtl::TTickHook tick;
        rtl::TPumpHook pump;
        ~THooks()
        {
            rtl::SetTickCountHook(tick);
            rtl::SetProcessMessagesHook(pump);
        }
    } saved{rtl::SetTickCountHook([&] { return tick += 1000; }), rtl::SetProcessMessagesHook([&] {
                if (clicked || sample.GetCharacteristicsCount() == 0) return;
                clicked = true;
                end();
            })};
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));

    EXPECT_TRUE(clicked);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(sampleReader.Error.State, 1);
    EXPECT_EQ(sampleReader.Error.Message, "Break by user.");
    EXPECT_TRUE(messages.Boxes.empty());
    for (const auto& curve : form->IRFCurves()) EXPECT_EQ(curve->Maximum, 0);
    EXPECT_EQ(info.ScatterShift12, 0);
    EXPECT_FALSE(static_cast<bool>(sampleReader.OnProgress));
}

TEST_F(ShiftDialog, CancelBeforeTheTimerLoadsNothing)
{
    const TTwoChannelData data(0, 1);
    Open(sampleReader, sample, Write("s.spc", data.Sample));
    Open(irfReader, irf, Write("i.spc", data.Irf));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    view->CancelBtn->click();
    QTest::qWait(600);
    EXPECT_FALSE(view->Timer->isActive());
    EXPECT_EQ(form->SampleCurves()[0]->Maximum, 0);
    EXPECT_EQ(view->Chart->Title(), "Data loading ...");
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST(ShiftDialogPicture, ARealMeasurement)
{
    const std::string measurement = testdata::Path("spc/spc132_smfret.spc");
    SKIP_WITHOUT_TESTDATA(measurement);
    TMessageRecorder messages;
    TTeskDataSetInfo info;
    info.IsPolarization = false;
    info.IsConvolution = true;
    info.NumberOfDetectors = 2;
    info.ADCChannelsCount = 4096;
    TSPC830FlowSource sampleReader, irfReader;
    TFlowCalculator sample, irf;
    for (auto [reader, calculator] : {std::pair{&sampleReader, &sample}, std::pair{&irfReader, &irf}}) {
        reader->SetFileNames(measurement);
        calculator->SetFlowSource(reader);
        reader->Scan();
        ASSERT_EQ(reader->Error.State, 0) << reader->Error.Message;
    }
    TShiftDetectionForm form;
    form.Bind({nullptr, &info, &sample, &irf});
    form.SetSampleRange(0, 1e6);
    form.SetIRFRange(0, 1e6);
    const TShiftView view(form);
    form.resize(700, 520);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    const QImage loading = form.grab().toImage();
    guitest::SavePicture(loading, QStringLiteral("Shiftdetection-loading.png"));
    ASSERT_TRUE(WaitUntil([&] { return view.OkBtn->isEnabled(); }));
    view.AutoBtn->click();
    view.Chart->Repaint();
    QApplication::processEvents();
    const QImage picture = form.grab().toImage();
    const QString path = guitest::SavePicture(picture, QStringLiteral("Shiftdetection.png"));
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(messages.Boxes.empty());
    EXPECT_GT(form.IRFCurves()[0]->Maximum, 0);
    EXPECT_GT(form.IRFCurves()[1]->Maximum, 0);
    const QRect plot = view.Chart->ChartRect().translated(view.Chart->mapTo(&form, QPoint(0, 0)));
    EXPECT_GT(guitest::CountPixels(picture, plot.adjusted(2, 2, -2, -2), view.Ch0Series->Color(), 60), 50);
    EXPECT_GT(guitest::CountPixels(picture, plot.adjusted(2, 2, -2, -2), view.TotalSeries->Color(), 60), 50);
}
