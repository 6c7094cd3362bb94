// Sliding analysis of the anisotropy of a real single-molecule measurement
// through the real main window and the real plug-ins of the build's Lib/,
// as a user runs it: imported with the wizard, a sliding step of 0.05 s,
// the initial unit generated and fitted, the sliding units generated and
// fitted until Stop.
//
// Every window's anisotropy asks for r1 below its margin of -0.2: the fits
// put r1 there and end, and the program's event pump (the one the program
// installs) keeps the window painting and answers Stop while they run. The
// pump runs at most every 100 ms of the tick count; the test's tick count
// advances 100 ms at every reading, so what it sees does not depend on how
// fast the machine is: a paint between any two fits, Stop taken at the next
// report.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include <optional>
#include <string>
#include <vector>

#include "Guitestmain.h"
#include "Everypump.h"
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

// Counts the paints of the progress list.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

class SlidingAnisotropyTest : public TSlidingFixture {
protected:
    SlidingAnisotropyTest() : TSlidingFixture("Models/Anisotropy.so", true) {}
};

}  // namespace

TEST_F(SlidingAnisotropyTest, WindowsOnAMarginPaintBetweenFitsAndStopEndsTheNextFit)
{
    // The board's 13.5 ns clock and its 4,096 ADC channels over a 50 ns TAC
    // range.
    Import("1.35E-8", "4096", "0.0122");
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

    std::optional<TEveryPumpRuns> everyPump;
    everyPump.emplace();
    // Stop is clicked, through the event queue as a user's click arrives,
    // when fit `stopAfter` + 1 starts; the paints of the progress list are
    // counted between the starts of the fits.
    const int stopAfter = 40;
    TPaintCounter paints;
    QListWidget* progress = Named<QListWidget>(*Form, "ProgressListBox");
    progress->viewport()->installEventFilter(&paints);
    std::vector<int> paintsAtStart;
    int startedAfterStop = 0;
    bool clicked = false;
    QObject::connect(progress->model(), &QAbstractItemModel::rowsInserted, Form.get(),
                     [&](const QModelIndex&, int first, int) {
                         const std::string text = progress->item(first)->text().toStdString();
                         if (text.rfind("Analyzing ", 0) != 0) return;
                         if (clicked) ++startedAfterStop;
                         paintsAtStart.push_back(paints.Paints);
                         if (static_cast<int>(paintsAtStart.size()) == stopAfter + 1)
                             QTimer::singleShot(0, Form.get(), [&] {
                                 clicked = true;
                                 QTest::mouseClick(Named<QToolButton>(*Form, "StopBtn"), Qt::LeftButton);
                             });
                     });
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    progress->viewport()->removeEventFilter(&paints);
    everyPump.reset();

    ASSERT_TRUE(clicked);
    // The click reaches the window during the fit it was queued in, which
    // ends there: no fit starts after it.
    EXPECT_EQ(startedAfterStop, 0);
    EXPECT_EQ(static_cast<int>(paintsAtStart.size()), stopAfter + 1);
    int analysed = 0;
    for (int i = 1; i < units; ++i)
        if (e.GetDataUnit(AnalysisKind::Anisotropy, i)->FindContainer("Total")->Analyzed) ++analysed;
    EXPECT_EQ(analysed, stopAfter);
    const std::vector<std::string> lines = ProgressLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped by user."), lines.end());
    // The window paints between any two fits.
    for (std::size_t k = 1; k < paintsAtStart.size(); ++k)
        EXPECT_GT(paintsAtStart[k], paintsAtStart[k - 1]) << "no paint during fit " << k;
    // Each window's r1 on its margin, its decay time inside.
    for (int i = 1; i <= analysed; ++i) {
        const TDataContainer* c = e.GetDataUnit(AnalysisKind::Anisotropy, i)->FindContainer("Total");
        ASSERT_TRUE(c->Analyzed) << i;
        const TParameter* r1 = c->FindParameter("r1");
        const TParameter* phi1 = c->FindParameter("phi1");
        ASSERT_NE(r1, nullptr) << i;
        ASSERT_NE(phi1, nullptr) << i;
        EXPECT_EQ(r1->Value, -0.2) << i;
        EXPECT_GT(phi1->Value, 0.5) << i;
    }
    EXPECT_TRUE(Boxes.Boxes.empty());
}
