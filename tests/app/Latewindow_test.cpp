// An analysis window narrowed to where the anisotropy of a real
// single-molecule measurement sums below 0, through the real main window and
// the real plug-ins of the build's Lib/: imported with the wizard, the
// initial unit generated (with its guesses) and fitted over the whole TAC
// range, then the window typed into the markers editor of the
// analysis-info window, as a user types it, and the unit fitted again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "Guitestmain.h"
#include "Slidingfixture.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "views/Datacontainerviewformunit.h"

namespace {

class LateWindowTest : public TSlidingFixture {
protected:
    LateWindowTest() : TSlidingFixture("Models/Anisotropy.so", false) {}

    TDataContainerViewForm& View() const { return *Named<TDataContainerViewForm>(*Form, "DataContainerViewForm"); }

    // "Customize Markers..." of the curve chart's menu: Min typed, then Max,
    // then Return.
    void TypeWindow(const char* min, const char* max)
    {
        ASSERT_TRUE(TypeInMarkersEditor({{"MinEdit", min}, {"MaxEdit", max}}, TLeaveEditor::Return));
    }
};

}  // namespace

// 30 .. 44 ns of the whole measurement: its anisotropy sums to -62.7 there,
// and from the whole range's optimum (r1 on -0.2) the model, which keeps
// that sum, is below 0 in every channel. The fit used to end at once with
// "MLE Multinomial final value: 0.000" and the unit analysed with that
// criterion. The unit is not analysed; the progress list says which unit,
// where and why, and the analysis-info window shows why in place of a
// criterion value.
TEST_F(LateWindowTest, AWindowWithoutADegreeOfFreedomIsNotAnalysedAndTheWindowSaysWhy)
{
    Import("1.35E-8", "4096", "0.0122");
    TExperiment& e = *Form->Experiment();
    Command(*Form, "GenerateInitialADMenuItem")->trigger();
    ASSERT_EQ(e.GetDataUnitsCount(AnalysisKind::Anisotropy), 1);
    Form->ListViewOfAnalysisType(AnalysisKind::Anisotropy)->setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    TDataContainer* container = e.GetDataUnit(AnalysisKind::Anisotropy, 0)->FindContainer("Total");
    ASSERT_TRUE(container->Analyzed) << ::testing::PrintToString(ProgressLines());
    ASSERT_EQ(container->FindParameter("r1")->Value, -0.2);

    Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(View().isVisible());
    TypeWindow("30", "44");
    ASSERT_EQ(View().GetStartChannel(AnalysisKind::Anisotropy, "Total"), 2460);
    ASSERT_EQ(View().GetEndChannel(AnalysisKind::Anisotropy, "Total"), 3606);
    EXPECT_FALSE(container->Analyzed);

    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    QApplication::processEvents();
    const std::string why =
        "No degree of freedom left in the window 30.012 .. 43.993 (channels 2460 .. 3606): 0 of the 1147 channels "
        "compared have both a measured and a model value above 0; the measured values there sum to -62.694, below 0";
    const std::vector<std::string> lines = ProgressLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DataSet_Initial -> Total: " + why), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "MLE Multinomial final value: 0.000"), lines.end());
    EXPECT_FALSE(container->Analyzed);
    EXPECT_TRUE(Boxes.Boxes.empty());

    auto* memo = Named<QLineEdit>(View(), "FitCriterionMemo");
    EXPECT_EQ(memo->text().toStdString(), "Not analysed: " + why);
    EXPECT_EQ(memo->toolTip(), memo->text());
    EXPECT_EQ(memo->cursorPosition(), 0);
    guitest::SavePicture(View().grab().toImage(), QStringLiteral("analysis_info_no_degree_of_freedom.png"));
}
