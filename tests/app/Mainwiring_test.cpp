// The main window with its macro-time frame, the import wizard and the
// configuration file, driven as a user does on the offscreen platform: a
// synthetic SPC measurement imported through the wizard is drawn in the
// frame and named in the caption; closing writes the configuration and the
// next window restores it; a file that cannot be read is reported.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTabBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "session/Configfile.h"
#include "views/Datacontainerviewformunit.h"
#include "experiment/Dataunit.h"
#include "dialogs/rules/Dswizardrules.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "dialogs/Exportdatadlg.h"
#include "dialogs/Exportmtdlg.h"
#include "dialogs/Optionsdlg.h"
#include "dialogs/rules/Optionsdlgrules.h"
#include "flow/Flowcalculator.h"
#include "Guitestmain.h"
#include "app/Main.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "session/Optionsinfo.h"
#include "views/Photonscount.h"
#include "views/Shiftdetection.h"
#include "Spcwriter.h"
#include "session/Tdsinfo.h"
#include "Tempfolder.h"
#include "views/Teskdatasetframe.h"
#include "views/Teskselection.h"
#include "dialogs/Teskwizard.h"
#include "gui/Chart.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"
#include "gui/Chartzooming.h"
#include "Testdata.h"
#include "Waituntil.h"
#include "Wizardimport.h"

namespace {

const std::string ProbeRoot = VELKOR_PROBE_ROOT;

// Windows of this test program keep no configuration file unless a test
// gives them one: a window of another test must never read or write one
// beside the test program.
class TNoConfigFile : public ::testing::Environment {
public:
    void SetUp() override { ConfigFileNameOverride = &none_; }
    void TearDown() override { ConfigFileNameOverride = nullptr; }

private:
    const std::string none_;
};
[[maybe_unused]] ::testing::Environment* const noConfigFile = ::testing::AddGlobalTestEnvironment(new TNoConfigFile);

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The macro-time clock the synthetic files carry (25 ns, not the default).
constexpr double FileClock = 2.5e-8;
constexpr uint64_t LastMacro = 40000000;  // 1 s

// Photons on routing channels 0 and 1, denser from 0.5 s to 0.75 s.
void WriteMeasurement(const std::string& path)
{
    TSpcWriter writer(TSpcLayout::Spc830);
    writer.Clock(250);
    uint32_t state = 7;
    uint64_t macro = 0;
    while (macro < LastMacro - 20000) {
        state = state * 1664525u + 1013904223u;
        const uint64_t gap = macro > LastMacro / 2 && macro < LastMacro * 3 / 4 ? 2000 : 6000;
        macro += 1 + (state >> 8) % gap;
        // An exponential decay of 40 channels; the board counts micro time
        // down from the top channel.
        const double u = (static_cast<double>((state >> 9) & 0xFFFFu) + 0.5) / 65536.0;
        const int delay = std::min(255, static_cast<int>(-40.0 * std::log(u)));
        writer.PhotonAt(static_cast<int>((state >> 4) & 1u), macro, 4095 - delay);
    }
    writer.PhotonAt(0, LastMacro, 3);
    writer.Save(path);
}

class MainWiringTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> NewForm()
    {
        auto form = std::make_unique<TMainForm>(nullptr, ProbeRoot);
        form->SetConfigFileName(folder.File("Velkor.ini"));
        form->resize(1100, 800);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // The window with a measurement of one file loaded, without convolution.
    std::unique_ptr<TMainForm> NewFormOn(const std::string& file)
    {
        auto form = NewForm();
        form->DataSetInfo()->IsConvolution = false;
        form->DataSetInfo()->SampleFilesList = std::make_unique<rtl::TStringList>();
        form->DataSetInfo()->SampleFilesList->Add(file);
        form->LoadFlowSources(true);
        return form;
    }

    void ImportThroughWizard(TMainForm& form, const std::string& fileName,
                             const std::function<void(TTeskWizard&)>& onParameters = {})
    {
        EXPECT_TRUE(::ImportThroughWizard(form, folder.Path(), fileName, onParameters));
    }

    std::vector<std::string> ProgressLines(const TMainForm& form) const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < Named<QListWidget>(form, "ProgressListBox")->count(); ++i)
            lines.push_back(Named<QListWidget>(form, "ProgressListBox")->item(i)->text().toStdString());
        return lines;
    }

    TTempFolder folder;
    TMessageRecorder boxes;
};

}  // namespace

TEST_F(MainWiringTest, ImportDrawsTheMeasurementAndTheConfigurationSurvivesARestart)
{
    WriteMeasurement(folder.File("meas001.spc"));
    {
        auto form = NewForm();
        TTeskDataSetFrame* frame = Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->parentWidget(), Named<QWidget>(*form, "TeskDataSetFramePlace"));
        EXPECT_EQ(form->SampleZooming(), frame->SampleZooming());
        EXPECT_FALSE(Command(*form, "GenerateInitialFDMenuItem")->isEnabled());

        ImportThroughWizard(*form, "meas001.spc");
        EXPECT_EQ(form->windowTitle().toStdString(), "Tesk Data Analyzer - meas*.spc");
        ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
        for (const std::string& line : ProgressLines(*form))
            EXPECT_EQ(line.rfind("Sample:", 0), std::string::npos) << line;
        // The clock comes from the file's clock record, and with it the
        // duration.
        EXPECT_DOUBLE_EQ(form->DataSetInfo()->MTClock, FileClock);
        EXPECT_NEAR(frame->SampleDuration(), LastMacro * FileClock, 1e-6);
        EXPECT_GT(Named<gui::TChart>(*frame, "ChannelsMTChart")->Series(0)->Count(), 1);
        EXPECT_GT(Named<gui::TChart>(*frame, "ChannelsMTChart")->Series(1)->Count(), 1);
        EXPECT_GT(Named<gui::TChart>(*frame, "TotalMTChart")->Series(0)->Count(), 1);
        EXPECT_TRUE(frame->HoldsRange(views::TRangeKind::Initial));
        EXPECT_TRUE(frame->HoldsRange(views::TRangeKind::Sliding));
        EXPECT_FALSE(frame->HoldsRange(views::TRangeKind::Compound));
        // With a sample the generation commands follow the data.
        EXPECT_TRUE(Command(*form, "ImportTeskDataMenuItem")->isEnabled());
        EXPECT_TRUE(Command(*form, "TeskDataConfigurationMenuItem")->isEnabled());
        EXPECT_TRUE(Command(*form, "GenerateInitialFDMenuItem")->isEnabled());
        EXPECT_TRUE(Command(*form, "ExportMacroDataMenuItem")->isEnabled());

        // The export dialogs get what they export from.
        bool macroBound = false, dataBound = false;
        QTimer::singleShot(0, form.get(), [&] {
            if (auto* dialog = qobject_cast<TExportMTDataDlg*>(QApplication::activeModalWidget())) {
                const TMacroTimeCharts& c = dialog->Charts();
                macroBound = c.ChannelsMT && c.TotalMT && c.CalculatedMT && c.ConvChannelsMT && c.ConvTotalMT &&
                             c.BackgrChannelsMT && c.BackgrTotalMT && c.FluorLifeTimeDependence &&
                             c.TripletLifeTimeDependence && c.CrossCorr && c.IATD && c.ChannelsMT->SeriesCount() > 0 &&
                             dialog->DataSetInfo() == form->DataSetInfo();
                dialog->reject();
            }
        });
        Command(*form, "ExportMacroDataMenuItem")->trigger();
        QTimer::singleShot(0, form.get(), [&] {
            if (auto* dialog = qobject_cast<TExportDataDlg*>(QApplication::activeModalWidget())) {
                dataBound = dialog->Experiment() == form->Experiment();
                dialog->reject();
            }
        });
        Command(*form, "ExportDataMenuItem")->trigger();
        EXPECT_TRUE(macroBound);
        EXPECT_TRUE(dataBound);

        frame->SetSlidingRangeBegin(0.125);
        frame->SetSlidingRangeEnd(0.875);
        frame->SetInitialRangeBegin(0.25);
        frame->SetInitialRangeEnd(0.5);
        QApplication::processEvents();

        // Generation from the frame's selection: the Initial unit, then one
        // sliding unit per window of 0.2 s every 0.1 s over [0.125, 0.875].
        Command(*form, "GenerateInitialFDMenuItem")->trigger();
        QListWidget* decays = form->ListViewOfAnalysisType(AnalysisKind::Fluorescence);
        ASSERT_EQ(decays->count(), 1);
        EXPECT_EQ(decays->item(0)->text(), "DataSet_Initial");
        EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Fluorescence), 1);
        EXPECT_EQ(form->ActiveAnalysisType(), AnalysisKind::Fluorescence);
        form->Options()->SlidingStep = 0.1;
        form->Options()->SlidingWindowWidth = 0.2;
        form->UpdateCommandStates(false);
        ASSERT_TRUE(Command(*form, "GenerateSlidingFDMenuItem")->isEnabled());
        Command(*form, "GenerateSlidingFDMenuItem")->trigger();
        EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Fluorescence), 7);
        ASSERT_EQ(decays->count(), 7);
        EXPECT_EQ(decays->item(1)->text().toStdString(), "DataSet_" + rtl::FloatToStr(0.225));
        EXPECT_FALSE(form->IsBusy());
        // Analysis info: the view over the charts panel with the selected unit.
        ASSERT_TRUE(Command(*form, "ViewAnalysisInfoMenuItem")->isEnabled());
        Command(*form, "ViewAnalysisInfoMenuItem")->trigger();
        TDataContainerViewForm* view = Named<TDataContainerViewForm>(*form, "DataContainerViewForm");
        ASSERT_TRUE(view->isVisible());
        // Its frame as high and as wide as the panel, its title bar at the
        // panel's top (the tool bar above stays free), moved left where the
        // panel of this window (wider than its screen) leaves the screen.
        auto* charts = Named<QWidget>(*form, "ChartsPanel");
        const QRect panel(charts->mapToGlobal(QPoint(0, 0)), charts->size());
        const QRect framed = view->frameGeometry();
        EXPECT_EQ(framed.size(), panel.size());
        EXPECT_EQ(framed.top(), panel.top());
        EXPECT_LE(framed.right(), form->screen()->availableGeometry().right());
        decays->setCurrentRow(0);
        ASSERT_NE(view->CurrentUnit(), nullptr);
        EXPECT_EQ(view->CurrentUnit()->Name, "DataSet_Initial");
        EXPECT_LT(view->GetStartChannel(AnalysisKind::Fluorescence, "Total"),
                  view->GetEndChannel(AnalysisKind::Fluorescence, "Total"));
        QApplication::processEvents();
        guitest::SavePicture(view->grab().toImage(), QStringLiteral("analysis_info_initial.png"));
        // The configuration command hides and clears the view.
        QTimer::singleShot(0, form.get(), [&form] { form->TeskWizard()->reject(); });
        Command(*form, "TeskDataConfigurationMenuItem")->trigger();
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(view->CurrentUnit(), nullptr);

        const std::vector<std::string> progress = ProgressLines(*form);
        EXPECT_NE(std::find(progress.begin(), progress.end(), "done"), progress.end());
        QApplication::processEvents();
        guitest::SavePicture(form->grab().toImage(), QStringLiteral("main_window_generated.png"));
        guitest::SavePicture(form->grab().toImage(), QStringLiteral("main_window_loaded.png"));

        // A zoom dragged on the channel traces moves the whole sample group;
        // the dependence charts are in it and follow once they hold curves
        // (the group passes over charts without series).
        gui::TChart* traces = Named<gui::TChart>(*frame, "ChannelsMTChart");
        const QRect plot = traces->rect();
        guitest::Drag(traces, Qt::LeftButton, QPoint(plot.width() * 2 / 5, plot.height() / 4),
                      QPoint(plot.width() * 3 / 5, plot.height() * 3 / 4));
        QApplication::processEvents();
        const double min = traces->BottomAxis()->Minimum();
        const double max = traces->BottomAxis()->Maximum();
        EXPECT_GT(min, 0.05);
        EXPECT_LT(max, 0.95);
        for (gui::TChart* chart :
             {Named<gui::TChart>(*form, "FluorLifeTimeDependenceChart"),
              Named<gui::TChart>(*form, "TripletLifeTimeDependenceChart"), Named<gui::TChart>(*form, "IATDChart"),
              Named<gui::TChart>(*form, "CrossCorrChart")}) {
            const std::vector<gui::TChart*>& group = frame->SampleZooming()->Charts;
            EXPECT_NE(std::find(group.begin(), group.end(), chart), group.end());
        }
        for (gui::TChart* chart :
             {Named<gui::TChart>(*frame, "TotalMTChart"), Named<gui::TChart>(*frame, "CalculatedMTChart")}) {
            EXPECT_NEAR(chart->BottomAxis()->Minimum(), min, 1e-9);
            EXPECT_NEAR(chart->BottomAxis()->Maximum(), max, 1e-9);
        }

        // "Calculate Photons Count..." on the channel traces opens the count.
        bool counted = false;
        QTimer::singleShot(0, form.get(), [&] {
            if (auto* dialog = qobject_cast<TCalcPhotonsDlg*>(QApplication::activeModalWidget())) {
                counted =
                    dialog->Calculator() == form->Experiment()->SampleCalculator.get() &&
                    dialog->IntervalManager() == frame->ManagerOfChart(Named<gui::TChart>(*frame, "ChannelsMTChart")) &&
                    dialog->DataSetInfo() == form->DataSetInfo() && static_cast<bool>(dialog->OnMessage());
                dialog->reject();
            }
        });
        frame->SetPopupChart(Named<gui::TChart>(*frame, "ChannelsMTChart"));
        frame->CalculatePhotonsCountClick();
        EXPECT_TRUE(counted);

        // The "Tesk" button opens the burst selection over this measurement.
        bool burstForm = false;
        QTimer::singleShot(0, form.get(), [&] {
            if (auto* dialog = qobject_cast<TTeskSelectionForm*>(QApplication::activeModalWidget())) {
                burstForm = dialog == TeskSelectionFormOf(frame);
                dialog->reject();
            }
        });
        ASSERT_TRUE(Named<QToolButton>(*frame, "TeskSelectionBtn")->isEnabled());
        Named<QToolButton>(*frame, "TeskSelectionBtn")->click();
        EXPECT_TRUE(burstForm);

        // Configuration confirmed unchanged: nothing is read again; a new G
        // factor recomputes the total from the drawn channels without a read.
        TTeskWizard* wizard = form->TeskWizard();
        TFlowSource* reader = form->Experiment()->SampleCalculator->GetFlowSource();
        const double totalBefore = Named<gui::TChart>(*frame, "TotalMTChart")->Series(0)->YValue(0);
        for (const QString& g : {QString(), QStringLiteral("2")}) {
            // Confirming empties the unit lists whatever it reads again.
            form->SetUnitListItem(AnalysisKind::Fluorescence,
                                  form->Experiment()->AddDataUnit(AnalysisKind::Fluorescence, "Initial"));
            QTimer::singleShot(0, wizard, [wizard, g] {
                if (!g.isEmpty()) Named<QLineEdit>(*wizard, "SampleG12Edit")->setText(g);
                QTest::mouseClick(Named<QPushButton>(*wizard, "NextButton"), Qt::LeftButton);
                if (wizard->isVisible()) wizard->reject();
            });
            Command(*form, "TeskDataConfigurationMenuItem")->trigger();
            EXPECT_EQ(form->Experiment()->SampleCalculator->GetFlowSource(), reader);
            EXPECT_EQ(form->windowTitle().toStdString(), "Tesk Data Analyzer - meas*.spc");
            EXPECT_EQ(form->ListViewOfAnalysisType(AnalysisKind::Fluorescence)->count(), 0);
            EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Fluorescence), 0);
        }
        EXPECT_EQ(form->DataSetInfo()->SampleGFactor12, 2.0);
        const double ch1 = Named<gui::TChart>(*frame, "ChannelsMTChart")->Series(0)->YValue(0),
                     ch2 = Named<gui::TChart>(*frame, "ChannelsMTChart")->Series(1)->YValue(0);
        EXPECT_NE(Named<gui::TChart>(*frame, "TotalMTChart")->Series(0)->YValue(0), totalBefore);
        EXPECT_GT(Named<gui::TChart>(*frame, "TotalMTChart")->Series(0)->YValue(0), ch1 + ch2);
        form->close();
    }
    const std::string text = ReadText(folder.File("Velkor.ini"));
    EXPECT_NE(text.find("\r\nInitialRangeBegin=0.25\r\nInitialRangeEnd=0.5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nSlidingRangeBegin=0.125\r\nSlidingRangeEnd=0.875\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSampleFilesList begin\r\n" + folder.File("meas001.spc") + "\r\nSampleFilesList end\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("IsConvolution=0\r\n"), std::string::npos);

    {
        auto form = NewForm();
        EXPECT_TRUE(boxes.Boxes.empty());
        ASSERT_TRUE(form->DataSetInfo()->SampleFilesList);
        EXPECT_EQ(form->DataSetInfo()->SampleFilesList->Strings(0), folder.File("meas001.spc"));
        EXPECT_FALSE(form->DataSetInfo()->IsConvolution);
        EXPECT_DOUBLE_EQ(form->DataSetInfo()->MTClock, FileClock);
        EXPECT_EQ(form->Options()->SlidingRangeBegin, 0.125);
        EXPECT_EQ(form->Options()->SlidingRangeEnd, 0.875);
        // Closed without a measurement: the stored selection stays.
        form->close();
    }
    EXPECT_EQ(ReadText(folder.File("Velkor.ini")), text);

    {
        // The restored configuration loads again; "Apply stored Selection"
        // brings the stored initial range back over the current one.
        auto form = NewForm();
        TTeskDataSetFrame* frame = Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame");
        form->LoadFlowSources(true);
        ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
        frame->SetPopupChart(Named<gui::TChart>(*frame, "ChannelsMTChart"));
        frame->ApplystoredSelection1Click();
        EXPECT_NEAR(frame->GetInitialRangeBegin(), 0.25, 1e-9);
        EXPECT_NEAR(frame->GetInitialRangeEnd(), 0.5, 1e-9);
        EXPECT_NEAR(frame->GetSlidingRangeBegin(), 0.125, 1e-9);
        EXPECT_NEAR(frame->GetSlidingRangeEnd(), 0.875, 1e-9);
    }
}

TEST_F(MainWiringTest, TheFramesPassCommandsAreOffWhileALongCommandRuns)
{
    // Each of these starts a pass over a measurement: clicked while a long
    // command reads the same reader, it would start a second pass under it.
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = NewFormOn(folder.File("meas001.spc"));
    ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
    TTeskDataSetFrame* frame = Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame");
    gui::TChart* traces = Named<gui::TChart>(*frame, "ChannelsMTChart");
    auto photonsCountOffered = [&] {
        traces->OnPopup(traces, QPoint(10, 10));
        for (QAction* item : Named<QMenu>(*frame, "ChartsPopupMenu")->actions())
            if (item->text() == QStringLiteral("Calculate Photons Count...")) return item->isEnabled();
        ADD_FAILURE() << "no Calculate Photons Count...";
        return false;
    };
    for (const bool busy : {false, true, false}) {
        std::optional<TMainForm::TBusyScope> scope;
        if (busy)
            scope.emplace(*form);
        else
            form->UpdateCommandStates(false);
        for (const char* name :
             {"LogModeBtn", "RedrawBtn", "ConvLogModeBtn", "ConvRedrawBtn", "BackgrLogModeBtn", "BackgrRedrawBtn"})
            EXPECT_EQ(Named<QToolButton>(*frame, name)->isEnabled(), !busy) << name << " busy " << busy;
        EXPECT_EQ(photonsCountOffered(), !busy) << "busy " << busy;
        EXPECT_EQ(Named<QToolButton>(*frame, "TeskSelectionBtn")->isEnabled(), !busy) << "busy " << busy;
    }
}

// A redraw of the frame pumps the queue while it reads the sample's
// reader: Import (which would replace that reader), the other commands a
// long command locks and the frame's own pass commands wait for it; Stop
// stays off, since nothing can stop a redraw.
TEST_F(MainWiringTest, ARedrawLocksTheCommandsThatWouldReplaceItsReader)
{
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = NewFormOn(folder.File("meas001.spc"));
    const TFlowSource* reader = form->Experiment()->SampleCalculator->GetFlowSource();
    ASSERT_NE(reader, nullptr);
    TTeskDataSetFrame* frame = Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame");

    // Whatever modal window a click opens is closed again and noted.
    bool modalOpened = false;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modalOpened = true;
            modal->close();
        }
    });
    int pumped = 0;
    const rtl::TPumpHook saved = rtl::SetProcessMessagesHook([&] {
        if (pumped++ > 0) return;
        for (const char* name : {"ImportTeskDataMenuItem", "TeskDataConfigurationMenuItem", "OptionsMenuItem",
                                 "ExitMenuItem", "StopMenuItem"})
            EXPECT_FALSE(Command(*form, name)->isEnabled()) << name;
        for (const char* name : {"LogModeBtn", "RedrawBtn", "TeskSelectionBtn"})
            EXPECT_FALSE(Named<QToolButton>(*frame, name)->isEnabled()) << name;
        closer.start();
        QTest::mouseClick(Named<QToolButton>(*form, "ImportTeskDataBtn"), Qt::LeftButton);
        QCoreApplication::processEvents();
        closer.stop();
    });
    QTest::mouseClick(Named<QToolButton>(*frame, "RedrawBtn"), Qt::LeftButton);
    rtl::SetProcessMessagesHook(saved);

    ASSERT_GT(pumped, 0);
    EXPECT_FALSE(modalOpened);
    EXPECT_EQ(form->Experiment()->SampleCalculator->GetFlowSource(), reader);
    EXPECT_GT(Named<gui::TChart>(*frame, "ChannelsMTChart")->Series(0)->Count(), 1);
    // The pass over, the commands are back.
    for (const char* name : {"ImportTeskDataMenuItem", "TeskDataConfigurationMenuItem", "OptionsMenuItem"})
        EXPECT_TRUE(Command(*form, name)->isEnabled()) << name;
    EXPECT_FALSE(Command(*form, "StopMenuItem")->isEnabled());
    for (const char* name : {"LogModeBtn", "RedrawBtn", "TeskSelectionBtn"})
        EXPECT_TRUE(Named<QToolButton>(*frame, name)->isEnabled()) << name;
}

// A close (File > Exit's, the session's end) that comes while a redraw of
// the frame pumps the queue waits for the redraw, as it waits for a long
// command: the window is never closed under the running pass.
TEST_F(MainWiringTest, ACloseDuringARedrawWaitsForItsEnd)
{
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = NewFormOn(folder.File("meas001.spc"));
    ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
    TTeskDataSetFrame* frame = Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame");

    int pumped = 0;
    bool closedUnderThePass = false;
    const rtl::TPumpHook saved = rtl::SetProcessMessagesHook([&] {
        if (pumped++ > 0) return;
        form->close();
        closedUnderThePass = !form->isVisible();
    });
    QTest::mouseClick(Named<QToolButton>(*frame, "RedrawBtn"), Qt::LeftButton);
    rtl::SetProcessMessagesHook(saved);

    ASSERT_GT(pumped, 0);
    EXPECT_FALSE(closedUnderThePass);
    EXPECT_GT(Named<gui::TChart>(*frame, "ChannelsMTChart")->Series(0)->Count(), 1);
    // The pass over, the close is carried out.
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(form->IsClosePending());
}

TEST_F(MainWiringTest, AnUnreadableSampleIsReportedAndStaysUnloaded)
{
    auto form = NewForm();
    form->DataSetInfo()->IsConvolution = false;
    form->DataSetInfo()->SampleFilesList = std::make_unique<rtl::TStringList>();
    form->DataSetInfo()->SampleFilesList->Add(folder.File("missing.spc"));
    form->LoadFlowSources(true);
    EXPECT_EQ(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
    const std::vector<std::string> lines = ProgressLines(*form);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Sample: ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("missing.spc"), std::string::npos);
    EXPECT_EQ(form->windowTitle().toStdString(), "Tesk Data Analyzer - miss*.spc");
    EXPECT_EQ(Named<gui::TChart>(*form, "ChannelsMTChart")->Series(0)->Count(), 0);

    // A board type no reader takes is said in the list too.
    form->DataSetInfo()->SampleTeskDataType = "SPC 999";
    form->LoadFlowSources(true);
    EXPECT_EQ(ProgressLines(*form).back(), "Sample: no reader for the board type 'SPC 999'.");
}

// Routers 8 and 9 of this measurement hold most of its photons; its board
// type's records name 16 routers, and the wizard offers them all.
TEST_F(MainWiringTest, RoutersAboveSevenOfARealMeasurementAreChosenAndImported)
{
    const std::string measurement = testdata::Path("spc/spc132_smfret.spc");
    SKIP_WITHOUT_TESTDATA(measurement);
    std::filesystem::copy_file(measurement, folder.File("smfret.spc"));
    auto form = NewForm();
    bool chosen = false;
    ImportThroughWizard(*form, "smfret.spc", [&](TTeskWizard& wizard) {
        QComboBox* channel1 = Named<QComboBox>(wizard, "RouterComboBox1");
        QComboBox* channel2 = Named<QComboBox>(wizard, "RouterComboBox2");
        const auto router8 = channel1->findText(QStringLiteral("8"));
        const auto router9 = channel2->findText(QStringLiteral("9"));
        chosen = router8 == 8 && router9 == 9;
        channel1->setCurrentIndex(router8);
        channel2->setCurrentIndex(router9);
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(form->DataSetInfo()->SampleTeskDataType, "SPC 830");
    ASSERT_EQ(form->DataSetInfo()->Group1Routers.Count(), 1);
    EXPECT_EQ(form->DataSetInfo()->Group1Routers.Value(0), 8);
    EXPECT_EQ(form->DataSetInfo()->Group2Routers.Value(0), 9);
    ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);

    // The two traces hold the photons of routers 8 and 9.
    TTeskDataSetFrame* frame = Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame");
    double drawn = 0;
    for (int series = 0; series < 2; ++series)
        for (double y : Named<gui::TChart>(*frame, "ChannelsMTChart")->Series(series)->YValues()) drawn += y;
    EXPECT_NEAR(drawn, 104120, 2);
}

// Options' photon count is the count of one measurement: counted on one
// file, it is kept through a configuration that changes only a factor, and
// forgotten by the import of another file and by a configuration that
// changes the detectors' routers, so that the dialog neither shows nor
// divides another measurement's count.
TEST_F(MainWiringTest, ANewMeasurementForgetsThePhotonCountOfTheLast)
{
    const std::string data = testdata::Path("spc/");
    for (const char* name : {"spc132_smfret.spc", "spc132_dna_m000.spc"}) {
        SKIP_WITHOUT_TESTDATA(data + name);
        std::filesystem::copy_file(data + name, folder.File(name));
    }
    auto form = NewForm();
    ImportThroughWizard(*form, "spc132_smfret.spc");
    ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);

    // Options > Sliding > Photons with every channel checked: what "Num.
    // photons:" shows, after a count when asked, and the step the spin makes
    // of it (the count halved).
    struct TShown {
        std::string Photons, Step;
    };
    const auto options = [&](bool count) {
        TShown shown;
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<TOptionsDlgForm*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            Named<QTabWidget>(*dialog, "PageControl")->setCurrentIndex(opSliding);
            Named<QRadioButton>(*dialog, "UnitsRadio1")->click();
            QListWidget* channels = Named<QListWidget>(*dialog, "ChannelsCheckList");
            for (int i = 0; i < channels->count(); ++i) channels->item(i)->setCheckState(Qt::Checked);
            if (count) QTest::mouseClick(Named<QPushButton>(*dialog, "PhotonsCountBtn"), Qt::LeftButton);
            shown.Photons = Named<QLineEdit>(*dialog, "PhotonsCountEdit")->text().toStdString();
            Named<TOptionsSpinEdit>(*dialog, "PhotonStepSpin")->UpClick();
            shown.Step = Named<QLineEdit>(*dialog, "PhotonStepEdit")->text().toStdString();
            dialog->reject();
        });
        Command(*form, "OptionsMenuItem")->trigger();
        return shown;
    };
    const auto configure = [&](const std::function<void(TTeskWizard&)>& change) {
        TTeskWizard* wizard = form->TeskWizard();
        QTimer::singleShot(0, wizard, [wizard, change] {
            change(*wizard);
            QTest::mouseClick(Named<QPushButton>(*wizard, "NextButton"), Qt::LeftButton);
            if (wizard->isVisible()) wizard->reject();
        });
        Command(*form, "TeskDataConfigurationMenuItem")->trigger();
    };
    const auto text = [](double count) { return std::to_string(static_cast<long long>(count)); };

    const TShown counted = options(true);
    const double first = form->Options()->PhotonsInRange;
    ASSERT_GT(first, 0);
    EXPECT_EQ(counted.Photons, text(first));
    EXPECT_EQ(counted.Step, text(std::floor(first / 2)));

    // A new G factor: the same photons.
    configure([](TTeskWizard& wizard) { Named<QLineEdit>(wizard, "SampleG12Edit")->setText(QStringLiteral("2")); });
    ASSERT_EQ(form->DataSetInfo()->SampleGFactor12, 2.0);
    EXPECT_EQ(form->Options()->PhotonsInRange, first);
    EXPECT_EQ(options(false).Photons, text(first));

    // Another file: nothing counted on it yet.
    ImportThroughWizard(*form, "spc132_dna_m000.spc");
    ASSERT_EQ(form->DataSetInfo()->SampleFilesList->Strings(0), folder.File("spc132_dna_m000.spc"));
    EXPECT_EQ(form->Options()->PhotonsInRange, 0);
    const TShown imported = options(false);
    EXPECT_EQ(imported.Photons, "0");
    EXPECT_EQ(imported.Step, "0");

    // Counted on it, then its detectors' routers changed.
    options(true);
    const double second = form->Options()->PhotonsInRange;
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    configure([](TTeskWizard& wizard) {
        QComboBox* router = Named<QComboBox>(wizard, "RouterComboBox1");
        router->setCurrentIndex(router->findText(QStringLiteral("8")));
    });
    ASSERT_EQ(form->DataSetInfo()->Group1Routers.Value(0), 8);
    EXPECT_EQ(form->Options()->PhotonsInRange, 0);
    EXPECT_EQ(options(false).Photons, "0");
}

// A damaged configuration file costs one box at start, whatever its size,
// and is written whole again at close.
TEST_F(MainWiringTest, ADamagedConfigurationGivesOneBoxAtStartAndIsWrittenAnewAtClose)
{
    TTeskDataSetInfo info;
    info.SampleGFactor12 = 1.75;
    TOptionsInfo written(nullptr);
    written.Binning = 8;
    const std::string full = ConfigurationText(info, written, TStoredRanges{});
    struct TCase {
        const char* name;
        std::string text;
        const char* boxStart;
        double g12;  // read from the first half
    };
    const TCase cases[] = {
        {"junk", std::string(4096, '\x9c'), "' is no settings file", 1.0},
        {"cut at half", full.substr(0, full.size() / 2), "Some settings could not be read from '", 1.75},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder.File("Velkor.ini"), std::ios::binary) << c.text;
        boxes.Boxes.clear();
        {
            auto form = NewForm();
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_NE(boxes.Boxes[0].Text.find(c.boxStart), std::string::npos) << boxes.Boxes[0].Text;
            EXPECT_NE(boxes.Boxes[0].Text.find(folder.File("Velkor.ini")), std::string::npos);
            EXPECT_EQ(form->DataSetInfo()->SampleGFactor12, c.g12);
            form->close();
        }
        TTeskDataSetInfo readInfo;
        TOptionsInfo readOptions(nullptr);
        EXPECT_TRUE(ReadConfiguration(ReadText(folder.File("Velkor.ini")), readInfo, readOptions).Complete());
        EXPECT_EQ(readOptions.Binning, 1);
    }
}

// An empty measurement is said in the list at import; no reader stays, so
// no generation can make an empty unit from it.
TEST_F(MainWiringTest, AnEmptyMeasurementHoldsNoPhotonsAndGivesNothing)
{
    std::ofstream(folder.File("empty.spc"), std::ios::binary).flush();
    auto form = NewForm();
    form->DataSetInfo()->IsConvolution = false;
    form->DataSetInfo()->SampleFilesList = std::make_unique<rtl::TStringList>();
    form->DataSetInfo()->SampleFilesList->Add(folder.File("empty.spc"));
    form->LoadFlowSources(true);
    ASSERT_FALSE(ProgressLines(*form).empty());
    EXPECT_EQ(ProgressLines(*form).back(), "Sample: The file holds no photons.");
    EXPECT_EQ(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
    EXPECT_FALSE(Command(*form, "GenerateInitialFDMenuItem")->isEnabled());
    form->RunGeneration(AnalysisKind::Fluorescence, TGenerationMode::Initial);
    EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Fluorescence), 0);
}

// Stopped or failed, an Initial generation gives the analysis-info window
// the new unit's analysis windows, never keeps the previous unit's.
TEST_F(MainWiringTest, AFailedInitialGenerationStillGivesItsAnalysisWindows)
{
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = NewForm();
    ImportThroughWizard(*form, "meas001.spc");
    ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
    TDataContainerViewForm* view = Named<TDataContainerViewForm>(*form, "DataContainerViewForm");
    view->SetStartChannel(AnalysisKind::Fluorescence, "Total", 3);  // what an earlier unit left
    view->SetEndChannel(AnalysisKind::Fluorescence, "Total", 4);
    std::filesystem::remove(folder.File("meas001.spc"));  // the pass will fail
    Command(*form, "GenerateInitialFDMenuItem")->trigger();

    const std::vector<std::string> lines = ProgressLines(*form);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Done"), lines.end());
    TDataUnit* unit = form->Experiment()->FindDataUnit(AnalysisKind::Fluorescence, InitialDataUnitName);
    ASSERT_NE(unit, nullptr);
    const TFluorDataSet& ds = *unit->FindContainer("Total")->DataSet;
    ASSERT_NE(ds.GetEndChannelForAnalysis(), 4);
    EXPECT_EQ(view->GetStartChannel(AnalysisKind::Fluorescence, "Total"), ds.StartChannelForAnalysis);
    EXPECT_EQ(view->GetEndChannel(AnalysisKind::Fluorescence, "Total"), ds.GetEndChannelForAnalysis());
}

// Both wizard commands delete every unit once accepted: the analysis-info
// window that showed one lets it go first, and opens again on the unit made
// after, never touching the deleted one (it detached it, freed, before).
TEST_F(MainWiringTest, TheAnalysisInfoWindowLetsGoOfTheUnitsAWizardDeletes)
{
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = NewForm();
    ImportThroughWizard(*form, "meas001.spc");
    TDataContainerViewForm* view = Named<TDataContainerViewForm>(*form, "DataContainerViewForm");
    const auto showInitial = [&] {
        Command(*form, "GenerateInitialFDMenuItem")->trigger();
        ASSERT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Fluorescence), 1);
        form->ListViewOfAnalysisType(AnalysisKind::Fluorescence)->setCurrentRow(0);
        Command(*form, "ViewAnalysisInfoMenuItem")->trigger();
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(view->CurrentUnit(), form->Experiment()->GetDataUnit(AnalysisKind::Fluorescence, 0));
        EXPECT_TRUE(view->Attached());
    };
    const auto letGo = [&] {
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(view->CurrentUnit(), nullptr);
        EXPECT_EQ(view->CurrentContainer(), nullptr);
        EXPECT_FALSE(view->Attached());
    };
    showInitial();
    ImportThroughWizard(*form, "meas001.spc");
    EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Fluorescence), 0);
    letGo();
    showInitial();

    TTeskWizard* wizard = form->TeskWizard();
    QTimer::singleShot(0, wizard, [wizard] {
        Named<QLineEdit>(*wizard, "SampleG12Edit")->setText(QStringLiteral("2"));
        QTest::mouseClick(Named<QPushButton>(*wizard, "NextButton"), Qt::LeftButton);
        if (wizard->isVisible()) wizard->reject();
    });
    Command(*form, "TeskDataConfigurationMenuItem")->trigger();
    ASSERT_EQ(form->DataSetInfo()->SampleGFactor12, 2.0);
    letGo();
    showInitial();
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes.front().Text;
}

// An Initial generation whose unit's build fails part way (the options ask
// more channels than a curve may have) leaves the initial unit marked as
// having no curves, and the list shows it in its place: the list's rows and
// the units' places agree.
TEST_F(MainWiringTest, AnInitialUnitWhoseBuildFailedStandsInTheList)
{
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = NewForm();
    ImportThroughWizard(*form, "meas001.spc");
    form->Options()->LinearACChannelsCount = 3000000;
    Command(*form, "GenerateInitialACMenuItem")->trigger();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Incorrect channels count");
    const std::vector<std::string> lines = ProgressLines(*form);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The curves were not computed whole: the initial data unit has no curves. Generate the "
                        "initial data unit again to analyse it."),
              lines.end())
        << ::testing::PrintToString(lines);
    TExperiment& experiment = *form->Experiment();
    ASSERT_EQ(experiment.GetDataUnitsCount(AnalysisKind::Autocorrelation), 1);
    EXPECT_TRUE(experiment.GetDataUnit(AnalysisKind::Autocorrelation, 0)->CurvesMissing);
    const QListWidget* list = form->ListViewOfAnalysisType(AnalysisKind::Autocorrelation);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), InitialDataUnitName);

    // With a channel count a curve can have, the same unit gets its curves.
    form->Options()->LinearACChannelsCount = 175;
    Command(*form, "GenerateInitialACMenuItem")->trigger();
    ASSERT_EQ(experiment.GetDataUnitsCount(AnalysisKind::Autocorrelation), 1);
    EXPECT_FALSE(experiment.GetDataUnit(AnalysisKind::Autocorrelation, 0)->CurvesMissing);
    EXPECT_EQ(list->count(), 1);
}

TEST_F(MainWiringTest, CancelledWizardChangesNothing)
{
    auto form = NewForm();
    const QString caption = form->windowTitle();
    Named<QListWidget>(*form, "ProgressListBox")->addItem(QStringLiteral("kept"));
    TTeskWizard* wizard = form->TeskWizard();
    QTimer::singleShot(0, wizard, [wizard] { wizard->reject(); });
    Command(*form, "ImportTeskDataMenuItem")->trigger();
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(Named<QListWidget>(*form, "ProgressListBox")->count(), 1);
    EXPECT_FALSE(form->DataSetInfo()->SampleFilesList);
}

TEST_F(MainWiringTest, RealMeasurementsLoadWithTheClockOfTheirFiles)
{
    const std::string data = testdata::Folder();
    struct TCase {
        const char* Type;
        std::string File;
        double Clock;     // s, from the file
        double Duration;  // s, about
    };
    const TCase cases[] = {
        {"SPC 830", data + "/spc/spc132_smfret.spc", 13.5e-9, 62},
        {"PicoQuant", data + "/picoquant/hydraharp_t3_v2.ptu", 200e-9, 10},
    };
    auto form = NewForm();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        SKIP_WITHOUT_TESTDATA(c.File);
        form->DataSetInfo()->IsConvolution = false;
        form->DataSetInfo()->SampleTeskDataType = c.Type;
        form->DataSetInfo()->SampleFilesList = std::make_unique<rtl::TStringList>();
        form->DataSetInfo()->SampleFilesList->Add(c.File);
        form->LoadFlowSources(true);
        ASSERT_NE(form->Experiment()->SampleCalculator->GetFlowSource(), nullptr)
            << (ProgressLines(*form).empty() ? "" : ProgressLines(*form).back());
        // A PicoQuant header gives the measured sync rate, a little off the nominal one.
        EXPECT_NEAR(form->DataSetInfo()->MTClock, c.Clock, c.Clock * 1e-4);
        EXPECT_NEAR(Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame")->SampleDuration(), c.Duration,
                    c.Duration * 0.05);
        EXPECT_GT(Named<gui::TChart>(*form, "TotalMTChart")->Series(0)->Count(), 1);
        QApplication::processEvents();
        guitest::SavePicture(form->grab().toImage(),
                             QStringLiteral("main_window_%1.png").arg(c.Type[0] == 'S' ? "spc" : "ptu"));
    }
}

TEST_F(MainWiringTest, AConfigurationThatCannotBeWrittenIsSaid)
{
    auto form = NewForm();
    std::filesystem::create_directory(folder.File("Velkor.ini"));
    form->close();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Can not write settings to ini file \"" + folder.File("Velkor.ini") +
                                       "\".\n\nIs a directory.\n\nThe file was left as it was: the settings of "
                                       "this session are not saved.");
    EXPECT_EQ(boxes.Beeps, 1);
}

TEST_F(MainWiringTest, ShiftDetectionGetsTheExperimentAndTheRanges)
{
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = NewForm();
    form->DataSetInfo()->SampleFilesList = std::make_unique<rtl::TStringList>();
    form->DataSetInfo()->SampleFilesList->Add(folder.File("meas001.spc"));
    form->LoadFlowSources(true);
    Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame")->SetSlidingRangeBegin(0.25);
    Named<TTeskDataSetFrame>(*form, "TeskDataSetFrame")->SetSlidingRangeEnd(0.75);
    form->UpdateCommandStates(false);
    ASSERT_TRUE(Command(*form, "ShiftDetectionMenuItem")->isEnabled());
    bool bound = false;
    QTimer::singleShot(0, form.get(), [&] {
        if (auto* dialog = qobject_cast<TShiftDetectionForm*>(QApplication::activeModalWidget())) {
            bound = dialog->Experiment() == form->Experiment() && dialog->DataSetInfo() == form->DataSetInfo() &&
                    std::abs(dialog->SampleRangeBegin() - 0.25) < 1e-9 &&
                    std::abs(dialog->SampleRangeEnd() - 0.75) < 1e-9;
            dialog->reject();
        }
    });
    Command(*form, "ShiftDetectionMenuItem")->trigger();
    EXPECT_TRUE(bound);
}
