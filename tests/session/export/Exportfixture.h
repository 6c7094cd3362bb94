#pragma once
// A small experiment for the export tests, the exports' texts as their
// writers make them for a file (through a sink into a string), and a reader
// of the exported text as a spreadsheet reads it (lines at CR LF, cells at
// tabs).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/Textfile.h"
#include "framework/Analysiskinds.h"
#include "experiment/Experiment.h"
#include "session/Exportcorrelations.h"
#include "session/Exportdata.h"
#include "session/Exportmt.h"

namespace exportfixture {

// The text each writer gives a file, gathered in a string; nothing when the
// writer was stopped.
inline std::string DataExportText(const TExperiment& experiment, AnalysisKind kind,
                                  const std::vector<std::string>& listed, const std::vector<bool>& checked,
                                  const TDataExportChoice& choice, const TExportStep& step = {})
{
    rtl::TStringSink sink;
    EXPECT_TRUE(WriteDataExport(sink, experiment, kind, listed, checked, choice, step));
    return sink.Text;
}
inline std::optional<std::string> CorrelationExportText(const TExperiment& experiment, AnalysisKind kind,
                                                        const TCorrelationExportProgress& progress = {})
{
    rtl::TStringSink sink;
    if (!WriteCorrelationExport(sink, experiment, kind, progress)) return std::nullopt;
    return sink.Text;
}
inline std::string MacroTimeExportText(const TMacroTimeCharts& charts, const TMacroTimeSelection& selection,
                                       const TMacroTimeProgress& progress = {})
{
    rtl::TStringSink sink;
    WriteMacroTimeExport(sink, charts, selection, progress);
    return sink.Text;
}

// Kind 1 holds "DataSet_Initial" (container "Total" analysed with two
// parameters and curves over channels 2..4 of 6; container "Channel1" not
// analysed, without parameters) and "DataSet_0.5" (one container "Total",
// not analysed, with scatter curves). Kind 2 holds nothing.
inline void FillCurves(TFluorDataSet& ds, double base)
{
    ds.SetChannelsCount(6);
    ds.SetStartChannelForAnalysis(2);
    ds.SetEndChannelForAnalysis(4);
    ds.AllocateArrays();
    for (int c = 0; c < 6; ++c) {
        ds.Time[c] = 0.5 * c;
        ds.Experiment[ccTotal][c] = base + c;
        if (ds.ScatterCurve != nullptr) ds.ScatterCurve[c] = 100 + c;
        if (ds.BackgroundCurve != nullptr) ds.BackgroundCurve[c] = 0.125 * c;
    }
    for (int r = 0; r < 3; ++r) {
        ds.ThTotal[r] = 0.25 + r;
        ds.RTotal[r] = 0.5 * r - 1;
        ds.CTotal[r] = 1e-20 * (r + 1);
    }
}

inline std::unique_ptr<TExperiment> MakeExperiment()
{
    auto experiment = std::make_unique<TExperiment>();
    TDataUnit* initial = experiment->AddDataUnit(AnalysisKind::Fluorescence, InitialDataUnitName);

    TDataContainer* total = initial->AddContainer("Total");
    total->Analyzed = true;
    total->CriterionValue = 1.25;
    FillCurves(*total->DataSet, 10);
    TParameter* tau = total->AddParameter();
    tau->Name = "tau1";
    tau->Value = 2.5;
    tau->NeedsCIAnalysis = true;
    tau->LeftDeviation = "2.1";
    tau->RightDeviation = "2.9";
    TParameter* bg = total->AddParameter();
    bg->Name = "bg";
    bg->Fixed = true;
    bg->RightMargin = 10;

    TDataContainer* channel1 = initial->AddContainer("Channel1");
    FillCurves(*channel1->DataSet, 20);

    TDataUnit* sliding = experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_0.5");
    TDataContainer* slidingTotal = sliding->AddContainer("Total");
    slidingTotal->DataSet->SetConvolution(true);
    FillCurves(*slidingTotal->DataSet, 30);
    TParameter* copied = slidingTotal->AddParameter();
    copied->Name = "tau1";
    copied->NeedsCIAnalysis = true;
    copied->LeftDeviation = "0.7";
    copied->RightDeviation = "1.3";
    return experiment;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The text split into lines at CR LF (a line end without CR fails the
// caller's check: the line keeps its LF) and each line into cells at tabs.
// A trailing tab ends the last cell; it does not open another.
inline std::vector<std::vector<std::string>> ReadTable(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        std::vector<std::string> cells;
        std::size_t from = 0;
        while (from < line.size()) {
            std::size_t tab = line.find('\t', from);
            if (tab == std::string::npos) tab = line.size();
            cells.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        lines.push_back(cells);
        at = end + 2;
    }
    return lines;
}

}  // namespace exportfixture
