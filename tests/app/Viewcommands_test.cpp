// The main window's View commands on the offscreen platform: the Options
// dialog run from the menu (a zero step tabbed away does not hang; OK
// discards exactly the units that no longer match), the panel toggles with
// their check marks, and the stored panel flags applied at start.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>

#include "framework/Analysiskinds.h"
#include "session/Configfile.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "app/Main.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "dialogs/Optionsdlg.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "Tempfolder.h"
#include "gui/Chart.h"

namespace {

// The root every form in these tests is made with, taken from a build definition.
const std::string ProbeRoot = VELKOR_PROBE_ROOT;

// Replaces the edit's whole text the way a user would: it takes focus, selects everything so the
// keystrokes overwrite it, then types key by key, so the edit's own key handling runs, which a
// plain setText would skip.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

class ViewCommandsTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> NewForm()
    {
        // Each form reads and writes its settings in Velkor.ini inside this test's temporary
        // folder, so a file written there before NewForm is what the form applies at start.
        auto form = std::make_unique<TMainForm>(nullptr, ProbeRoot);
        form->SetConfigFileName(folder.File("Velkor.ini"));
        form->resize(1000, 760);
        // Shown and waited on until exposed, so that focus, key clicks and mouse clicks reach the
        // widgets as on screen.
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    TTempFolder folder;
    // Its Boxes collect the message boxes raised during the test; the checks below read them.
    TMessageRecorder boxes;
};

}  // namespace

TEST_F(ViewCommandsTest, OptionsSurvivesAZeroStepAndDiscardsWhatNoLongerMatches)
{
    auto form = NewForm();
    // One unit with its list item per kind, so that OK has units to keep and units to discard.
    for (AnalysisKind kind : {AnalysisKind::Fluorescence, AnalysisKind::IATD, AnalysisKind::Autocorrelation}) {
        TDataUnit* unit = form->Experiment()->AddDataUnit(kind, "Initial");
        form->SetUnitListItem(kind, unit);
    }
    bool driven = false;
    std::string unitsCountAtZero;
    // The Options dialog is modal, and the trigger below returns only once it closes, so the
    // driving is queued to run inside the dialog's own event loop; with no modal dialog found it
    // returns and driven stays false.
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<TOptionsDlgForm*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        QLineEdit* stepEdit = Named<QLineEdit>(*dialog, "TimeStepEdit");
        // Shows the page that holds the step edit before typing into it.
        Named<QTabWidget>(*dialog, "PageControl")->setCurrentIndex(opSliding);
        Type(stepEdit, QStringLiteral("0"));
        // Leaving the edit with a zero step must neither hang nor be refused; the units count edit
        // then reads "0", as checked after the dialog closes.
        QTest::keyClick(stepEdit, Qt::Key_Tab);
        unitsCountAtZero = Named<QLineEdit>(*dialog, "TimeUnitsCountEdit")->text().toStdString();
        // A valid step again, so that OK can be accepted.
        Type(stepEdit, QStringLiteral("0.5"));
        QTest::keyClick(stepEdit, Qt::Key_Tab);
        // A new IATD bin count: the IATD units no longer match.
        Type(Named<QLineEdit>(*dialog, "IATDBinsEdit"), QStringLiteral("32"));
        QTest::mouseClick(Named<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);
        driven = dialog->result() == QDialog::Accepted;
        // If OK did not close the dialog, rejecting it ends the modal loop so the trigger returns.
        if (dialog->isVisible()) dialog->reject();
    });
    Command(*form, "OptionsMenuItem")->trigger();
    // On failure the last box shown, such as a complaint from the dialog, is printed.
    ASSERT_TRUE(driven) << (boxes.Boxes.empty() ? "" : boxes.Boxes.back().Text);
    EXPECT_EQ(unitsCountAtZero, "0");
    EXPECT_EQ(form->Options()->SlidingStep, 0.5);
    EXPECT_EQ(form->Options()->IATDChannelsCount, 32);
    // Only the IATD units and their list items go; the other kinds keep their one unit.
    EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::IATD), 0);
    EXPECT_EQ(form->ListViewOfAnalysisType(AnalysisKind::IATD)->count(), 0);
    EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Fluorescence), 1);
    EXPECT_EQ(form->ListViewOfAnalysisType(AnalysisKind::Fluorescence)->count(), 1);
    EXPECT_EQ(form->Experiment()->GetDataUnitsCount(AnalysisKind::Autocorrelation), 1);
}

TEST_F(ViewCommandsTest, TogglesHideAndShowTheirPanelsWithTheMarksInStep)
{
    auto form = NewForm();
    // The macro time charts are shown by default.
    EXPECT_TRUE(Command(*form, "MacroTimeChartsMenuItem")->isChecked());
    Command(*form, "MacroTimeChartsMenuItem")->trigger();
    EXPECT_FALSE(Command(*form, "MacroTimeChartsMenuItem")->isChecked());
    EXPECT_FALSE(form->Options()->MacroTimeChartsVisibility);
    EXPECT_TRUE(Named<QGroupBox>(*form, "MacroTimeChartsGroupBox")->isHidden());
    Command(*form, "MacroTimeChartsMenuItem")->trigger();
    EXPECT_TRUE(Command(*form, "MacroTimeChartsMenuItem")->isChecked());
    EXPECT_FALSE(Named<QGroupBox>(*form, "MacroTimeChartsGroupBox")->isHidden());

    // On the IATD page the same item is the IATD chart's.
    Command(*form, "FPChartMenuItem")->trigger();
    EXPECT_FALSE(form->Options()->FluorLifeTimeDependenceChartVisibility);
    EXPECT_TRUE(Named<QGroupBox>(*form, "FluorDependenceGroupBox")->isHidden());
    // What a click on the page's tab does.
    auto showPage = [&](AnalysisKind kind) {
        form->SetActiveAnalysisType(kind);
        form->DataSetsPageControlChange();
    };
    showPage(AnalysisKind::IATD);
    // The mark now follows the IATD chart's flag, which is still set.
    EXPECT_TRUE(Command(*form, "FPChartMenuItem")->isChecked());
    Command(*form, "FPChartMenuItem")->trigger();
    // Only the IATD flag is cleared; the triplet chart's flag is untouched.
    EXPECT_FALSE(form->Options()->IATDDependenceChartVisibility);
    EXPECT_TRUE(form->Options()->TripletLifeTimeDependenceChartVisibility);
    EXPECT_TRUE(Named<QStackedWidget>(*form, "ParametersDependencePageControl")->isHidden());
    showPage(AnalysisKind::Fluorescence);
    // Back on the fluorescence page, the mark follows that chart's flag, cleared earlier.
    EXPECT_FALSE(Command(*form, "FPChartMenuItem")->isChecked());
}

TEST_F(ViewCommandsTest, StoredPanelFlagsTakeEffectAtStart)
{
    {
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        options.MacroTimeChartsVisibility = false;
        options.TripletLifeTimeDependenceChartVisibility = false;
        // The file is written and closed before the form exists, so the form reads these flags
        // when it starts.
        std::ofstream(folder.File("Velkor.ini"), std::ios::binary) << ConfigurationText(info, options, {});
    }
    auto form = NewForm();
    // No box at all: the stored file is read without complaint.
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_FALSE(Command(*form, "MacroTimeChartsMenuItem")->isChecked());
    EXPECT_TRUE(Named<QGroupBox>(*form, "MacroTimeChartsGroupBox")->isHidden());
    // This item follows the triplet chart's flag; what is hidden is the chart's parent, not the
    // chart alone.
    EXPECT_FALSE(Command(*form, "CPChartMenuItem")->isChecked());
    EXPECT_TRUE(Named<gui::TChart>(*form, "TripletLifeTimeDependenceChart")->parentWidget()->isHidden());
    // A flag not changed in the file keeps its default.
    EXPECT_TRUE(Command(*form, "FPChartMenuItem")->isChecked());
    EXPECT_FALSE(Named<QGroupBox>(*form, "FluorDependenceGroupBox")->isHidden());
}
