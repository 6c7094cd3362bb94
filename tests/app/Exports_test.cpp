// The main window's exports on the offscreen platform: Export
// Autocorrelations after autocorrelations of a synthetic SPC measurement
// were generated and analysed (the file read back here, one curve checked
// against a correlation computed here from the photons), its failure and
// its Stop; the dependence charts' export items; and the export dialogs that
// keep the user's choices for the session.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../flow/characteristics/Correlationreference.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "Savedialog.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "app/Correlationexport.h"
#include "app/Main.h"
#include "dialogs/Exportdatadlg.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "flow/Spcflowsource.h"
#include "framework/Analysiskinds.h"
#include "gui/Chart.h"
#include "rtl/Filepaths.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"
#include "Waituntil.h"

namespace {

constexpr double MacroClock = 5e-8;  // the Tesk layout's clock
constexpr int Lags = 24;
constexpr double LagStep = 1e-5;           // 200 macro-time units
constexpr uint64_t LastMacro = 2'000'000;  // 0.1 s

// Photons on router 0 at integer macro times: bursts of closely spaced
// photons between quiet stretches, so that the correlation falls with the
// lag.
std::vector<uint64_t> MakePhotons()
{
    std::vector<uint64_t> times;
    uint32_t state = 11;
    uint64_t t = 10;
    while (t < LastMacro - 10'000) {
        state = state * 1664525u + 1013904223u;
        const bool inBurst = (t / 40'000) % 3 == 0;
        t += 1 + (state >> 9) % (inBurst ? 300u : 3000u);
        times.push_back(t);
    }
    return times;
}

// The export read back: unit -> container -> columns by heading.
using TColumns = std::map<std::string, std::vector<std::string>>;
using TExported = std::map<std::string, std::map<std::string, TColumns>>;

std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t from = 0;
    while (from < line.size()) {
        const std::size_t tab = line.find('\t', from);
        if (tab == std::string::npos) {
            cells.push_back(line.substr(from));
            break;
        }
        cells.push_back(line.substr(from, tab - from));
        from = tab + 1;
    }
    return cells;
}

// Lines end in CR LF; a line without a tab that ends in ":" heads a unit,
// or a container when it names the analysed state; the tab lines after a
// container heading are its table, headings first.
TExported ReadExport(const std::string& text)
{
    TExported result;
    std::string unit, container;
    std::vector<std::string> headings;
    std::size_t at = text.find("\r\n");  // the first line names the kind
    for (at += 2; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty()) continue;
        if (line.find('\t') == std::string::npos) {
            const std::size_t state = line.find(" (");
            if (state != std::string::npos && line.back() == ':') {
                container = line.substr(0, state);
                headings.clear();
            } else {
                unit = line.substr(0, line.size() - 1);
            }
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (headings.empty()) {
            headings = cells;
            continue;
        }
        TColumns& columns = result[unit][container];
        for (std::size_t c = 0; c < headings.size(); ++c)
            columns[headings[c]].push_back(c < cells.size() ? cells[c] : "");
    }
    return result;
}

void ExpectSameNumbers(const std::vector<std::string>& cells, const double* values, const char* what)
{
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_NEAR(rtl::StrToFloat(cells[i]), values[i], 1e-14 * std::abs(values[i])) << what << " row " << i;
}

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtl::SetDecimalSeparator('.');
        Form = std::make_unique<TMainForm>(nullptr, VELKOR_APP_ROOT);
        Form->resize(1100, 820);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override { Form.reset(); }

    // The initial unit over the whole measurement and two sliding units,
    // generated from the photons and listed as Initial and Sliding
    // generation leave them.
    void GenerateAutocorrelations()
    {
        TSpcWriter writer(TSpcLayout::Tesk);
        Photons = MakePhotons();
        for (uint64_t t : Photons) writer.PhotonAt(0, t, 5);
        writer.PhotonAt(1, LastMacro, 5);  // fixes the duration; no trace uses router 1
        writer.Save(Folder.File("sample.spc"));
        auto* reader = new TTeskFlowSource;
        reader->SetFileNames(Folder.File("sample.spc"));
        Form->Experiment()->SampleCalculator->SetFlowSource(reader);

        TExperiment& e = *Form->Experiment();
        Describe(*e.AddDataUnit(AnalysisKind::Autocorrelation, InitialDataUnitName)->AddContainer("Total")->DataSet, 0,
                 LastMacro * MacroClock);
        for (double begin : {0.0, 0.05}) {
            TDataUnit* unit = e.AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_" + rtl::FloatToStr(begin + 0.025));
            Describe(*unit->AddContainer("Total")->DataSet, begin, begin + 0.05);
        }
        e.GenerateDataUnits(AnalysisKind::Autocorrelation, {});
        ASSERT_EQ(e.GetGenerationError(), "");
        for (int i = 0; i < e.GetDataUnitsCount(AnalysisKind::Autocorrelation); ++i)
            Form->SetUnitListItem(AnalysisKind::Autocorrelation, e.GetDataUnit(AnalysisKind::Autocorrelation, i));
        Form->SetActiveAnalysisType(AnalysisKind::Autocorrelation);
        Form->TakeAnalysisWindowsOfInitialUnit(AnalysisKind::Autocorrelation);
        Form->GenerateGuessesForAnalysisType(AnalysisKind::Autocorrelation, Form->InitialPredicate());
        Form->BuildDependenceSeries(AnalysisKind::Autocorrelation);
        Form->UpdateCommandStates(false);
    }
    static void Describe(TFluorDataSet& ds, double begin, double end)
    {
        ds.SetCharacteristic(chCorrelation);
        ds.SetBackground(false);
        ds.SetConvolution(false);
        ds.SetChannelsCount(Lags);
        ds.SetTimeStep(LagStep);
        ds.LogarithmicXScale = false;
        ds.ACFNormalize = true;
        ds.SetEndChannelForAnalysis(Lags - 1);
        ds.SampleChannels.Add(0);
        auto* interval = new TValuesList<double>;
        interval->Add(begin);
        interval->Add(end);
        ds.SampleIntervals.Add(interval);
        ds.AllocateArrays();
    }
    // Single analysis of the initial unit, then the sliding analysis.
    void Analyse()
    {
        QListWidget* list = Form->ListViewOfAnalysisType(AnalysisKind::Autocorrelation);
        list->setCurrentRow(0);
        Command(*Form, "SelectedDataUnitAnalysisMenuItem")->trigger();
        ASSERT_TRUE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());
        Command(*Form, "SlidingAnalysisMenuItem")->trigger();
    }
    TDataContainer* Total(int i) const
    {
        return Form->Experiment()->GetDataUnit(AnalysisKind::Autocorrelation, i)->FindContainer("Total");
    }
    // More FCS units than a quick export takes, on the active page.
    void ListManyFcsUnits()
    {
        TExperiment& e = *Form->Experiment();
        for (int i = 0; i <= CorrelationExportManyUnits; ++i) {
            TDataUnit* unit = e.AddDataUnit(AnalysisKind::FCS,
                                            i == 0 ? std::string(InitialDataUnitName) : "DataSet_" + std::to_string(i));
            unit->AddContainer("Total");
            Form->SetUnitListItem(AnalysisKind::FCS, unit);
        }
        Form->Experiment()->SampleCalculator->SetFlowSource(new TTeskFlowSource);
        Form->SetActiveAnalysisType(AnalysisKind::FCS);
        Form->UpdateCommandStates(false);
    }
    // File > Export Autocorrelations with the save dialog answered.
    void ExportTo(const std::string& path)
    {
        QAction* command = Command(*Form, "ExportACMenuItem");
        ASSERT_TRUE(command->isEnabled());
        TSaveDialogAnswer answer(path);
        command->trigger();
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(answer.OfferedFolder(), QDir::homePath());
        EXPECT_EQ(answer.OfferedName(), "Autocorrelations.txt");
    }

    TTempFolder Folder;
    TMessageRecorder Boxes;
    std::unique_ptr<TMainForm> Form;
    std::vector<uint64_t> Photons;
};

}  // namespace

TEST_F(ExportsTest, AutocorrelationsReadBackIntoTheCurvesOfTheUnits)
{
    GenerateAutocorrelations();
    Analyse();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Total(i)->Analyzed) << i;
    // A container that was never analysed writes no model columns.
    Total(2)->Analyzed = false;

    const std::string path = Folder.File("ac.txt");
    ExportTo(path);
    EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes.front().Text;
    const std::string text = rtl::ReadWholeFile(path);
    EXPECT_EQ(text.rfind("Autocorrelation curves:\r\n\r\n", 0), 0u);
    const TExported exported = ReadExport(text);
    ASSERT_EQ(exported.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const TDataUnit* unit = Form->Experiment()->GetDataUnit(AnalysisKind::Autocorrelation, i);
        SCOPED_TRACE(unit->Name);
        ASSERT_EQ(exported.count(unit->Name), 1u);
        const TColumns& columns = exported.at(unit->Name).at("Total");
        const TFluorDataSet& ds = *Total(i)->DataSet;
        // Every lag but lag 0, the squared bins no chart draws.
        ASSERT_EQ(columns.at("Time:").size(), static_cast<std::size_t>(Lags - 1));
        ExpectSameNumbers(columns.at("Time:"), ds.Time + 1, "lag time");
        ExpectSameNumbers(columns.at("Experiment:"), ds.Experiment[ccTotal] + 1, "curve");
        if (i == 2) {
            EXPECT_EQ(columns.count("Theory:"), 0u);
            continue;
        }
        // The model on the rows of the analysis window, empty cells elsewhere.
        const std::vector<std::string>& theory = columns.at("Theory:");
        const std::vector<std::string>& residuals = columns.at("Residuals:");
        for (int c = 1; c < Lags; ++c) {
            const int r = c - ds.StartChannelForAnalysis;
            const auto row = static_cast<std::size_t>(c - 1);
            if (r < 0 || r >= ds.AnalysedChannelsCount) {
                EXPECT_EQ(theory[row], "") << c;
                continue;
            }
            EXPECT_NEAR(rtl::StrToFloat(theory[row]), ds.ThTotal[r], 1e-14 * std::abs(ds.ThTotal[r])) << c;
            EXPECT_NEAR(rtl::StrToFloat(residuals[row]), ds.RTotal[r], 1e-14 * std::abs(ds.RTotal[r])) << c;
        }
    }

    // The initial unit against a correlation of the photons computed here:
    // lags of one step on a linear grid, normalised by the squared mean.
    std::vector<TPhoton> photons;
    for (uint64_t t : Photons) photons.push_back({static_cast<double>(t), 1.0});
    const TReference reference{0.0, LagStep / MacroClock, Lags, false, Lags};
    const std::vector<double> expected = reference.Auto(photons, TNorm::Standard);
    const TColumns& initial = exported.at(InitialDataUnitName).at("Total");
    for (int c = 1; c < Lags; ++c) {
        const auto row = static_cast<std::size_t>(c - 1);
        const auto lag = static_cast<std::size_t>(c);
        EXPECT_NEAR(rtl::StrToFloat(initial.at("Time:")[row]), c * LagStep, 1e-12 * LagStep) << c;
        EXPECT_NEAR(rtl::StrToFloat(initial.at("Experiment:")[row]), expected[lag], 1e-12 * std::abs(expected[lag]))
            << c;
    }
    EXPECT_GT(expected[1], expected[Lags - 1]);  // the bursts show

    // A path that cannot be written: one message and no file.
    const std::string unwritable = Folder.File("no such folder/ac.txt");
    ExportTo(unwritable);
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_NE(Boxes.Boxes[0].Text.find(unwritable), std::string::npos) << Boxes.Boxes[0].Text;
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST_F(ExportsTest, StopEndsAnExportOfManyUnitsWithoutAFile)
{
    ListManyFcsUnits();
    // Every unit takes 100 ms, so the queue runs after each; Stop is pressed
    // as soon as the export has made it available.
    uint32_t now = 0;
    const rtl::TTickHook savedTick = rtl::SetTickCountHook([&now] { return now += 100; });
    const rtl::TPumpHook savedPump = rtl::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    bool pressed = false, exportDisabled = false;
    std::function<void()> pressStop = [&] {
        QAction* stop = Command(*Form, "StopMenuItem");
        if (!stop->isEnabled()) {
            QTimer::singleShot(1, Form.get(), pressStop);
            return;
        }
        exportDisabled = !Command(*Form, "ExportACMenuItem")->isEnabled();
        stop->trigger();
        pressed = true;
    };
    QTimer::singleShot(1, Form.get(), pressStop);
    const std::string path = Folder.File("fcs.txt");
    {
        QAction* command = Command(*Form, "ExportACMenuItem");
        ASSERT_TRUE(command->isEnabled());
        TSaveDialogAnswer answer(path);
        command->trigger();
    }
    rtl::SetTickCountHook(savedTick);
    rtl::SetProcessMessagesHook(savedPump);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(exportDisabled);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(Command(*Form, "ExportACMenuItem")->isEnabled());
    QListWidget* progress = Named<QListWidget>(*Form, "ProgressListBox");
    ASSERT_GE(progress->count(), 2);
    EXPECT_EQ(progress->item(progress->count() - 2)->text(), "Exporting FCS curves ...");
    EXPECT_EQ(progress->item(progress->count() - 1)->text(), "Stopped: nothing written");
}

TEST_F(ExportsTest, ACloseDuringALongExportEndsItAndClosesTheWindowThenOnly)
{
    Form->SetConfigFileName({});
    ListManyFcsUnits();
    const int units = Form->ListViewOfAnalysisType(AnalysisKind::FCS)->count();
    // As a user closes the window while the export runs: the close waits
    // for the export, which it stops, as during any other long command.
    uint32_t now = 0;
    const rtl::TTickHook savedTick = rtl::SetTickCountHook([&now] { return now += 100; });
    const rtl::TPumpHook savedPump = rtl::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    bool refused = false, pending = false;
    std::function<void()> closeWindow = [&] {
        if (!Command(*Form, "StopMenuItem")->isEnabled()) {
            QTimer::singleShot(1, Form.get(), closeWindow);
            return;
        }
        refused = !Form->close();
        pending = Form->IsClosePending();
    };
    QTimer::singleShot(1, Form.get(), closeWindow);
    const std::string path = Folder.File("fcs.txt");
    {
        TSaveDialogAnswer answer(path);
        Command(*Form, "ExportACMenuItem")->trigger();
    }
    rtl::SetTickCountHook(savedTick);
    rtl::SetProcessMessagesHook(savedPump);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(pending);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The export is over: the window closes now, not at some later command.
    EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }));
    EXPECT_FALSE(Form->IsClosePending());

    // Shown again, the next long command leaves it open with its units.
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QAction* ci = Command(*Form, "CIBtn");
    ASSERT_TRUE(ci->isEnabled());
    ci->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->ListViewOfAnalysisType(AnalysisKind::FCS)->count(), units);
}

TEST_F(ExportsTest, DependenceChartsOfferTheExports)
{
    for (const char* name :
         {"FluorLifeTimeDependenceChart", "TripletLifeTimeDependenceChart", "IATDChart", "CrossCorrChart"}) {
        auto* chart = Named<gui::TChart>(*Form, name);
        ASSERT_NE(chart, nullptr);
        QMenu* menu = chart->PopupMenu();
        ASSERT_NE(menu, nullptr) << name;
        QStringList captions;
        for (QAction* action : menu->actions()) captions << action->text();
        for (const char* item : {"Export to ASCII file", "Copy to Clipboard", "Save to BMP file"})
            EXPECT_TRUE(captions.contains(QLatin1String(item))) << name << ": " << item;
    }
}

TEST_F(ExportsTest, ExportDataShowsTheChoicesOfItsFirstShowing)
{
    GenerateAutocorrelations();
    const QString file = QString::fromStdString(Folder.File("chosen.txt"));
    auto showExportData = [&](const std::function<void(TExportDataDlg&)>& act) {
        bool shown = false;
        QTimer::singleShot(0, Form.get(), [&] {
            auto* dialog = qobject_cast<TExportDataDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            shown = true;
            act(*dialog);
            QTest::mouseClick(Named<QPushButton>(*dialog, "CloseBtn"), Qt::LeftButton);
        });
        Command(*Form, "ExportDataMenuItem")->trigger();
        EXPECT_TRUE(shown);
    };
    showExportData([&](TExportDataDlg& dialog) {
        Named<QComboBox>(dialog, "UnitTypeComboBox")->setCurrentText("Autocorrelation");
        dialog.UnitTypeComboBoxChange();
        Named<QLineEdit>(dialog, "FileNameEdit")->setText(file);
        QTest::mouseClick(Named<QPushButton>(dialog, "ClearAllArraysBtn"), Qt::LeftButton);
        QTest::mouseClick(Named<QCheckBox>(dialog, "ExperimentCheckBox"), Qt::LeftButton);
    });
    showExportData([&](TExportDataDlg& dialog) {
        EXPECT_EQ(Named<QLineEdit>(dialog, "FileNameEdit")->text(), file);
        EXPECT_EQ(Named<QComboBox>(dialog, "UnitTypeComboBox")->currentText(), "Autocorrelation");
        EXPECT_TRUE(Named<QCheckBox>(dialog, "ExperimentCheckBox")->isChecked());
        EXPECT_FALSE(Named<QCheckBox>(dialog, "TimeCheckBox")->isChecked());
    });
}
