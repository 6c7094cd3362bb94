// The correlation export text against text written out here for a small
// experiment: every channel of the curve, the model columns on the analysis
// window of analysed containers only, and Stop.

#include <gtest/gtest.h>

#include "dialogs/Exportcorrelations.h"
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
    TDataUnit* initial = experiment->AddDataUnit(atAutocorrelation, InitialDataUnitName);
    TDataContainer* total = initial->AddContainer("Total");
    FillCurves(*total->DataSet, 10);
    total->Analyzed = true;
    FillCurves(*initial->AddContainer("Channel1")->DataSet, 20);
    experiment->AddDataUnit(atAutocorrelation, "DataSet_0.5")->AddContainer("Total");
    return experiment;
}

TEST(CorrelationExportText, EveryChannelAndTheModelOnItsWindow)
{
    auto experiment = MakeCorrelations();
    std::vector<int> done;
    const auto text = BuildCorrelationExportText(*experiment, atAutocorrelation, [&](int d, int total) {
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
              "0\t10\t\t\t\r\n"
              "0.5\t11\t\t\t\r\n"
              "1\t12\t0.25\t-1\t\r\n"
              "1.5\t13\t1.25\t-0.5\t\r\n"
              "2\t14\t2.25\t0\t\r\n"
              "2.5\t15\t\t\t\r\n"
              "\r\n"
              "Channel1 (Not analyzed):\r\n\r\n"
              "Time:\tExperiment:\t\r\n"
              "0\t20\t\r\n0.5\t21\t\r\n1\t22\t\r\n1.5\t23\t\r\n2\t24\t\r\n2.5\t25\t\r\n"
              "\r\n"
              "DataSet_0.5:\r\n\r\n"
              "Total (Not analyzed):\r\n\r\n");
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
}

TEST(CorrelationExportText, NumbersKindsAndStop)
{
    auto experiment = MakeCorrelations();
    {
        const rtl::TDecimalSeparatorScope comma(',');
        const auto text = BuildCorrelationExportText(*experiment, atAutocorrelation);
        ASSERT_TRUE(text.has_value());
        EXPECT_NE(text->find("1,5\t13\t1,25\t-0,5\t\r\n"), std::string::npos);
    }
    // A kind without units: the heading alone.
    EXPECT_EQ(BuildCorrelationExportText(*experiment, atFCCS), "FCCS curves:\r\n\r\n");
    // Stop after the first unit: no text at all.
    EXPECT_FALSE(BuildCorrelationExportText(*experiment, atAutocorrelation, [](int, int) { return false; }));

    for (int kind : {atAutocorrelation, atFCS, atCrosscorrelation, atFCCS})
        EXPECT_TRUE(IsCorrelationExportKind(kind)) << kind;
    for (int kind : {atNone, atFluorescence, atAnisotropy, atIATD}) EXPECT_FALSE(IsCorrelationExportKind(kind)) << kind;
    EXPECT_EQ(CorrelationExportFileName(atAutocorrelation), "Autocorrelations.txt");
    EXPECT_EQ(CorrelationExportFileName(atFCCS), "FCCS.txt");
}

}  // namespace
