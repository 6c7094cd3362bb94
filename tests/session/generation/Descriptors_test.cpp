// The descriptors a data unit's containers load: the Key=Value text of every
// kind, the channel lists, the per-container factors and shifts, and the
// builder that loads them into the containers' data sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/Dataunit.h"
#include "Generationfixture.h"
#include "rtl/Exceptions.h"

namespace {

using TTexts = std::vector<std::string>;

// Takes the first list by value and returns it with the second appended; neither argument is
// changed.
TTexts Concat(TTexts a, const TTexts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lines every kind starts with (reference lifetime 2.5).
TTexts CommonLines(bool polarization)
{
    // Polarization is written as 0 even for a polarised info; the polarised layout differs only by
    // the nine Parallel, Perpendicular and Anisotropy fields added below. ReferenceLifeTime is the
    // sixth line, index 5, which the decimal-separator test reads.
    TTexts lines = {"Name=",
                    "Type=0",
                    "IsMultiexcitation=0",
                    "Polarization=0",
                    "IsReference=0",
                    "ReferenceLifeTime=2.5",
                    "SampleGFactor=1",
                    "ScatterGFactor=1",
                    "BMainFactor=1",
                    "BAddFactor=1",
                    "AddToMainShift=0",
                    "MainShift=0",
                    "AddShift=0",
                    "MainDarkNoise=0",
                    "AddDarkNoise=0",
                    "MainTUBackground=0",
                    "AddTUBackground=0",
                    "MainIRFContribution=0",
                    "AddIRFContribution=0",
                    "ThTotal=",
                    "RTotal=",
                    "CTotal="};
    if (polarization)
        lines = Concat(lines, {"ThParallel=", "RParallel=", "CParallel=", "ThPerpendicular=", "RPerpendicular=",
                               "CPerpendicular=", "ThAnisotropy=", "RAnisotropy=", "CAnisotropy="});
    // ConvolutionStartChannel closes the common block in both layouts, after the polarised fields
    // when they are present.
    lines.push_back("ConvolutionStartChannel=0");
    return lines;
}

// Sets each option that a kind's lines read to a distinct value, so each expected line can be
// traced to its option.
class DescriptorTest : public GenerationFixture {
protected:
    void SetUp() override
    {
        GenerationFixture::SetUp();
        Info.ReferenceLifeTime = 2.5;
        Info.TimeStep = 0.0125;
        Info.IsConvolution = true;
        Info.IsBackground = true;
        // Binning 2 shows only in the decay kinds' lines; the correlation and IATD kinds write
        // Binning=1.
        Options->Binning = 2;
        Options->ACWeights = true;
        Options->ACNormalize = false;
        Options->LinearACChannelsCount = 175;
        Options->LinearACTimeStep = 2e-4;
        Options->LogACChannelsCount = 120;
        Options->LogACTimeStep = 2e-7;
        Options->IATDChannelsCount = 64;
        Options->IATDTimeStep = 5e-8;
        Options->IATDOffset = 1.5;
        Options->LogIATDChannelsCount = 200;
        Options->LogIATDTimeStep = 1e-9;
        Options->LogIATDOffset = 2.25;
        Options->IATDCoincidencePeakNo = 19;
        Options->IATDNumberOfPeaks = 8;
    }
    // Writes one kind into a fresh tree and returns its root fields; it also stores the first
    // sub-node's fields in External, so External reflects only the latest call.
    TTexts Written(AnalysisKind kind)
    {
        std::unique_ptr<TDBInfoNode> root = NewDescriptorTree();
        WriteDescriptor(kind, *root, Info, *Options);
        External = Texts(root->SubNode(0)->Fields);
        return Texts(root->Fields);
    }
    TTexts External;
};

TEST_F(DescriptorTest, EveryKindWritesItsLinesAfterTheCommonOnes)
{
    // The last channel for analysis is 255, one below TotalNumberOfChannels=256.
    const TTexts decay = {"TotalNumberOfChannels=256", "TimeStep=0.0125",           "Binning=2",
                          "StartChannelForAnalysis=0", "EndChannelForAnalysis=255", "CriterionStartChannel=0"};
    // Correlation lines start analysis at channel 1 and end one below the channel count (175 gives
    // 174), with LinearACTimeStep as the time step.
    const TTexts linearAC = {"ACWeights=1",
                             "ACFNormalize=0",
                             "TotalNumberOfChannels=175",
                             "TimeStep=0.0002",
                             "Binning=1",
                             "StartChannelForAnalysis=1",
                             "EndChannelForAnalysis=174",
                             "CriterionStartChannel=1"};
    // The time step 2e-7 is written with a capital E, as 2E-7.
    const TTexts logAC = {"ACWeights=1",
                          "ACFNormalize=0",
                          "TotalNumberOfChannels=120",
                          "TimeStep=2E-7",
                          "Binning=1",
                          "StartChannelForAnalysis=1",
                          "EndChannelForAnalysis=119",
                          "CriterionStartChannel=1"};
    const TTexts linearIATD = {
        "TotalNumberOfChannels=64", "TimeStep=5E-8",          "Binning=1", "StartChannelForAnalysis=1",
        "EndChannelForAnalysis=63", "CriterionStartChannel=1"};
    // The logarithmic IATD lines take the Log options: 200 channels and a step of 1e-9.
    const TTexts logIATD = {
        "TotalNumberOfChannels=200", "TimeStep=1E-9",          "Binning=1", "StartChannelForAnalysis=1",
        "EndChannelForAnalysis=199", "CriterionStartChannel=1"};
    struct TCase {
        const char* name;
        AnalysisKind kind;
        bool acLog;
        bool iatdLog;
        TTexts kindLines;
        TTexts external;
    };
    // Characteristic is 0 for fluorescence, 1 for anisotropy, 2 for the four correlation kinds and
    // 3 for IATD; Convolution and Background are 1 only for fluorescence, though SetUp turns both
    // on. Only IATD writes external lines, with the offset of the chosen scale: 1.5 linear, 2.25
    // logarithmic.
    const std::vector<TCase> cases = {
        {"fluorescence",
         AnalysisKind::Fluorescence,
         false,
         false,
         Concat({"Characteristic=0", "Convolution=1", "Background=1", "LogarithmicXScale=0"}, decay),
         {}},
        {"anisotropy",
         AnalysisKind::Anisotropy,
         false,
         false,
         Concat({"Characteristic=1", "Convolution=0", "Background=0", "LogarithmicXScale=0"}, decay),
         {}},
        {"linear autocorrelation",
         AnalysisKind::Autocorrelation,
         false,
         false,
         Concat({"Characteristic=2", "Convolution=0", "Background=0", "LogarithmicXScale=0"}, linearAC),
         {}},
        {"logarithmic autocorrelation",
         AnalysisKind::Autocorrelation,
         true,
         false,
         Concat({"Characteristic=2", "Convolution=0", "Background=0", "LogarithmicXScale=1"}, logAC),
         {}},
        {"crosscorrelation",
         AnalysisKind::Crosscorrelation,
         false,
         false,
         Concat({"Characteristic=2", "Convolution=0", "Background=0", "LogarithmicXScale=0"}, linearAC),
         {}},
        // FCS is logarithmic whatever the correlation type says.
        {"FCS with linear ACType",
         AnalysisKind::FCS,
         false,
         false,
         Concat({"Characteristic=2", "Convolution=0", "Background=0", "LogarithmicXScale=1"}, logAC),
         {}},
        {"FCCS",
         AnalysisKind::FCCS,
         false,
         false,
         Concat({"Characteristic=2", "Convolution=0", "Background=0", "LogarithmicXScale=1"}, logAC),
         {}},
        {"linear IATD",
         AnalysisKind::IATD,
         false,
         false,
         Concat({"Characteristic=3", "Convolution=0", "Background=0", "LogarithmicXScale=0"}, linearIATD),
         {"IATDCoincidencePeakNo=19", "IATDNumberOfPeaks=8", "Offset=1.5"}},
        {"logarithmic IATD",
         AnalysisKind::IATD,
         false,
         true,
         Concat({"Characteristic=3", "Convolution=0", "Background=0", "LogarithmicXScale=1"}, logIATD),
         {"IATDCoincidencePeakNo=19", "IATDNumberOfPeaks=8", "Offset=2.25"}},
    };
    // Both layouts run every case: polarisation changes only the common lines, never a kind's own
    // ones.
    for (bool polarization : {true, false}) {
        Info.IsPolarization = polarization;
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (polarization ? ", polarised" : ", two-colour"));
            // ACType and IATDType act as flags here: true picks the logarithmic scale.
            Options->ACType = c.acLog;
            Options->IATDType = c.iatdLog;
            EXPECT_EQ(Written(c.kind), Concat(CommonLines(polarization), c.kindLines));
            EXPECT_EQ(External, c.external);
        }
    }
}

TEST_F(DescriptorTest, NumbersUseTheUsersDecimalSeparator)
{
    // Inside the scope numbers are written and read with a comma; IntervalLine writes start=end
    // and IntervalOfLine parses that form back.
    rtl::TDecimalSeparatorScope comma(',');
    const TTexts lines = Written(AnalysisKind::Fluorescence);
    EXPECT_EQ(lines[5], "ReferenceLifeTime=2,5");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TimeStep=0,0125"), lines.end());
    EXPECT_EQ(IntervalLine(1.5, 2.25), "1,5=2,25");
    EXPECT_EQ(IntervalOfLine("1,5=2,25"), (TTimeInterval{1.5, 2.25}));
}

TEST_F(DescriptorTest, ChannelListsFollowTheDataNameKindAndOrder)
{
    // Group 1 holds routers 0 and 2, group 2 router 1; the expected lists print router numbers.
    Info.Group1Routers.Clear();
    Info.Group1Routers.Add(0);
    Info.Group1Routers.Add(2);
    Info.Group2Routers.Clear();
    Info.Group2Routers.Add(1);
    struct TCase {
        const char* name;
        AnalysisKind kind;
        int iatdMode;
        int order;
        bool polarization;
        const char* dataName;
        TTexts sample;
        TTexts scatter;
    };
    // Total lists group 1 then group 2. IATD mode 1 puts -1 between the groups, mode 2 puts group
    // 2 first, and mode 0 adds no -1. Crosscorrelation and FCCS with order 1 put group 2 first.
    // For the sample, Channel1 takes group 1 and Channel2 group 2; the scatter list keeps all
    // routers when polarised but only the container's group in two-colour. Any other name gets
    // empty lists.
    const std::vector<TCase> cases = {
        {"fluorescence total", AnalysisKind::Fluorescence, 1, 1, true, "Total", {"0", "2", "1"}, {"0", "2", "1"}},
        {"IATD mode 0: no split", AnalysisKind::IATD, 0, 1, true, "Total", {"0", "2", "1"}, {"0", "2", "1"}},
        {"IATD mode 1", AnalysisKind::IATD, 1, 1, true, "Total", {"0", "2", "-1", "1"}, {"0", "2", "-1", "1"}},
        {"IATD mode 2", AnalysisKind::IATD, 2, 1, true, "Total", {"1", "-1", "0", "2"}, {"1", "-1", "0", "2"}},
        {"crosscorrelation order 1",
         AnalysisKind::Crosscorrelation,
         1,
         1,
         true,
         "Total",
         {"1", "0", "2"},
         {"1", "0", "2"}},
        {"crosscorrelation order 0",
         AnalysisKind::Crosscorrelation,
         1,
         0,
         true,
         "Total",
         {"0", "2", "1"},
         {"0", "2", "1"}},
        {"FCCS order 1", AnalysisKind::FCCS, 1, 1, true, "Total", {"1", "0", "2"}, {"1", "0", "2"}},
        {"autocorrelation ignores the order",
         AnalysisKind::Autocorrelation,
         1,
         1,
         true,
         "Total",
         {"0", "2", "1"},
         {"0", "2", "1"}},
        {"channel 1 polarised", AnalysisKind::Fluorescence, 1, 1, true, "Channel1", {"0", "2"}, {"0", "2", "1"}},
        {"channel 1 two-colour", AnalysisKind::Fluorescence, 1, 1, false, "Channel1", {"0", "2"}, {"0", "2"}},
        {"channel 2 polarised", AnalysisKind::Fluorescence, 1, 1, true, "Channel2", {"1"}, {"0", "2", "1"}},
        {"channel 2 two-colour", AnalysisKind::Fluorescence, 1, 1, false, "Channel2", {"1"}, {"1"}},
        {"other name", AnalysisKind::Fluorescence, 1, 1, true, "Channel3", {}, {}},
    };
    // Sub-node 1 of the tree holds the channel lists: its sub-node 0 the sample routers and its
    // sub-node 1 the scatter routers.
    std::unique_ptr<TDBInfoNode> root = NewDescriptorTree();
    TDBInfoNode& channels = *root->SubNode(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // IATDMode is a byte field, hence the cast.
        Options->IATDMode = static_cast<std::uint8_t>(c.iatdMode);
        Options->ChannelsSetOrder = c.order;
        Info.IsPolarization = c.polarization;
        // The lists of the previous case are replaced, not extended.
        FillCharacteristicNode(channels, c.dataName, c.kind, Info, *Options);
        EXPECT_EQ(Texts(channels.SubNode(0)->Fields), c.sample);
        EXPECT_EQ(Texts(channels.SubNode(1)->Fields), c.scatter);
    }
}

TEST_F(DescriptorTest, FactorsAndShiftsPerDataName)
{
    // The values for routers 1-2 and 3-4 differ, so each expected line shows which pair a case
    // reads.
    Info.SampleGFactor12 = 0.8;
    Info.SampleGFactor34 = 1.6;
    Info.ScatterGFactor12 = 1.1;
    Info.ScatterGFactor34 = 1.3;
    Info.ScatterShift12 = 2.5;
    Info.ScatterShift34 = 3.5;
    Info.Channel1Shift = 1;
    Info.Channel2Shift = 2;
    Info.Channel3Shift = 3;
    Info.Channel4Shift = 4;
    struct TCase {
        const char* name;
        int detectors;
        bool polarization;
        int activeSet;
        const char* dataName;
        // SampleGFactor, ScatterGFactor, AddToMainShift, MainShift
        TTexts values;
    };
    // Two-detector cases read the 12 values; four detectors with active set 1 read the 34 values.
    // The scatter shift goes to AddToMainShift only for Total, while a channel container gets its
    // channel shift as MainShift and AddToMainShift 0, for example 1.6, 1.3, 0, 3 for Channel1 on
    // detectors 3 and 4. A name that is neither Total nor a channel keeps the factors and zero
    // shifts.
    const std::vector<TCase> cases = {
        {"two detectors, polarised total", 2, true, 0, "Total", {"0.8", "1.1", "2.5", "0"}},
        // Two-colour detection sums the colours: half the G factor.
        {"two detectors, two-colour total", 2, false, 0, "Total", {"0.4", "1.1", "2.5", "0"}},
        {"two detectors, channel 1", 2, true, 0, "Channel1", {"0.8", "1.1", "0", "1"}},
        {"two detectors, channel 2", 2, true, 0, "Channel2", {"0.8", "1.1", "0", "2"}},
        {"four polarised on 3 and 4, total", 4, true, 1, "Total", {"1.6", "1.3", "3.5", "0"}},
        {"four polarised on 3 and 4, channel 1", 4, true, 1, "Channel1", {"1.6", "1.3", "0", "3"}},
        {"four polarised on 3 and 4, channel 2", 4, true, 1, "Channel2", {"1.6", "1.3", "0", "4"}},
        {"four two-colour, channel 1", 4, false, 0, "Channel1", {"0.8", "1.3", "0", "3"}},
        {"four two-colour, channel 2", 4, false, 0, "Channel2", {"0.4", "1.1", "0", "2"}},
        {"other name: factors only", 2, true, 0, "Other", {"0.8", "1.1", "0", "0"}},
    };
    // One tree for every case, as a unit's containers share it: a shift of
    // the case before never shows through.
    std::unique_ptr<TDBInfoNode> root = NewDescriptorTree();
    // The common block is written once; each WriteChannelSettings call then overwrites these four
    // fields in the same tree.
    WriteCommonDescriptor(*root, Info);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Info.NumberOfDetectors = c.detectors;
        Info.IsPolarization = c.polarization;
        Info.ActiveChannelsSet = c.activeSet;
        WriteChannelSettings(*root, c.dataName, Info);
        // Value returns a field's text, so the numbers are compared as written.
        EXPECT_EQ((TTexts{root->Value("SampleGFactor"), root->Value("ScatterGFactor"), root->Value("AddToMainShift"),
                          root->Value("MainShift")}),
                  c.values);
    }
}

TEST_F(DescriptorTest, AScatterShiftAppliesOnlyWithTheScatterMeasurement)
{
    // The two shifts differ so the result tells which one a layout reads: 12 for four detectors on
    // set 1, 34 for two detectors.
    Info.ScatterShift12 = 34;
    Info.ScatterShift34 = 12;
    Info.IsPolarization = true;
    std::unique_ptr<TDBInfoNode> root = NewDescriptorTree();
    WriteCommonDescriptor(*root, Info);
    for (const int detectors : {2, 4}) {
        SCOPED_TRACE(detectors);
        Info.NumberOfDetectors = detectors;
        Info.ActiveChannelsSet = detectors == 4 ? 1 : 0;
        Info.IsConvolution = true;
        WriteChannelSettings(*root, "Total", Info);
        EXPECT_EQ(root->Value("AddToMainShift"), detectors == 4 ? "12" : "34");
        // Turning convolution off in the same tree writes AddToMainShift 0, replacing the value
        // just written.
        Info.IsConvolution = false;
        WriteChannelSettings(*root, "Total", Info);
        EXPECT_EQ(root->Value("AddToMainShift"), "0");
    }
}

// The builder over a real unit: containers loaded from the descriptor.
class BuilderTest : public DescriptorTest {
protected:
    // Binning 1, plus scatter and background ranges of 5 s and 10 s held in the selection, which
    // the builder reads for the containers.
    void SetUp() override
    {
        DescriptorTest::SetUp();
        Options->Binning = 1;
        Info.IsPolarization = true;
        Info.SampleGFactor12 = 0.8;
        Info.ScatterShift12 = 2;
        Info.Channel1Shift = 1.5;
        Selection.Scatter = {20, 25};
        Selection.Background = {30, 40};
    }
    // Adds a new fluorescence unit on each call, named as the initial data set.
    TDataUnit& Unit() { return *Experiment->AddDataUnit(AnalysisKind::Fluorescence, "DataSet_Initial"); }
};

TEST_F(BuilderTest, ContainersLoadTheirChannelsIntervalsAndFactors)
{
    TDataUnit& unit = Unit();
    // A container that exists before the build, marked analysed, to show that the build replaces
    // the unit's containers.
    unit.AddContainer("Old")->Analyzed = true;
    int built = 0;
    // KindUnitBuilder returns a callable taking the unit, the data names and one interval list per
    // name; the callback runs once for the build.
    KindUnitBuilder(AnalysisKind::Fluorescence, Sources(), [&built](TDataUnit&) { ++built; })(
        unit, Lines({"Total", "Channel1"}), {Lines({"0=1", "5=7"}), Lines({"2=3"})});

    EXPECT_EQ(built, 1);
    ASSERT_EQ(unit.GetContainersCount(), 2);
    EXPECT_EQ(unit.FindContainer("Old"), nullptr);
    const TFluorDataSet& total = *unit.FindContainer("Total")->DataSet;
    const TFluorDataSet& channel1 = *unit.FindContainer("Channel1")->DataSet;
    EXPECT_FALSE(unit.FindContainer("Total")->Analyzed);

    // Total lists two sample channels and Channel1 one; each container's intervals come from its
    // own interval list, in order.
    EXPECT_EQ(total.SampleChannels.Count(), 2);
    EXPECT_EQ(channel1.SampleChannels.Count(), 1);
    ASSERT_EQ(total.SampleIntervals.Count(), 2);
    EXPECT_EQ(total.SampleIntervals.Item(1)->Value(0), 5);
    EXPECT_EQ(total.SampleIntervals.Item(1)->Value(1), 7);
    ASSERT_EQ(channel1.SampleIntervals.Count(), 1);
    EXPECT_EQ(channel1.SampleIntervals.Item(0)->Value(0), 2);
    // The scatter and background ranges come from the selection, one interval each here.
    ASSERT_EQ(total.ScatterIntervals.Count(), 1);
    EXPECT_EQ(total.ScatterIntervals.Item(0)->Value(1), 25);
    ASSERT_EQ(total.BackgroundIntervals.Count(), 1);
    EXPECT_EQ(total.BackgroundIntervals.Item(0)->Value(0), 30);

    // (1 + 2) s of sample over a 10 s background; 1 s for channel 1.
    EXPECT_DOUBLE_EQ(total.BMainFactor, 0.3);
    EXPECT_DOUBLE_EQ(channel1.BMainFactor, 0.1);
    EXPECT_DOUBLE_EQ(total.SampleGFactor, 0.8);
    EXPECT_TRUE(total.Convolution);
    EXPECT_TRUE(total.Background);

    // The mended shift: "Channel1" after "Total" does not inherit the
    // Total's scatter shift.
    EXPECT_DOUBLE_EQ(total.AddToMainShift, 2);
    // Channel1 gets MainShift 1.5 from Channel1Shift and no scatter shift; Total gets the scatter
    // shift 2 and MainShift 0.
    EXPECT_DOUBLE_EQ(channel1.AddToMainShift, 0);
    EXPECT_DOUBLE_EQ(channel1.MainShift, 1.5);
    EXPECT_DOUBLE_EQ(total.MainShift, 0);
}

TEST_F(BuilderTest, WithoutConvolutionAndBackgroundTheirListsStayEmpty)
{
    // With both flags off no scatter or background interval is loaded and BMainFactor stays 1.
    Info.IsConvolution = false;
    Info.IsBackground = false;
    TDataUnit& unit = Unit();
    BuildDataUnit(AnalysisKind::Fluorescence, unit, Lines({"Total"}), {Lines({"0=1"})}, Sources());
    const TFluorDataSet& ds = *unit.FindContainer("Total")->DataSet;
    EXPECT_EQ(ds.ScatterIntervals.Count(), 0);
    EXPECT_EQ(ds.BackgroundIntervals.Count(), 0);
    EXPECT_DOUBLE_EQ(ds.BMainFactor, 1);

    // Other kinds never take the scatter and background ranges.
    Info.IsConvolution = true;
    Info.IsBackground = true;
    // An anisotropy unit takes no scatter or background intervals even with both flags on.
    TDataUnit& anisotropy = *Experiment->AddDataUnit(AnalysisKind::Anisotropy, "DataSet_Initial");
    BuildDataUnit(AnalysisKind::Anisotropy, anisotropy, Lines({"Total"}), {Lines({"0=1"})}, Sources());
    EXPECT_EQ(anisotropy.FindContainer("Total")->DataSet->ScatterIntervals.Count(), 0);
    EXPECT_EQ(anisotropy.FindContainer("Total")->DataSet->BackgroundIntervals.Count(), 0);
}

TEST_F(BuilderTest, ABackgroundRangeWithoutLengthGivesFactorOneWithAWarning)
{
    // A range from 30 to 30 has no length: the factor falls back to 1 and exactly one warning
    // line, naming the container, reaches the fixture's services.
    Selection.Background = {30, 30};
    TDataUnit& unit = Unit();
    BuildDataUnit(AnalysisKind::Fluorescence, unit, Lines({"Total"}), {Lines({"0=1"})}, Sources());
    EXPECT_DOUBLE_EQ(unit.FindContainer("Total")->DataSet->BMainFactor, 1);
    ASSERT_EQ(Services.Lines.size(), 1u);
    EXPECT_EQ(Services.Lines[0], "Warning: the background range has no length; Total uses the background factor 1.");
}

TEST_F(BuilderTest, NoDataNamesLeavesAUnitWithoutContainers)
{
    // An empty name list removes the existing Total container; the callback still runs once.
    TDataUnit& unit = Unit();
    unit.AddContainer("Total");
    int built = 0;
    KindUnitBuilder(AnalysisKind::Autocorrelation, Sources(), [&built](TDataUnit&) { ++built; })(
        unit, rtl::TStringList(), {});
    EXPECT_EQ(unit.GetContainersCount(), 0);
    EXPECT_EQ(built, 1);
}

TEST_F(BuilderTest, EveryKindLoadsIntoADataSet)
{
    // Each kind builds a Total container with one sample interval; only IATD gains the external
    // parameter Offset.
    for (AnalysisKind kind : AllAnalysisKinds) {
        SCOPED_TRACE(AnalysisTypeName(kind));
        TDataUnit& unit = *Experiment->AddDataUnit(kind, "DataSet_Initial");
        EXPECT_NO_THROW(BuildDataUnit(kind, unit, Lines({"Total"}), {Lines({"0=1"})}, Sources()));
        const TFluorDataSet& ds = *unit.FindContainer("Total")->DataSet;
        EXPECT_EQ(ds.SampleIntervals.Count(), 1);
        EXPECT_EQ(ds.HasExternalParameter("Offset"), kind == AnalysisKind::IATD);
    }
}

TEST_F(BuilderTest, AnIntervalLineThatIsNoNumberRaises)
{
    // An interval line whose sides are not numbers makes BuildDataUnit throw rtl::EConvertError.
    TDataUnit& unit = Unit();
    EXPECT_THROW(BuildDataUnit(AnalysisKind::Fluorescence, unit, Lines({"Total"}), {Lines({"a=b"})}, Sources()),
                 rtl::EConvertError);
}

}  // namespace
