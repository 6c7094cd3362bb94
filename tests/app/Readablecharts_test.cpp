// The charts of the program's windows read at a glance on a laptop screen
// and on a large one: a measurement imported through the wizard is drawn in
// the main window, the analysis-info window and Bursts Selection, each
// rendered to a picture, and every chart keeps its tick labels apart and
// whole and says what its axes are.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "Chartlabels.h"
#include "Guitestmain.h"
#include "Messagerecorder.h"
#include "Named.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "session/Configfile.h"
#include "app/Main.h"
#include "app/Pagerows.h"
#include "dialogs/rules/Dswizardrules.h"
#include "dialogs/Teskwizard.h"
#include "views/Datacontainerviewformunit.h"
#include "views/Histogrampreview.h"
#include "views/Shiftdetection.h"
#include "views/Teskdatasetframe.h"
#include "views/Teskselection.h"

namespace {

const std::string ProbeRoot = VELKOR_PROBE_ROOT;

// Two detectors over 1 s, denser in the middle quarter.
void WriteMeasurement(const std::string& path)
{
    TSpcWriter writer(TSpcLayout::Spc830);
    writer.Clock(250);
    uint32_t state = 11;
    uint64_t macro = 0;
    const uint64_t last = 40000000;
    while (macro < last - 20000) {
        state = state * 1664525u + 1013904223u;
        const uint64_t gap = macro > last / 2 && macro < last * 3 / 4 ? 2000 : 6000;
        macro += 1 + (state >> 8) % gap;
        const double u = (static_cast<double>((state >> 9) & 0xFFFFu) + 0.5) / 65536.0;
        const int delay = std::min(255, static_cast<int>(-40.0 * std::log(u)));
        writer.PhotonAt(static_cast<int>((state >> 4) & 1u), macro, 4095 - delay);
    }
    writer.PhotonAt(0, last, 3);
    writer.Save(path);
}

template <typename T>
T* Named(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class ReadableCharts : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override
    {
        ConfigFileNameOverride = &noConfig;
        WriteMeasurement(folder.File("meas001.spc"));
    }
    void TearDown() override { ConfigFileNameOverride = nullptr; }

    // The window as a maximised main window of the screen size: the work
    // area without a window manager's panels.
    std::unique_ptr<TMainForm> NewForm()
    {
        auto form = std::make_unique<TMainForm>(nullptr, ProbeRoot);
        form->setGeometry(QRect(QPoint(0, 0), GetParam()));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // File > Import Tesk Data, the sample chosen on the Files page, Finish.
    void Import(TMainForm& form)
    {
        QTimer::singleShot(0, &form, [&] {
            auto* wizard = qobject_cast<TTeskWizard*>(QApplication::activeModalWidget());
            ASSERT_NE(wizard, nullptr);
            auto next = [&] { QTest::mouseClick(Named<QPushButton>(*wizard, "NextButton"), Qt::LeftButton); };
            for (int i = 0; i < 6 && wizard->CurrentPage() != wpFiles; ++i) {
                next();
                if (wizard->CurrentPage() == wpOptions &&
                    Named<QCheckBox>(*wizard, "IsConvolutionCheckBox")->isChecked())
                    QTest::mouseClick(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"), Qt::LeftButton, {},
                                      QPoint(8, Named<QCheckBox>(*wizard, "IsConvolutionCheckBox")->height() / 2));
            }
            wizard->ChangeFolder(folder.Path());
            QTabBar* tabs = Named<QTabBar>(*Named<TTabbedPages>(*wizard, "DataPageControl"), "Tabs");
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(ftSample).center());
            const auto items =
                Named<QListWidget>(*wizard, "FilesListBox")->findItems(QStringLiteral("meas001.spc"), Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            Named<QListWidget>(*wizard, "FilesListBox")->setCurrentItem(items.front());
            const QPoint at = Named<QListWidget>(*wizard, "FilesListBox")->visualItemRect(items.front()).center();
            QWidget* viewport = Named<QListWidget>(*wizard, "FilesListBox")->viewport();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
            next();
            if (wizard->CurrentPage() == wpParameters) next();
            if (wizard->isVisible()) wizard->reject();
        });
        Named<QAction>(&form, "ImportTeskDataMenuItem")->trigger();
        QApplication::processEvents();
    }

    void ExpectReadable(QWidget* window, const QString& picture)
    {
        QApplication::processEvents();
        const QString path = guitest::SavePicture(window->grab().toImage(), picture);
        SCOPED_TRACE(path.toStdString());
        for (const std::string& fault : guitest::TickLabelFaults(window)) ADD_FAILURE() << fault;
        for (const std::string& fault : guitest::AxisTitleFaults(window)) ADD_FAILURE() << fault;
    }

    // Every chart the main window shows, scrolled into view where its box
    // scrolls: three labels on each axis, no two touching nor cut, and the
    // titles of both axes drawn.
    void ExpectScales(QWidget* window, const QString& picture)
    {
        QApplication::processEvents();
        const QString path = guitest::SavePicture(window->grab().toImage(), picture);
        SCOPED_TRACE(path.toStdString());
        for (const std::string& fault : guitest::AxisTitleFaults(window)) ADD_FAILURE() << fault;
        const int charts = guitest::ForEachShownChart(window, [window](gui::TChart* chart) {
            for (const std::string& fault : guitest::TickLabelFaults(window, chart)) ADD_FAILURE() << fault;
            for (const std::string& fault : guitest::ScaleFaults(chart)) ADD_FAILURE() << fault;
        });
        EXPECT_GE(charts, 3);
    }

    QString Size() const { return QStringLiteral("%1x%2").arg(GetParam().width()).arg(GetParam().height()); }

    const std::string noConfig;
    TTempFolder folder;
    TMessageRecorder boxes;
};

TEST_P(ReadableCharts, MainWindowAnalysisInfoAndBurstSelection)
{
    auto form = NewForm();
    Import(*form);
    auto* frame = form->findChild<TTeskDataSetFrame*>();
    ASSERT_NE(frame, nullptr);
    for (const auto& box : boxes.Boxes) ADD_FAILURE() << box.Text;
    ASSERT_GT(Named<gui::TChart>(frame, "TotalMTChart")->Series(0)->Count(), 1);
    ExpectScales(form.get(), "readable-main-" + Size() + ".png");

    // The Initial decays and the analysis-info window over the charts.
    Named<QAction>(form.get(), "GenerateInitialFDMenuItem")->trigger();
    Named<QAction>(form.get(), "ViewAnalysisInfoMenuItem")->trigger();
    auto* view = form->findChild<TDataContainerViewForm*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    if (auto* units = form->findChild<QListWidget*>(QStringLiteral("FluorDecayListBox"))) units->setCurrentRow(0);
    // The measured curve, the first series of the decays chart.
    ASSERT_GT(Named<gui::TChart>(view, "IntensityPlaneWindow")->Series(0)->Count(), 1);
    ExpectReadable(view, "readable-analysis-info-" + Size() + ".png");
    view->hide();

    // Bursts Selection, opened from the frame's tool bar.
    bool checked = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* bursts = qobject_cast<TTeskSelectionForm*>(QApplication::activeModalWidget());
        ASSERT_NE(bursts, nullptr);
        bursts->TeskRedrawBtnClick();
        ExpectReadable(bursts, "readable-bursts-" + Size() + ".png");
        // Every caption of the form is shown whole.
        for (const QLabel* label : bursts->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
            }
        }
        checked = true;
        bursts->reject();
    });
    QToolButton* selection = frame->findChild<QToolButton*>(QStringLiteral("TeskSelectionBtn"));
    ASSERT_NE(selection, nullptr);
    ASSERT_TRUE(selection->isEnabled());
    QTest::mouseClick(selection, Qt::LeftButton);
    EXPECT_TRUE(checked);
}

// A fit's failure line of 3,000 pixels: the window keeps the width of the
// screen it was given, and the line is still read whole by scrolling the
// progress list sideways after shorter lines followed it.
TEST_P(ReadableCharts, ALongProgressLineKeepsTheWindowOnTheScreen)
{
    auto form = NewForm();
    Import(*form);
    auto* list = Named<QListWidget>(form.get(), "ProgressListBox");
    ASSERT_NE(list, nullptr);
    std::string line = "DataSet_12: ";
    while (list->fontMetrics().horizontalAdvance(QString::fromStdString(line)) < 3000)
        line += "the fit did not converge; ";
    form->AddProgressMessage(line, -1);
    for (int i = 0; i < 5; ++i) form->AddProgressMessage("Done", -1);
    QApplication::processEvents();
    EXPECT_EQ(form->width(), GetParam().width());
    const QScrollBar* bar = list->horizontalScrollBar();
    EXPECT_GE(bar->maximum() + list->viewport()->width(),
              list->fontMetrics().horizontalAdvance(QString::fromStdString(line)));
    ExpectScales(form.get(), "readable-long-progress-line-" + Size() + ".png");
}

// A measurement loaded, every chart of the main window keeps a scale a
// reader can take values from: the macro-time traces (where a 3 % change
// must not read as a fall to nothing) and the parameter-dependence charts of
// every page.
TEST_P(ReadableCharts, MainWindowChartsKeepTheirScales)
{
    auto form = NewForm();
    Import(*form);
    auto* frame = form->findChild<TTeskDataSetFrame*>();
    ASSERT_NE(frame, nullptr);
    ASSERT_GT(Named<gui::TChart>(frame, "TotalMTChart")->Series(0)->Count(), 1);
    ExpectScales(form.get(), "scales-main-" + Size() + ".png");
    auto* pages = Named<TPageRows>(form.get(), "DataSetsPageControl");
    ASSERT_NE(pages, nullptr);
    for (const char* page : {"IATD", "Crosscorrelation"}) {
        for (int i = 0; i < pages->Count(); ++i)
            if (pages->Caption(i) == QString::fromLatin1(page)) QTest::mouseClick(pages->Tab(i), Qt::LeftButton);
        ASSERT_EQ(pages->Caption(pages->CurrentIndex()).toStdString(), page);
        ExpectScales(form.get(), "scales-main-" + QString::fromLatin1(page) + "-" + Size() + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ReadableCharts, ::testing::Values(QSize(1366, 768), QSize(1920, 1080)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The histogram preview and shift detection title their charts too.
TEST(ChartAxisTitles, HistogramAndShiftWindows)
{
    TPreviewHistogramForm histogram(nullptr);
    for (const std::string& fault : guitest::AxisTitleFaults(&histogram)) ADD_FAILURE() << fault;
    TShiftDetectionForm shift(nullptr);
    for (const std::string& fault : guitest::AxisTitleFaults(&shift)) ADD_FAILURE() << fault;
}

// Every tool-bar button shows a picture and tells what it does.
TEST(ToolBar, ButtonsHaveIconsAndHints)
{
    TMessageRecorder boxes;
    const std::string none;
    ConfigFileNameOverride = &none;
    TMainForm form(nullptr, ProbeRoot);
    ConfigFileNameOverride = nullptr;
    auto* bar = form.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (button == nullptr) continue;
        ++buttons;
        EXPECT_FALSE(button->icon().isNull()) << action->objectName().toStdString();
        EXPECT_FALSE(button->toolTip().isEmpty()) << action->objectName().toStdString();
        if (!action->statusTip().isEmpty()) {
            EXPECT_EQ(button->toolTip(), action->statusTip()) << action->objectName().toStdString();
        }
    }
    EXPECT_GT(buttons, 10);
    bar->show();
    guitest::SavePicture(bar->grab().toImage(), QStringLiteral("toolbar.png"));
}

}  // namespace
