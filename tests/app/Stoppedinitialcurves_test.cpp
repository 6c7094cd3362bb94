// Stop clicked half way through the pass of Generate > Initial over the
// sliding units of an earlier generation, through the real main window and
// the real plug-ins over a real single-molecule measurement: the initial
// unit, marked as having no curves, shows none in Analysis info and File >
// Export Data writes none for it; Generate > Initial again gives it the
// curves of a run that was never stopped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Slidingfixture.h"
#include "dialogs/Exportdatadlg.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "gui/Chart.h"
#include "rtl/Hooks.h"
#include "session/Generation.h"
#include "views/Datacontainerviewformunit.h"

namespace {

const AnalysisKind Kind = AnalysisKind::Autocorrelation;

using TPoints = std::vector<std::pair<double, double>>;

class StoppedInitialCurvesTest : public TSlidingFixture {
protected:
    StoppedInitialCurvesTest() : TSlidingFixture("Models/Mirrel.so", false) {}

    void TearDown() override
    {
        if (HooksInstalled) {
            rtl::SetProcessMessagesHook(SavedPump);
            rtl::SetTickCountHook(SavedTick);
        }
        TSlidingFixture::TearDown();
    }

    // Every pump runs the window's events, and every reading of the clock
    // is 101 ms on, so that the reader reports at each of its checks: how
    // many pumps a pass makes is a count of its records, not of time.
    void CountPumps()
    {
        SavedTick = rtl::SetTickCountHook([this] { return Now += 101; });
        SavedPump = rtl::SetProcessMessagesHook([this] {
            QCoreApplication::processEvents();
            if (!PassReportShows()) return;
            ++Reports;
            if (OnReport) OnReport(Reports);
        });
        HooksInstalled = true;
    }

    // The progress list's last line is a report of the sample pass past 0 %
    // and short of 100 %.
    bool PassReportShows() const
    {
        auto* list = Named<QListWidget>(*Form, "ProgressListBox");
        for (int i = list->count() - 1; i >= 0; --i) {
            const std::string line = list->item(i)->text().toStdString();
            const std::string prefix = "Sample loading progress: ";
            if (line.rfind(prefix, 0) != 0) continue;
            return line != prefix + "0%" && line != prefix + "100%";
        }
        return false;
    }

    // Generate > Initial; with `stopAt` > 0, Stop clicked as a user clicks
    // it at that pump of the pass. The pumps of the pass the command made.
    int GenerateInitial(int stopAt)
    {
        Reports = 0;
        bool clicked = false;
        OnReport = [&](int report) {
            if (report != stopAt || clicked) return;
            clicked = true;
            QTest::mouseClick(Named<QToolButton>(*Form, "StopBtn"), Qt::LeftButton);
        };
        Command(*Form, "GenerateInitialACMenuItem")->trigger();
        OnReport = nullptr;
        EXPECT_EQ(clicked, stopAt > 0);
        return Reports;
    }

    // File > Export Data of the autocorrelation units: the time and the
    // measured curve of every unit (no parameters), as a user chooses them.
    std::string ExportData(const char* name)
    {
        const std::string file = Folder.File(name);
        bool exported = false;
        QTimer::singleShot(0, Form.get(), [&] {
            auto* dialog = qobject_cast<TExportDataDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            Named<QComboBox>(*dialog, "UnitTypeComboBox")->setCurrentText("Autocorrelation");
            dialog->UnitTypeComboBoxChange();
            Named<QLineEdit>(*dialog, "FileNameEdit")->setText(QString::fromStdString(file));
            Click(Named<QPushButton>(*dialog, "ClearAllArraysBtn"));
            for (const char* box : {"TimeCheckBox", "ExperimentCheckBox"}) Tick(Named<QCheckBox>(*dialog, box));
            for (const char* box : {"ParametersCheckBox", "CriterionCheckBox"})
                if (Named<QCheckBox>(*dialog, box)->isChecked()) Tick(Named<QCheckBox>(*dialog, box));
            Click(Named<QPushButton>(*dialog, "ExportBtn"));
            exported = true;
            Click(Named<QPushButton>(*dialog, "CloseBtn"));
        });
        Command(*Form, "ExportDataMenuItem")->trigger();
        EXPECT_TRUE(exported);
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TDataContainerViewForm& View() const { return *Named<TDataContainerViewForm>(*Form, "DataContainerViewForm"); }

    // Every series of every chart of Analysis info, by title: its points.
    std::vector<std::pair<std::string, TPoints>> ShownSeries() const
    {
        std::vector<std::pair<std::string, TPoints>> shown;
        for (const gui::TChart* chart : View().findChildren<gui::TChart*>())
            for (int i = 0; i < chart->SeriesCount(); ++i) {
                const gui::TChartSeries* series = chart->Series(i);
                TPoints points;
                for (int p = 0; p < series->Count(); ++p) points.emplace_back(series->XValue(p), series->YValue(p));
                shown.emplace_back(series->Title().toStdString(), std::move(points));
            }
        return shown;
    }
    TPoints Measured() const
    {
        for (auto& [title, points] : ShownSeries())
            if (title == "Experimental decays") return points;
        ADD_FAILURE() << "no measured series";
        return {};
    }

    uint32_t Now = 0;
    int Reports = 0;
    std::function<void(int)> OnReport;

private:
    rtl::TPumpHook SavedPump;
    rtl::TTickHook SavedTick;
    bool HooksInstalled = false;
};

std::vector<double> TotalCurve(const TDataUnit& unit)
{
    const TFluorDataSet& ds = *unit.FindContainer("Total")->DataSet;
    const double* y = ds.Experiment[ccTotal];
    return y == nullptr ? std::vector<double>() : std::vector<double>(y, y + ds.GetChannelsCount());
}

// The part of an export from the unit's heading to the next heading of a
// unit (`next`, or the end).
std::string UnitPart(const std::string& text, const std::string& unit, const std::string& next)
{
    const std::size_t begin = text.find(unit + ":\r\n");
    const std::size_t end = next.empty() ? text.size() : text.find(next + ":\r\n", begin);
    if (begin == std::string::npos || end == std::string::npos) return "(missing)";
    return text.substr(begin, end - begin);
}

}  // namespace

TEST_F(StoppedInitialCurvesTest, AStoppedInitialUnitShowsAndExportsNoCurveUntilGeneratedAgain)
{
    Import();
    TExperiment& e = *Form->Experiment();
    QListWidget& list = *Form->ListViewOfAnalysisType(Kind);
    CountPumps();

    // A run that is never stopped: its curve, its export and what Analysis
    // info draws of it.
    const int reports = GenerateInitial(0);
    ASSERT_GE(reports, 4) << "the pass reports too seldom to be stopped half way";
    TDataUnit* const initial = e.GetDataUnit(Kind, 0);
    const std::vector<double> clean = TotalCurve(*initial);
    ASSERT_FALSE(clean.empty());
    const std::string cleanExport = UnitPart(ExportData("clean.txt"), "DataSet_Initial", "");
    ASSERT_NE(cleanExport.find("Graphical data:"), std::string::npos) << cleanExport.substr(0, 300);
    list.setCurrentRow(0);
    Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
    ASSERT_TRUE(View().isVisible());
    const TPoints cleanPoints = Measured();
    ASSERT_GT(cleanPoints.size(), 100u);
    const int start = View().GetStartChannel(Kind, "Total");
    const int end = View().GetEndChannel(Kind, "Total");
    View().close();

    // Fitted, then the sliding units made from it.
    Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
    ASSERT_TRUE(initial->IsAnalyzed());
    SetSlidingStep("10");
    Command(*Form, "GenerateSlidingACMenuItem")->trigger();
    const int units = e.GetDataUnitsCount(Kind);
    ASSERT_GT(units, 2);

    // Stop half way through the pass: it ends there.
    EXPECT_LT(GenerateInitial(reports / 2), reports);
    ASSERT_EQ(e.GetDataUnitsCount(Kind), units);
    ASSERT_EQ(e.GetDataUnit(Kind, 0), initial);
    EXPECT_TRUE(initial->CurvesMissing);
    EXPECT_EQ(ProgressLines().back(), StoppedInitialText());
    // What the pass wrote is gone.
    for (int i = 0; i < initial->GetContainersCount(); ++i) {
        const TFluorDataSet& ds = *initial->GetContainer(i)->DataSet;
        EXPECT_EQ(ds.Time, nullptr);
        for (const double* curve : ds.Experiment) EXPECT_EQ(curve, nullptr);
        for (const double* weights : ds.Weights) EXPECT_EQ(weights, nullptr);
    }

    // File > Export Data: its containers, not analysed, without values; the
    // sliding units with theirs.
    const std::string stopped = ExportData("stopped.txt");
    const std::string next = e.GetDataUnit(Kind, 1)->Name;
    EXPECT_EQ(UnitPart(stopped, "DataSet_Initial", next),
              "DataSet_Initial:\r\n\r\nTotal (Not analyzed):\r\n\r\nChannel1 (Not analyzed):\r\n\r\n"
              "Channel2 (Not analyzed):\r\n\r\n");
    EXPECT_NE(UnitPart(stopped, next, e.GetDataUnit(Kind, 2)->Name).find("Graphical data:"), std::string::npos);

    // Analysis info: why, and not a point on any chart; the window keeps the
    // unit's analysis window.
    list.setCurrentRow(0);
    Command(*Form, "ViewAnalysisInfoMenuItem")->trigger();
    ASSERT_TRUE(View().isVisible());
    QApplication::processEvents();
    EXPECT_EQ(Named<QLineEdit>(View(), "FitCriterionMemo")->text().toStdString(),
              "Not analysed: " + CurvesMissingText("DataSet_Initial"));
    const auto series = ShownSeries();
    ASSERT_FALSE(series.empty());
    for (const auto& [title, points] : series) EXPECT_EQ(points.size(), 0u) << title;
    const QImage picture = View().grab().toImage();
    guitest::SavePicture(picture, QStringLiteral("analysis_info_stopped_initial.png"));
    EXPECT_EQ(View().GetStartChannel(Kind, "Total"), start);
    EXPECT_EQ(View().GetEndChannel(Kind, "Total"), end);
    // Nor is there a point to measure a window typed into the markers
    // editor on: the unit's window stays.
    EXPECT_TRUE(TypeInMarkersEditor({{"MinEdit", "0.001"}, {"MaxEdit", "0.002"}}, TLeaveEditor::Ok));
    EXPECT_EQ(View().GetStartChannel(Kind, "Total"), start);
    EXPECT_EQ(View().GetEndChannel(Kind, "Total"), end);

    // Generate > Initial again with the window open: the curves of the run
    // that was never stopped, drawn and exported as then.
    EXPECT_EQ(GenerateInitial(0), reports);
    EXPECT_FALSE(initial->CurvesMissing);
    EXPECT_EQ(TotalCurve(*initial), clean);
    list.setCurrentRow(0);
    QApplication::processEvents();
    EXPECT_EQ(Measured(), cleanPoints);
    View().close();
    EXPECT_EQ(UnitPart(ExportData("again.txt"), "DataSet_Initial", next), cleanExport);
    EXPECT_TRUE(Boxes.Boxes.empty());
}
