// The data-unit export text against text written out here for a small
// experiment, and the file it is written into as it is made: byte for byte
// the writer's text, whole or not at all (a Stop, a failed write, a raise),
// one message for a failure, and memory that does not grow with the units.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

#include "rtl/Textfile.h"
#include "session/Exportcorrelations.h"
#include "session/Exportdata.h"
#include "session/Exportfile.h"
#include "Exportfixture.h"
#include "Failingallocation.h"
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
    const std::string text =
        DataExportText(*experiment, AnalysisKind::Fluorescence, kListed, {true, false}, choice, [&](int done) {
            progress.push_back(done);
            return true;
        });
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
    EXPECT_EQ(DataExportText(*experiment, AnalysisKind::Fluorescence, kListed, {false, true}, all),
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
        EXPECT_EQ(DataExportText(*experiment, c.kind, listed, c.checked, c.choice), c.expected) << c.name;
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
            DataExportText(experiment, AnalysisKind::Autocorrelation, {InitialDataUnitName}, {true}, all);
        // Lag 0 of a correlation is written by neither.
        EXPECT_NE(data.find("Graphical data:\r\n\r\nTime:\tExperiment:\t\r\n1\t11\t\r\n2\t12\t\r\n"), std::string::npos)
            << data;
        EXPECT_EQ(data.find("Theory:"), std::string::npos);

        const auto curves = CorrelationExportText(experiment, AnalysisKind::Autocorrelation);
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

// --- The file, written as the text is made ---

int FilesIn(const std::string& folder)
{
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    return files;
}

// `count` sliding units after the fixture's two: analysed, with two
// parameters and a curve of `channels` channels; every third one never
// analysed, every fifth one without curves (its generation stopped).
void AddUnits(TExperiment& experiment, int count, int channels = 200)
{
    for (int u = 0; u < count; ++u) {
        TDataUnit* unit = experiment.AddDataUnit(AnalysisKind::Fluorescence, "DataSet_" + std::to_string(u + 1));
        TDataContainer* total = unit->AddContainer("Total");
        TFluorDataSet& ds = *total->DataSet;
        ds.SetChannelsCount(channels);
        ds.SetStartChannelForAnalysis(1);
        ds.SetEndChannelForAnalysis(channels - 2);
        ds.AllocateArrays();
        for (int c = 0; c < channels; ++c) {
            ds.Time[c] = 0.0122 * c;
            ds.Experiment[ccTotal][c] = (c * 7919 + u) % 1000 / 3.0;
        }
        for (int r = 0; r < ds.AnalysedChannelsCount; ++r) {
            ds.ThTotal[r] = 1.0 / (r + u + 1.5);
            ds.RTotal[r] = -0.5 + r % 7;
            ds.CTotal[r] = 1e-3 * r;
        }
        total->Analyzed = u % 3 != 0;
        total->CriterionValue = 1.0 + u / 7.0;
        for (const char* name : {"tau1", "bg"}) {
            TParameter* p = total->AddParameter();
            p->Name = name;
            p->Value = 0.1 * u;
            p->LeftDeviation = "0.05";
            p->RightDeviation = "0.15";
        }
        unit->CurvesMissing = u % 5 == 4;
    }
}

std::vector<std::string> Listed(const TExperiment& experiment)
{
    std::vector<std::string> names;
    for (int i = 0; i < experiment.GetDataUnitsCount(AnalysisKind::Fluorescence); ++i)
        names.push_back(experiment.GetDataUnit(AnalysisKind::Fluorescence, i)->Name);
    return names;
}

TDataExportChoice Everything()
{
    TDataExportChoice all;
    all.Time = all.Experiment = all.Theory = all.Residuals = all.Autocorrelation = all.Scatter = all.Background = true;
    all.Parameters = all.CriterionValue = true;
    return all;
}

// The data export of every listed unit into the file.
TExportEnd WriteUnits(const std::string& path, const TExperiment& experiment, const std::vector<std::string>& listed,
                      const TDataExportChoice& choice, const TExportStep& step = {})
{
    const std::vector<bool> checked(listed.size(), true);
    return WriteExportFile(path, "Export data", [&](rtl::TTextSink& sink) {
        return WriteDataExport(sink, experiment, AnalysisKind::Fluorescence, listed, checked, choice, step);
    });
}

// The file holds what the writer hands on, byte for byte, across the
// buffer's edges: pieces that end on it or straddle it, a piece longer than
// the buffer, and texts shorter than it. (The writer's text itself is pinned
// against text written out by hand above.)
TEST(ExportFile, HoldsTheWritersTextByteForByte)
{
    auto experiment = MakeExperiment();
    experiment->CIAnalysis = true;
    AddUnits(*experiment, 60);
    // A unit whose name alone is longer than the buffer.
    experiment->AddDataUnit(AnalysisKind::Fluorescence, std::string(rtl::TTextFile::BufferSize + 17, 'n'))
        ->AddContainer("Total");
    const std::vector<std::string> listed = Listed(*experiment);

    TTempFolder folder;
    const std::string path = folder.File("results.txt");
    struct TCase {
        const char* What;
        TDataExportChoice Choice;
        std::size_t Units;
    };
    TDataExportChoice parameters;
    parameters.Parameters = true;
    for (const TCase& c : {TCase{"every part, every unit", Everything(), listed.size()},
                           TCase{"parameters only", parameters, listed.size()},
                           TCase{"the fixture's two units", Everything(), 2}, TCase{"no unit", Everything(), 0}}) {
        SCOPED_TRACE(c.What);
        const std::vector<std::string> units(listed.begin(), listed.begin() + static_cast<long>(c.Units));
        std::vector<bool> checked(units.size(), true);
        if (checked.size() > 3) checked[3] = false;
        TMessageRecorder messages;
        EXPECT_EQ(WriteExportFile(path, "Export data",
                                  [&](rtl::TTextSink& sink) {
                                      return WriteDataExport(sink, *experiment, AnalysisKind::Fluorescence, units,
                                                             checked, c.Choice);
                                  }),
                  TExportEnd::Written);
        const std::string text = c.Units > 0
                                     ? DataExportText(*experiment, AnalysisKind::Fluorescence, units, checked, c.Choice)
                                     : std::string("No selected data.");
        EXPECT_TRUE(ReadFile(path) == text) << ReadFile(path).size() << " bytes for " << text.size();
        EXPECT_EQ(FilesIn(folder.Path()), 1);
        EXPECT_TRUE(messages.Boxes.empty());
        if (c.Units == listed.size()) {
            EXPECT_GT(text.size(), rtl::TTextFile::BufferSize);
        }
    }
}

// A Stop after any unit, and a raise out of the writer (memory that ran
// out, say) after any unit, leave the older file exactly as it was and no
// temporary beside it, and tell nothing; the raise passes on. Afterwards
// the whole file is written.
TEST(ExportFile, AStopOrARaiseAtAnyUnitLeavesTheOlderFileAndNoTemporary)
{
    auto experiment = MakeExperiment();
    // Each unit's text about half the buffer: the file has taken some
    // units at every Stop after the second.
    AddUnits(*experiment, 25, 600);
    const std::vector<std::string> listed = Listed(*experiment);
    TTempFolder folder;
    const std::string path = folder.File("results.txt");
    const std::string older = "an older export";
    WriteFile(path, older);
    TMessageRecorder messages;
    for (int at = 1; at <= static_cast<int>(listed.size()); ++at) {
        SCOPED_TRACE("unit " + std::to_string(at));
        EXPECT_EQ(WriteUnits(path, *experiment, listed, Everything(), [at](int done) { return done < at; }),
                  TExportEnd::Stopped);
        EXPECT_EQ(ReadFile(path), older);
        EXPECT_EQ(FilesIn(folder.Path()), 1) << "a temporary left beside the file";

        EXPECT_THROW(WriteUnits(path, *experiment, listed, Everything(),
                                [at](int done) {
                                    if (done == at) throw std::bad_alloc();
                                    return true;
                                }),
                     std::bad_alloc);
        EXPECT_EQ(ReadFile(path), older);
        EXPECT_EQ(FilesIn(folder.Path()), 1) << "a temporary left beside the file";
    }
    EXPECT_TRUE(messages.Boxes.empty());
    EXPECT_EQ(WriteUnits(path, *experiment, listed, Everything()), TExportEnd::Written);
    EXPECT_TRUE(ReadFile(path) == DataExportText(*experiment, AnalysisKind::Fluorescence, listed,
                                                 std::vector<bool>(listed.size(), true), Everything()));
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

// A file that cannot be opened is said with the system's cause: a folder
// that does not exist, a write-protected file (kept as it was).
TEST(ExportFile, AFileThatCannotBeOpenedGivesOneMessageAndNoFile)
{
    auto experiment = MakeExperiment();
    TTempFolder folder;
    const std::string protectedFile = folder.File("protected.txt");
    WriteFile(protectedFile, "previous export");
    ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
    const struct {
        std::string Path;
        const char* Cause;
    } cases[] = {
        {folder.File("missing/results.txt"), "No such file or directory"},
        {protectedFile, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        TMessageRecorder messages;
        bool written = false;
        EXPECT_EQ(WriteExportFile(c.Path, "Export data",
                                  [&](rtl::TTextSink&) {
                                      written = true;
                                      return true;
                                  }),
                  TExportEnd::Failed);
        EXPECT_FALSE(written) << "nothing is made for a file that cannot be opened";
        ASSERT_EQ(messages.Boxes.size(), 1u);
        EXPECT_EQ(messages.Boxes[0].Text, "Cannot open the file \"" + c.Path + "\" for writing. " + c.Cause + ".");
        EXPECT_EQ(messages.Boxes[0].Caption, "Export data");
        EXPECT_EQ(messages.Boxes[0].Icon, rtl::TMsgIcon::Error);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    EXPECT_EQ(ReadFile(protectedFile), "previous export");
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

// A write that fails part way (here: the file-size limit, as a full disk
// would) ends the export there, is told once the temporary is gone, and
// leaves the older file as it was; the next export writes the whole file.
TEST(ExportFile, AFailedWriteEndsTheExportAndLeavesTheOlderFile)
{
    auto experiment = MakeExperiment();
    AddUnits(*experiment, 300);
    const std::vector<std::string> listed = Listed(*experiment);
    TTempFolder folder;
    const std::string path = folder.File("results.txt");
    WriteFile(path, "previous export");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TMessageRecorder messages;
    int units = 0;
    std::size_t temporaryFiles = 0;
    const TExportEnd end = WriteExportFile(path, "Export data", [&](rtl::TTextSink& sink) {
        const std::vector<bool> checked(listed.size(), true);
        return WriteDataExport(sink, *experiment, AnalysisKind::Fluorescence, listed, checked, Everything(),
                               [&](int done) {
                                   units = done;
                                   temporaryFiles = static_cast<std::size_t>(FilesIn(folder.Path()));
                                   return true;
                               });
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(end, TExportEnd::Failed);
    EXPECT_LT(units, static_cast<int>(listed.size()) / 2) << "the units after the failed write are not made";
    EXPECT_EQ(temporaryFiles, 2u) << "the file and its temporary while the units are written";
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text,
              "Cannot write the file \"" + path + "\". File too large. The file was left unchanged.");
    EXPECT_EQ(messages.Boxes[0].Caption, "Export data");
    EXPECT_EQ(ReadFile(path), "previous export");
    EXPECT_EQ(FilesIn(folder.Path()), 1);

    EXPECT_EQ(WriteUnits(path, *experiment, listed, Everything()), TExportEnd::Written);
    EXPECT_TRUE(ReadFile(path) == DataExportText(*experiment, AnalysisKind::Fluorescence, listed,
                                                 std::vector<bool>(listed.size(), true), Everything()));
    EXPECT_EQ(messages.Boxes.size(), 1u);
}

// What the export holds while it writes is its buffer, not the text: the
// most memory it holds for 1,000 units is what it holds for 10, while the
// text grows a hundredfold (the text built whole held all of it, and more
// while its string grew).
TEST(ExportFile, MemoryDoesNotGrowWithTheUnits)
{
    TTempFolder folder;
    const std::string path = folder.File("results.txt");
    // The first write of a target cleans its folder once and remembers it:
    // not part of what an export holds.
    ASSERT_EQ(WriteExportFile(path, "Export data", [](rtl::TTextSink&) { return true; }), TExportEnd::Written);
    std::size_t peaks[2] = {};
    std::uintmax_t sizes[2] = {};
    const int counts[2] = {10, 1000};
    for (int i = 0; i < 2; ++i) {
        auto experiment = MakeExperiment();
        experiment->CIAnalysis = true;
        AddUnits(*experiment, counts[i]);
        const std::vector<std::string> listed = Listed(*experiment);
        const std::vector<bool> checked(listed.size(), true);
        const TDataExportChoice all = Everything();
        const std::function<bool(rtl::TTextSink&)> write = [&](rtl::TTextSink& sink) {
            return WriteDataExport(sink, *experiment, AnalysisKind::Fluorescence, listed, checked, all);
        };

        ResetPeakLiveBytes();
        const std::size_t before = LiveBytes();
        EXPECT_EQ(WriteExportFile(path, "Export data", write), TExportEnd::Written);
        peaks[i] = PeakLiveBytes() - before;
        EXPECT_EQ(LiveBytes(), before) << "the export keeps nothing";
        sizes[i] = std::filesystem::file_size(path);
    }
    std::printf("[ peak ] %zu bytes held for %ju bytes of 10 units, %zu for %ju bytes of 1,000\n", peaks[0], sizes[0],
                peaks[1], sizes[1]);
    EXPECT_GT(sizes[1], 50 * sizes[0]);
    EXPECT_GT(sizes[1], 50u * rtl::TTextFile::BufferSize);
    EXPECT_LE(peaks[1], peaks[0]) << "memory grows with the units";
    EXPECT_LT(peaks[1], rtl::TTextFile::BufferSize + 16 * 1024);
}

}  // namespace
