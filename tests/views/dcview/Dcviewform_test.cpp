// The data-container view offscreen over containers built in the test: what
// it shows, and edits through the real grid and the analysis-window marker.

#include <QGroupBox>
#include <QToolButton>

#include "SysLib/Conversions.h"
#include "Dcviewfixture.h"
#include "Guitestmain.h"
#include "components/Markers.h"
#include "gui/Chart.h"

using views::pcCILeft;
using views::pcFixed;
using views::pcMaximum;
using views::pcMinimum;
using views::pcValue;

TEST_F(DcviewFixture, AContainerOnlyInChannel2IsShownWhateverButtonWasDown)
{
    TDataUnit* unit = Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial");
    AddContainer(unit, "Channel2");
    Button("TotalBtn")->setChecked(true);
    Show(AnalysisKind::Fluorescence, 0);
    EXPECT_FALSE(Button("TotalBtn")->isEnabled());
    EXPECT_FALSE(Button("ParallelBtn")->isEnabled());
    EXPECT_TRUE(Button("PerpendicularBtn")->isEnabled());
    EXPECT_TRUE(Button("PerpendicularBtn")->isChecked());
    EXPECT_EQ(View->ContainerName(), "Channel2");
    EXPECT_EQ(View->windowTitle(), "Analysis info - DataSet_Initial");
    EXPECT_TRUE(Named<QWidget>(*View, "LeftPanel")->isEnabled());
    // No model: nothing to list.
    EXPECT_EQ(Grid("ParametersGrid")->Cells(0, 0), "View is disabled.");
    EXPECT_FALSE(Grid("ParametersGrid")->isEnabled());

    // No selected item: the window empties without a message.
    TMessageRecorder boxes;
    Host->Selected[1] = -1;
    View->ShowSelectedUnit();
    EXPECT_TRUE(View->ContainerName().empty());
    EXPECT_FALSE(Button("PerpendicularBtn")->isEnabled());
    EXPECT_FALSE(Named<QWidget>(*View, "LeftPanel")->isEnabled());
    EXPECT_EQ(Grid("ParametersGrid")->Cells(0, 0), "View is disabled.");
    EXPECT_FALSE(Grid("ParametersGrid")->isEnabled());
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(DcviewFixture, LogXIsReleasedAndDisabledForDecays)
{
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_Initial"), "Total");
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total");
    Show(AnalysisKind::Autocorrelation, 0);
    ASSERT_TRUE(Button("LogXModeBtn")->isEnabled());
    QTest::mouseClick(Button("LogXModeBtn"), Qt::LeftButton);
    EXPECT_TRUE(Button("LogXModeBtn")->isChecked());
    // Time 0 is channel 0, which a correlation curve never draws; every
    // other point is on the logarithmic axis.
    EXPECT_EQ(Series("Experimental decays")->Count(), 63);
    EXPECT_DOUBLE_EQ(Series("Experimental decays")->XValue(0), 0.0);  // log10(1)
    Show(AnalysisKind::Fluorescence, 0);
    EXPECT_FALSE(Button("LogXModeBtn")->isChecked());
    EXPECT_FALSE(Button("LogXModeBtn")->isEnabled());
    EXPECT_EQ(DecaysBox()->title(), "Fluorescence decays:");
    Show(AnalysisKind::Autocorrelation, 0);
    EXPECT_TRUE(Button("LogXModeBtn")->isEnabled());
    EXPECT_FALSE(Button("LogXModeBtn")->isChecked());
    EXPECT_EQ(DecaysBox()->title(), "Autocorrelation:");
}

TEST_F(DcviewFixture, CurvesAndResidualsAreChartedOverTheAnalysedChannels)
{
    TDataContainer* decay =
        AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total", 64, 10, 40);
    TDataContainer* correlation =
        AddContainer(Experiment->AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_Initial"), "Total", 64, 0, 30);
    Show(AnalysisKind::Fluorescence, 0);
    const TFluorDataSet& ds = *decay->DataSet;
    ASSERT_EQ(Series("Experimental decays")->Count(), 64);
    EXPECT_DOUBLE_EQ(Series("Experimental decays")->YValue(5), ds.Experiment[ccTotal][5]);
    ASSERT_EQ(Series("Theoretical decays")->Count(), 31);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->XValue(0), 10);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->YValue(0), ds.ThTotal[0]);
    ASSERT_EQ(Series("Residuals")->Count(), 31);
    EXPECT_DOUBLE_EQ(Series("Residuals")->YValue(1), -0.5);
    // The residual autocorrelation holds lags 1 .. 14 of the 31 channels.
    ASSERT_EQ(Series("Residuals autocorrelation")->Count(), 14);
    EXPECT_DOUBLE_EQ(Series("Residuals autocorrelation")->XValue(0), 11);
    EXPECT_DOUBLE_EQ(Series("Residuals autocorrelation")->YValue(0), ds.CTotal[1]);
    EXPECT_EQ(FitCriterionMemo()->text().toStdString(), FormatNumber3(1.2345));
    // Log Y: the decay in decades, the residuals as they are.
    QTest::mouseClick(Button("LogModeBtn"), Qt::LeftButton);
    EXPECT_NEAR(Series("Experimental decays")->YValue(0), std::log10(ds.Experiment[ccTotal][0]), 1e-12);
    EXPECT_DOUBLE_EQ(Series("Residuals")->YValue(1), -0.5);
    QTest::mouseClick(Button("LogModeBtn"), Qt::LeftButton);

    // A correlation analysed from channel 0 skips lag 0 in the fit arrays too.
    Show(AnalysisKind::Autocorrelation, 0);
    const TFluorDataSet& cs = *correlation->DataSet;
    ASSERT_EQ(Series("Experimental decays")->Count(), 63);
    EXPECT_DOUBLE_EQ(Series("Experimental decays")->XValue(0), 1);
    ASSERT_EQ(Series("Theoretical decays")->Count(), 30);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->XValue(0), 1);
    EXPECT_DOUBLE_EQ(Series("Theoretical decays")->YValue(0), cs.ThTotal[1]);

    // Not analysed: the data alone.
    decay->Analyzed = false;
    Show(AnalysisKind::Fluorescence, 0);
    EXPECT_EQ(Series("Experimental decays")->Count(), 64);
    EXPECT_EQ(Series("Theoretical decays")->Count(), 0);
    EXPECT_EQ(Series("Residuals")->Count(), 0);
    EXPECT_TRUE(FitCriterionMemo()->text().isEmpty());
}

// A unit as a generation leaves it has its measured curve and no model,
// residual or weight arrays: the view charts the curve and no fit series,
// also for a container marked analysed.
TEST_F(DcviewFixture, AGeneratedUnitWithoutModelArraysShowsItsMeasuredCurve)
{
    TDataContainer* container =
        Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial")->AddContainer("Total");
    TFluorDataSet& ds = *container->DataSet;
    ds.SetChannelsCount(64);
    ds.SetEndChannelForAnalysis(40);
    ds.SetStartChannelForAnalysis(10);
    ds.AllocateMeasuredArrays();
    for (int i = 0; i < 64; ++i) {
        ds.Time[i] = i;
        ds.Experiment[ccTotal][i] = 1000 * std::exp(-i / 10.0) + 1;
    }
    for (bool analysed : {false, true}) {
        SCOPED_TRACE(analysed ? "marked analysed" : "not analysed");
        container->Analyzed = analysed;
        Show(AnalysisKind::Fluorescence, 0);
        ASSERT_EQ(Series("Experimental decays")->Count(), 64);
        EXPECT_DOUBLE_EQ(Series("Experimental decays")->YValue(5), ds.Experiment[ccTotal][5]);
        EXPECT_EQ(Series("Background")->Count(), 64);
        for (const gui::TChartSeries* series : {Series("Theoretical decays"), Series("Residuals"),
                                                Series("Residuals autocorrelation"), Series("Scatter(reference)")})
            EXPECT_EQ(series->Count(), 0);
    }
}
TEST_F(DcviewFixture, ParameterEditsOfASlidingUnitAreCheckedRevertedAndWrittenBack)
{
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total");
    TDataUnit* sliding = Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 1");
    TDataContainer* container = AddContainer(sliding, "Total");
    TDataContainer* neighbour = AddContainer(sliding, "Channel1");
    TDataContainer* initial = Experiment->GetDataUnit(AnalysisKind::Fluorescence, 0)->FindContainer("Total");
    TParameter* tau = AddParameter(container, "tau1", 2.123456, 0.5, 10);
    AddParameter(container, "A1", 300, 0, 1.7e308);
    Show(AnalysisKind::Fluorescence, 1);
    gui::TMoxStringGrid* grid = Grid("ParametersGrid");
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(1, 1), "tau1");
    EXPECT_EQ(grid->Cells(pcValue, 1).toStdString(), FormatNumber3(2.123456));
    EXPECT_EQ(grid->Cells(pcMinimum, 1).toStdString(), FormatNumber3(0.5));
    EXPECT_EQ(grid->Cells(pcFixed, 1), "false");
    // The confidence-interval columns follow the CI button.
    EXPECT_TRUE(grid->IsHiddenColumn(pcCILeft));
    EXPECT_FALSE(grid->IsHiddenColumn(pcMaximum));

    TMessageRecorder boxes;
    // A Minimum above the value: refused with the message, the cell restored.
    TypeIntoCell(grid, pcMinimum, 1, "3");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Minimum must be less than Value");
    EXPECT_EQ(boxes.Beeps, 1);
    EXPECT_EQ(grid->Cells(pcMinimum, 1).toStdString(), FormatNumber3(0.5));
    EXPECT_DOUBLE_EQ(tau->LeftMargin, 0.5);
    EXPECT_TRUE(container->Analyzed);

    // No number at all: the conversion's message, the cell restored.
    TypeIntoCell(grid, pcMaximum, 1, "ten");
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[1].Text, "'ten' is not a valid floating point value");
    EXPECT_EQ(grid->Cells(pcMaximum, 1).toStdString(), FormatNumber3(10));

    // The shown text typed again changes nothing, although it is rounded.
    TypeIntoCell(grid, pcValue, 1, QString::fromStdString(FormatNumber3(2.123456)));
    EXPECT_DOUBLE_EQ(tau->Value, 2.123456);
    EXPECT_TRUE(container->Analyzed);
    EXPECT_TRUE(Host->Calls.empty());

    // A real change is written back and drops this container's result only.
    TypeIntoCell(grid, pcValue, 1, "2.5");
    EXPECT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(tau->Value, 2.5);
    EXPECT_FALSE(container->Analyzed);
    EXPECT_TRUE(neighbour->Analyzed);
    EXPECT_TRUE(initial->Analyzed);
    EXPECT_EQ(Host->Images[std::make_pair(1, 1)], 0);
    EXPECT_TRUE(Host->Called("UpdateDependenceCharts 1 Window 1"));
    EXPECT_TRUE(Host->Called("MarkSelectedUnit 1"));
    EXPECT_FALSE(Host->Called("ResetDependenceCharts 1"));
    EXPECT_EQ(Series("Theoretical decays")->Count(), 0);
    EXPECT_TRUE(FitCriterionMemo()->text().isEmpty());

    // The flag columns use the false/true list.
    TypeIntoCell(grid, pcFixed, 2, "true");
    EXPECT_TRUE(container->GetParameter(1)->Fixed);
    EXPECT_EQ(grid->Cells(pcFixed, 2), "true");
    // Name and icon columns cannot be typed into.
    grid->SetCurrentCell(1, 1);
    EXPECT_FALSE(grid->ShowEditor());

    // The results of the parameter stay with the container after leaving it.
    View->ClearView();
    EXPECT_DOUBLE_EQ(container->FindParameter("tau1")->Value, 2.5);
    EXPECT_EQ(grid->Cells(0, 0), "View is disabled.");
    EXPECT_FALSE(grid->isEnabled());
}

TEST_F(DcviewFixture, DraggingTheWindowStoresChannelsAndReleasingClearsTheKind)
{
    TDataUnit* initialUnit = Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial");
    AddContainer(initialUnit, "Total");
    AddContainer(initialUnit, "Channel1");
    TDataUnit* sliding = Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 1");
    AddContainer(sliding, "Total");
    AddContainer(sliding, "Channel1");
    TDataContainer* otherKind =
        AddContainer(Experiment->AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_Initial"), "Total");
    View->SetStartChannel(AnalysisKind::Fluorescence, "Total", 10);
    View->SetEndChannel(AnalysisKind::Fluorescence, "Total", 40);
    Show(AnalysisKind::Fluorescence, 1);
    TInterval* window = AnalysisWindow();
    ASSERT_TRUE(window->Displayed());
    EXPECT_DOUBLE_EQ(window->GetMin(), 10);
    EXPECT_DOUBLE_EQ(window->GetMax(), 40);

    // The markers editor's way: a Min between points 10 and 11 and a Max
    // between them store 11 and 10 (each with the other end further out).
    window->SetMin(10.5);
    View->AnalysisWindowChange(window, true);
    EXPECT_EQ(View->GetStartChannel(AnalysisKind::Fluorescence, "Total"), 11);
    View->SetStartChannel(AnalysisKind::Fluorescence, "Total", 2);
    window->SetInterval(2, 10.5);
    View->AnalysisWindowChange(window, false);
    EXPECT_EQ(View->GetEndChannel(AnalysisKind::Fluorescence, "Total"), 10);
    View->SetEndChannel(AnalysisKind::Fluorescence, "Total", 40);
    View->ShowAnalysisWindow(10, 40);

    // A real drag of the left marker to the right, then its release.
    Chart("IntensityPlaneWindow")->Repaint();
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    const QPoint tip(window->width() / 2, window->height() / 2);
    guitest::Drag(window, Qt::LeftButton, tip, tip + QPoint(40, 0));
    QApplication::processEvents();
    const int start = View->GetStartChannel(AnalysisKind::Fluorescence, "Total");
    EXPECT_GT(start, 10);
    EXPECT_LE(start, 40);
    std::vector<double> xs(64);
    for (int i = 0; i < 64; ++i) xs[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(start, views::PointOfX(xs, window->GetMin(), true));
    for (TDataUnit* unit : {initialUnit, sliding})
        for (const char* name : {"Total", "Channel1"}) EXPECT_FALSE(unit->FindContainer(name)->Analyzed) << name;
    EXPECT_TRUE(otherKind->Analyzed);
    EXPECT_EQ(Host->Images[std::make_pair(1, 0)], 0);
    EXPECT_EQ(Host->Images[std::make_pair(1, 1)], 0);
    EXPECT_TRUE(Host->Called("ResetDependenceCharts 1"));
}

TEST_F(DcviewFixture, TheWindowOfACorrelationKeepsItsStartBeforeItsEnd)
{
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_Initial"), "Total", 64, 1, 40);
    View->SetStartChannel(AnalysisKind::Autocorrelation, "Total", 1);
    View->SetEndChannel(AnalysisKind::Autocorrelation, "Total", 6);
    Show(AnalysisKind::Autocorrelation, 0);
    TInterval* window = AnalysisWindow();
    // Channel 6 is point 5; the left marker moved onto it.
    EXPECT_DOUBLE_EQ(window->GetMax(), View->PointX(5));
    window->SetMin(window->GetMax());
    View->AnalysisWindowChange(window, true);
    View->AnalysisWindowAfterChange(window, true);
    EXPECT_EQ(View->GetStartChannel(AnalysisKind::Autocorrelation, "Total"), 6);
    EXPECT_LE(View->GetStartChannel(AnalysisKind::Autocorrelation, "Total"),
              View->GetEndChannel(AnalysisKind::Autocorrelation, "Total"));
    // The next fit can take that window.
    TFluorDataSet& ds = *Experiment->GetDataUnit(AnalysisKind::Autocorrelation, 0)->FindContainer("Total")->DataSet;
    EXPECT_NO_THROW(ds.SetStartChannelForAnalysis(View->GetStartChannel(AnalysisKind::Autocorrelation, "Total")));
    EXPECT_NO_THROW(ds.SetEndChannelForAnalysis(View->GetEndChannel(AnalysisKind::Autocorrelation, "Total")));
}

TEST_F(DcviewFixture, RegeneratingWithASingleUnitReportsOnlyStartAndEnd)
{
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total");
    Show(AnalysisKind::Fluorescence, 0);
    Host->Lines = {"old"};
    View->RegenerateSlidingParameters();
    EXPECT_EQ(Host->Lines, (std::vector<std::string>{"Generating parameters of sliding data units...", "done."}));
    EXPECT_TRUE(Host->Called("UpdateCommandStates(busy)"));
    EXPECT_TRUE(View->isEnabled());

    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 1"), "Total");
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 2"), "Total");
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 3"), "Total");
    View->RegenerateSlidingParameters();
    EXPECT_EQ(Host->Lines, (std::vector<std::string>{"Generating parameters of sliding data units...", "done."}));
}

// The Stop of an earlier command does not stop this one: the windows get
// the initial unit's margins.
TEST_F(DcviewFixture, RegeneratingAfterAStoppedCommandCopiesTheInitialParameters)
{
    AddParameter(AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total"), "tau1",
                 2, 0.5, 9);
    TParameter* window = AddParameter(
        AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 1"), "Total"), "tau1", 3, 0, 100);
    Show(AnalysisKind::Fluorescence, 0);
    Experiment->Stop();
    View->RegenerateSlidingParameters();
    EXPECT_EQ(window->LeftMargin, 0.5);
    EXPECT_EQ(window->RightMargin, 9);
    EXPECT_EQ(window->Value, 3);
    EXPECT_EQ(Host->Lines.back(), "done.");
}

TEST_F(DcviewFixture, ScatterIsNormalisedAndShiftedByDeltaAndBackgroundScaledByGamma)
{
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total");
    TDataContainer* container = AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 1"), "Total");
    TFluorDataSet& ds = *container->DataSet;
    ds.SetConvolution(true);
    ds.SetBackground(true);
    ds.AllocateArrays();
    for (int i = 0; i < 64; ++i) {
        ds.ScatterCurve[i] = i == 20 ? 50.0 : (i == 21 ? 25.0 : 0.0);
        ds.BackgroundCurve[i] = 2.0;
    }
    AddParameter(container, "Delta", 2.5, -10, 10);
    AddParameter(container, "Gamma", 3, 0, 100);
    Show(AnalysisKind::Fluorescence, 1);
    // The largest decay value (channel 0) over the largest scatter value.
    const double factor = ds.Experiment[ccTotal][0] / 50.0;
    EXPECT_DOUBLE_EQ(View->ScatterFactor(), factor);
    ASSERT_TRUE(Button("CompoundViewBtn")->isEnabled());
    ASSERT_EQ(Series("Scatter(reference)")->Count(), 64);
    // Moved by 2.5 channels: the peak of channel 20 is shared by channels 22 and 23.
    const std::vector<double> shifted = views::ShiftedCurve(ds.ScatterCurve, 64, 2.5);
    for (int i = 0; i < 64; ++i) EXPECT_DOUBLE_EQ(Series("Scatter(reference)")->YValue(i), factor * shifted[i]) << i;
    EXPECT_DOUBLE_EQ(Series("Scatter(reference)")->YValue(22), factor * 25.0);
    EXPECT_DOUBLE_EQ(Series("Background")->YValue(10), 6.0);

    // "Norm" released: the scatter as measured, unshifted until the next full drawing.
    QTest::mouseClick(Button("CompoundViewBtn"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Series("Scatter(reference)")->YValue(20), 50.0);
    EXPECT_DOUBLE_EQ(Series("Scatter(reference)")->YValue(22), 0.0);
    QTest::mouseClick(Button("LogModeBtn"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Series("Scatter(reference)")->YValue(22), std::log10(25.0));
    EXPECT_DOUBLE_EQ(Series("Scatter(reference)")->YValue(0), 0.0);  // no value: drawn at 0

    View->SetStartChannel(AnalysisKind::Fluorescence, "Total", 10);
    View->SetEndChannel(AnalysisKind::Fluorescence, "Total", 40);
    View->ShowAnalysisWindow(10, 40);
    QApplication::processEvents();
    const QImage picture = View->grab().toImage();
    guitest::SavePicture(picture, "dcview_decay_log.png");
    const QRect decays(Chart("IntensityPlaneWindow")->mapTo(View.get(), QPoint(0, 0)),
                       Chart("IntensityPlaneWindow")->size());
    EXPECT_GT(guitest::CountPixels(picture, decays, Qt::blue, 60), 10);
    EXPECT_GT(guitest::CountPixels(picture, decays, Qt::cyan, 100), 10);

    View->ClearView();
    QApplication::processEvents();
    guitest::SavePicture(View->grab().toImage(), "dcview_empty.png");
}

TEST_F(DcviewFixture, InterArrivalTimesAreDrawnAsAHistogramWithoutAFit)
{
    Experiment->AddDataUnit(AnalysisKind::IATD, "DataSet_Initial");
    TDataContainer* container = AddContainer(Experiment->AddDataUnit(AnalysisKind::IATD, "Window 1"), "Total");
    AddParameter(container, "tau1", 2, 0, 10);
    Show(AnalysisKind::IATD, 1);
    EXPECT_EQ(DecaysBox()->title(), "IATD:");
    EXPECT_EQ(View->MainSeries(), Series("IATD"));
    EXPECT_EQ(Series("IATD")->Count(), 64);
    EXPECT_EQ(Series("Experimental decays")->Count(), 0);
    EXPECT_EQ(Series("Theoretical decays")->Count(), 0);
    EXPECT_EQ(Series("Residuals")->Count(), 0);
    EXPECT_EQ(Grid("ParametersGrid")->RowCount(), 2);
    EXPECT_FALSE(Grid("ParametersGrid")->isEnabled());
    EXPECT_TRUE(Button("LogXModeBtn")->isEnabled());
    EXPECT_EQ(AnalysisKindFromNumber(9), std::nullopt);
}

TEST_F(DcviewFixture, TheContainerButtonsSwitchTheShownContainer)
{
    TDataUnit* unit = Experiment->AddDataUnit(AnalysisKind::Fluorescence, "Window 1");
    Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial");
    AddContainer(unit, "Total");
    TDataContainer* channel = AddContainer(unit, "Channel1", 32, 2, 20);
    Show(AnalysisKind::Fluorescence, Experiment->IndexOfDataUnit(AnalysisKind::Fluorescence, unit));
    EXPECT_EQ(View->ContainerName(), "Total");
    EXPECT_EQ(Series("Experimental decays")->Count(), 64);
    QTest::mouseClick(Button("ParallelBtn"), Qt::LeftButton);
    EXPECT_EQ(View->ContainerName(), "Channel1");
    EXPECT_EQ(View->CurrentContainer(), channel);
    EXPECT_EQ(Series("Experimental decays")->Count(), 32);
    EXPECT_FALSE(Button("PerpendicularBtn")->isEnabled());
    // The window of each pair is its own.
    View->SetStartChannel(AnalysisKind::Fluorescence, "Channel1", 3);
    View->SetEndChannel(AnalysisKind::Fluorescence, "Channel1", 9);
    View->ShowAnalysisWindow(3, 9);
    EXPECT_DOUBLE_EQ(AnalysisWindow()->GetMin(), 3);
    EXPECT_DOUBLE_EQ(AnalysisWindow()->GetMax(), 9);
    EXPECT_EQ(View->GetStartChannel(AnalysisKind::Fluorescence, "Total"), 0);
}

// A fitted parameter that ended on a margin found its optimum beyond it: its
// value and that margin are tinted and say so, for an analysed container
// only, for the parameters the fit named (F1, which a model computes from
// the others, is on its margin without being fitted) and not for a
// parameter the user fixed there. The anisotropy curve is r, not counts.
TEST_F(DcviewFixture, AParameterOnAMarginIsMarkedAndTheAnisotropyAxisSaysR)
{
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial"), "Total");
    TDataContainer* window = AddContainer(Experiment->AddDataUnit(AnalysisKind::Anisotropy, "Window 1"), "Total");
    AddParameter(window, "r1", -0.2, -0.2, 0.4);
    AddParameter(window, "phi1", 10, 0, 10);
    AddParameter(window, "r_inf", 0.1, -0.2, 0.4);
    AddParameter(window, "phi2", 0, 0, 10000)->Fixed = true;
    AddParameter(window, "F1", 1, 0, 1);
    window->EndedOnMargin = {"r1", "phi1", "phi2"};
    Show(AnalysisKind::Anisotropy, 1);
    gui::TMoxStringGrid* grid = Grid("ParametersGrid");
    ASSERT_EQ(grid->RowCount(), 6);
    auto tinted = [grid](int col, int row) { return grid->item(row, col)->background().style() != Qt::NoBrush; };
    const struct {
        int row;
        bool value, minimum, maximum;
        const char* hint;
    } rows[] = {{1, true, true, false, "r1 ended on its Minimum (-0.200): the fit's optimum lies beyond it."},
                {2, true, false, true, "phi1 ended on its Maximum (10.000): the fit's optimum lies beyond it."},
                {3, false, false, false, ""},
                {4, false, false, false, ""},
                {5, false, false, false, ""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(tinted(pcValue, r.row), r.value);
        EXPECT_EQ(tinted(pcMinimum, r.row), r.minimum);
        EXPECT_EQ(tinted(pcMaximum, r.row), r.maximum);
        EXPECT_EQ(grid->item(r.row, pcValue)->toolTip().toStdString(), r.hint);
    }
    EXPECT_EQ(Chart("IntensityPlaneWindow")->LeftAxis()->Title(), "r");
    guitest::SavePicture(View->grab().toImage(), QStringLiteral("dcview_margin_marks.png"));

    // Not analysed (the fit's result dropped): nothing to mark.
    window->Analyzed = false;
    Show(AnalysisKind::Anisotropy, 0);
    Show(AnalysisKind::Anisotropy, 1);
    for (int col : {pcValue, pcMinimum, pcMaximum}) EXPECT_FALSE(tinted(col, 1)) << col;
    EXPECT_TRUE(grid->item(1, pcValue)->toolTip().isEmpty());

    // Other kinds keep their counts.
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total");
    Show(AnalysisKind::Fluorescence, 0);
    EXPECT_EQ(Chart("IntensityPlaneWindow")->LeftAxis()->Title(), "Counts");
}

// The residual autocorrelation never reaches above 1, and its scale ends at
// 1 however far below its points stay. Undoing a zoom of any chart of the
// view (a drag up-left; "Default view" and Customize Chart's OK undo it
// too) ranges every chart from its points anew: the autocorrelation's end
// used to drop to just above its highest point there.
TEST_F(DcviewFixture, TheResidualAutocorrelationEndsAt1AlsoAfterAZoomIsUndone)
{
    // Lags 1 .. 14 of 1 / (k + 1): at most 0.5.
    AddContainer(Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"), "Total");
    Show(AnalysisKind::Fluorescence, 0);
    const gui::TChartAxis* scale = Chart("CorrelationPlaneWindow")->LeftAxis();
    ASSERT_EQ(Series("Residuals autocorrelation")->MaxYValue(), 0.5);
    EXPECT_EQ(scale->Maximum(), 1.0);
    const double lowest = scale->Minimum();
    EXPECT_LE(lowest, Series("Residuals autocorrelation")->MinYValue());

    for (const char* name : {"IntensityPlaneWindow", "ResidualsPlaneWindow", "CorrelationPlaneWindow"}) {
        SCOPED_TRACE(name);
        gui::TChart* chart = Chart(name);
        const QRect plot = chart->ChartRect();
        const QPoint from = plot.center() - QPoint(plot.width() / 4, plot.height() / 4);
        guitest::Drag(chart, Qt::LeftButton, from, plot.center());
        ASSERT_TRUE(chart->Zoomed());
        guitest::Drag(chart, Qt::LeftButton, plot.center(), from);
        ASSERT_FALSE(chart->Zoomed());
        EXPECT_EQ(scale->Maximum(), 1.0);
        EXPECT_DOUBLE_EQ(scale->Minimum(), lowest);
    }
}
