// The view after a real fit: an anisotropy measurement written as an SPC
// file, its initial unit generated and fitted through the Kestrin criterion,
// the Dampfit method and the Anisotropy model from the build's Lib/, then
// shown, edited and fitted again over a window dragged in the view.

#include <QGroupBox>
#include <QImage>

#include <cmath>

#include "Anisotropymeasurement.h"
#include "experiment/fitcore/Basecriterion.h"
#include "SysLib/Conversions.h"
#include "Dcviewfixture.h"
#include "Guitestmain.h"
#include "components/Markers.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "experiment/fitcore/Thmodel.h"
#include "gui/Chart.h"

using views::pcCILeft;
using views::pcCIRight;
using views::pcMaximum;
using views::pcValue;

namespace {

using anisotropymeasurement::R0;
using anisotropymeasurement::Rotation;

}  // namespace

class DcviewFitTest : public DcviewFixture {
protected:
    void SetUp() override
    {
        if (!HasPlugin("Criter/Kestrin.so") || !HasPlugin("Methods/Dampfit.so") || !HasPlugin("Models/Anisotropy.so"))
            GTEST_SKIP() << "Needs the Kestrin, Dampfit and Anisotropy plug-ins in " << BuildLib;
        DcviewFixture::SetUp();
        anisotropymeasurement::Write(folder_.File("anisotropy.spc"));
        reader_.SetFileNames(folder_.File("anisotropy.spc"));
        Experiment->SampleCalculator->SetFlowSource(&reader_);
        Experiment->SetModelName(AnalysisKind::Anisotropy, "Anisotropy");
        Experiment->SetCIAnalysis(true);
        Container = Experiment->AddDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial")->AddContainer("Total");
        TFluorDataSet& ds = *Container->DataSet;
        anisotropymeasurement::SetUpDataSet(ds);
        Services.Connect(Experiment.get());
        Experiment->GenerateDataUnits(AnalysisKind::Anisotropy, Services.InitialPredicate());
        ASSERT_EQ(Experiment->GetGenerationError(), "");
        // What the main window does after a generation: starting values,
        // and the generated window becomes the view's.
        TTheoreticalModel* model = Experiment->GetModel(AnalysisKind::Anisotropy, "Total");
        ASSERT_NE(model, nullptr);
        Experiment->AttachContainer(model, Container);
        model->SetInitialValues();
        for (int i = 0; i < model->ParameterCount(); ++i) model->Parameter(i)->SetNeedsCIAnalysis(true);
        Experiment->DetachContainer(model, Container);
        View->SetStartChannel(AnalysisKind::Anisotropy, "Total", ds.StartChannelForAnalysis);
        View->SetEndChannel(AnalysisKind::Anisotropy, "Total", ds.GetEndChannelForAnalysis());
        Host->Kind = AnalysisKind::Anisotropy;
        Host->Selected[2] = 0;
    }
    void TearDown() override
    {
        if (Experiment) Experiment->SampleCalculator->SetFlowSource(nullptr);
        Services.Connect(nullptr);
        DcviewFixture::TearDown();
    }

    // The analysis command of the main window: leave the view, copy its
    // windows into the data sets, fit, show again.
    void Analyze()
    {
        View->ClearView();
        TFluorDataSet& ds = *Container->DataSet;
        ds.SetAnalysisWindow(View->GetStartChannel(AnalysisKind::Anisotropy, "Total"),
                             View->GetEndChannel(AnalysisKind::Anisotropy, "Total"));
        ds.UpdateArrays();
        Experiment->AnalyzeDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");
        View->ShowSelectedUnit();
        QApplication::processEvents();
    }

    TDataContainer* Container = nullptr;
    // The progress list of the fits.
    THeadlessServices Services;

private:
    TTempFolder folder_;
    TTeskFlowSource reader_;
};

TEST_F(DcviewFitTest, ShowsTheFitEditsAMarginAndRefitsOverTheDraggedWindow)
{
    Analyze();
    std::string log;
    for (const std::string& line : Services.Lines) log += line + "\n";
    ASSERT_TRUE(Container->Analyzed) << log;
    ASSERT_TRUE(View->Attached());
    const TParameter* r1 = Container->FindParameter("r1");
    ASSERT_NE(r1, nullptr);
    EXPECT_NEAR(r1->Value, R0, 0.02 * R0);

    // The fitted parameters with their intervals, as the container holds them.
    gui::TMoxStringGrid* grid = Grid("ParametersGrid");
    int r1Row = -1, phiRow = -1;
    for (int row = 1; row < grid->RowCount(); ++row) {
        if (grid->Cells(1, row) == "r1") r1Row = row;
        if (grid->Cells(1, row) == "phi1") phiRow = row;
    }
    ASSERT_GT(r1Row, 0);
    ASSERT_GT(phiRow, 0);
    EXPECT_EQ(grid->RowCount(), Container->GetParametersCount() + 1);
    EXPECT_EQ(grid->Cells(pcValue, r1Row).toStdString(), FormatNumber3(r1->Value));
    EXPECT_FALSE(grid->IsHiddenColumn(pcCILeft));
    EXPECT_NE(grid->Cells(pcCILeft, r1Row), "-");
    EXPECT_EQ(grid->Cells(pcCILeft, r1Row).toStdString(), ReformatNumberText(r1->LeftDeviation, 3));
    EXPECT_EQ(grid->Cells(pcCIRight, r1Row).toStdString(), ReformatNumberText(r1->RightDeviation, 3));
    EXPECT_EQ(FitCriterionMemo()->text().toStdString(), FormatNumber3(Container->CriterionValue));
    EXPECT_EQ(DecaysBox()->title(), "Anisotropy:");
    // The model's properties, read-only for nobody: the initial unit edits them.
    ASSERT_GT(Grid("PropertiesGrid")->RowCount(), 1);
    EXPECT_EQ(Grid("PropertiesGrid")->Cells(0, 0), "Name");

    // Data, model and residual curves over the fitted channels.
    const TFluorDataSet& ds = *Container->DataSet;
    EXPECT_EQ(Series("Experimental decays")->Count(), ds.GetChannelsCount());
    ASSERT_EQ(Series("Theoretical decays")->Count(), ds.AnalysedChannelsCount);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->XValue(0), ds.Time[ds.StartChannelForAnalysis]);
    EXPECT_EQ(Series("Residuals")->Count(), ds.AnalysedChannelsCount);
    // Lags 1 up to half the channels of the criterion's window.
    const int criterionChannels = ds.AnalysedChannelsCount - (ds.CriterionStartChannel - ds.StartChannelForAnalysis);
    EXPECT_EQ(Series("Residuals autocorrelation")->Count(), criterionChannels / 2 - 1);

    View->resize(1000, 640);
    QApplication::processEvents();
    Chart("IntensityPlaneWindow")->Repaint();
    const QImage picture = View->grab().toImage();
    guitest::SavePicture(picture, "dcview_fitted.png");
    // The model curve (red) and the residuals (fuchsia) are on the charts.
    const QRect decays(Chart("IntensityPlaneWindow")->mapTo(View.get(), QPoint(0, 0)),
                       Chart("IntensityPlaneWindow")->size());
    const QRect residuals(Chart("ResidualsPlaneWindow")->mapTo(View.get(), QPoint(0, 0)),
                          Chart("ResidualsPlaneWindow")->size());
    EXPECT_GT(guitest::CountPixels(picture, decays, Qt::red), 20);
    EXPECT_GT(guitest::CountPixels(picture, decays, Qt::green), 20);
    EXPECT_GT(guitest::CountPixels(picture, residuals, Qt::magenta), 20);

    // A margin typed into the grid of the initial unit: written to the
    // model (and stored back on leaving), the unit no longer analysed.
    TMessageRecorder boxes;
    TypeIntoCell(grid, pcMaximum, phiRow, "1000");
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_FALSE(Container->Analyzed);
    EXPECT_EQ(Host->Images[std::make_pair(2, 0)], 0);
    EXPECT_TRUE(Host->Called("UpdateCommandStates"));
    EXPECT_EQ(grid->Cells(pcCILeft, r1Row), "-");
    EXPECT_EQ(Series("Theoretical decays")->Count(), 0);

    // The right marker of the analysis window dragged to channel 40: the
    // refit covers channels 0 to 40.
    const int newEnd = 40;
    const int oldStart = ds.StartChannelForAnalysis;
    AnalysisWindow()->SetMax(View->PointX(newEnd));
    View->AnalysisWindowChange(AnalysisWindow(), false);
    View->AnalysisWindowAfterChange(AnalysisWindow(), false);
    EXPECT_EQ(View->GetEndChannel(AnalysisKind::Anisotropy, "Total"), newEnd);
    Analyze();
    log.clear();
    for (const std::string& line : Services.Lines) log += line + "\n";
    ASSERT_TRUE(Container->Analyzed) << log;
    EXPECT_DOUBLE_EQ(Container->FindParameter("phi1")->RightMargin, 1000);
    EXPECT_NEAR(Container->FindParameter("phi1")->Value, Rotation, 0.05 * Rotation);
    EXPECT_EQ(ds.StartChannelForAnalysis, oldStart);
    EXPECT_EQ(ds.GetEndChannelForAnalysis(), newEnd);
    ASSERT_EQ(Series("Theoretical decays")->Count(), newEnd - oldStart + 1);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->XValue(Series("Theoretical decays")->Count() - 1), ds.Time[newEnd]);
    EXPECT_DOUBLE_EQ(AnalysisWindow()->GetMax(), ds.Time[newEnd]);
}

TEST_F(DcviewFitTest, PropertyEditsRebuildTheParametersAndRegenerateTheSlidingUnits)
{
    TDataUnit* sliding = Experiment->AddDataUnit(AnalysisKind::Anisotropy, "Window 1");
    TDataContainer* slidingTotal = sliding->AddContainer("Total");
    TDataContainer* slidingChannel = sliding->AddContainer("Channel1");
    Analyze();
    ASSERT_TRUE(Container->Analyzed);
    slidingTotal->Analyzed = true;
    slidingChannel->Analyzed = true;
    ASSERT_TRUE(View->Attached());

    // A parameter of the initial unit: the same container of every unit of
    // the kind loses its result, the others keep theirs.
    TypeIntoCell(Grid("ParametersGrid"), pcMaximum, 1, "0.45");
    EXPECT_FALSE(Container->Analyzed);
    EXPECT_FALSE(slidingTotal->Analyzed);
    EXPECT_TRUE(slidingChannel->Analyzed);
    EXPECT_TRUE(Host->Called("ResetDependenceCharts 2"));

    gui::TMoxStringGrid* properties = Grid("PropertiesGrid");
    int countRow = -1;
    for (int row = 1; row < properties->RowCount(); ++row)
        if (properties->Cells(0, row) == "ExponentsCount") countRow = row;
    ASSERT_GT(countRow, 0);
    const int rowsBefore = Grid("ParametersGrid")->RowCount();

    // Refused by the property: its own warning, the cell restored, nothing else.
    TMessageRecorder boxes;
    TypeIntoCell(properties, 1, countRow, "11");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text.rfind("The value is invalid!\nIt should be between ", 0), 0u) << boxes.Boxes[0].Text;
    EXPECT_EQ(properties->Cells(1, countRow), "1");
    // Not a number: the conversion's message, the cell restored.
    TypeIntoCell(properties, 1, countRow, "two");
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(properties->Cells(1, countRow), "1");
    EXPECT_FALSE(View->SlidingParametersStale());

    // Two terms: more parameters, and the sliding units follow on leaving.
    // The window kept in the view lies wholly past the fitted one: the data
    // set takes it for the new starting values.
    View->SetStartChannel(AnalysisKind::Anisotropy, "Total", 70);
    View->SetEndChannel(AnalysisKind::Anisotropy, "Total", 100);
    TypeIntoCell(properties, 1, countRow, "2");
    EXPECT_EQ(Container->DataSet->StartChannelForAnalysis, 70);
    EXPECT_EQ(Container->DataSet->GetEndChannelForAnalysis(), 100);
    QApplication::processEvents();
    EXPECT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(properties->Cells(1, countRow), "2");
    EXPECT_GT(Grid("ParametersGrid")->RowCount(), rowsBefore);
    EXPECT_TRUE(View->SlidingParametersStale());
    EXPECT_TRUE(View->Attached());
    EXPECT_TRUE(Host->Called("BuildDependenceSeries 2"));
    const int parameters = View->ShownParameterCount();
    View->ClearView();
    EXPECT_FALSE(View->SlidingParametersStale());
    EXPECT_EQ(Host->Lines, (std::vector<std::string>{"Generating parameters of sliding data units...", "done."}));
    EXPECT_EQ(Container->GetParametersCount(), parameters);
    EXPECT_EQ(slidingTotal->GetParametersCount(), parameters);
}
