// The main window on the displays a laptop user has: an X display of
// 1366 x 768, 1280 x 768 or 1024 x 768 with a window manager that frames
// and maximises it, and the display's own fonts. tools/check-display.sh runs these tests on Xvfb with
// openbox under the xcb platform; on any other platform they are skipped
// (the offscreen platform has no window manager, and its fonts are not a
// display's, so it hid a window that grew past its screen).
//
// The measurement, the plug-ins and the commands are the user's: a real
// single-molecule measurement imported with the wizard, the autocorrelations
// generated and fitted, then the sliding windows, whose fits write lines of
// a thousand pixels and more to the progress list. Only that test reads a
// sample photon file; the others run without the sample folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Chartlabels.h"
#include "Configfolder.h"
#include "Guitestmain.h"
#include "Realboxes.h"
#include "Realdisplay.h"
#include "Slidingfixture.h"
#include "app/Analysiscommands.h"
#include "app/Pagerows.h"
#include "app/Windowplacement.h"
#include "experiment/Dataunit.h"
#include "gui/Chart.h"
#include "rtl/Hooks.h"
#include "rtl/Stringlist.h"
#include "session/Configfile.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "session/Eventpump.h"
#include "views/Chartsettings.h"
#include "views/Datacontainerviewformunit.h"
#include "Testdata.h"

namespace {

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// What the X server and the window manager hold of a window, as xwininfo
// reads it: its width and the minimum width the program asks of the
// window manager. Nothing when xwininfo is not installed.
struct TXWindow {
    int Width = 0;
    int MinimumWidth = 0;
};

std::optional<TXWindow> XWindowInfo(const QWidget& window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-size"), QStringLiteral("-id"), QString::number(window.winId())});
    if (!xwininfo.waitForFinished(20000) || xwininfo.exitCode() != 0) return std::nullopt;
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    TXWindow info;
    const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(out);
    const QRegularExpressionMatch minimum =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)")).match(out);
    if (!width.hasMatch()) return std::nullopt;
    info.Width = width.captured(1).toInt();
    info.MinimumWidth = minimum.hasMatch() ? minimum.captured(1).toInt() : 0;
    return info;
}

class RealDisplay : public TSlidingFixture {
protected:
    RealDisplay() : TSlidingFixture("Models/Mirrel.so", false) {}

    void SetUp() override
    {
        SKIP_WITHOUT_REAL_DISPLAY();
        for (const char* plugin : {"Criter/Kestrin.so", "Methods/Dampfit.so", "Models/Mirrel.so"})
            if (!std::filesystem::exists(LibRoot() + plugin)) GTEST_SKIP() << "Waits for " << plugin;
        rtl::SetDecimalSeparator('.');
        // The program's own event pump, as it runs.
        SavedPump = rtl::SetProcessMessagesHook(ProgramEventPump());
        PumpInstalled = true;
        Form = std::make_unique<TMainForm>(nullptr, LibRoot());
        Form->SetConfigFileName(Folder.File("Velkor.ini"));
        // Shown as the program shows it: maximised on the screen's work area.
        ShowMainWindow(*Form, views::ChartSettingsKey);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Settle();
    }
    void TearDown() override
    {
        Form.reset();
        if (PumpInstalled) rtl::SetProcessMessagesHook(SavedPump);
    }

    // The window manager answers a resize after a round trip.
    static void Settle()
    {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QTest::qWait(50);
        }
    }

    QRect Area() const { return Form->screen()->availableGeometry(); }

    QString Picture(const char* name) const
    {
        // The whole screen, the window manager's frames included; one
        // picture for each screen size.
        return guitest::SavePicture(Form->screen()->grabWindow(0).toImage(),
                                    QStringLiteral("display-%1-%2").arg(Area().width()).arg(QString::fromLatin1(name)));
    }

    static QRect GlobalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

    // What the screen shows of the progress list now, against the list
    // drawn afresh: its newest line is in view, scrolled to its left end,
    // and the screen's row of it is the row as the list draws it, text and
    // all. Counts the failures by kind.
    struct TProgressSamples {
        int Samples = 0, NotInView = 0, Scrolled = 0, NotShown = 0;
    };
    static void SampleProgress(const QListWidget& list, TProgressSamples& samples)
    {
        if (list.count() == 0) return;
        ++samples.Samples;
        QWidget* viewport = list.viewport();
        const QRect row = list.visualItemRect(list.item(list.count() - 1));
        if (!viewport->rect().contains(QRect(0, row.top(), 1, row.height()))) ++samples.NotInView;
        if (list.horizontalScrollBar()->value() != 0) ++samples.Scrolled;
        const QRect shownRow = row.intersected(viewport->rect());
        if (shownRow.isEmpty()) return;
        const QPoint at = viewport->mapToGlobal(shownRow.topLeft());
        const QImage shown = viewport->screen()
                                 ->grabWindow(0, at.x(), at.y(), shownRow.width(), shownRow.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage drawn = viewport->grab(shownRow).toImage().convertToFormat(QImage::Format_RGB32);
        int text = 0, differing = 0;
        for (int y = 0; y < drawn.height() && y < shown.height(); ++y)
            for (int x = 0; x < drawn.width() && x < shown.width(); ++x) {
                if (drawn.pixel(x, y) != drawn.pixel(0, y)) ++text;
                if (drawn.pixel(x, y) != shown.pixel(x, y)) ++differing;
            }
        if (text < 20 || differing > text / 10) ++samples.NotShown;
    }

    // The window, its frame, the least width it asks for and what the X
    // server holds of it all stay within the screen.
    void ExpectOnTheScreen(const char* when)
    {
        Settle();
        SCOPED_TRACE(when);
        const QRect area = Area();
        SCOPED_TRACE("work area " + Text(area) + ", window " + Text(Form->geometry()) + ", frame " +
                     Text(Form->frameGeometry()));
        // The screen shows the status bar where it is: no strip of a chart
        // drawn at another size of the window is left over it.
        QStatusBar* bar = Form->statusBar();
        const QPoint at = bar->mapToGlobal(QPoint(0, 0));
        const QImage shown = Form->screen()
                                 ->grabWindow(0, at.x(), at.y(), bar->width(), bar->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage own = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), own.size());
        int differing = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x) {
                const QColor a = own.pixelColor(x, y), b = shown.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 12)
                    ++differing;
            }
        EXPECT_LT(differing, own.width() * own.height() / 200)
            << "of " << own.width() * own.height() << " pixels of the status bar";
        EXPECT_LE(Form->width(), area.width());
        EXPECT_LE(Form->frameGeometry().width(), area.width());
        EXPECT_TRUE(area.contains(Form->frameGeometry()));
        EXPECT_LE(Form->minimumWidth(), area.width());
        EXPECT_LE(Form->minimumSizeHint().width(), area.width());
        if (const std::optional<TXWindow> x = XWindowInfo(*Form)) {
            EXPECT_LE(x->Width, area.width());
            EXPECT_LE(x->MinimumWidth, area.width());
        }
        // The frame's last button, at the right end of its tool row.
        auto* ap = Named<QToolButton>(*Form, "CalculatedMTShowBtn");
        ASSERT_NE(ap, nullptr);
        const QRect button(ap->mapToGlobal(QPoint(0, 0)), ap->size());
        EXPECT_TRUE(area.contains(button)) << "AP button at " << Text(button);
        // The charts keep the larger part of the window beside the
        // progress list.
        EXPECT_LE(Named<QWidget>(*Form, "ExperimentPanel")->width(), Form->width() / 3);
    }

    // Every chart of `window` that is shown, scrolled into view where its
    // box scrolls: three labels on each axis and both axis titles drawn.
    static void ExpectReadable(QWidget* window)
    {
        const int charts = guitest::ForEachShownChart(window, [](gui::TChart* chart) {
            for (const std::string& fault : guitest::ScaleFaults(chart)) ADD_FAILURE() << fault;
        });
        EXPECT_GE(charts, 3);
    }

    rtl::TPumpHook SavedPump{};
    bool PumpInstalled = false;
    TConfigFolder Config;
};

}  // namespace

// Import, the Initial autocorrelations and their fit, the sliding windows of
// 10 s every second and their fit: the long lines of the windows that cannot
// keep their normalisation do not push the window past the screen, the
// analysis-info window opens on it, and every chart keeps its scale and its
// axis titles.
TEST_F(RealDisplay, TheWindowStaysOnALaptopScreenThroughASlidingAnalysis)
{
    SKIP_WITHOUT_TESTDATA(Measurement());
    std::filesystem::copy_file(Measurement(), Folder.File("smfret.spc"));
    const QRect area = Area();
    ASSERT_LE(area.width(), 1366);
    ExpectOnTheScreen("as shown");
    Import();
    ExpectOnTheScreen("after the import");

    TExperiment& e = *Form->Experiment();
    QListWidget* list = Form->ListViewOfAnalysisType(AnalysisKind::Autocorrelation);
    Command(*Form, "GenerateInitialACMenuItem")->trigger();
    ASSERT_EQ(e.GetDataUnitsCount(AnalysisKind::Autocorrelation), 1);
    ExpectOnTheScreen("after the Initial autocorrelation");
    list->setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    ExpectOnTheScreen("after the Initial unit's analysis");
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    ASSERT_GT(e.GetDataUnitsCount(AnalysisKind::Autocorrelation), 50);
    // The pass pumps events as the program does; once a turn returned, the
    // screen shows the newest line of the progress list.
    auto* progress = Named<QListWidget>(*Form, "ProgressListBox");
    TProgressSamples samples;
    rtl::SetProcessMessagesHook(PumpAtMostEvery(100, [&] {
        QApplication::processEvents();
        SampleProgress(*progress, samples);
    }));
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    rtl::SetProcessMessagesHook(ProgramEventPump());
    // How many turns a pass takes follows the machine's speed; the first
    // call always pumps, and every turn is checked.
    EXPECT_GT(samples.Samples, 0);
    EXPECT_EQ(samples.NotInView, 0) << "of " << samples.Samples;
    EXPECT_EQ(samples.Scrolled, 0) << "of " << samples.Samples;
    EXPECT_EQ(samples.NotShown, 0) << "of " << samples.Samples;
    const std::vector<std::string> lines = ProgressLines();
    int widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, progress->fontMetrics().horizontalAdvance(QString::fromStdString(line)));
    // The fits wrote lines wider than the list.
    ASSERT_GT(widest, progress->viewport()->width());
    // The correlation chart, the one the analysis filled, is in view as the
    // user sees it: its plot area lies within the view of its scrolling page
    // and within the window, not under the empty fluorescence chart above.
    Settle();
    auto* correlation = Named<gui::TChart>(*Form, "TripletLifeTimeDependenceChart");
    ASSERT_GT(correlation->Series(0)->Count(), 0);
    const QRect plot(correlation->mapToGlobal(correlation->ChartRect().topLeft()), correlation->ChartRect().size());
    QScrollArea* page = nullptr;
    for (QWidget* w = correlation->parentWidget(); w != nullptr && page == nullptr; w = w->parentWidget())
        page = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(page, nullptr);
    const QRect pageView = GlobalRect(page->viewport());
    EXPECT_TRUE(pageView.contains(plot)) << "plot area at " << Text(plot) << ", page's view at " << Text(pageView);
    EXPECT_TRUE(GlobalRect(Form.get()).contains(plot)) << "plot area at " << Text(plot);
    const QString screenAfter = Picture("after-sliding-analysis.png");
    SCOPED_TRACE(screenAfter.toStdString());
    ExpectOnTheScreen("after the sliding analysis");
    // The longest line is still read whole: the list scrolls sideways.
    EXPECT_GE(progress->horizontalScrollBar()->maximum() + progress->viewport()->width(), widest);
    ExpectReadable(Form.get());

    // View > Analysis info on a sliding unit: over the charts, on the screen.
    list->setCurrentRow(30);
    Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
    auto* view = Form->findChild<TDataContainerViewForm*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    Settle();
    const QString screenInfo = Picture("analysis-info.png");
    SCOPED_TRACE(screenInfo.toStdString());
    const QRect frame = view->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "Analysis info at " << Text(frame);
    // Its title bar leaves the menu and the tool bar free: Stop is still
    // clicked where it is seen.
    ASSERT_GT(view->geometry().top(), frame.top()) << "no title bar known";
    const QRect menu = GlobalRect(Form->menuBar());
    const QRect tools = GlobalRect(Named<QToolBar>(*Form, "ToolBar1"));
    EXPECT_FALSE(frame.intersects(menu)) << "menu bar at " << Text(menu) << ", Analysis info at " << Text(frame);
    EXPECT_FALSE(frame.intersects(tools)) << "tool bar at " << Text(tools) << ", Analysis info at " << Text(frame);
    ExpectReadable(view);
    ExpectOnTheScreen("with the analysis-info window");
    view->close();
    ExpectOnTheScreen("after the analysis-info window");
}

// A click on a tab of the Data units panel leaves the macro-time frame's
// bin-time edit as Tab does, although the tab is a button: a text that is
// no number shows its one box (the program's own, closed by a click), keeps
// the page and gives the focus back to the edit; a number lets the page
// change.
TEST_F(RealDisplay, AClickOnADataUnitsTabEndsTheBinTimeEdit)
{
    auto* binTime = Named<QLineEdit>(*Form, "BinTimeEdit");
    auto* pages = Named<TPageRows>(*Form, "DataSetsPageControl");
    int anisotropy = -1;
    for (int i = 0; i < pages->Count(); ++i)
        if (pages->Caption(i) == QStringLiteral("Anisotropy")) anisotropy = i;
    ASSERT_GE(anisotropy, 0);
    ASSERT_NE(pages->CurrentIndex(), anisotropy);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "abc" : "0.5");
        const int page = pages->CurrentIndex();
        TRealBoxes boxes;
        binTime->setFocus();
        binTime->selectAll();
        QTest::keyClicks(binTime, refused ? QStringLiteral("abc") : QStringLiteral("0.5"));
        QTest::mouseClick(pages->Tab(anisotropy), Qt::LeftButton);
        boxes.Settle(refused ? 600 : 200);
        if (refused) {
            EXPECT_EQ(boxes.Texts, std::vector<std::string>{"'abc' is not a valid floating point value"});
            EXPECT_EQ(pages->CurrentIndex(), page);
            EXPECT_EQ(QApplication::focusWidget(), binTime);
            if (!boxes.FirstBoxScreen.isNull())
                guitest::SavePicture(boxes.FirstBoxScreen,
                                     QStringLiteral("display-%1-bin-time-refused.png").arg(Area().width()));
        } else {
            EXPECT_TRUE(boxes.Texts.empty()) << ::testing::PrintToString(boxes.Texts);
            EXPECT_EQ(pages->CurrentIndex(), anisotropy);
            EXPECT_EQ(QApplication::focusWidget(), pages->Tab(anisotropy));
            Picture("data-units-tab-clicked.png");
        }
    }
}

// A configuration file whose every value was overwritten by a long run of
// digits and letters: one box at start, which lists a dozen lines at most,
// each of them cut to a screen's width, and fits the screen whole with its
// button.
TEST_F(RealDisplay, ADamagedConfigurationShowsOneBoxThatFitsTheScreen)
{
    Form.reset();
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    std::string damaged;
    rtl::TStringList lines;
    lines.SetText(ConfigurationText(info, options, TStoredRanges{}));
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = lines.Strings(i);
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            line = line.substr(0, equals + 1) + std::string(60, '7') + std::string(60, 'W');
        damaged += line + "\r\n";
    }
    std::ofstream(Folder.File("Velkor.ini"), std::ios::binary) << damaged;

    QRect box;
    QTimer measure;
    QObject::connect(&measure, &QTimer::timeout, [&box] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (shown != nullptr && shown->isVisible() && box.isNull()) box = shown->frameGeometry();
    });
    measure.start(10);
    TRealBoxes boxes;
    Form = std::make_unique<TMainForm>(nullptr, LibRoot());
    Form->SetConfigFileName(Folder.File("Velkor.ini"));
    ShowMainWindow(*Form, views::ChartSettingsKey);
    boxes.Settle();
    measure.stop();
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find("\nand "), std::string::npos) << boxes.Texts[0];
    ASSERT_FALSE(box.isNull());
    const QRect area = Form->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(box)) << "box " << Text(box) << " on " << Text(area);
    if (!boxes.FirstBoxScreen.isNull())
        guitest::SavePicture(boxes.FirstBoxScreen,
                             QStringLiteral("display-%1-damaged-configuration.png").arg(area.width()));
}
