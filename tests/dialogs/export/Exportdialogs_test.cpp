// The two export dialogs driven as a user drives them: real widgets under
// the offscreen platform, boxes read from the message-box sink, the written
// files read back as a spreadsheet reads them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <map>

#include "session/Exportcorrelations.h"
#include "dialogs/Exportdatadlg.h"
#include "Exportfixture.h"
#include "dialogs/Exportmtdlg.h"
#include "Guitestmain.h"
#include "Named.h"
#include "session/Tdsinfo.h"
#include "Tempfolder.h"
#include "gui/Chart.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

using namespace exportfixture;

namespace {

// Records every box and answers with `Answer`.
class TAnsweringSink {
public:
    // The installed sink captures this, records every request and returns Answer as it stands at
    // that moment; beeps are silenced. The previous sinks are kept so the destructor can put them
    // back, which lets sinks nest in inner scopes.
    explicit TAnsweringSink(int answer) : Answer(answer)
    {
        savedBox_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Boxes.push_back(request);
            return Answer;
        });
        savedBeep_ = rtl::SetBeepSink([] {});
    }
    ~TAnsweringSink()
    {
        rtl::SetMessageBoxSink(savedBox_);
        rtl::SetBeepSink(savedBeep_);
    }
    // Copying is deleted because the installed lambda points at this object; a copy would leave
    // the sink bound to the original.
    TAnsweringSink(const TAnsweringSink&) = delete;
    TAnsweringSink& operator=(const TAnsweringSink&) = delete;

    int Answer;
    std::vector<rtl::TMessageBoxRequest> Boxes;

private:
    rtl::TMessageBoxSink savedBox_;
    rtl::TBeepSink savedBeep_;
};

// Item texts in list order, for comparing a whole list at once.
std::vector<std::string> ItemTexts(const QListWidget* list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

std::vector<bool> ItemChecks(const QListWidget* list)
{
    std::vector<bool> checks;
    for (int i = 0; i < list->count(); ++i) checks.push_back(list->item(i)->checkState() == Qt::Checked);
    return checks;
}

// Exactly one item must carry the text. The ASSERT leaves only this helper, not the test. Setting
// the check state programmatically is what the dialog is expected to react to, as if a user had
// ticked it.
void SetCheck(QListWidget* list, const QString& text, bool checked)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    found[0]->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// A list of an array of lists, by the array's name and the list's index.
QListWidget* ListOf(const QObject& dialog, const char* array, int index)
{
    // For example ("MTListBoxes", 2) looks up the child named "MTListBoxes2".
    return Named<QListWidget>(dialog, (std::string(array) + std::to_string(index)).c_str());
}

// The data export dialog's boxes as shown, for the text they ask for.
TDataExportChoice ChoiceShown(const QObject& dialog)
{
    // Only the checked state is read; a disabled box counts as unchecked only if the dialog has
    // cleared it. The result feeds DataExportText, which builds the expected text.
    const auto checked = [&](const char* name) { return Named<QCheckBox>(dialog, name)->isChecked(); };
    TDataExportChoice choice;
    choice.Time = checked("TimeCheckBox");
    choice.Experiment = checked("ExperimentCheckBox");
    choice.Theory = checked("TheoryCheckBox");
    choice.Residuals = checked("ResidualsCheckBox");
    choice.Autocorrelation = checked("AutocorrelationCheckBox");
    choice.Scatter = checked("ScatterCheckBox");
    choice.Background = checked("BackgroundCheckBox");
    choice.Parameters = checked("ParametersCheckBox");
    choice.CriterionValue = checked("CriterionCheckBox");
    return choice;
}

// Index of the first line whose first cell is `cell`, from `from` on.
std::size_t FindLine(const std::vector<std::vector<std::string>>& table, const std::string& cell, std::size_t from = 0)
{
    // Lines with no cells are skipped. When nothing matches, table.size() comes back, so callers
    // test the result against the size.
    for (std::size_t i = from; i < table.size(); ++i)
        if (!table[i].empty() && table[i][0] == cell) return i;
    return table.size();
}

// Numbers are written with 15 significant digits: they read back to within
// half a unit of the 15th digit.
void ExpectSameNumber(const std::string& cell, double value)
{
    // The tolerance is relative, so a value of 0 must read back exactly.
    EXPECT_NEAR(rtl::StrToFloat(cell), value, std::abs(value) * 5e-15) << cell;
}

int FilesIn(const std::string& folder)
{
    int files = 0;
    // Every entry counts, folders included, so 0 means the export left neither the target nor any
    // other file behind.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    return files;
}

// --- Data export ---

class DataExportDialog : public ::testing::Test {
protected:
    // Members are built in declaration order, so folder exists before path asks it for a name, and
    // both exist before dlg is bound and given that name.
    DataExportDialog()
    {
        dlg.Bind(experiment.get());
        Named<QLineEdit>(dlg, "FileNameEdit")->setText(QString::fromStdString(path));
        dlg.show();
    }

    std::unique_ptr<TExperiment> experiment = MakeExperiment();
    TTempFolder folder;
    std::string path = folder.File("results.txt");
    TExportDataDlg dlg;
};

// With Fluorescence as the first kind, both units start checked. "Check all" for units is
// therefore disabled and "Clear all" enabled. Each of the nine boxes is enabled at the start.
TEST_F(DataExportDialog, KindsUnitsAndTheArrayBoxesTheyAllow)
{
    EXPECT_EQ(dlg.windowTitle(), "Export data");
    EXPECT_TRUE(Named<QPushButton>(dlg, "CloseBtn")->isDefault());
    auto* kindBox = Named<QComboBox>(dlg, "UnitTypeComboBox");
    auto* units = Named<QListWidget>(dlg, "DSListBox");
    std::vector<std::string> kinds;
    for (int i = 0; i < kindBox->count(); ++i) kinds.push_back(kindBox->itemText(i).toStdString());
    EXPECT_EQ(kinds, (std::vector<std::string>{"Fluorescence", "Anisotropy", "Autocorrelation", "Crosscorrelation",
                                               "FCS", "FCCS", "IATD"}));
    EXPECT_EQ(ItemTexts(units), (std::vector<std::string>{"DataSet_Initial", "DataSet_0.5"}));
    EXPECT_EQ(ItemChecks(units), (std::vector<bool>{true, true}));
    EXPECT_TRUE(Named<QPushButton>(dlg, "ExportBtn")->isEnabled());
    EXPECT_FALSE(Named<QPushButton>(dlg, "CheckAllDSBtn")->isEnabled());
    EXPECT_TRUE(Named<QPushButton>(dlg, "ClearAllDSBtn")->isEnabled());
    for (const char* box :
         {"TimeCheckBox", "ExperimentCheckBox", "TheoryCheckBox", "ResidualsCheckBox", "AutocorrelationCheckBox",
          "ScatterCheckBox", "BackgroundCheckBox", "ParametersCheckBox", "CriterionCheckBox"})
        EXPECT_TRUE(Named<QCheckBox>(dlg, box)->isEnabled()) << box;

    // Check all arrays ticks the array boxes only, leaves Parameters as it was, and then disables
    // itself.
    QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllArraysBtn"), Qt::LeftButton);
    EXPECT_TRUE(Named<QCheckBox>(dlg, "ScatterCheckBox")->isChecked());
    EXPECT_FALSE(Named<QPushButton>(dlg, "CheckAllArraysBtn")->isEnabled());
    EXPECT_TRUE(Named<QPushButton>(dlg, "ClearAllArraysBtn")->isEnabled());
    EXPECT_FALSE(Named<QCheckBox>(dlg, "ParametersCheckBox")->isChecked()) << "not one of the arrays";

    // Only the sliding unit carries scatter curves; only the initial one
    // was analysed.
    SetCheck(units, "DataSet_0.5", false);
    // Unticking the sliding unit disables the scatter box and clears it, while Theory stays
    // checked because the initial unit, which was analysed, is still selected.
    EXPECT_FALSE(Named<QCheckBox>(dlg, "ScatterCheckBox")->isEnabled());
    EXPECT_FALSE(Named<QCheckBox>(dlg, "ScatterCheckBox")->isChecked());
    EXPECT_TRUE(Named<QCheckBox>(dlg, "TheoryCheckBox")->isChecked());
    EXPECT_TRUE(Named<QPushButton>(dlg, "CheckAllDSBtn")->isEnabled());
    SetCheck(units, "DataSet_0.5", true);
    SetCheck(units, "DataSet_Initial", false);
    // Re-enabling a box does not restore its check. With only the unanalysed unit selected, Theory
    // and Criterion are disabled.
    EXPECT_TRUE(Named<QCheckBox>(dlg, "ScatterCheckBox")->isEnabled());
    EXPECT_FALSE(Named<QCheckBox>(dlg, "ScatterCheckBox")->isChecked())
        << "a box that was disabled comes back unchecked";
    EXPECT_FALSE(Named<QCheckBox>(dlg, "TheoryCheckBox")->isEnabled());
    EXPECT_FALSE(Named<QCheckBox>(dlg, "CriterionCheckBox")->isEnabled());

    // With no unit selected, every box is disabled and unchecked and both array buttons are
    // disabled.
    QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllDSBtn"), Qt::LeftButton);
    EXPECT_EQ(ItemChecks(units), (std::vector<bool>{false, false}));
    EXPECT_FALSE(Named<QPushButton>(dlg, "ClearAllDSBtn")->isEnabled());
    EXPECT_TRUE(Named<QPushButton>(dlg, "CheckAllDSBtn")->isEnabled());
    for (const char* name : {"TimeCheckBox", "ExperimentCheckBox", "ParametersCheckBox"}) {
        const QCheckBox* box = Named<QCheckBox>(dlg, name);
        EXPECT_FALSE(box->isEnabled() || box->isChecked()) << name;
    }
    EXPECT_FALSE(Named<QPushButton>(dlg, "CheckAllArraysBtn")->isEnabled());
    EXPECT_FALSE(Named<QPushButton>(dlg, "ClearAllArraysBtn")->isEnabled());

    // The fixture has no anisotropy units: an empty list disables Export.
    kindBox->setCurrentText("Anisotropy");
    EXPECT_EQ(units->count(), 0);
    EXPECT_FALSE(Named<QPushButton>(dlg, "ExportBtn")->isEnabled());
}

// CIAnalysis is set before the click so the export sees it. The whole file must equal
// DataExportText for the boxes as shown, and the progress bar is back at 0 afterwards.
TEST_F(DataExportDialog, ExportWritesAFileThatReadsBackIntoTheSameNumbers)
{
    experiment->CIAnalysis = true;
    QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllArraysBtn"), Qt::LeftButton);
    Named<QCheckBox>(dlg, "ParametersCheckBox")->click();
    Named<QCheckBox>(dlg, "CriterionCheckBox")->click();
    TAnsweringSink sink(rtl::mrYes);
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_TRUE(sink.Boxes.empty());
    EXPECT_EQ(Named<QProgressBar>(dlg, "ProgressBar")->value(), 0);

    const std::string text = ReadFile(path);
    EXPECT_EQ(text, DataExportText(*experiment, AnalysisKind::Fluorescence, {"DataSet_Initial", "DataSet_0.5"},
                                   {true, true}, ChoiceShown(dlg)));
    const auto table = ReadTable(text);
    const TDataContainer* total =
        experiment->FindDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial")->FindContainer("Total");
    const TFluorDataSet& ds = *total->DataSet;

    // The whole first cell must read "Criterion value = 1.25" for this line to be found.
    const std::size_t criterion = FindLine(table, "Criterion value = 1.25");
    EXPECT_LT(criterion, table.size());
    const std::size_t tau = FindLine(table, "tau1");
    ASSERT_LT(tau, table.size());
    // The tau1 line has 8 cells; the huge 1.7e308 must read back exactly, and cell 6 keeps the
    // short text "2.1".
    ASSERT_EQ(table[tau].size(), 8u);
    EXPECT_EQ(rtl::StrToFloat(table[tau][1]), 2.5);
    EXPECT_EQ(rtl::StrToFloat(table[tau][3]), 1.7e308);
    EXPECT_EQ(table[tau][6], "2.1");

    // In each data row the time, background and experiment cells come from channel 2 + r, while
    // theory, residuals and autocorrelation come from index r of their arrays.
    const std::size_t heading = FindLine(table, "Time:");
    ASSERT_LT(heading + 3, table.size());
    EXPECT_EQ(table[heading], (std::vector<std::string>{
                                  "Time:", "Background:", "Experiment:", "Theory:", "Residuals:", "Autocorrelation:"}));
    for (int r = 0; r < 3; ++r) {
        const auto& row = table[heading + 1 + static_cast<std::size_t>(r)];
        ASSERT_EQ(row.size(), 6u);
        ExpectSameNumber(row[0], ds.Time[2 + r]);
        ExpectSameNumber(row[1], ds.BackgroundCurve[2 + r]);
        ExpectSameNumber(row[2], ds.Experiment[ccTotal][2 + r]);
        ExpectSameNumber(row[3], ds.ThTotal[r]);
        ExpectSameNumber(row[4], ds.RTotal[r]);
        ExpectSameNumber(row[5], ds.CTotal[r]);
    }
}

// Clearing every unit still writes a file, holding only the text "No selected data.".
TEST_F(DataExportDialog, AllUnitsUncheckedWritesNoSelectedData)
{
    QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllDSBtn"), Qt::LeftButton);
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_EQ(ReadFile(path), "No selected data.");
}

TEST_F(DataExportDialog, AnExistingFileIsReplacedOnlyAfterYes)
{
    // The file already exists, so the replace box appears. No leaves its content, and Yes lets the
    // export replace it; the rfind at position 0 checks the start of the new text.
    WriteFile(path, "kept");
    {
        TAnsweringSink sink(rtl::mrNo);
        QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
        ASSERT_EQ(sink.Boxes.size(), 1u);
        EXPECT_EQ(sink.Boxes[0].Text, path + " already exists.\nDo you want to replace it?");
        EXPECT_EQ(sink.Boxes[0].Caption, "Export data");
        EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Warning);
        EXPECT_EQ(sink.Boxes[0].Buttons, rtl::TMsgButtons::YesNo);
        EXPECT_EQ(ReadFile(path), "kept");
    }
    TAnsweringSink sink(rtl::mrYes);
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_EQ(ReadFile(path).rfind("Data Sets:\r\n\r\nDataSet_Initial:", 0), 0u);
}

TEST_F(DataExportDialog, AFileThatCannotBeOpenedGivesOneMessageAndStops)
{
    // The folder in this path does not exist. Export must show one error box naming the path and
    // the system reason, then leave the folder empty and the dialog enabled with its progress at
    // 0.
    const std::string unwritable = folder.File("no-such-folder/results.txt");
    Named<QLineEdit>(dlg, "FileNameEdit")->setText(QString::fromStdString(unwritable));
    TAnsweringSink sink(rtl::mrYes);
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text,
              "Cannot open the file \"" + unwritable + "\" for writing. No such file or directory.");
    EXPECT_EQ(sink.Boxes[0].Caption, "Export data");
    EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Error);
    EXPECT_EQ(FilesIn(folder.Path()), 0);
    EXPECT_TRUE(dlg.isEnabled());
    EXPECT_EQ(Named<QProgressBar>(dlg, "ProgressBar")->value(), 0);
}

TEST_F(DataExportDialog, CloseWritesNothingAndBrowsePutsTheChosenName)
{
    // The chooser receives the current name, and whatever it returns replaces the edit's text; an
    // empty string, as from a cancelled chooser, leaves the name unchanged.
    dlg.SetChooseFile([this](const QString& start) {
        EXPECT_EQ(start.toStdString(), path);
        return QString::fromStdString(folder.File("chosen.txt"));
    });
    QTest::mouseClick(Named<QPushButton>(dlg, "BrowseBtn"), Qt::LeftButton);
    EXPECT_EQ(Named<QLineEdit>(dlg, "FileNameEdit")->text().toStdString(), folder.File("chosen.txt"));
    dlg.SetChooseFile([](const QString&) { return QString(); });
    QTest::mouseClick(Named<QPushButton>(dlg, "BrowseBtn"), Qt::LeftButton);
    EXPECT_EQ(Named<QLineEdit>(dlg, "FileNameEdit")->text().toStdString(), folder.File("chosen.txt"))
        << "cancelled: the name stays";

    // Close accepts and hides the dialog without writing anything.
    QTest::mouseClick(Named<QPushButton>(dlg, "CloseBtn"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(FilesIn(folder.Path()), 0);
}

// Without Bind, the file name defaults to results.txt in the home folder, the unit list stays
// empty and Export is disabled.
TEST(DataExportDialogDefaults, TheFileLiesInTheHomeFolderAndNothingHappensWithoutAnExperiment)
{
    TExportDataDlg dlg;
    EXPECT_EQ(Named<QLineEdit>(dlg, "FileNameEdit")->text(), QDir::homePath() + "/results.txt");
    dlg.show();
    EXPECT_EQ(Named<QListWidget>(dlg, "DSListBox")->count(), 0);
    EXPECT_FALSE(Named<QPushButton>(dlg, "ExportBtn")->isEnabled());
}

TEST_F(DataExportDialog, Picture)
{
    Named<QComboBox>(dlg, "UnitTypeComboBox")->setCurrentText("Fluorescence");
    QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllArraysBtn"), Qt::LeftButton);
    // SavePicture returns the path of the saved image; only its existence is checked.
    const QString file = guitest::SavePicture(dlg.grab().toImage(), "export_data_dialog.png");
    EXPECT_TRUE(QFileInfo::exists(file));
}

// 1,000 analysed autocorrelation units: an export long enough to show its
// progress line and Stop.
static void AddAnalysedCorrelationUnits(TExperiment& experiment)
{
    // Each of the 1,000 units gets "Total" and "Channel1", and unit 0 takes the initial unit's
    // name. With 12 channels and an analysis window of 1..11, there are 11 theory and residual
    // points, indexed from the window start: residual r is Experiment[r + 1] - ThTotal[r].
    for (int u = 0; u < 1000; ++u) {
        TDataUnit* unit = experiment.AddDataUnit(
            AnalysisKind::Autocorrelation, u == 0 ? std::string(InitialDataUnitName) : "DataSet_" + std::to_string(u));
        for (const char* name : {"Total", "Channel1"}) {
            TDataContainer* container = unit->AddContainer(name);
            TFluorDataSet& ds = *container->DataSet;
            ds.SetChannelsCount(12);
            ds.SetStartChannelForAnalysis(1);
            ds.SetEndChannelForAnalysis(11);
            ds.AllocateArrays();
            for (int c = 0; c < 12; ++c) {
                // The values depend on u, so each unit's table differs; for example c = 3, u = 0
                // gives time 6e-4 and experiment 1 + 1/6.
                ds.Time[c] = 2e-4 * c;
                ds.Experiment[ccTotal][c] = 1 + 1.0 / (c + u + 3);
            }
            for (int r = 0; r < 11; ++r) {
                ds.ThTotal[r] = 1 + 1.0 / (r + u + 4.5);
                ds.RTotal[r] = ds.Experiment[ccTotal][r + 1] - ds.ThTotal[r];
            }
            container->Analyzed = true;
        }
    }
}

// 1,000 analysed autocorrelation units in the dialog, shown, with the
// autocorrelation kind chosen and a file name in the temporary folder.
class DataExportDialogLong : public ::testing::Test {
protected:
    DataExportDialogLong()
    {
        AddAnalysedCorrelationUnits(experiment);
        dlg.Bind(&experiment);
        Named<QLineEdit>(dlg, "FileNameEdit")->setText(QString::fromStdString(path));
        dlg.show();
        // The kind is chosen after showing, so the unit list is filled for Autocorrelation.
        Named<QComboBox>(dlg, "UnitTypeComboBox")->setCurrentText("Autocorrelation");
    }

    TExperiment experiment;
    TTempFolder folder;
    const std::string path = folder.File("results.txt");
    TExportDataDlg dlg;
};

// A long export: 1,000 analysed autocorrelation units show a progress line
// and Stop, which writes nothing; the file written without Stop holds the
// curves of Export Autocorrelations point for point.
TEST_F(DataExportDialogLong, ProgressLineStopAndTheCurvesOfTheCorrelationExport)
{
    ASSERT_EQ(Named<QListWidget>(dlg, "DSListBox")->count(), 1000);
    QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllArraysBtn"), Qt::LeftButton);
    // After clearing the arrays, clicking these four boxes ticks Time, Experiment, Theory and
    // Residuals: four columns, the row width the table reader below keeps.
    for (QCheckBox* box : {Named<QCheckBox>(dlg, "TimeCheckBox"), Named<QCheckBox>(dlg, "ExperimentCheckBox"),
                           Named<QCheckBox>(dlg, "TheoryCheckBox"), Named<QCheckBox>(dlg, "ResidualsCheckBox")})
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    auto* stop = dlg.findChild<QPushButton*>(QStringLiteral("StopBtn"));
    auto* line = dlg.findChild<QLabel*>(QStringLiteral("ProgressLabel"));
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(stop->isVisible());

    // Stop, clicked as soon as the export lets events run.
    QString shown;
    // The starting values are the opposite of the expected ones, so the checks below also prove
    // the timer ran during the export.
    bool stopOn = false, exportOn = true;
    // A zero timer fires only when the event loop runs. Since the click on Export returns only
    // after the export ends, it fires while the export lets events through; it records the
    // progress line and buttons, then clicks Stop.
    QTimer::singleShot(0, &dlg, [&] {
        shown = line->text();
        stopOn = stop->isVisible() && stop->isEnabled();
        exportOn = Named<QPushButton>(dlg, "ExportBtn")->isEnabled();
        guitest::SavePicture(dlg.grab().toImage(), "export_data_long.png");
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_TRUE(shown.startsWith("Exporting Autocorrelation units ...")) << shown.toStdString();
    EXPECT_TRUE(stopOn);
    EXPECT_FALSE(exportOn);
    // Stop leaves no file, hides itself, enables Export again and keeps the dialog open.
    EXPECT_EQ(line->text(), "Stopped: nothing written");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(Named<QPushButton>(dlg, "ExportBtn")->isEnabled());
    EXPECT_TRUE(dlg.isVisible());

    // The second export has no timer to stop it, so it runs to "Done".
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_EQ(line->text(), "Done");
    ASSERT_TRUE(std::filesystem::exists(path));

    // Each container's table, by unit and container, from both files.
    using TTables = std::map<std::string, std::vector<std::vector<std::string>>>;
    // Each four-cell row is keyed by the last unit line seen, which starts with "DataSet_", plus
    // the last analysed container heading; rows before any analysed heading are skipped because
    // the key is still empty.
    auto tables = [](const std::string& text) {
        TTables result;
        std::string unit, key;
        for (const auto& cells : ReadTable(text)) {
            if (cells.size() == 1 && cells[0].rfind("DataSet_", 0) == 0) unit = cells[0];
            if (cells.size() == 1 && cells[0].find(" (Analyzed):") != std::string::npos) key = unit + cells[0];
            if (cells.size() == 4 && !key.empty()) result[key].push_back(cells);
        }
        return result;
    };
    const auto curves = CorrelationExportText(experiment, AnalysisKind::Autocorrelation);
    ASSERT_TRUE(curves.has_value());
    const TTables expected = tables(*curves);
    // There are 2,000 tables, one per container: 1,000 units of two containers each.
    ASSERT_EQ(expected.size(), 2000u);
    EXPECT_EQ(expected.begin()->second.size(), 12u) << "the heading and 11 lags";
    // Map equality compares every table cell by cell, whatever else lies between the tables in
    // each text.
    EXPECT_TRUE(tables(ReadFile(path)) == expected);
}

// The end of the session ends the dialog by done(Rejected), not by its
// Close: the export stops there as Stop stops it, and nothing is written.
TEST_F(DataExportDialogLong, EndingTheDialogStopsTheExportAndWritesNothing)
{
    // Calling done(Rejected) while the export runs must stop it like Stop does. ended proves the
    // timer fired.
    bool ended = false;
    QTimer::singleShot(0, &dlg, [&] {
        ended = true;
        dlg.done(QDialog::Rejected);
    });
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("ProgressLabel"))->text(), "Stopped: nothing written");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(Named<QPushButton>(dlg, "ExportBtn")->isEnabled());
}

// --- Macro-time export ---

class MacroTimeExportDialog : public ::testing::Test {
protected:
    MacroTimeExportDialog()
    {
        // Two detectors with polarization, convolution, reference and background give the
        // macro-time lists and tabs that the tests below expect.
        info.NumberOfDetectors = 2;
        info.IsPolarization = true;
        info.IsConvolution = true;
        info.IsReference = true;
        info.IsBackground = true;
        // Each Add takes a curve name, its x values and its y values, and returns the chart so
        // calls chain.
        channels.Add("Channel 1 Macro Time", {0, 0.5}, {1, 2}).Add("Channel 2 Macro Time", {0, 0.5}, {5, 6});
        total.Add("Total Macro Time", {0, 0.5}, {11, 14});
        calculated.Add("Anisotropy", {0, 0.5}, {0.1, 0.2}).Add("Polarization", {0, 0.5}, {0.4, 0.5});
        // The dependence chart is a real chart of the windows' facade.
        gui::TChartSeries* line = fluorescenceChart.AddSeries(gui::TSeriesKind::Line);
        line->SetTitle("tau1 (Total)");
        line->AddXY(1.5, 2.25);
        line->AddXY(2.5, 3.75);
        gui::TChartSeries* marker = fluorescenceChart.AddSeries(gui::TSeriesKind::Point);
        marker->SetTitle("tau1 (Total) (marker)");
        marker->AddXY(1.5, 2.25);
        // A series with no points. The fluorescence list offers neither it nor the marker series;
        // it holds only "tau1 (Total)".
        gui::TChartSeries* empty = fluorescenceChart.AddSeries(gui::TSeriesKind::Line);
        empty->SetTitle("bg (Total)");

        TMacroTimeCharts charts;
        charts.ChannelsMT = &channels;
        charts.TotalMT = &total;
        charts.CalculatedMT = &calculated;
        charts.FluorLifeTimeDependence = &fluorescence;
        // info is held by pointer, so changes made later, such as UseSampleAsBackground, take
        // effect at the next showing. No correlation chart is bound.
        dlg.Bind(charts, &info);
        Named<QLineEdit>(dlg, "FileNameEdit")->setText(QString::fromStdString(path));
        dlg.show();
    }

    TTeskDataSetInfo info;
    TStoredExportChart channels, total, calculated;
    gui::TChart fluorescenceChart;
    TGuiExportChart fluorescence{&fluorescenceChart};
    TTempFolder folder;
    std::string path = folder.File("resultsMT.txt");
    TExportMTDataDlg dlg;
};

// List 0 also offers the calculated Anisotropy and Polarization curves, while lists 1 and 2 offer
// only Total and the channels. The correlation dependence list is empty, since no chart is bound
// to it.
TEST_F(MacroTimeExportDialog, ListsFollowTheLayoutAndTheCharts)
{
    EXPECT_EQ(dlg.windowTitle(), "Export Macro Time Data");
    EXPECT_EQ(ItemTexts(ListOf(dlg, "MTListBoxes", 0)),
              (std::vector<std::string>{"Total", "Channel 1", "Channel 2", "Anisotropy", "Polarization"}));
    EXPECT_EQ(ItemTexts(ListOf(dlg, "MTListBoxes", 1)), (std::vector<std::string>{"Total", "Channel 1", "Channel 2"}));
    EXPECT_EQ(ItemTexts(ListOf(dlg, "MTListBoxes", 2)), (std::vector<std::string>{"Total", "Channel 1", "Channel 2"}));
    EXPECT_TRUE(Named<QTabWidget>(dlg, "MTPageControl")->isTabVisible(1));
    EXPECT_TRUE(Named<QTabWidget>(dlg, "MTPageControl")->isTabVisible(2));
    EXPECT_EQ(ItemTexts(ListOf(dlg, "PDListBoxes", dtFluorescence)), (std::vector<std::string>{"tau1 (Total)"}));
    EXPECT_EQ(ListOf(dlg, "PDListBoxes", dtCorrelation)->count(), 0);

    QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllMTBtn"), Qt::LeftButton);
    QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllPDBtn"), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        for (bool checked : ItemChecks(ListOf(dlg, "MTListBoxes", i))) EXPECT_TRUE(checked);
    EXPECT_EQ(ItemChecks(ListOf(dlg, "PDListBoxes", dtFluorescence)), (std::vector<bool>{true}));
    QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllPDBtn"), Qt::LeftButton);
    EXPECT_EQ(ItemChecks(ListOf(dlg, "PDListBoxes", dtFluorescence)), (std::vector<bool>{false}));

    // A new showing rebuilds every list; what is offered again keeps its
    // check for the session; the sample used as background hides its tab.
    QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllMTBtn"), Qt::LeftButton);
    SetCheck(ListOf(dlg, "MTListBoxes", 0), "Channel 2", true);
    SetCheck(ListOf(dlg, "PDListBoxes", dtFluorescence), "tau1 (Total)", true);
    // Hiding and showing again rebuilds the lists and keeps the checks of items offered again. The
    // background flag hides tab 2 and empties its list.
    dlg.hide();
    info.UseSampleAsBackground = true;
    dlg.show();
    EXPECT_EQ(ItemChecks(ListOf(dlg, "MTListBoxes", 0)), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(ItemChecks(ListOf(dlg, "PDListBoxes", dtFluorescence)), (std::vector<bool>{true}));
    EXPECT_FALSE(Named<QTabWidget>(dlg, "MTPageControl")->isTabVisible(2));
    EXPECT_EQ(ListOf(dlg, "MTListBoxes", 2)->count(), 0);
}

// With only Channel 2 and tau1 checked, each section holds a Time column and one curve column, and
// two blank lines follow it.
TEST_F(MacroTimeExportDialog, ExportWritesTheCheckedTraceAndDependence)
{
    SetCheck(ListOf(dlg, "MTListBoxes", 0), "Channel 2", true);
    SetCheck(ListOf(dlg, "PDListBoxes", dtFluorescence), "tau1 (Total)", true);
    TAnsweringSink sink(rtl::mrYes);
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_TRUE(sink.Boxes.empty());
    const std::string text = ReadFile(path);
    EXPECT_EQ(text,
              "Sample Macro Time:\r\n\r\n"
              "Time:\tChannel 2:\t\r\n"
              "0\t5\t\r\n"
              "0.5\t6\t\r\n"
              "\r\n\r\n"
              "Fluorescence Parameters dependence:\r\n\r\n"
              "Time:\ttau1 (Total):\t\r\n"
              "1.5\t2.25\t\r\n"
              "2.5\t3.75\t\r\n"
              "\r\n\r\n");
    // Read back as a spreadsheet would: the numbers of the charts.
    const auto table = ReadTable(text);
    // The search for "Time:" starts at the dependence heading, which skips the first section's own
    // "Time:" line.
    const std::size_t heading = FindLine(table, "Time:", FindLine(table, "Fluorescence Parameters dependence:"));
    ASSERT_LT(heading + 2, table.size());
    for (int k = 0; k < 2; ++k) {
        const auto& row = table[heading + 1 + static_cast<std::size_t>(k)];
        // Exact equality holds because these values, such as 1.5 and 2.25, read back without
        // rounding.
        EXPECT_EQ(rtl::StrToFloat(row[0]), fluorescenceChart.Series(0)->XValue(k));
        EXPECT_EQ(rtl::StrToFloat(row[1]), fluorescenceChart.Series(0)->YValue(k));
    }
    EXPECT_EQ(Named<QProgressBar>(dlg, "ProgressBar")->value(), 0);
}

TEST_F(MacroTimeExportDialog, NothingCheckedWritesNoSelectedData)
{
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    EXPECT_EQ(ReadFile(path), "No selected data.");
}

TEST_F(MacroTimeExportDialog, AFailedWriteIsReportedAndLeavesNoFile)
{
    // With a missing folder, the macro-time dialog reports under its own caption and writes no
    // file.
    const std::string unwritable = folder.File("no-such-folder/resultsMT.txt");
    Named<QLineEdit>(dlg, "FileNameEdit")->setText(QString::fromStdString(unwritable));
    SetCheck(ListOf(dlg, "MTListBoxes", 0), "Total", true);
    TAnsweringSink sink(rtl::mrYes);
    QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text,
              "Cannot open the file \"" + unwritable + "\" for writing. No such file or directory.");
    EXPECT_EQ(sink.Boxes[0].Caption, "Export Macro Time Data");
    EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Error);
    EXPECT_EQ(FilesIn(folder.Path()), 0);
}

TEST_F(MacroTimeExportDialog, CloseWritesNothing)
{
    // A checked curve still writes nothing when the dialog is closed.
    SetCheck(ListOf(dlg, "MTListBoxes", 0), "Total", true);
    QTest::mouseClick(Named<QPushButton>(dlg, "CloseBtn"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(FilesIn(folder.Path()), 0);
}

TEST(MacroTimeExportDialogDefaults, TheFileLiesInTheHomeFolder)
{
    // An unbound dialog defaults to resultsMT.txt in the home folder, shows an empty list and
    // hides tab 1.
    TExportMTDataDlg dlg;
    EXPECT_EQ(Named<QLineEdit>(dlg, "FileNameEdit")->text(), QDir::homePath() + "/resultsMT.txt");
    dlg.show();
    EXPECT_EQ(ListOf(dlg, "MTListBoxes", 0)->count(), 0);
    EXPECT_FALSE(Named<QTabWidget>(dlg, "MTPageControl")->isTabVisible(1));
}

TEST_F(MacroTimeExportDialog, Picture)
{
    SetCheck(ListOf(dlg, "MTListBoxes", 0), "Channel 1", true);
    const QString file = guitest::SavePicture(dlg.grab().toImage(), "export_macro_time_dialog.png");
    EXPECT_TRUE(QFileInfo::exists(file));
}

}  // namespace
