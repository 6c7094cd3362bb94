// The correlation export text against text written out here for a small
// experiment: every lag of the curve but lag 0, the model columns on the
// analysis window of analysed containers only, and Stop.

#include <gtest/gtest.h>

#include "session/Exportcorrelations.h"
#include "session/Exportdata.h"
#include "Exportfixture.h"
#include "rtl/Numbertext.h"

using namespace exportfixture;

namespace {

// Kind 3: "DataSet_Initial" with "Total" analysed over channels 2..4 of 6
// and "Channel1" never analysed; "DataSet_0.5" with one curve not yet
// generated.
std::unique_ptr<TExperiment> MakeCorrelations()
{
    auto experiment = std::make_unique<TExperiment>();
    TDataUnit* initial = experiment->AddDataUnit(AnalysisKind::Autocorrelation, InitialDataUnitName);
    TDataContainer* total = initial->AddContainer("Total");
    FillCurves(*total->DataSet, 10);
    total->Analyzed = true;
    FillCurves(*initial->AddContainer("Channel1")->DataSet, 20);
    experiment->AddDataUnit(AnalysisKind::Autocorrelation, "DataSet_0.5")->AddContainer("Total");
    return experiment;
}

TEST(CorrelationExportText, EveryChannelAndTheModelOnItsWindow)
{
    auto experiment = MakeCorrelations();
    std::vector<int> done;
    const auto text = CorrelationExportText(*experiment, AnalysisKind::Autocorrelation, [&](int d, int total) {
        EXPECT_EQ(total, 2);
        done.push_back(d);
        return true;
    });
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              "Autocorrelation curves:\r\n\r\n"
              "DataSet_Initial:\r\n\r\n"
              "Total (Analyzed):\r\n\r\n"
              "Time:\tExperiment:\tTheory:\tResiduals:\t\r\n"
              // Lag 0 is no point of the curve.
              "0.5\t11\t\t\t\r\n"
              "1\t12\t0.25\t-1\t\r\n"
              "1.5\t13\t1.25\t-0.5\t\r\n"
              "2\t14\t2.25\t0\t\r\n"
              "2.5\t15\t\t\t\r\n"
              "\r\n"
              "Channel1 (Not analyzed):\r\n\r\n"
              "Time:\tExperiment:\t\r\n"
              "0.5\t21\t\r\n1\t22\t\r\n1.5\t23\t\r\n2\t24\t\r\n2.5\t25\t\r\n"
              "\r\n"
              "DataSet_0.5:\r\n\r\n"
              "Total (Not analyzed):\r\n\r\n");
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
}

// Lag 0 (the squared bins, never drawn) is written by neither export, also
// when the analysis window starts there: both write the same rows for the
// same lags.
TEST(CorrelationExportText, BothExportsStartACorrelationAtLag1)
{
    for (int start : {0, 1, 2}) {
        SCOPED_TRACE(start);
        TExperiment experiment;
        TDataContainer* total =
            experiment.AddDataUnit(AnalysisKind::Autocorrelation, InitialDataUnitName)->AddContainer("Total");
        TFluorDataSet& ds = *total->DataSet;
        ds.SetChannelsCount(6);
        ds.SetStartChannelForAnalysis(start);
        ds.SetEndChannelForAnalysis(4);
        ds.AllocateArrays();
        for (int c = 0; c < 6; ++c) {
            ds.Time[c] = 0.5 * c;
            ds.Experiment[ccTotal][c] = 10 + c;
        }
        for (int r = 0; r < ds.AnalysedChannelsCount; ++r) {
            ds.ThTotal[r] = 100 + start + r;
            ds.RTotal[r] = -(start + r);
        }
        total->Analyzed = true;

        // Channel c is the row "0.5 c, 10 + c, 100 + c, -c" wherever it is
        // written; outside the window the model's cells stay empty.
        auto row = [](int c, bool inWindow) {
            return rtl::FloatToStr(0.5 * c) + "\t" + std::to_string(10 + c) + "\t" +
                   (inWindow ? std::to_string(100 + c) + "\t" + std::to_string(-c) + "\t" : "\t\t") + "\r\n";
        };
        const std::string heading = "Time:\tExperiment:\tTheory:\tResiduals:\t\r\n";
        std::string curves = heading, data = heading;
        for (int c = 1; c < 6; ++c) curves += row(c, c >= start && c <= 4);
        for (int c = std::max(start, 1); c <= 4; ++c) data += row(c, true);

        const auto exported = CorrelationExportText(experiment, AnalysisKind::Autocorrelation);
        ASSERT_TRUE(exported.has_value());
        EXPECT_NE(exported->find("Total (Analyzed):\r\n\r\n" + curves + "\r\n"), std::string::npos) << *exported;
        TDataExportChoice choice;
        choice.Time = choice.Experiment = choice.Theory = choice.Residuals = true;
        const std::string text =
            DataExportText(experiment, AnalysisKind::Autocorrelation, {InitialDataUnitName}, {true}, choice);
        EXPECT_NE(text.find("Graphical data:\r\n\r\n" + data + "\r\n"), std::string::npos) << text;
    }
    // Other kinds keep channel 0.
    EXPECT_EQ(FirstWrittenChannel(AnalysisKind::Fluorescence), 0);
    EXPECT_EQ(FirstWrittenChannel(AnalysisKind::FCCS), 1);
}

TEST(CorrelationExportText, NumbersKindsAndStop)
{
    auto experiment = MakeCorrelations();
    {
        const rtl::TDecimalSeparatorScope comma(',');
        const auto text = CorrelationExportText(*experiment, AnalysisKind::Autocorrelation);
        ASSERT_TRUE(text.has_value());
        EXPECT_NE(text->find("1,5\t13\t1,25\t-0,5\t\r\n"), std::string::npos);
    }
    // A kind without units: the heading alone.
    EXPECT_EQ(CorrelationExportText(*experiment, AnalysisKind::FCCS), "FCCS curves:\r\n\r\n");
    // Stop after the first unit: no text at all.
    EXPECT_FALSE(CorrelationExportText(*experiment, AnalysisKind::Autocorrelation, [](int, int) { return false; }));

    for (AnalysisKind kind :
         {AnalysisKind::Autocorrelation, AnalysisKind::FCS, AnalysisKind::Crosscorrelation, AnalysisKind::FCCS})
        EXPECT_TRUE(IsCorrelationExportKind(kind)) << AnalysisTypeName(kind);
    for (AnalysisKind kind : {AnalysisKind::Fluorescence, AnalysisKind::Anisotropy, AnalysisKind::IATD})
        EXPECT_FALSE(IsCorrelationExportKind(kind)) << AnalysisTypeName(kind);
    EXPECT_EQ(CorrelationExportFileName(AnalysisKind::Autocorrelation), "Autocorrelations.txt");
    EXPECT_EQ(CorrelationExportFileName(AnalysisKind::FCCS), "FCCS.txt");
}

}  // namespace
