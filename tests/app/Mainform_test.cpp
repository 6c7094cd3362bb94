// The real main window on the offscreen platform: what it owns and in which
// order it frees it, the start state of its commands, the busy state with a
// close request, the lists, the drop-down buttons, File > Exit, the About
// box, and pictures of both windows.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>
#include <string>

#include "app/Aboutbox.h"
#include "framework/Analysiskinds.h"
#include "experiment/Dataunit.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Experiment.h"
#include "SysLib/Files.h"
#include "flow/Flowsource.h"
#include "Guitestmain.h"
#include "app/Containerview.h"
#include "app/Main.h"
#include "app/Termination.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "session/Optionsinfo.h"
#include "app/Pagerows.h"
#include "Probeevents.h"
#include "session/Tdsinfo.h"
#include "gui/Chart.h"
#include "rtl/Filepaths.h"
#include "Waituntil.h"

namespace {

const std::string ProbeRoot = VELKOR_PROBE_ROOT;

// A reader that reads nothing; it counts its own destruction.
class TStubSource : public TFlowSource {
public:
    explicit TStubSource(int& destroyed) : destroyed_(destroyed) {}
    ~TStubSource() override { ++destroyed_; }
    void Scan() override {}
    void Stream(TFlowCalculator*) override {}
    std::string& GetBoardName(std::string& result) override { return result = "Stub"; }
    std::size_t DecodeRecords(const uint8_t*, std::size_t, TFlowEvent*) override { return 0; }

private:
    int& destroyed_;
};

std::unique_ptr<TMainForm> ShownForm()
{
    auto form = std::make_unique<TMainForm>(nullptr, ProbeRoot);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
}

// Every menu command (and the CI button) by object name with its enabled state.
std::map<std::string, bool> EnabledCommands(TMainForm& form)
{
    std::map<std::string, bool> states;
    for (QAction* action : form.findChildren<QAction*>()) {
        const std::string name = action->objectName().toStdString();
        if (name.empty() || name.find("GenetationLMI") != std::string::npos) continue;
        // The chart popup's items are the charts' own and always on.
        if (action->parent() == Named<QMenu>(form, "DependChartsPopupMenu")) continue;
        states[name] = action->isEnabled();
    }
    return states;
}

}  // namespace

TEST(MainForm, OwnsTheLoaderAndExperimentAndFreesTheExperimentFirst)
{
    const int created = ProbeCount("Probe", "create");
    const int freed = ProbeCount("Probe", "free");
    // Criteria of the probe library alive now (the scan frees what it makes).
    auto alive = [&] { return (ProbeCount("Probe", "create") - created) - (ProbeCount("Probe", "free") - freed); };
    {
        TMainForm form(nullptr, ProbeRoot);
        EXPECT_EQ(MainForm, &form);
        ASSERT_NE(DllLoader, nullptr);
        EXPECT_EQ(DllLoader->LibFolder, ProbeRoot);
        ASSERT_TRUE(form.Experiment());
        ASSERT_TRUE(form.Options());
        ASSERT_TRUE(form.DataSetInfo());
        // The experiment chose the probe criterion through the loader.
        EXPECT_NE(form.Experiment()->Criterion, nullptr);
        EXPECT_EQ(alive(), 1);
        // Every kind has the model the options chose, the first one listed.
        for (AnalysisKind kind : AllAnalysisKinds)
            EXPECT_EQ(form.Experiment()->GetModelName(kind), form.Options()->GetAnalysisModel(AnalysisTypeName(kind)))
                << AnalysisTypeName(kind);
        EXPECT_EQ(form.Experiment()->GetModelName(AnalysisKind::Fluorescence), "Alpha");
        EXPECT_EQ(form.Experiment()->GetModelName(AnalysisKind::Autocorrelation), "Gamma");
        // The experiment writes its progress into the window's list.
        ASSERT_TRUE(form.Experiment()->OnMessage);
        EXPECT_EQ(form.Experiment()->OnMessage("Generating. Please wait...", -1), 0);
        EXPECT_EQ(Named<QListWidget>(form, "ProgressListBox")->item(0)->text(),
                  QStringLiteral("Generating. Please wait..."));
    }
    // The criterion went back to its library before the loader unloaded it.
    EXPECT_EQ(alive(), 0);
    EXPECT_EQ(DllLoader, nullptr);
    EXPECT_EQ(MainForm, nullptr);
}

TEST(MainForm, ReadersOfTheThreeStreamsAreFreedWithTheWindow)
{
    int destroyed = 0;
    {
        TMainForm form(nullptr, ProbeRoot);
        form.Experiment()->SampleCalculator->SetFlowSource(new TStubSource(destroyed));
        form.Experiment()->BackgroundCalculator->SetFlowSource(new TStubSource(destroyed));
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(MainForm, StartStateEnablesOnlyTheCommandsOfAnEmptyProgram)
{
    auto form = ShownForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tesk Data Analyser"));
    const std::set<std::string> enabled = {
        "ImportTeskDataMenuItem",
        "TeskDataConfigurationMenuItem",
        "ExitMenuItem",
        "OptionsMenuItem",
        "MacroTimeChartsMenuItem",
        "FPChartMenuItem",
        "CPChartMenuItem",
        "AboutMenuItem",
    };
    for (const auto& [name, on] : EnabledCommands(*form)) EXPECT_EQ(on, enabled.count(name) == 1) << name;
    EXPECT_FALSE(Command(*form, "CIBtn")->isEnabled());
    EXPECT_TRUE(Named<TPageRows>(*form, "DataSetsPageControl")->isEnabled());
    for (AnalysisKind kind : SlidingGenerationKinds) {
        const TDropDownButton b = DropDownButton(*form, kind);
        EXPECT_FALSE(b.Button->isEnabled()) << AnalysisTypeName(kind);
        EXPECT_TRUE(b.InitialItem->isChecked()) << AnalysisTypeName(kind);
    }
    // The view toggles start checked; the fluorescence page shows its charts.
    EXPECT_TRUE(Command(*form, "MacroTimeChartsMenuItem")->isChecked());
    EXPECT_EQ(Named<QStackedWidget>(*form, "ParametersDependencePageControl")->currentWidget(),
              Named<QWidget>(*form, "FluorAndcorrDependenciesTabSheet"));
    EXPECT_EQ(form->ActiveAnalysisType(), AnalysisKind::Fluorescence);
    // The dependence charts start with an empty fixed value range.
    for (gui::TChart* chart : {Named<gui::TChart>(*form, "FluorLifeTimeDependenceChart"),
                               Named<gui::TChart>(*form, "TripletLifeTimeDependenceChart"),
                               Named<gui::TChart>(*form, "IATDChart"), Named<gui::TChart>(*form, "CrossCorrChart")}) {
        EXPECT_EQ(chart->LeftAxis()->Minimum(), 0.0);
        EXPECT_EQ(chart->LeftAxis()->Maximum(), 0.0);
        EXPECT_FALSE(chart->LeftAxis()->Automatic());
        EXPECT_EQ(chart->LeftAxis()->LabelFormat(), QStringLiteral("#0.###"));
    }
}

TEST(MainForm, CommandsFollowTheDataState)
{
    auto form = ShownForm();
    int destroyed = 0;
    form->DataSetInfo()->NumberOfDetectors = 2;
    form->DataSetInfo()->IsPolarization = true;
    form->DataSetInfo()->IsSolution = true;
    form->BuildDataToGenerateLists();

    // Data lists filled, no sample: nothing generates.
    form->UpdateCommandStates(false);
    EXPECT_FALSE(Command(*form, "GenerateFCSMenuItem")->isEnabled());
    EXPECT_FALSE(Command(*form, "GenerateFDMenuItem")->isEnabled());

    form->Experiment()->SampleCalculator->SetFlowSource(new TStubSource(destroyed));
    form->UpdateCommandStates(false);
    EXPECT_TRUE(Command(*form, "GenerateFCSMenuItem")->isEnabled());
    EXPECT_TRUE(Command(*form, "GenerateFCCSMenuItem")->isEnabled());
    EXPECT_TRUE(Command(*form, "GenerateFDMenuItem")->isEnabled());
    EXPECT_TRUE(DropDownButton(*form, AnalysisKind::Fluorescence).Button->isEnabled());
    EXPECT_FALSE(Command(*form, "GenerateSlidingFDMenuItem")->isEnabled());
    EXPECT_FALSE(DropDownButton(*form, AnalysisKind::Fluorescence).SlidingItem->isEnabled());
    EXPECT_TRUE(Command(*form, "CIBtn")->isEnabled());
    EXPECT_TRUE(Command(*form, "ShiftDetectionMenuItem")->isEnabled());

    // An initial unit in the fluorescence list.
    TDataUnit* unit = form->Experiment()->AddDataUnit(AnalysisKind::Fluorescence, InitialDataUnitName);
    form->ListViewOfAnalysisType(AnalysisKind::Fluorescence)->addItem(QString::fromStdString(unit->Name));
    form->UpdateCommandStates(false);
    EXPECT_TRUE(Command(*form, "GenerateSlidingFDMenuItem")->isEnabled());
    EXPECT_TRUE(DropDownButton(*form, AnalysisKind::Fluorescence).SlidingItem->isEnabled());
    EXPECT_TRUE(Command(*form, "SelectedDataUnitAnalysisMenuItem")->isEnabled());
    EXPECT_FALSE(Command(*form, "SlidingAnalysisMenuItem")->isEnabled());

    // The IATD page: no analysis, its own dependence page.
    form->SetActiveAnalysisType(AnalysisKind::IATD);
    form->UpdateCommandStates(false);
    EXPECT_EQ(form->ActiveAnalysisType(), AnalysisKind::IATD);
    EXPECT_FALSE(Command(*form, "SelectedDataUnitAnalysisMenuItem")->isEnabled());
    EXPECT_EQ(Named<QStackedWidget>(*form, "ParametersDependencePageControl")->currentWidget(),
              Named<QWidget>(*form, "IATDParameterDependenceTabSheet"));
    EXPECT_EQ(Command(*form, "FPChartMenuItem")->text(), QStringLiteral("IATD Coincidence chart"));
    EXPECT_FALSE(Command(*form, "CPChartMenuItem")->isVisible());
}

TEST(MainForm, PagesListsAndKindsCorrespond)
{
    TMainForm form(nullptr, ProbeRoot);
    struct TCase {
        AnalysisKind kind;
        const char* caption;
        const char* list;
    };
    const TCase cases[] = {
        {AnalysisKind::Fluorescence, "Fluorescence", "FluorDecayListBox"},
        {AnalysisKind::Anisotropy, "Anisotropy", "AnisotropyListBox"},
        {AnalysisKind::Autocorrelation, "Autocorrelations", "AutocorrelationListBox"},
        {AnalysisKind::FCS, "FCS", "FCSListBox"},
        {AnalysisKind::IATD, "IATD", "IATDListBox"},
        {AnalysisKind::Crosscorrelation, "Crosscorrelation", "CrosscorrelationListBox"},
        {AnalysisKind::FCCS, "FCCS", "FCCSListBox"},
    };
    for (const TCase& c : cases) {
        form.SetActiveAnalysisType(c.kind);
        EXPECT_EQ(form.ActiveAnalysisType(), c.kind);
        EXPECT_EQ(Named<TPageRows>(form, "DataSetsPageControl")
                      ->Caption(Named<TPageRows>(form, "DataSetsPageControl")->CurrentIndex())
                      .toStdString(),
                  c.caption);
        ASSERT_NE(form.ListViewOfAnalysisType(c.kind), nullptr);
        EXPECT_EQ(form.ListViewOfAnalysisType(c.kind)->objectName().toStdString(), c.list);
    }
    form.SetActiveAnalysisType(AnalysisKind::Autocorrelation);
    // Numbers without a kind are refused before they reach the window.
    EXPECT_EQ(AnalysisKindFromNumber(0), std::nullopt);
    EXPECT_EQ(AnalysisKindFromNumber(8), std::nullopt);
    EXPECT_EQ(form.ActiveAnalysisType(), AnalysisKind::Autocorrelation);
}

TEST(MainForm, AUnitsListIconShowsWhetherEveryContainerIsAnalysed)
{
    TMainForm form(nullptr, ProbeRoot);
    QListWidget* list = form.ListViewOfAnalysisType(AnalysisKind::Autocorrelation);
    TDataUnit* unit = form.Experiment()->AddDataUnit(AnalysisKind::Autocorrelation, InitialDataUnitName);
    TDataUnit* other = form.Experiment()->AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_2.5");
    form.SetUnitListItem(AnalysisKind::Autocorrelation, unit);
    form.SetUnitListItem(AnalysisKind::Autocorrelation, other);
    const int imageRole = Qt::UserRole + 1;

    other->AddContainer("Total");
    form.UpdateUnitIcon(AnalysisKind::Autocorrelation, other);
    EXPECT_EQ(list->item(1)->data(imageRole).toInt(), 0);
    other->FindContainer("Total")->Analyzed = true;
    form.UpdateUnitIcon(AnalysisKind::Autocorrelation, other);
    EXPECT_EQ(list->item(1)->data(imageRole).toInt(), 1);
    // A unit without containers counts as analysed; only its own item changes.
    form.UpdateUnitIcon(AnalysisKind::Autocorrelation, unit);
    EXPECT_EQ(list->item(0)->data(imageRole).toInt(), 1);
    // A unit that is not listed changes nothing.
    unit->Name = "Renamed";
    form.UpdateUnitIcon(AnalysisKind::Fluorescence, unit);
    form.UpdateUnitIcon(AnalysisKind::Autocorrelation, unit);
    EXPECT_EQ(list->count(), 2);
}

TEST(MainForm, DropDownButtonFallsBackToInitialWhenSlidingBecomesDisabled)
{
    auto form = ShownForm();
    const TDropDownButton b = DropDownButton(*form, AnalysisKind::Crosscorrelation);
    const qint64 initialImage = b.Button->icon().cacheKey();
    form->GenerationDropDownClick(AnalysisKind::Crosscorrelation, TGenerationMode::Sliding);
    EXPECT_EQ(form->GenerationButtonMode(AnalysisKind::Crosscorrelation), TGenerationMode::Sliding);
    EXPECT_TRUE(b.SlidingItem->isChecked());
    EXPECT_NE(b.Button->icon().cacheKey(), initialImage);

    // While busy the button keeps its mode.
    {
        TMainForm::TBusyScope busy(*form);
        EXPECT_EQ(form->GenerationButtonMode(AnalysisKind::Crosscorrelation), TGenerationMode::Sliding);
    }
    // Idle with Sliding disabled: back to Initial, image, click and check mark.
    EXPECT_EQ(form->GenerationButtonMode(AnalysisKind::Crosscorrelation), TGenerationMode::Initial);
    EXPECT_TRUE(b.InitialItem->isChecked());
    EXPECT_FALSE(b.SlidingItem->isChecked());
    // The other buttons never moved.
    EXPECT_EQ(form->GenerationButtonMode(AnalysisKind::Fluorescence), TGenerationMode::Initial);
}

TEST(MainForm, BusyWindowEnablesOnlyStopAndLocksThePages)
{
    auto form = ShownForm();
    {
        TMainForm::TBusyScope busy(*form);
        EXPECT_TRUE(form->IsBusy());
        for (const auto& [name, on] : EnabledCommands(*form)) {
            const bool always = name == "MacroTimeChartsMenuItem" || name == "FPChartMenuItem" ||
                                name == "CPChartMenuItem" || name == "AboutMenuItem";
            EXPECT_EQ(on, name == "StopMenuItem" || always) << name;
        }
        EXPECT_FALSE(Named<TPageRows>(*form, "DataSetsPageControl")->isEnabled());
        // A nested long command does not end the busy state.
        {
            TMainForm::TBusyScope inner(*form);
        }
        EXPECT_TRUE(form->IsBusy());
    }
    EXPECT_FALSE(form->IsBusy());
    EXPECT_TRUE(Command(*form, "ImportTeskDataMenuItem")->isEnabled());
    EXPECT_FALSE(Command(*form, "StopMenuItem")->isEnabled());
}

TEST(MainForm, CloseWhileBusyStopsThePassAndClosesWhenItEnds)
{
    auto form = ShownForm();
    {
        TMainForm::TBusyScope busy(*form);
        // The user closes the window while the pass pumps messages.
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->IsClosePending());
        EXPECT_TRUE(form->IsStopRequested());
        EXPECT_TRUE(form->Experiment()->IsStopped());
        QApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
    }
    // The pass ended: the window closes.
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(form->IsClosePending());
}

TEST(MainForm, CloseDuringTheInfoWindowsLongWorkWaitsForItsEnd)
{
    // The analysis-info window regenerates the sliding units' parameters
    // between its host's busy true and false: a long command like any other.
    auto form = ShownForm();
    form->SetConfigFileName({});
    TMainFormViewHost host(*form);
    host.UpdateCommandStates(true);
    EXPECT_TRUE(form->IsBusy());
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->IsClosePending());
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    host.UpdateCommandStates(false);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(form->IsClosePending());
    // The next long command no longer carries a close.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    {
        TMainForm::TBusyScope busy(*form);
    }
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
}

TEST(MainForm, FileExitClosesTheWindow)
{
    auto form = ShownForm();
    QMenu* file = form->menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->actions().contains(Command(*form, "ExitMenuItem")));
    EXPECT_EQ(Command(*form, "ExitMenuItem")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    Command(*form, "ExitMenuItem")->trigger();
    EXPECT_FALSE(form->isVisible());
}

// The session's request to end the program (SIGTERM at logout) while the
// import wizard is open: the wizard ends as its Exit would but without its
// question (nobody is there to answer it), and the window closes as File >
// Exit closes it, so that the program ends.
TEST(MainForm, TerminationWhileTheWizardIsOpenEndsBothWithoutAQuestion)
{
    auto form = ShownForm();
    InstallTerminationHandler(form.get());
    TMessageRecorder boxes;
    QWidget* wizard = nullptr;
    QTimer::singleShot(0, [&] {
        wizard = QApplication::activeModalWidget();
        std::raise(SIGTERM);
    });
    // Should the wizard stay open, end it so that the test reports. The
    // watch ends with the test: on a slow machine its timer must not fire
    // into a later test through this one's gone stack.
    bool stayed = false;
    QObject watch;
    QTimer::singleShot(5000, &watch, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            stayed = true;
            dialog->done(QDialog::Rejected);
        }
    });
    Command(*form, "ImportTeskDataMenuItem")->trigger();
    EXPECT_NE(wizard, nullptr);
    EXPECT_FALSE(stayed);
    for (const rtl::TMessageBoxRequest& box : boxes.Boxes) ADD_FAILURE() << "asked: " << box.Text;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form->isVisible());
}

TEST(MainForm, ShortcutsOfTheCommandTable)
{
    TMainForm form(nullptr, ProbeRoot);
    EXPECT_EQ(Command(form, "ViewAnalysisInfoMenuItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(Command(form, "OptionsMenuItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(Command(form, "SelectedDataUnitAnalysisMenuItem")->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(Command(form, "SlidingAnalysisMenuItem")->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(Command(form, "StopMenuItem")->shortcut(), QKeySequence(Qt::Key_F9));
}

TEST(MainForm, HintsGoToTheStatusBar)
{
    auto form = ShownForm();
    Command(*form, "ImportTeskDataMenuItem")->showStatusText(form.get());
    EXPECT_EQ(Named<QStatusBar>(*form, "StatusBar1")->currentMessage(), QStringLiteral("Import Tesk data"));
    Command(*form, "SelectedDataUnitAnalysisMenuItem")->showStatusText(form.get());
    EXPECT_EQ(Named<QStatusBar>(*form, "StatusBar1")->currentMessage(), QStringLiteral("Analyze selected data unit"));
}

TEST(MainForm, ViewTogglesCopyTheirCheckIntoTheFlagOfThePage)
{
    TMainForm form(nullptr, ProbeRoot);
    form.SetActiveAnalysisType(AnalysisKind::IATD);
    Command(form, "FPChartMenuItem")->trigger();
    EXPECT_FALSE(form.Options()->IATDDependenceChartVisibility);
    EXPECT_TRUE(form.Options()->FluorLifeTimeDependenceChartVisibility);
    EXPECT_TRUE(form.Options()->CrosscorrDependenceChartVisibility);
    form.SetActiveAnalysisType(AnalysisKind::Crosscorrelation);
    Command(form, "FPChartMenuItem")->trigger();
    EXPECT_TRUE(form.Options()->CrosscorrDependenceChartVisibility);
    Command(form, "MacroTimeChartsMenuItem")->trigger();
    EXPECT_FALSE(form.Options()->MacroTimeChartsVisibility);
    Command(form, "CPChartMenuItem")->trigger();
    EXPECT_FALSE(form.Options()->TripletLifeTimeDependenceChartVisibility);
}

TEST(MainForm, ViewTogglesArrangeTheChartPanels)
{
    auto form = ShownForm();
    QWidget* corrBox = Named<gui::TChart>(*form, "TripletLifeTimeDependenceChart")->parentWidget();
    Command(*form, "CPChartMenuItem")->trigger();
    EXPECT_FALSE(corrBox->isVisible());
    EXPECT_TRUE(Named<QGroupBox>(*form, "FluorDependenceGroupBox")->isVisible());
    Command(*form, "FPChartMenuItem")->trigger();
    EXPECT_FALSE(Named<QStackedWidget>(*form, "ParametersDependencePageControl")->isVisible());
    EXPECT_TRUE(Named<QGroupBox>(*form, "MacroTimeChartsGroupBox")->isVisible());
    Command(*form, "MacroTimeChartsMenuItem")->trigger();
    EXPECT_FALSE(Named<QGroupBox>(*form, "MacroTimeChartsGroupBox")->isVisible());
    Command(*form, "FPChartMenuItem")->trigger();
    EXPECT_TRUE(Named<QStackedWidget>(*form, "ParametersDependencePageControl")->isVisible());
    EXPECT_TRUE(Named<QGroupBox>(*form, "FluorDependenceGroupBox")->isVisible());
    EXPECT_FALSE(corrBox->isVisible());
    // Both back: the dependence page shares the panel at its set height.
    Command(*form, "MacroTimeChartsMenuItem")->trigger();
    Command(*form, "CPChartMenuItem")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(corrBox->isVisible());
    EXPECT_NEAR(Named<QStackedWidget>(*form, "ParametersDependencePageControl")->height(),
                TMainForm::DependencePageHeight(Named<QWidget>(*form, "ChartsPanel")->height()), 12);
}

TEST(MainForm, PictureOfTheStartWindow)
{
    auto form = ShownForm();
    form->resize(826, 673);
    form->AddProgressMessage("Tesk data analyser started.", -1);
    QApplication::processEvents();
    const QImage picture = form->grab().toImage();
    const QString path = guitest::SavePicture(picture, QStringLiteral("main_window_start.png"));
    // The macro-time frame's control row sets the least width: the window
    // widens rather than clip it.
    EXPECT_EQ(picture.height(), 673) << path.toStdString();
    EXPECT_GE(picture.width(), 826);
    EXPECT_EQ(picture.width(), std::max(826, form->minimumSizeHint().width()));
    // The left panel keeps its width, the dependence charts take their share.
    EXPECT_EQ(Named<QWidget>(*form, "ExperimentPanel")->width(), 233);
    const int page = TMainForm::DependencePageHeight(Named<QWidget>(*form, "ChartsPanel")->height());
    EXPECT_NEAR(Named<QStackedWidget>(*form, "ParametersDependencePageControl")->height(), page, 12);

    // The program starts maximized: the same window on a larger screen.
    form->resize(1280, 960);
    QApplication::processEvents();
    const QImage large = form->grab().toImage();
    guitest::SavePicture(large, QStringLiteral("main_window_large.png"));
    EXPECT_EQ(large.size(), QSize(1280, 960));
}

TEST(AboutBox, VersionTextShowsThreeParts)
{
    EXPECT_EQ(AboutVersionText(1, 0, 4), "version 1.0 (build 4)");
    EXPECT_EQ(AboutVersionText(-1, -1, -1), "version -1.-1 (build -1)");
}

TEST(AboutBox, ShowsTheProgramsVersionAndClosesWithOk)
{
    TAboutDBForm about(nullptr);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Tesk Data Analyser"));
    EXPECT_EQ(Named<QLabel>(about, "ProductName")->text(), QStringLiteral("Tesk Data Analyser"));
    const std::string self = rtl::ExecutableFileName();
    EXPECT_EQ(Named<QLabel>(about, "VersionLabel")->text().toStdString(),
              AboutVersionText(GetFileVersionMajor(self), GetFileVersionMinor(self), GetFileVersionRelease(self)));
    EXPECT_GE(GetFileVersionMajor(self), 0);
    const QImage picture = about.grab().toImage();
    guitest::SavePicture(picture, QStringLiteral("about_box.png"));
    EXPECT_EQ(picture.size(), QSize(345, 309));
    QTest::mouseClick(Named<QPushButton>(about, "OkBtn"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(AboutBox, TheHelpCommandShowsItModally)
{
    TMainForm form(nullptr, ProbeRoot);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TAboutDBForm*>(QApplication::activeModalWidget());
        seen = about != nullptr;
        if (about) Named<QPushButton>(*about, "OkBtn")->click();
    });
    Command(form, "AboutMenuItem")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(form.findChildren<TAboutDBForm*>().isEmpty());
}
