// Sliding analysis of the autocorrelations of a real single-molecule
// measurement through the real main window and the real plug-ins of the
// build's Lib/: imported with the wizard, generated and fitted with the Run
// menu's commands, with every value the dialogs show by default.
//
// In solution, with two polarised detectors, every window holds three
// autocorrelations (Total, Channel1, Channel2). During the bursts from 28 s
// to 36 s a single channel correlates so strongly that the counts of its
// curve need an amplitude p1 above 10, the right margin the initial unit
// hands every window: those windows cannot keep the multinomial
// normalisation. The progress list must say where the margin can be
// widened, and widened there, every window is fitted.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "Slidingfixture.h"
#include "SysLib/Conversions.h"
#include "Tempfolder.h"
#include "app/rules/Dependencecharts.h"
#include "app/Main.h"
#include "dialogs/rules/Dswizardrules.h"
#include "dialogs/Teskwizard.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "framework/Analysiskinds.h"
#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "gui/Moxstringgrid.h"
#include "rtl/Numbertext.h"
#include "views/rules/Analysiswindow.h"
#include "views/Datacontainerviewformunit.h"

namespace {

const std::string Normalization = "Cannot keep MLE Multinomial normalization: the counts of the data ask for p1 = ";

// The channels the multinomial criterion compares and counts.
struct TCriterionChannels {
    int First;
    int Last;
};

TCriterionChannels CriterionChannels(const TFluorDataSet& ds)
{
    return {std::max(ds.StartChannelForAnalysis, ds.CriterionStartChannel), ds.GetEndChannelForAnalysis()};
}

double Counts(const TFluorDataSet& ds)
{
    const TCriterionChannels c = CriterionChannels(ds);
    double sum = 0;
    for (int i = c.First; i <= c.Last; ++i) sum += ds.Experiment[ccTotal][i];
    return sum;
}

// Σ e^(-t/τ) over the compared lags: the counts of a unit amplitude.
double DecaySum(const TFluorDataSet& ds, double tau)
{
    const TCriterionChannels c = CriterionChannels(ds);
    double sum = 0;
    for (int i = c.First; i <= c.Last; ++i) sum += std::exp(-ds.Time[i] / tau);
    return sum;
}

double Value(const TDataContainer& container, const char* name)
{
    const TParameter* parameter = container.FindParameter(name);
    return parameter == nullptr ? NAN : parameter->Value;
}

class SlidingCorrelationTest : public TSlidingFixture {
protected:
    SlidingCorrelationTest() : TSlidingFixture("Models/Mirrel.so", false) {}

    // The lines written for one container of the last analysis: from its
    // "Analyzing" line to the next empty line.
    std::vector<std::string> LinesOf(const std::string& unit, const std::string& container) const
    {
        const std::vector<std::string> all = ProgressLines();
        std::vector<std::string> lines;
        bool inside = false;
        for (const std::string& line : all) {
            if (line == "Analyzing " + unit + " -> " + container) inside = true;
            if (!inside) continue;
            if (line.empty()) break;
            lines.push_back(line);
        }
        return lines;
    }

    // "unit -> container" of every sliding container not analysed.
    std::vector<std::string> NotAnalysed() const
    {
        std::vector<std::string> names;
        TExperiment& e = *Form->Experiment();
        for (int i = 1; i < e.GetDataUnitsCount(AnalysisKind::Autocorrelation); ++i) {
            TDataUnit* unit = e.GetDataUnit(AnalysisKind::Autocorrelation, i);
            for (int c = 0; c < unit->GetContainersCount(); ++c)
                if (!unit->GetContainer(c)->Analyzed) names.push_back(unit->Name + " -> " + unit->GetContainerName(c));
        }
        return names;
    }
};

}  // namespace

TEST_F(SlidingCorrelationTest, AWindowThatCannotKeepItsNormalisationSaysWhereToWidenTheMargin)
{
    Import();
    TExperiment& e = *Form->Experiment();
    QListWidget* list = Form->ListViewOfAnalysisType(AnalysisKind::Autocorrelation);

    // Initial unit, its fit, the sliding windows with their own guesses.
    Command(*Form, "GenerateInitialACMenuItem")->trigger();
    ASSERT_EQ(e.GetDataUnitsCount(AnalysisKind::Autocorrelation), 1);
    list->setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    TDataUnit* initial = e.GetDataUnit(AnalysisKind::Autocorrelation, 0);
    ASSERT_EQ(initial->GetContainersCount(), 3);
    for (int c = 0; c < 3; ++c) ASSERT_TRUE(initial->GetContainer(c)->Analyzed) << initial->GetContainerName(c);
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    // 62.3 s in windows of 10 s every second.
    ASSERT_EQ(e.GetDataUnitsCount(AnalysisKind::Autocorrelation), 1 + 53);

    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    const std::vector<std::string> failing = {
        "DataSet_28 -> Channel1", "DataSet_29 -> Channel1", "DataSet_30 -> Channel1", "DataSet_31 -> Channel1",
        "DataSet_31 -> Channel2", "DataSet_32 -> Channel1", "DataSet_32 -> Channel2", "DataSet_33 -> Channel1",
        "DataSet_33 -> Channel2", "DataSet_34 -> Channel2", "DataSet_35 -> Channel2", "DataSet_36 -> Channel2"};
    ASSERT_EQ(NotAnalysed(), failing);
    EXPECT_TRUE(Boxes.Boxes.empty());
    // The failures are explained among some 1,700 lines; the last ones count
    // them per container and say where the first ones are.
    const std::vector<std::string> all = ProgressLines();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
              (std::vector<std::string>{
                  "Sliding analysis: 147 of 159 containers analysed, 12 not analysed.", "Total: 53 of 53 analysed.",
                  "Channel1: 47 of 53 analysed, 6 not analysed, the first in DataSet_28, DataSet_29, DataSet_30.",
                  "Channel2: 47 of 53 analysed, 6 not analysed, the first in DataSet_31, DataSet_32, DataSet_33."}));

    // The correlation chart draws no line across the windows that have no
    // fitted value: each keeps its place as a gap (NaN) in every curve of
    // its container, and the line breaks there.
    auto* chart = Named<gui::TChart>(*Form, "TripletLifeTimeDependenceChart");
    auto seriesTitled = [chart](const char* title) -> const gui::TChartSeries* {
        for (int i = 0; i < chart->SeriesCount(); ++i)
            if (chart->Series(i)->Title() == QString::fromLatin1(title)) return chart->Series(i);
        return nullptr;
    };
    std::map<std::string, std::vector<std::string>> failingUnits;
    for (const std::string& name : failing)
        failingUnits[name.substr(name.rfind(' ') + 1)].push_back(name.substr(0, name.find(' ')));
    for (const char* containerName : {"Total", "Channel1", "Channel2"}) {
        SCOPED_TRACE(containerName);
        const gui::TChartSeries* tau = seriesTitled(("tau1 (" + std::string(containerName) + ")").c_str());
        ASSERT_NE(tau, nullptr);
        ASSERT_EQ(tau->Count(), 53);
        for (int i = 1; i <= 53; ++i) {
            const TDataUnit* unit = e.GetDataUnit(AnalysisKind::Autocorrelation, i);
            const TDataContainer* container = unit->FindContainer(containerName);
            double mid = 0;
            ASSERT_TRUE(ContainerMidTime(*container, mid));
            EXPECT_EQ(tau->XValue(i - 1), mid) << unit->Name;
            const auto& names = failingUnits[containerName];
            const bool gap = std::find(names.begin(), names.end(), unit->Name) != names.end();
            if (gap) {
                EXPECT_TRUE(std::isnan(tau->YValue(i - 1))) << unit->Name;
            } else {
                EXPECT_EQ(tau->YValue(i - 1), Value(*container, "tau1")) << unit->Name;
            }
        }
    }
    // Drawn: no blue (Channel1) in the pixel columns inside its gap.
    const gui::TChartSeries* channel1 = seriesTitled("tau1 (Channel1)");
    const std::vector<std::string>& gap1 = failingUnits["Channel1"];
    double gapFrom = 0, gapTo = 0;
    ContainerMidTime(*e.FindDataUnit(AnalysisKind::Autocorrelation, gap1.front())->FindContainer("Channel1"), gapFrom);
    ContainerMidTime(*e.FindDataUnit(AnalysisKind::Autocorrelation, gap1.back())->FindContainer("Channel1"), gapTo);
    const QImage plot = chart->ToImage();
    guitest::SavePicture(plot, QStringLiteral("sliding_correlation_gaps.png"));
    const QRect inside(chart->BottomAxis()->CalcPosValue(gapFrom), chart->ChartRect().top(),
                       chart->BottomAxis()->CalcPosValue(gapTo) - chart->BottomAxis()->CalcPosValue(gapFrom) + 1,
                       chart->ChartRect().height());
    ASSERT_GT(inside.width(), 10);
    EXPECT_EQ(guitest::CountPixels(plot, inside, channel1->Color(), 30), 0);
    // Elsewhere the line is drawn.
    EXPECT_GT(guitest::CountPixels(plot, chart->ChartRect(), channel1->Color(), 30), 50);

    // "Export to ASCII file": the three curves and no marker column, also
    // with a unit selected whose Channel2 window has no value.
    const auto selected = list->findItems(QStringLiteral("DataSet_34"), Qt::MatchExactly);
    ASSERT_EQ(selected.size(), 1);
    list->setCurrentItem(selected.front());
    const std::string heading = gui::ChartText(*chart).substr(0, gui::ChartText(*chart).find("\r\n"));
    EXPECT_EQ(heading, "Time, s\ttau1 (Total)\ttau1 (Channel1)\ttau1 (Channel2)\t");

    // Those lines are long; the panel that lists them keeps half the window
    // for the charts.
    QApplication::processEvents();
    EXPECT_LE(Named<QWidget>(*Form, "ExperimentPanel")->width(), Form->width() / 2);
    guitest::SavePicture(Form->grab().toImage(), QStringLiteral("sliding_correlation_failures.png"));

    // Each says the amplitude its counts need at its start, and where the
    // margin that refuses it comes from. The amplitude is checked against
    // the window's counts: with bg fixed at 1, p1 = (S - n) / Σ e^(-t/τ1).
    for (const std::string& name : failing) {
        SCOPED_TRACE(name);
        const std::string unitName = name.substr(0, name.find(' '));
        const std::string containerName = name.substr(name.rfind(' ') + 1);
        const std::vector<std::string> lines = LinesOf(unitName, containerName);
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        ASSERT_EQ(lines[1].rfind(Normalization, 0), 0u) << lines[1];
        const std::string tail = lines[1].substr(Normalization.size());
        EXPECT_NE(tail.find(", outside its margins 0.000 .. 10.000;"), std::string::npos) << tail;
        EXPECT_EQ(lines[2], "The sliding windows take their margins and fixed parameters from DataSet_Initial -> " +
                                containerName + ": change them there.");

        const TDataContainer& container =
            *e.FindDataUnit(AnalysisKind::Autocorrelation, unitName)->FindContainer(containerName);
        const TFluorDataSet& ds = *container.DataSet;
        ASSERT_EQ(Value(container, "bg"), 1.0);
        const TCriterionChannels c = CriterionChannels(ds);
        const double needed = (Counts(ds) - (c.Last - c.First + 1)) / DecaySum(ds, Value(container, "tau1"));
        EXPECT_GT(needed, 10);
        EXPECT_NEAR(rtl::StrToFloat(tail.substr(0, tail.find(','))), needed, 6e-4);
    }

    // Widened where the line says (the initial unit's p1 in the
    // analysis-info window), every window is fitted by the next run.
    list->setCurrentRow(0);
    Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
    auto* view = Named<TDataContainerViewForm>(*Form, "DataContainerViewForm");
    ASSERT_TRUE(view->isVisible());
    TypeMaximum(*view, Named<QToolButton>(*view, "ParallelBtn"), "p1", "100");
    TypeMaximum(*view, Named<QToolButton>(*view, "PerpendicularBtn"), "p1", "100");
    EXPECT_TRUE(Boxes.Boxes.empty());
    // The edit dropped the initial fit, and the sliding analysis waits for it.
    EXPECT_FALSE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    for (const char* name : {"Channel1", "Channel2"})
        EXPECT_EQ(initial->FindContainer(name)->FindParameter("p1")->RightMargin, 100) << name;
    ASSERT_TRUE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    EXPECT_TRUE(NotAnalysed().empty()) << ::testing::PrintToString(NotAnalysed());
    EXPECT_EQ(ProgressLines().back(), "Channel2: 53 of 53 analysed.");
    EXPECT_EQ(ProgressLines().end()[-4], "Sliding analysis: 159 of 159 containers analysed.");

    // The fits keep the normalisation, and most of them need p1 above the
    // old margin: the data ask for it, not the start point.
    int above = 0;
    for (const std::string& name : failing) {
        SCOPED_TRACE(name);
        const std::string unitName = name.substr(0, name.find(' '));
        const TDataContainer& container =
            *e.FindDataUnit(AnalysisKind::Autocorrelation, unitName)->FindContainer(name.substr(name.rfind(' ') + 1));
        ASSERT_TRUE(container.Analyzed);
        const TFluorDataSet& ds = *container.DataSet;
        const TCriterionChannels c = CriterionChannels(ds);
        const double model = (c.Last - c.First + 1) + Value(container, "p1") * DecaySum(ds, Value(container, "tau1"));
        EXPECT_NEAR(model, Counts(ds), 1e-6 * Counts(ds));
        if (Value(container, "p1") > 10) ++above;
    }
    EXPECT_GE(above, 10);
}

// The window pumps its events as soon as a command offers Stop, before the
// command's pass starts: a click there belongs to that command, which ends
// before its first unit; the next command runs whole.
TEST_F(SlidingCorrelationTest, AStopClickedAsACommandStartsEndsIt)
{
    Import();
    TExperiment& e = *Form->Experiment();
    Command(*Form, "GenerateInitialACMenuItem")->trigger();
    Form->ListViewOfAnalysisType(AnalysisKind::Autocorrelation)->setCurrentRow(0);
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();

    auto* stop = Named<QToolButton>(*Form, "StopBtn");
    QTimer clicker;
    clicker.setInterval(0);
    int clicks = 0;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (!stop->isEnabled()) return;
        clicker.stop();
        ++clicks;
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    clicker.start();
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    ASSERT_EQ(clicks, 1);
    EXPECT_EQ(e.GetDataUnitsCount(AnalysisKind::Autocorrelation), 1);
    EXPECT_EQ(ProgressLines().back(), "Stopped by user");

    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    ASSERT_EQ(e.GetDataUnitsCount(AnalysisKind::Autocorrelation), 1 + 53);

    clicker.start();
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    ASSERT_EQ(clicks, 2);
    const std::vector<std::string> lines = ProgressLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Analysis is running..."), 0);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Sliding analysis: 0 of 159 containers analysed, 159 not analysed."),
        lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(NotAnalysed().size(), 3u * 53);

    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    EXPECT_EQ(NotAnalysed().size(), 12u);
}
