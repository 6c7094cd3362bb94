// Sliding analysis of the anisotropy of a real single-molecule measurement
// through the real main window and the real plug-ins of the build's Lib/,
// as a user runs it: imported with the wizard, a sliding step of 0.05 s,
// the initial unit generated and fitted, the sliding units generated and
// fitted until Stop.
//
// Every window's anisotropy asks for r1 below its margin of -0.2: the fits
// stop r1 there and end in a few iterations, and the program's event pump
// (the one the program installs) keeps the window painting and answers Stop
// quickly while they run.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "Slidingfixture.h"
#include "Tempfolder.h"
#include "app/Analysiscommands.h"
#include "app/Main.h"
#include "dialogs/Optionsdlg.h"
#include "dialogs/rules/Optionsdlgrules.h"
#include "dialogs/Teskwizard.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"

namespace {

// Records when the progress list paints.
class TPaintClock : public QObject {
public:
    QElapsedTimer Clock;
    std::vector<qint64> Paints;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) Paints.push_back(Clock.elapsed());
        return false;
    }
};

class SlidingAnisotropyTest : public TSlidingFixture {
protected:
    SlidingAnisotropyTest() : TSlidingFixture("Models/Anisotropy.so", true) {}
};

}  // namespace

TEST_F(SlidingAnisotropyTest, WindowsOnAMarginEndQuicklyWhileTheWindowPaintsAndStopAnswers)
{
    Import();
    SetSlidingStep("0.05");
    TExperiment& e = *Form->Experiment();
    QListWidget* list = Form->ListViewOfAnalysisType(AnalysisKind::Anisotropy);

    Command(*Form, "GenerateInitialADMenuItem")->trigger();
    ASSERT_EQ(e.GetDataUnitsCount(AnalysisKind::Anisotropy), 1);
    list->setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    TDataContainer* initial = e.GetDataUnit(AnalysisKind::Anisotropy, 0)->FindContainer("Total");
    ASSERT_NE(initial, nullptr);
    ASSERT_TRUE(initial->Analyzed) << ::testing::PrintToString(ProgressLines());
    const std::vector<std::string> initialLines = ProgressLines();
    EXPECT_NE(std::find(initialLines.begin(), initialLines.end(), "Ended on a margin: r1 = -0.200 (Minimum)"),
              initialLines.end())
        << ::testing::PrintToString(initialLines);

    Command(*Form, "GenerateSlidingADMenuItem")->trigger();
    const int units = e.GetDataUnitsCount(AnalysisKind::Anisotropy);
    ASSERT_GT(units, 1000);

    // Stop is clicked, through the event queue as a user's click arrives,
    // once `stopAfter` windows have been fitted.
    const int stopAfter = 40;
    TPaintClock paints;
    QWidget* progress = Named<QListWidget>(*Form, "ProgressListBox")->viewport();
    progress->installEventFilter(&paints);
    paints.Clock.start();
    int started = 0;
    qint64 stopClicked = -1;
    qint64 firstFit = -1;
    qint64 stopped = -1;
    QObject::connect(Named<QListWidget>(*Form, "ProgressListBox")->model(), &QAbstractItemModel::rowsInserted,
                     Form.get(), [&](const QModelIndex&, int first, int) {
                         const std::string text =
                             Named<QListWidget>(*Form, "ProgressListBox")->item(first)->text().toStdString();
                         if (text == "Stopped by user." && stopped < 0) stopped = paints.Clock.elapsed();
                         if (text.rfind("Analyzing ", 0) != 0) return;
                         if (++started == 1) firstFit = paints.Clock.elapsed();
                         if (started == stopAfter + 1)
                             QTimer::singleShot(0, Form.get(), [&] {
                                 stopClicked = paints.Clock.elapsed();
                                 QTest::mouseClick(Named<QToolButton>(*Form, "StopBtn"), Qt::LeftButton);
                             });
                     });
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    const qint64 ended = paints.Clock.elapsed();
    progress->removeEventFilter(&paints);

    ASSERT_GE(stopClicked, 0);
    int analysed = 0;
    for (int i = 1; i < units; ++i)
        if (e.GetDataUnit(AnalysisKind::Anisotropy, i)->FindContainer("Total")->Analyzed) ++analysed;
    // The click waits for the pump, which runs at most every 100 ms: a few
    // more short fits may end before it arrives.
    EXPECT_GE(analysed, stopAfter);
    EXPECT_LE(analysed, stopAfter + 10);
    // Stop ends the fits within about half a second of its click (the
    // icons and charts of the units are then brought up to date).
    ASSERT_GE(stopped, 0);
    EXPECT_LT(stopped - stopClicked, 500);
    // The window keeps painting while the fits run: no gap of half a second
    // between paints.
    paints.Paints.push_back(stopClicked);
    std::sort(paints.Paints.begin(), paints.Paints.end());
    qint64 gap = 0;
    for (std::size_t i = 1; i < paints.Paints.size() && paints.Paints[i] <= stopClicked; ++i)
        if (paints.Paints[i - 1] >= firstFit) gap = std::max(gap, paints.Paints[i] - paints.Paints[i - 1]);
    EXPECT_LT(gap, 500);
    // Each window's r1 stopped on its margin.
    for (int i = 1; i <= analysed; ++i) {
        const TDataContainer* c = e.GetDataUnit(AnalysisKind::Anisotropy, i)->FindContainer("Total");
        ASSERT_TRUE(c->Analyzed) << i;
        ASSERT_NE(c->FindParameter("r1"), nullptr);
        EXPECT_EQ(c->FindParameter("r1")->Value, -0.2) << i;
    }
    EXPECT_TRUE(Boxes.Boxes.empty());
    // The rate, for the record (times are no test on a shared machine).
    const double seconds = (stopClicked - firstFit) / 1000.0;
    std::cout << "sliding anisotropy: " << stopAfter << " windows in " << seconds << " s, "
              << stopAfter / seconds << " units/s; longest paint gap " << gap << " ms; Stop answered in "
              << (stopped - stopClicked) << " ms, the command returned after " << (ended - stopClicked) << " ms"
              << std::endl;
}
