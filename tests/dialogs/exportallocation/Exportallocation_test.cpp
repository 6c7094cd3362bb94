// The data export dialog with one of its own allocations made to fail, each
// in turn, through its real widgets offscreen: building and writing the
// export (short and long), filling its lists, following the checked units.
// Nothing escapes into Qt and nothing aborts; each failure gives one box that
// names what ran out, the file is written whole or not at all (no temporary
// left beside it), the dialog stays usable, and doing it again gives what a
// run without failure gives.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Exportfixture.h"
#include "Failingallocation.h"
#include "Named.h"
#include "Tempfolder.h"
#include "dialogs/Exportdatadlg.h"
#include "dialogs/Exportmtdlg.h"
#include "session/Tdsinfo.h"
#include "rtl/Messagebox.h"

// Qt's own objects are not all given back when an allocation inside Qt
// fails: those are Qt's, not the program's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6\n";
}

using namespace exportfixture;

namespace {

const std::string NoMemoryToExport = "Not enough memory to export the data.";
const std::string NoMemoryToList = "Not enough memory to list the data units.";
const std::string NoMemoryForArrays = "Not enough memory to find the arrays of the checked data units.";

// Records every box, answering Yes to the question before a file is
// replaced.
class TYesSink {
public:
    TYesSink()
    {
        saved_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Boxes.push_back(request);
            return static_cast<int>(rtl::mrYes);
        });
    }
    ~TYesSink() { rtl::SetMessageBoxSink(saved_); }
    TYesSink(const TYesSink&) = delete;
    TYesSink& operator=(const TYesSink&) = delete;

    // The error boxes, the replace question left out.
    std::vector<std::string> Errors(const std::string& caption = "Export data") const
    {
        std::vector<std::string> texts;
        for (const auto& box : Boxes)
            if (box.Icon == rtl::TMsgIcon::Error) {
                EXPECT_EQ(box.Caption, caption);
                texts.push_back(box.Text);
            }
        return texts;
    }

    std::vector<rtl::TMessageBoxRequest> Boxes;

private:
    rtl::TMessageBoxSink saved_;
};

// `act` with the k-th allocation of the calling thread failing, k = 0, 1,
// ... until a run makes no more than k: `check` after each run that failed,
// with the sink of that run. `prepare` runs before each, unarmed. Returns
// the number of allocations of a clean run.
int SweepAllocations(const std::function<void()>& act, const std::function<void(int k, const TYesSink&)>& check,
                     const std::function<void()>& prepare = {})
{
    for (int k = 0;; ++k) {
        if (prepare) prepare();
        TYesSink sink;
        FailAllocationAfter(k, TFailingThreads::Arming);
        act();
        const bool failed = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        if (!failed) return k;
        check(k, sink);
        if (::testing::Test::HasFatalFailure()) return k;
    }
}

int FilesIn(const std::string& folder)
{
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    return files;
}

std::vector<std::string> ItemTexts(const QListWidget* list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->item(i)->text().toStdString() +
                        (list->item(i)->checkState() == Qt::Checked ? " [x]" : " [ ]"));
    return texts;
}

// Enabled and checked, box by box, in a fixed order.
std::string BoxStates(const QObject& dialog)
{
    std::string states;
    for (const char* name :
         {"TimeCheckBox", "ExperimentCheckBox", "TheoryCheckBox", "ResidualsCheckBox", "AutocorrelationCheckBox",
          "ScatterCheckBox", "BackgroundCheckBox", "ParametersCheckBox", "CriterionCheckBox", "CheckAllArraysBtn",
          "ClearAllArraysBtn", "CheckAllDSBtn", "ClearAllDSBtn", "ExportBtn"}) {
        const QWidget* widget = Named<QWidget>(dialog, name);
        const auto* box = qobject_cast<const QCheckBox*>(widget);
        states += std::string(name) + (widget->isEnabled() ? " on" : " off") +
                  (box != nullptr && box->isChecked() ? " checked" : "") + "\n";
    }
    return states;
}

class DataExportAllocation : public ::testing::Test {
protected:
    DataExportAllocation()
    {
        // 60 more units of the fixture's kind make the export a long one
        // when all are checked.
        for (int u = 0; u < 60; ++u) {
            TDataUnit* unit = experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_" + std::to_string(u + 1));
            TDataContainer* total = unit->AddContainer("Total");
            total->Analyzed = true;
            FillCurves(*total->DataSet, u);
        }
        dlg.Bind(experiment.get());
        Named<QLineEdit>(dlg, "FileNameEdit")->setText(QString::fromStdString(path));
        dlg.show();
        QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllArraysBtn"), Qt::LeftButton);
        Named<QCheckBox>(dlg, "ParametersCheckBox")->click();
        Named<QCheckBox>(dlg, "CriterionCheckBox")->click();
    }

    void Export() { QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton); }

    // Only the two fixture units checked: a short export.
    void CheckTwoUnits()
    {
        auto* units = Named<QListWidget>(dlg, "DSListBox");
        for (int i = 2; i < units->count(); ++i) units->item(i)->setCheckState(Qt::Unchecked);
    }

    std::unique_ptr<TExperiment> experiment = MakeExperiment();
    TTempFolder folder;
    std::string path = folder.File("results.txt");
    TExportDataDlg dlg;
};

// The short export to a new file and over an older one, and the long one
// over an older one (its writing is the short one's). The file is written
// as the units are made, so most failures come while its temporary holds
// part of the text: none may be left, nor the older file touched. The long
// export's thousand points each retry every 16th time: a retry costs a
// whole export more.
TEST_F(DataExportAllocation, AFailedExportWritesNothingSaysSoOnceAndTheRetryWritesTheCleanFile)
{
    struct TCase {
        const char* What;
        bool Long;
        const char* Older;  // the file before the export; null: none
    };
    for (const TCase& c : {TCase{"short, new file", false, nullptr}, TCase{"short, older file", false, "kept"},
                           TCase{"long, older file", true, "kept"}}) {
        SCOPED_TRACE(c.What);
        if (!c.Long) CheckTwoUnits();
        const auto reset = [&] {
            std::filesystem::remove(path);
            if (c.Older != nullptr) WriteFile(path, c.Older);
        };
        const int filesBefore = c.Older != nullptr ? 1 : 0;

        reset();
        std::string clean;
        {
            TYesSink sink;
            Export();
            EXPECT_TRUE(sink.Errors().empty());
            clean = ReadFile(path);
            ASSERT_NE(clean.find("DataSet_0.5:"), std::string::npos);
            EXPECT_EQ(clean.find("DataSet_1:") != std::string::npos, c.Long);
        }

        auto* label = Named<QLabel>(dlg, "ProgressLabel");
        int failures = 0;
        const int allocations = SweepAllocations(
            [&] { Export(); },
            [&](int k, const TYesSink& sink) {
                SCOPED_TRACE("allocation " + std::to_string(k));
                ++failures;
                EXPECT_EQ(sink.Errors(), std::vector<std::string>{NoMemoryToExport});
                if (c.Older != nullptr) {
                    EXPECT_EQ(ReadFile(path), c.Older);
                } else {
                    EXPECT_FALSE(std::filesystem::exists(path));
                }
                EXPECT_EQ(FilesIn(folder.Path()), filesBefore) << "a temporary left beside the file";
                // Usable: on, no export running, the bar back at rest.
                EXPECT_TRUE(dlg.isEnabled());
                EXPECT_TRUE(dlg.isVisible());
                for (const char* name : {"ExportBtn", "CloseBtn", "BrowseBtn", "FileNameEdit", "UnitTypeComboBox"})
                    EXPECT_TRUE(Named<QWidget>(dlg, name)->isEnabled()) << name;
                EXPECT_FALSE(Named<QWidget>(dlg, "StopBtn")->isVisible());
                EXPECT_EQ(Named<QProgressBar>(dlg, "ProgressBar")->value(), 0);
                EXPECT_EQ(label->text(), "Not written");

                // Again, with memory enough: the clean run's file.
                if (c.Long && k % 16 != 0) return;
                TYesSink retry;
                Export();
                EXPECT_TRUE(retry.Errors().empty());
                EXPECT_EQ(ReadFile(path), clean);
                EXPECT_EQ(FilesIn(folder.Path()), 1);
            },
            reset);
        EXPECT_GT(failures, 0);
        EXPECT_EQ(failures, allocations) << "every allocation of the export fails it";
        std::printf("[ %s ] %d allocations\n", c.What, allocations);
        EXPECT_EQ(ReadFile(path), clean);
        CheckTwoUnits();
        QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllDSBtn"), Qt::LeftButton);
    }
}

// A showing and a change of kind fill the unit list: a failed fill leaves
// it empty with Export off, and the next fill is the clean one.
TEST_F(DataExportAllocation, AFailedFillLeavesAnEmptyListWithExportOffAndTheNextFillIsWhole)
{
    auto* units = Named<QListWidget>(dlg, "DSListBox");
    auto* kinds = Named<QComboBox>(dlg, "UnitTypeComboBox");
    const std::vector<std::string> cleanUnits = ItemTexts(units);
    ASSERT_EQ(cleanUnits.size(), 62u);
    const std::string cleanBoxes = BoxStates(dlg);

    struct TCase {
        const char* What;
        std::function<void()> Fill;
    };
    const TCase cases[] = {
        {"showing",
         [&] {
             dlg.hide();
             dlg.show();
         }},
        {"kind chosen",
         [&] {
             {
                 const QSignalBlocker quiet(kinds);
                 kinds->setCurrentText("Anisotropy");
             }
             kinds->setCurrentText("Fluorescence");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const int allocations = SweepAllocations(c.Fill, [&](int k, const TYesSink& sink) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            EXPECT_EQ(sink.Errors(), std::vector<std::string>{NoMemoryToList});
            EXPECT_EQ(units->count(), 0);
            EXPECT_FALSE(Named<QPushButton>(dlg, "ExportBtn")->isEnabled());
            EXPECT_FALSE(Named<QPushButton>(dlg, "CheckAllDSBtn")->isEnabled());
            EXPECT_FALSE(Named<QPushButton>(dlg, "ClearAllDSBtn")->isEnabled());
            EXPECT_EQ(kinds->currentText(), "Fluorescence");
            TYesSink retry;
            c.Fill();
            EXPECT_TRUE(retry.Boxes.empty());
            EXPECT_EQ(ItemTexts(units), cleanUnits);
            // The boxes come back enabled (unchecked, as after any
            // disabling), Check all and Export on.
            QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllArraysBtn"), Qt::LeftButton);
            Named<QCheckBox>(dlg, "ParametersCheckBox")->setChecked(true);
            Named<QCheckBox>(dlg, "CriterionCheckBox")->setChecked(true);
            EXPECT_EQ(BoxStates(dlg), cleanBoxes);
        });
        EXPECT_GT(allocations, 0);
        EXPECT_EQ(ItemTexts(units), cleanUnits);
    }
}

// Checking units makes the array boxes follow them: when that fails they
// stay as they stood, the unit buttons follow the units, and the next click
// puts everything right.
TEST_F(DataExportAllocation, AFailedUpdateOfTheArrayBoxesKeepsThemAndTheNextClickFollowsTheUnits)
{
    auto* units = Named<QListWidget>(dlg, "DSListBox");
    const std::string cleanBoxes = BoxStates(dlg);
    QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllDSBtn"), Qt::LeftButton);
    const std::string clearedBoxes = BoxStates(dlg);
    ASSERT_NE(clearedBoxes, cleanBoxes);

    const int allocations =
        SweepAllocations([&] { QTest::mouseClick(Named<QPushButton>(dlg, "CheckAllDSBtn"), Qt::LeftButton); },
                         [&](int k, const TYesSink& sink) {
                             SCOPED_TRACE("allocation " + std::to_string(k));
                             EXPECT_EQ(sink.Errors(), std::vector<std::string>{NoMemoryForArrays});
                             for (int i = 0; i < units->count(); ++i)
                                 EXPECT_EQ(units->item(i)->checkState(), Qt::Checked);
                             EXPECT_FALSE(Named<QPushButton>(dlg, "CheckAllDSBtn")->isEnabled());
                             EXPECT_TRUE(Named<QPushButton>(dlg, "ClearAllDSBtn")->isEnabled());
                             EXPECT_FALSE(Named<QCheckBox>(dlg, "TimeCheckBox")->isEnabled()) << "as it stood";
                             TYesSink retry;
                             QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllDSBtn"), Qt::LeftButton);
                             EXPECT_EQ(BoxStates(dlg), clearedBoxes);
                             EXPECT_TRUE(retry.Boxes.empty());
                         });
    EXPECT_GT(allocations, 0);
    EXPECT_TRUE(Named<QCheckBox>(dlg, "TimeCheckBox")->isEnabled());

    // A unit's own box, the same way.
    QTest::mouseClick(Named<QPushButton>(dlg, "ClearAllDSBtn"), Qt::LeftButton);
    const int unitAllocations =
        SweepAllocations([&] { units->item(0)->setCheckState(Qt::Checked); },
                         [&](int k, const TYesSink& sink) {
                             SCOPED_TRACE("unit box, allocation " + std::to_string(k));
                             EXPECT_EQ(sink.Errors(), std::vector<std::string>{NoMemoryForArrays});
                             EXPECT_TRUE(Named<QPushButton>(dlg, "CheckAllDSBtn")->isEnabled());
                             EXPECT_TRUE(Named<QPushButton>(dlg, "ClearAllDSBtn")->isEnabled());
                             units->item(0)->setCheckState(Qt::Unchecked);
                             EXPECT_EQ(BoxStates(dlg), clearedBoxes);
                         });
    EXPECT_GT(unitAllocations, 0);
    EXPECT_TRUE(Named<QCheckBox>(dlg, "TimeCheckBox")->isEnabled());
}

// The macro-time export over an older file: a failure at any allocation
// gives one box in words, leaves the older file and no temporary, and the
// dialog usable; the retry writes the clean file.
TEST(MacroTimeExportAllocation, AFailedExportSaysSoOnceKeepsTheOlderFileAndTheRetryWritesTheCleanOne)
{
    TTeskDataSetInfo info;
    info.NumberOfDetectors = 2;
    TStoredExportChart channels, total, calculated;
    for (int i = 0; i < 200; ++i) {
        channels.Add("Channel 1 Macro Time", {0.5 * i}, {1.0 + i}).Add("Channel 2 Macro Time", {0.5 * i}, {2.0 * i});
        total.Add("Total Macro Time", {0.5 * i}, {3.0 * i});
    }
    TMacroTimeCharts charts;
    charts.ChannelsMT = &channels;
    charts.TotalMT = &total;
    charts.CalculatedMT = &calculated;
    TTempFolder folder;
    const std::string path = folder.File("resultsMT.txt");
    TExportMTDataDlg dlg;
    dlg.Bind(charts, &info);
    Named<QLineEdit>(dlg, "FileNameEdit")->setText(QString::fromStdString(path));
    dlg.show();
    auto* traces = Named<QListWidget>(dlg, "MTListBoxes0");
    for (int i = 0; i < traces->count(); ++i) traces->item(i)->setCheckState(Qt::Checked);
    const auto exportFile = [&] { QTest::mouseClick(Named<QPushButton>(dlg, "ExportBtn"), Qt::LeftButton); };
    const std::string older = "kept";
    const auto reset = [&] { WriteFile(path, older); };

    reset();
    std::string clean;
    {
        TYesSink sink;
        exportFile();
        EXPECT_TRUE(sink.Errors("Export Macro Time Data").empty());
        clean = ReadFile(path);
        ASSERT_NE(clean.find("Channel 2:"), std::string::npos);
    }
    int failures = 0;
    const int allocations = SweepAllocations(
        exportFile,
        [&](int k, const TYesSink& sink) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            ++failures;
            EXPECT_EQ(sink.Errors("Export Macro Time Data"),
                      std::vector<std::string>{"Not enough memory to export the macro traces."});
            EXPECT_EQ(ReadFile(path), older);
            EXPECT_EQ(FilesIn(folder.Path()), 1) << "a temporary left beside the file";
            EXPECT_TRUE(dlg.isEnabled());
            EXPECT_EQ(Named<QProgressBar>(dlg, "ProgressBar")->value(), 0);
            TYesSink retry;
            exportFile();
            EXPECT_TRUE(retry.Errors("Export Macro Time Data").empty());
            EXPECT_EQ(ReadFile(path), clean);
        },
        reset);
    EXPECT_GT(failures, 0);
    EXPECT_EQ(failures, allocations) << "every allocation of the export fails it";
}

}  // namespace
