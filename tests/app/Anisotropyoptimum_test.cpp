// Anisotropy fits of a real single-molecule measurement as a user makes
// them through the real main window and the real plug-ins of the build's
// Lib/: imported with the wizard, the unit generated (which makes its
// initial guesses), then Selected data unit analysis or Sliding analysis.
// Each fit's criterion is compared with the bounded optimum of the same
// criterion written out here and minimised by a simplex from several
// starts and by a search along each margin.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "Everypump.h"
#include "Gridtyping.h"
#include "Reference.h"
#include "views/Datacontainerviewformunit.h"
#include "Slidingfixture.h"
#include "experiment/Dataunit.h"
#include "experiment/Fluordataset.h"
#include "rtl/Hooks.h"
#include "views/Teskdatasetframe.h"

namespace {

constexpr double R1Min = -0.2, R1Max = 0.4, PhiMax = 10000, RInfMin = -0.2, RInfMax = 0.4;

struct TFitted {
    double R1 = 0, Phi1 = 0, Criterion = 0;
};

// r(t) = r_inf + r1 exp(-t / phi1) on the analysed channels of a data set,
// r_inf held so that the curve's sum over the criterion channels equals the
// data's (the multinomial normalisation); the criterion is 2 Σ y ln(y/f)
// over the criterion channels with y > 0 and f > 0, per remaining degree of
// freedom (used channels - 1 - 3 fitted). Outside the margins the point is
// refused.
class TAnisotropyCriterion {
public:
    explicit TAnisotropyCriterion(const TFluorDataSet& ds)
        : TimeStep(ds.GetTimeStep()), Offset(std::max(ds.CriterionStartChannel - ds.StartChannelForAnalysis, 0))
    {
        const double* measured = ds.Experiment[ccTotal] + ds.StartChannelForAnalysis;
        Y.assign(measured, measured + ds.AnalysedChannelsCount);
        for (int j = Offset; j < static_cast<int>(Y.size()); ++j) Counts += Y[static_cast<std::size_t>(j)];
    }

    double RInf(double r1, double phi1) const
    {
        long double e = 0;
        if (phi1 > 0)
            for (int j = Offset; j < static_cast<int>(Y.size()); ++j) e += std::exp(-j * TimeStep / phi1);
        return static_cast<double>((Counts - r1 * e) / (static_cast<long double>(Y.size()) - Offset));
    }
    double operator()(double r1, double phi1) const
    {
        if (!(r1 >= R1Min && r1 <= R1Max && phi1 >= 0 && phi1 <= PhiMax)) return 1e300;
        const double rinf = RInf(r1, phi1);
        if (!(rinf >= RInfMin && rinf <= RInfMax)) return 1e300;
        std::vector<double> f(Y.size());
        for (std::size_t j = 0; j < f.size(); ++j)
            f[j] = rinf + (phi1 > 0 ? r1 * std::exp(-static_cast<double>(j) * TimeStep / phi1) : 0.0);
        int used = 0;
        const long double d =
            reference::DevianceSum(Y.data() + Offset, f.data() + Offset, static_cast<int>(Y.size()) - Offset, used);
        return static_cast<double>(2 * d / (used - 4));
    }

    // The lowest value the criterion descends to inside the margins from
    // the fit's start: a simplex from there and from the fit's end, then the
    // margin the simplex stalls against searched along the decay time.
    double Optimum(const TFitted& start, const TFitted& end, double& r1, double& phi1) const
    {
        auto f = [this](const std::vector<double>& p) { return (*this)(p[0], p[1]); };
        double best = 1e300;
        for (const TFitted& from : {start, end}) {
            if (f({from.R1, from.Phi1}) >= 1e300) continue;
            double value = 0;
            const std::vector<double> x =
                reference::Minimise(f, {from.R1, from.Phi1}, {0.05, 0.3 * std::max(from.Phi1, 1.0)}, value);
            if (value < best) best = value, r1 = x[0], phi1 = x[1];
        }
        for (const double margin : {R1Min, R1Max}) {
            if (std::fabs(r1 - margin) > 1e-3) continue;
            const double phi =
                reference::GoldenSection([&](double p) { return (*this)(margin, p); }, phi1 / 2, phi1 * 2, 1e-9);
            const double v = (*this)(margin, phi);
            if (v < best) best = v, r1 = margin, phi1 = phi;
        }
        return best;
    }

private:
    std::vector<double> Y;
    double TimeStep;
    int Offset;
    long double Counts = 0;
};

TFitted Fitted(const TDataContainer& c)
{
    return {c.FindParameter("r1")->Value, c.FindParameter("phi1")->Value, c.CriterionValue};
}

class AnisotropyOptimumTest : public TSlidingFixture {
protected:
    AnisotropyOptimumTest() : TSlidingFixture("Models/Anisotropy.so", true) {}

    // The board's 13.5 ns clock and its 4,096 ADC channels over a 50 ns TAC
    // range.
    static constexpr const char* Clock = "1.35E-8";
    static constexpr const char* Channels = "4096";
    static constexpr const char* BinTime = "0.0122";

    TDataContainer* Unit(int i) const
    {
        return Form->Experiment()->GetDataUnit(AnalysisKind::Anisotropy, i)->FindContainer("Total");
    }
    // Generate > Initial (which makes the unit's initial guesses), then
    // Selected data unit analysis; the guesses are the fit's start.
    void AnalyseInitial(TFitted& start)
    {
        QListWidget* list = Form->ListViewOfAnalysisType(AnalysisKind::Anisotropy);
        Command(*Form, "GenerateInitialADMenuItem")->trigger();
        ASSERT_GE(Form->Experiment()->GetDataUnitsCount(AnalysisKind::Anisotropy), 1);
        start = Fitted(*Unit(0));
        list->setCurrentRow(0);
        Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
        ASSERT_TRUE(Unit(0)->Analyzed) << ::testing::PrintToString(ProgressLines());
    }
    // The fit reached the bounded optimum of its criterion, and stays at or
    // below what an earlier build reached on the same unit.
    // The measurement's windows at a step of 0.05 s, made after the fit of
    // the initial unit, each with its own initial guesses.
    TExperiment& SlidingWindowsFromTheInitialFit()
    {
        Import(Clock, Channels, BinTime);
        SetSlidingStep("0.05");
        TFitted initial;
        AnalyseInitial(initial);
        Command(*Form, "GenerateSlidingADMenuItem")->trigger();
        return *Form->Experiment();
    }

    void ExpectOptimum(const TDataContainer& c, const TFitted& start, double earlier, const std::string& what)
    {
        const TFitted fit = Fitted(c);
        const TAnisotropyCriterion criterion(*c.DataSet);
        // The criterion written out here is the fit's own.
        ASSERT_NEAR(criterion(fit.R1, fit.Phi1), fit.Criterion, 1e-9 * fit.Criterion) << what;
        double r1 = 0, phi1 = 0;
        const double best = criterion.Optimum(start, fit, r1, phi1);
        std::cout << what << ": fit r1 " << fit.R1 << " phi1 " << fit.Phi1 << " criterion " << fit.Criterion
                  << "; optimum r1 " << r1 << " phi1 " << phi1 << " criterion " << best << std::endl;
        // The method's derivatives are forward differences over 5 % of each
        // value: their gradient leaves the point the method settles on a
        // little beside the bottom, up to 1.6e-5 of the value above it over
        // all 1,047 windows at this step.
        EXPECT_LE(fit.Criterion, best * (1 + 1e-4)) << what;
        EXPECT_LE(fit.Criterion, earlier * (1 + 1e-3)) << what;
        EXPECT_GT(fit.Phi1, 0.5) << what;
    }
};

}  // namespace

TEST_F(AnisotropyOptimumTest, TheWholeMeasurementAndARangeReachTheBoundedOptimum)
{
    Import(Clock, Channels, BinTime);
    TFitted start;
    AnalyseInitial(start);
    ExpectOptimum(*Unit(0), start, 0.859, "whole measurement");
    // The fit's last line names the one parameter that ends on a margin.
    const std::vector<std::string> lines = ProgressLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Ended on a margin", 0) == 0; }),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ended on a margin: r1 = -0.200 (Minimum)"), lines.end())
        << ::testing::PrintToString(lines);

    auto* frame = Named<TTeskDataSetFrame>(*Form, "TeskDataSetFrame");
    frame->SetInitialRangeBegin(20);
    frame->SetInitialRangeEnd(40);
    AnalyseInitial(start);
    ExpectOptimum(*Unit(0), start, 1.168, "20..40 s");
}

// The first windows of a sliding analysis at a step of 0.05 s, each fitted
// from its own initial guesses, until Stop.
TEST_F(AnisotropyOptimumTest, SlidingWindowsReachTheBoundedOptimum)
{
    TExperiment& e = SlidingWindowsFromTheInitialFit();
    const int units = e.GetDataUnitsCount(AnalysisKind::Anisotropy);
    ASSERT_GT(units, 20);
    std::vector<TFitted> starts;
    for (int i = 0; i < units; ++i) starts.push_back(Fitted(*Unit(i)));

    // Every pump runs, so that the click lands in the fit it was queued in.
    const TEveryPumpRuns everyPump;
    const int stopAfter = 6;
    int started = 0;
    QObject::connect(
        Named<QListWidget>(*Form, "ProgressListBox")->model(), &QAbstractItemModel::rowsInserted, Form.get(),
        [&](const QModelIndex&, int first, int) {
            const std::string text = Named<QListWidget>(*Form, "ProgressListBox")->item(first)->text().toStdString();
            if (text.rfind("Analyzing ", 0) == 0 && ++started == stopAfter + 1)
                QTimer::singleShot(0, Form.get(),
                                   [this] { QTest::mouseClick(Named<QToolButton>(*Form, "StopBtn"), Qt::LeftButton); });
        });
    Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    // No fit starts after the one Stop was clicked in, which is not analysed.
    EXPECT_EQ(started, stopAfter + 1);
    const std::vector<std::string> lines = ProgressLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped by user."), lines.end());

    // What an earlier build reached on two of these windows.
    const std::map<std::string, double> earlier = {{"DataSet_5.05", 3.590}, {"DataSet_5.1", 3.928}};
    int analysed = 0;
    for (int i = 1; i < units; ++i) {
        const TDataContainer* c = Unit(i);
        if (!c->Analyzed) continue;
        ++analysed;
        const std::string name = e.GetDataUnit(AnalysisKind::Anisotropy, i)->Name;
        const auto known = earlier.find(name);
        ExpectOptimum(*c, starts[static_cast<std::size_t>(i)], known != earlier.end() ? known->second : 1e300, name);
    }
    EXPECT_EQ(analysed, stopAfter);
}

// Windows in which the fit's full step from a point beside the bottom of the
// decay time's valley lands across it at nearly the same value (a step the
// first derivatives make too long: the curvature they give is a third of
// the criterion's there). Each window, fitted on its own from its initial
// guesses, still goes down to the bottom.
TEST_F(AnisotropyOptimumTest, WindowsWhoseStepsCrossTheValleyReachTheBoundedOptimum)
{
    TExperiment& e = SlidingWindowsFromTheInitialFit();
    QListWidget* list = Form->ListViewOfAnalysisType(AnalysisKind::Anisotropy);
    for (const std::string name : {"DataSet_6.95", "DataSet_9.05"}) {
        int i = e.GetDataUnitsCount(AnalysisKind::Anisotropy) - 1;
        while (i > 0 && e.GetDataUnit(AnalysisKind::Anisotropy, i)->Name != name) --i;
        ASSERT_GT(i, 0) << name;
        const TFitted start = Fitted(*Unit(i));
        list->setCurrentRow(i);
        Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
        ASSERT_TRUE(Unit(i)->Analyzed) << name << ::testing::PrintToString(ProgressLines());
        ExpectOptimum(*Unit(i), start, 1e300, name);
    }
}

// Two terms contain one (r2 = 0): on the same unit a two-term fit ends at or
// below the one-term fit.
TEST_F(AnisotropyOptimumTest, TwoTermsEndAtOrBelowOneTerm)
{
    Import(Clock, Channels, BinTime);
    auto* frame = Named<TTeskDataSetFrame>(*Form, "TeskDataSetFrame");
    for (const auto& [begin, end] : {std::pair{0.0, 0.0}, std::pair{20.0, 40.0}}) {
        if (end > 0) {
            frame->SetInitialRangeBegin(begin);
            frame->SetInitialRangeEnd(end);
        }
        TFitted start;
        AnalyseInitial(start);
        const double one = Unit(0)->CriterionValue;

        Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
        auto* view = Named<TDataContainerViewForm>(*Form, "DataContainerViewForm");
        ASSERT_TRUE(view->isVisible());
        auto* properties = Named<gui::TMoxStringGrid>(*view, "PropertiesGrid");
        int countRow = -1;
        for (int row = 1; row < properties->RowCount(); ++row)
            if (properties->Cells(0, row) == "ExponentsCount") countRow = row;
        ASSERT_GT(countRow, 0);
        TypeIntoCell(properties, 1, countRow, "2");
        ASSERT_EQ(properties->Cells(1, countRow), "2");
        Form->ListViewOfAnalysisType(AnalysisKind::Anisotropy)->setCurrentRow(0);
        Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
        ASSERT_TRUE(Unit(0)->Analyzed) << ::testing::PrintToString(ProgressLines());
        ASSERT_NE(Unit(0)->FindParameter("phi2"), nullptr);
        std::cout << begin << ".." << end << ": one term " << one << ", two terms " << Unit(0)->CriterionValue;
        for (const char* name : {"r1", "phi1", "r2", "phi2"})
            std::cout << " " << name << " " << Unit(0)->FindParameter(name)->Value;
        std::cout << std::endl;
        EXPECT_LE(Unit(0)->CriterionValue, one * (1 + 1e-6));
        // Back to one term for the next range.
        TypeIntoCell(properties, 1, countRow, "1");
        view->close();
    }
}
