// The data-unit export text against text written out here for a small
// experiment, and the whole-or-nothing file write with its one message.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "session/Exportcorrelations.h"
#include "session/Exportdata.h"
#include "Exportfixture.h"
#include "Messagerecorder.h"
#include "Tempfolder.h"
#include "rtl/Numbertext.h"

using namespace exportfixture;

namespace {

const std::vector<std::string> kListed = {"DataSet_Initial", "DataSet_0.5"};

TDataExportChoice Choose(std::initializer_list<bool TDataExportChoice::*> boxes)
{
    TDataExportChoice choice;
    for (auto box : boxes) choice.*box = true;
    return choice;
}

TEST(DataExportText, AnalysedUnitWithConfidenceIntervalsTimeExperimentAndTheory)
{
    auto experiment = MakeExperiment();
    experiment->CIAnalysis = true;
    const auto choice = Choose({&TDataExportChoice::Time, &TDataExportChoice::Experiment, &TDataExportChoice::Theory,
                                &TDataExportChoice::Parameters, &TDataExportChoice::CriterionValue});
    std::vector<int> progress;
    const std::string text = BuildDataExportText(*experiment, AnalysisKind::Fluorescence, kListed, {true, false},
                                                 choice, [&](int done) { progress.push_back(done); });
    EXPECT_EQ(text,
              "Data Sets:\r\n\r\n"
              "DataSet_Initial:\r\n\r\n"
              "Total (Analyzed):\r\n\r\n"
              "Criterion value = 1.25\r\n\r\n"
              "Related parameters: \r\n\r\n"
              "Name:\tValue:\tMinimum:\tMaximum:\tFixed:\tCI Analysis:\tCI Left:\tCI Right:\r\n"
              "tau1\t2.5\t0\t1.7E308\tfalse\ttrue\t2.1\t2.9\r\n"
              "bg\t1\t0\t10\ttrue\tfalse\t-\t-\r\n"
              "\r\n"
              "Graphical data:\r\n\r\n"
              "Time:\tExperiment:\tTheory:\t\r\n"
              "1\t12\t0.25\t\r\n"
              "1.5\t13\t1.25\t\r\n"
              "2\t14\t2.25\t\r\n"
              "\r\n"
              // Never analysed: no model curve, so no Theory column.
              "Channel1 (Not analyzed):\r\n\r\n"
              "Related parameters: No parameters\r\n\r\n"
              "Graphical data:\r\n\r\n"
              "Time:\tExperiment:\t\r\n"
              "1\t22\t\r\n"
              "1.5\t23\t\r\n"
              "2\t24\t\r\n"
              "\r\n");
    // One step per listed unit, the unchecked one included.
    EXPECT_EQ(progress, (std::vector<int>{1, 2}));
}

TEST(DataExportText, UnanalysedUnitEveryArrayInTheUsersDecimalForm)
{
    const rtl::TDecimalSeparatorScope comma(',');
    auto experiment = MakeExperiment();
    experiment->CIAnalysis = true;
    TDataExportChoice all;
    all.Time = all.Experiment = all.Theory = all.Residuals = all.Autocorrelation = all.Scatter = all.Background = true;
    all.Parameters = all.CriterionValue = true;
    // The copied deviations belong to another fit: an unanalysed container
    // writes "-" for both, no criterion value and no model columns.
    EXPECT_EQ(BuildDataExportText(*experiment, AnalysisKind::Fluorescence, kListed, {false, true}, all),
              "Data Sets:\r\n\r\n"
              "DataSet_0.5:\r\n\r\n"
              "Total (Not analyzed):\r\n\r\n"
              "Related parameters: \r\n\r\n"
              "Name:\tValue:\tMinimum:\tMaximum:\tFixed:\tCI Analysis:\tCI Left:\tCI Right:\r\n"
              "tau1\t1\t0\t1,7E308\tfalse\ttrue\t-\t-\r\n"
              "\r\n"
              "Graphical data:\r\n\r\n"
              "Time:\tScatter/Reference:\tBackground:\tExperiment:\t\r\n"
              "1\t102\t0,25\t32\t\r\n"
              "1,5\t103\t0,375\t33\t\r\n"
              "2\t104\t0,5\t34\t\r\n"
              "\r\n");
}

TEST(DataExportText, SmallCases)
{
    auto experiment = MakeExperiment();
    const auto time = Choose({&TDataExportChoice::Time});
    struct TCase {
        const char* name;
        std::vector<bool> checked;
        TDataExportChoice choice;
        AnalysisKind kind;
        std::string expected;
    };
    const std::vector<TCase> cases = {
        {"nothing checked", {false, false}, time, AnalysisKind::Fluorescence, "No selected data."},
        {"no unit listed", {}, time, AnalysisKind::Anisotropy, "No selected data."},
        {"only Time: one column",
         {true, false},
         time,
         AnalysisKind::Fluorescence,
         "Data Sets:\r\n\r\nDataSet_Initial:\r\n\r\n"
         "Total (Analyzed):\r\n\r\nGraphical data:\r\n\r\nTime:\t\r\n1\t\r\n1.5\t\r\n2\t\r\n\r\n"
         "Channel1 (Not analyzed):\r\n\r\nGraphical data:\r\n\r\nTime:\t\r\n1\t\r\n1.5\t\r\n2\t\r\n\r\n"},
        {"no array box: no curve table",
         {true, false},
         {},
         AnalysisKind::Fluorescence,
         "Data Sets:\r\n\r\nDataSet_Initial:\r\n\r\nTotal (Analyzed):\r\n\r\nChannel1 (Not analyzed):\r\n\r\n"},
        {"parameters without confidence intervals",
         {true, false},
         Choose({&TDataExportChoice::Parameters}),
         AnalysisKind::Fluorescence,
         "Data Sets:\r\n\r\nDataSet_Initial:\r\n\r\nTotal (Analyzed):\r\n\r\n"
         "Related parameters: \r\n\r\nName:\tValue:\tMinimum:\tMaximum:\tFixed:\r\n"
         "tau1\t2.5\t0\t1.7E308\tfalse\r\nbg\t1\t0\t10\ttrue\r\n\r\n"
         "Channel1 (Not analyzed):\r\n\r\nRelated parameters: No parameters\r\n\r\n"},
        {"scatter asked where the data set has none",
         {true, false},
         Choose({&TDataExportChoice::Scatter}),
         AnalysisKind::Fluorescence,
         "Data Sets:\r\n\r\nDataSet_Initial:\r\n\r\nTotal (Analyzed):\r\n\r\nChannel1 (Not analyzed):\r\n\r\n"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> listed(kListed.begin(), kListed.begin() + static_cast<long>(c.checked.size()));
        EXPECT_EQ(BuildDataExportText(*experiment, c.kind, listed, c.checked, c.choice), c.expected) << c.name;
    }
}

// A unit as a generation leaves it has its measured curves and no model,
// residual or weight arrays: both exports write the measured curves and no
// model column, also for a container marked analysed.
TEST(DataExportText, AGeneratedUnitWithoutModelArraysWritesItsMeasuredCurves)
{
    for (bool analysed : {false, true}) {
        SCOPED_TRACE(analysed ? "marked analysed" : "not analysed");
        TExperiment experiment;
        TDataContainer* total =
            experiment.AddDataUnit(AnalysisKind::Autocorrelation, InitialDataUnitName)->AddContainer("Total");
        TFluorDataSet& ds = *total->DataSet;
        ds.SetBackground(false);
        ds.SetChannelsCount(3);
        ds.AllocateMeasuredArrays();
        for (int c = 0; c < 3; ++c) {
            ds.Time[c] = c;
            ds.Experiment[ccTotal][c] = 10 + c;
        }
        total->Analyzed = analysed;

        const TDataExportChoice all =
            Choose({&TDataExportChoice::Time, &TDataExportChoice::Experiment, &TDataExportChoice::Theory,
                    &TDataExportChoice::Residuals, &TDataExportChoice::Autocorrelation, &TDataExportChoice::Scatter,
                    &TDataExportChoice::Background});
        const std::string data =
            BuildDataExportText(experiment, AnalysisKind::Autocorrelation, {InitialDataUnitName}, {true}, all);
        // Lag 0 of a correlation is written by neither.
        EXPECT_NE(data.find("Graphical data:\r\n\r\nTime:\tExperiment:\t\r\n1\t11\t\r\n2\t12\t\r\n"), std::string::npos)
            << data;
        EXPECT_EQ(data.find("Theory:"), std::string::npos);

        const auto curves = BuildCorrelationExportText(experiment, AnalysisKind::Autocorrelation);
        ASSERT_TRUE(curves.has_value());
        EXPECT_NE(curves->find("Time:\tExperiment:\t\r\n1\t11\t\r\n2\t12\t\r\n"), std::string::npos) << *curves;
        EXPECT_EQ(curves->find("Theory:"), std::string::npos);
    }
}

TEST(DataExportText, ArrayAvailabilityFollowsTheCheckedUnits)
{
    auto experiment = MakeExperiment();
    struct TCase {
        std::vector<std::string> checked;
        bool unit, analysed, scatter, background;
    };
    for (const TCase& c : std::vector<TCase>{
             {{}, false, false, false, false},
             {{"DataSet_Initial"}, true, true, false, true},
             {{"DataSet_0.5"}, true, false, true, true},
             {{"DataSet_Initial", "DataSet_0.5"}, true, true, true, true},
         }) {
        const TDataExportAvailability a = DataExportAvailability(*experiment, AnalysisKind::Fluorescence, c.checked);
        EXPECT_EQ(a.AnyUnit, c.unit) << c.checked.size();
        EXPECT_EQ(a.AnyAnalyzed, c.analysed);
        EXPECT_EQ(a.AnyScatter, c.scatter);
        EXPECT_EQ(a.AnyBackground, c.background);
    }
}

// --- The file write ---

TEST(ExportFile, WritesTheWholeTextAndReplacesAnOldFile)
{
    TTempFolder folder;
    const std::string path = folder.File("results.txt");
    WriteFile(path, "old content that is longer than the new one");
    TMessageRecorder messages;
    EXPECT_TRUE(SaveExportText(path, "No selected data.", "Export data"));
    EXPECT_EQ(ReadFile(path), "No selected data.");
    EXPECT_TRUE(messages.Boxes.empty());
}

TEST(ExportFile, AFileThatCannotBeOpenedGivesOneMessageAndNoFile)
{
    TTempFolder folder;
    const std::string path = folder.File("missing/results.txt");
    TMessageRecorder messages;
    EXPECT_FALSE(SaveExportText(path, "Data Sets:\r\n\r\n", "Export data"));
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Cannot open the file \"" + path + "\" for writing.");
    EXPECT_EQ(messages.Boxes[0].Caption, "Export data");
    EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Error);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A write that fails half way (here: the file-size limit, as a full disk
// would) is reported and leaves the old file as it was, with no temporary
// file beside it.
TEST(ExportFile, AFailedWriteIsReportedAndLeavesNoHalfFile)
{
    TTempFolder folder;
    const std::string path = folder.File("resultsMT.txt");
    WriteFile(path, "previous export");
    const std::string text(256 * 1024, 'x');

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TMessageRecorder messages;
    const bool written = SaveExportText(path, text, "Export Macro Time Data");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_FALSE(written);
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Cannot write the file \"" + path + "\". The file was left unchanged.");
    EXPECT_EQ(messages.Boxes[0].Caption, "Export Macro Time Data");
    EXPECT_EQ(ReadFile(path), "previous export");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
    EXPECT_EQ(files, 1);
}

}  // namespace
