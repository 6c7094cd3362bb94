// A parameter fixed at its own fitted value and the unit fitted again, on a
// real single-molecule measurement through the real main window and the real
// plug-ins of the build's Lib/: imported with the wizard, the initial unit
// generated and fitted from the model's guesses with the Run menu's
// commands, the parameter's Fixed cell changed while the analysis-info window
// shows the unit (the edit the window's grid makes), and the unit fitted
// again.

#include <gtest/gtest.h>

#include <QListWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Gridtyping.h"
#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Slidingfixture.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Thmodel.h"
#include "framework/Analysiskinds.h"
#include "gui/Moxstringgrid.h"
#include "views/rules/Analysiswindow.h"

namespace {

// Where a fit ended: the multinomial deviance 2 Σ y ln(y / f) over the
// compared channels with y and f above 0, and how many there are; the
// model's curves start at the window, the measured ones at channel 0.
struct TFitEnd {
    double Deviance = 0;
    int Channels = 0;
};

TFitEnd FitEnd(const TFluorDataSet& ds, bool polarised)
{
    TFitEnd end;
    const int offset = std::max(ds.CriterionStartChannel - ds.StartChannelForAnalysis, 0);
    const auto add = [&](const double* measured, const double* model) {
        for (int i = offset; i < ds.AnalysedChannelsCount; ++i) {
            const double y = measured[ds.StartChannelForAnalysis + i];
            const double f = model[i];
            if (y > 0 && f > 0) {
                end.Deviance += 2 * y * std::log(y / f);
                ++end.Channels;
            }
        }
    };
    if (polarised) {
        add(ds.Experiment[ccParallel], ds.ThParallel);
        add(ds.Experiment[ccPerpendicular], ds.ThPerpendicular);
    } else {
        add(ds.Experiment[ccTotal], ds.ThTotal);
    }
    return end;
}

class FixedRefitTest : public TSlidingFixture {
protected:
    FixedRefitTest(const char* model, AnalysisKind kind, const char* generate)
        : TSlidingFixture(model, false), Kind(kind), Generate(generate)
    {
    }

    // The initial unit generated and fitted, then shown in the analysis-info
    // window, which lets the model hold its container "Total".
    void FitInitialUnit(const char* binTime)
    {
        Import("1.35E-8", "4096", binTime);
        TExperiment& e = *Form->Experiment();
        Command(*Form, Generate)->trigger();
        ASSERT_EQ(e.GetDataUnitsCount(Kind), 1);
        Form->ListViewOfAnalysisType(Kind)->setCurrentRow(0);
        Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
        Unit = e.GetDataUnit(Kind, 0);
        Container = Unit->FindContainer("Total");
        ASSERT_NE(Container, nullptr);
        ASSERT_TRUE(Container->Analyzed) << ::testing::PrintToString(ProgressLines());
        FirstCriterion = Container->CriterionValue;
        ASSERT_GT(FirstCriterion, 0);
        Model = e.GetModel(Kind, "Total");
        ASSERT_NE(Model, nullptr);
        First = End();
        Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
        ASSERT_TRUE(Named<QWidget>(*Form, "DataContainerViewForm")->isVisible());
    }

    // The Fixed cell of a parameter set or cleared: the unit loses its fit.
    void SetFixed(const char* name, bool fixed)
    {
        TParameter* parameter = Model->ParameterWithName(name);
        ASSERT_NE(parameter, nullptr) << name;
        ASSERT_TRUE(Form->Experiment()->EditParameter(Kind, *Unit, "Total", *parameter, TParameterField::Fixed,
                                                      fixed ? "true" : "false"));
        EXPECT_FALSE(Container->Analyzed);
    }
    // Run > Selected data unit analysis.
    void Refit()
    {
        Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
        for (const rtl::TMessageBoxRequest& box : Boxes.Boxes) ADD_FAILURE() << box.Text;
    }
    TFitEnd End() const { return FitEnd(*Container->DataSet, Model->AnisotropyFit); }
    double Stored(const char* name) const { return Container->FindParameter(name)->Value; }
    bool Said(const std::string& line) const
    {
        const std::vector<std::string> lines = ProgressLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    AnalysisKind Kind;
    const char* Generate;
    TDataUnit* Unit = nullptr;
    TDataContainer* Container = nullptr;
    TTheoreticalModel* Model = nullptr;
    double FirstCriterion = 0;
    TFitEnd First;
};

class FixedAnisotropyRefitTest : public FixedRefitTest {
protected:
    FixedAnisotropyRefitTest()
        : FixedRefitTest("Models/Anisotropy.so", AnalysisKind::Anisotropy, "GenerateInitialADMenuItem")
    {
    }
};

class FixedCorrelationRefitTest : public FixedRefitTest {
protected:
    FixedCorrelationRefitTest()
        : FixedRefitTest("Models/Mirrel.so", AnalysisKind::Autocorrelation, "GenerateInitialACMenuItem")
    {
    }
};

}  // namespace

// The first fit holds r_inf for the counts and leaves r1 on its left margin.
// With r_inf fixed the refit holds r1, which the counts then ask for at that
// margin up to rounding: it is placed on the margin itself, and the fit ends
// where the first one did. The criterion is the deviance per degree of
// freedom, and the fixed parameter gives one back. Held a rounding error
// past the margin (-0.200000002), r1 was not shown as on it, and typing its
// Minimum again was refused as above its value.
TEST_F(FixedAnisotropyRefitTest, RInfFixedAtItsFittedValueRefitsToTheSameCriterion)
{
    FitInitialUnit("0.0122");
    ASSERT_TRUE(Said("Ended on a margin: r1 = -0.200 (Minimum)")) << ::testing::PrintToString(ProgressLines());
    ASSERT_GT(First.Channels, 1000);
    const double rInf = Model->ParameterWithName("r_inf")->Value;
    SetFixed("r_inf", true);
    Refit();
    ASSERT_TRUE(Container->Analyzed) << ::testing::PrintToString(ProgressLines());
    EXPECT_EQ(Stored("r_inf"), rInf);
    EXPECT_TRUE(Container->FindParameter("r_inf")->Fixed);
    EXPECT_EQ(Stored("r1"), -0.2);
    // The refit's lines name the parameter it held on the margin.
    EXPECT_TRUE(Said("Ended on a margin: r1 = -0.200 (Minimum)")) << ::testing::PrintToString(ProgressLines());

    const TFitEnd refit = End();
    EXPECT_EQ(refit.Channels, First.Channels);
    EXPECT_NEAR(refit.Deviance, First.Deviance, 1e-6 * First.Deviance);
    const double firstDegrees = First.Deviance / FirstCriterion;
    const double refitDegrees = refit.Deviance / Container->CriterionValue;
    EXPECT_NEAR(refitDegrees - firstDegrees, 1, 1e-3);
    EXPECT_NEAR(Container->CriterionValue * refitDegrees / firstDegrees, FirstCriterion, 1e-6 * FirstCriterion);

    // The analysis-info window marks r1's value and Minimum as on the margin,
    // and takes -0.2 typed as its Minimum.
    auto* grid = Named<gui::TMoxStringGrid>(*Form, "ParametersGrid");
    int row = -1;
    for (int r = 1; r < grid->RowCount(); ++r)
        if (grid->Cells(views::pcName, r) == "r1") row = r;
    ASSERT_GT(row, 0);
    EXPECT_FALSE(grid->item(row, views::pcValue)->toolTip().isEmpty());
    EXPECT_FALSE(grid->item(row, views::pcMinimum)->toolTip().isEmpty());
    EXPECT_TRUE(grid->item(row, views::pcMaximum)->toolTip().isEmpty());
    TypeIntoCell(grid, views::pcMinimum, row, QStringLiteral("-0.2"));
    EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes.front().Text;
    EXPECT_EQ(Model->ParameterWithName("r1")->LeftMargin, -0.2);
}

// bg is fixed from the start; with p1 fixed too no parameter that scales the
// curve is free, and the counts cannot be kept while tau1 moves. The fit
// says so and names them; freeing bg, as it advises, lets the refit keep
// the counts, and the first fit's point is still one it may take.
TEST_F(FixedCorrelationRefitTest, P1FixedWithBgSaysWhichParametersToFree)
{
    FitInitialUnit(nullptr);
    SetFixed("p1", true);
    Refit();
    EXPECT_FALSE(Container->Analyzed);
    EXPECT_TRUE(
        Said("Cannot keep MLE Multinomial normalization: the parameters that scale the model's counts "
             "(bg, p1) are all fixed; clear Fixed on one of them"))
        << ::testing::PrintToString(ProgressLines());

    const double p1 = Model->ParameterWithName("p1")->Value;
    SetFixed("bg", false);
    Refit();
    ASSERT_TRUE(Container->Analyzed) << ::testing::PrintToString(ProgressLines());
    EXPECT_EQ(Stored("p1"), p1);
    // The same number of free parameters: the criteria compare as they are.
    EXPECT_LE(Container->CriterionValue, FirstCriterion * (1 + 1e-6));
    EXPECT_LE(End().Deviance, First.Deviance * (1 + 1e-6));
}
