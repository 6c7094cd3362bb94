// Loading a data set's description from a storage node and saving it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/Dbinfonode.h"
#include "experiment/Fluordataset.h"
#include "Testmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

using TChanges = std::map<std::string, std::string>;

// A description as the generation commands write it: real numbers and
// interval bounds in the locale's form. `changes` replaces or (with an empty
// value) removes key lines.
class TDescription {
public:
    // Builds Root as a generation would: the key lines in the fixed order of the list, then three
    // sub-nodes in turn for external parameters, channel lists and interval lists. A key in
    // `changes` with a non-empty value replaces the default, and an empty value drops the line.
    // Keys not in the list are ignored. For example, {"Type", ""} yields a Root with no Type line
    // at all.
    explicit TDescription(const TChanges& changes = {})
    {
        // A vector keeps the lines in this order, and the error test relies on it: Name comes
        // first, so it is set before any later key fails. Real numbers go through rtl::FloatToStr
        // and so follow the current decimal separator. The empty curve values mean no curve is
        // stored.
        const std::vector<std::pair<std::string, std::string>> keys = {
            {"Name", "Total"},
            {"Type", "0"},
            {"Characteristic", "0"},
            {"IsMultiexcitation", "0"},
            {"Polarization", "0"},
            {"Convolution", "0"},
            {"Background", "1"},
            {"LogarithmicXScale", "0"},
            {"ACWeights", "1"},
            {"TotalNumberOfChannels", "4096"},
            {"TimeStep", rtl::FloatToStr(0.05)},
            {"IsReference", "0"},
            {"ReferenceLifeTime", rtl::FloatToStr(0.01)},
            {"SampleGFactor", rtl::FloatToStr(1.2)},
            {"ScatterGFactor", "1"},
            {"BMainFactor", "1"},
            {"BAddFactor", "1"},
            {"AddToMainShift", rtl::FloatToStr(0.5)},
            {"MainShift", "2"},
            {"AddShift", "0"},
            {"MainDarkNoise", "0"},
            {"AddDarkNoise", "0"},
            {"MainTUBackground", "0"},
            {"AddTUBackground", "0"},
            {"MainIRFContribution", "0"},
            {"AddIRFContribution", "0"},
            {"ConvolutionStartChannel", "0"},
            {"StartChannelForAnalysis", "0"},
            {"EndChannelForAnalysis", "4095"},
            {"CriterionStartChannel", "0"},
            {"Binning", "4"},
            {"ThTotal", ""},
            {"RTotal", ""},
            {"CTotal", ""},
        };
        for (const auto& [key, value] : keys) {
            auto change = changes.find(key);
            // With changes {"Convolution", "1"} this writes "Convolution=1"; an absent key writes
            // its default, e.g. "Binning=4".
            if (change == changes.end())
                Root.Fields.Add(key + "=" + value);
            else if (!change->second.empty())
                Root.Fields.Add(key + "=" + change->second);
        }
        // The first sub-node carries the external parameters. "Offset=2.5" is written with a point
        // whatever the locale, and it reads back through GetExternalParameter as 2.5.
        External = Root.Add();
        External->Fields.Add("Offset=2.5");
        // The second sub-node holds two children, sample channels then scatter channels, one
        // channel number per field. The data set reads two sample channels (0 and 1) and scatter
        // channel 3.
        TDBInfoNode* channels = Root.Add();
        SampleChannels = channels->Add();
        SampleChannels->Fields.Add("0");
        SampleChannels->Fields.Add("1");
        ScatterChannels = channels->Add();
        ScatterChannels->Fields.Add("3");
        // The third sub-node holds three interval lists, and only the first, the sample intervals,
        // gets an entry. "0=1.5" is a begin=end pair, read back as the interval {0, 1.5}; the
        // other two children stay empty.
        TDBInfoNode* intervals = Root.Add();
        SampleIntervals = intervals->Add();
        SampleIntervals->Fields.Add("0=" + rtl::FloatToStr(1.5));
        intervals->Add();
        intervals->Add();
    }

    // Owned here. The four pointers below refer to nodes inside it, so they stay valid only as
    // long as this object does, and tests add fields through them before loading.
    TDBInfoNode Root;
    TDBInfoNode* External;
    TDBInfoNode* SampleChannels;
    TDBInfoNode* ScatterChannels;
    TDBInfoNode* SampleIntervals;
};

// Copies the values of sample interval i into a vector so gtest can compare and print it; the
// default description's "0=1.5" gives {0, 1.5}.
std::vector<double> Interval(const TFluorDataSet& ds, int i)
{
    TValuesList<double> values;
    ds.GetSampleInterval(i, values);
    return {values.begin(), values.end()};
}

TEST(FluorDataSetStorageTest, ADescriptionSetsLayoutWindowAndLists)
{
    TDescription description;
    TFluorDataSet ds;
    ds.LoadFromDataBase(&description.Root);

    EXPECT_EQ(ds.Name, "Total");
    // With Binning 4, the 4096 stored channels load as 4096 / 4 = 1024, end channel 4095 as 1023,
    // and the time step 0.05 as 0.05 * 4 = 0.2.
    EXPECT_EQ(ds.GetChannelsCount(), 1024);
    EXPECT_EQ(ds.StartChannelForAnalysis, 0);
    EXPECT_EQ(ds.GetEndChannelForAnalysis(), 1023);
    EXPECT_DOUBLE_EQ(ds.GetTimeStep(), 0.2);
    EXPECT_NE(ds.Experiment[ccTotal], nullptr);
    // Background=1 in the description goes with the data set holding a background curve here.
    EXPECT_NE(ds.BackgroundCurve, nullptr);
    // Stored only with convolution.
    EXPECT_EQ(ds.MainShift, 0);
    EXPECT_DOUBLE_EQ(ds.SampleGFactor, 1.2);
    EXPECT_DOUBLE_EQ(ds.AddToMainShift, 0.5);
    EXPECT_TRUE(ds.ACWeights);
    // No key in the description sets it, and it reads false.
    EXPECT_FALSE(ds.ACFNormalize);
    EXPECT_DOUBLE_EQ(ds.GetExternalParameter("Offset"), 2.5);
    EXPECT_EQ(ds.GetSampleChannelsCount(), 2);
    EXPECT_EQ(ds.GetSampleChannel(1), 1);
    EXPECT_EQ(ds.GetScatterChannel(0), 3);
    EXPECT_EQ(Interval(ds, 0), (std::vector<double>{0, 1.5}));
}

TEST(FluorDataSetStorageTest, ConvolutionKeepsTheShift)
{
    // Only Convolution changes: the stored MainShift of 2 now survives the load, and a scatter
    // curve is allocated.
    TDescription description(TChanges{{"Convolution", "1"}});
    TFluorDataSet ds;
    ds.LoadFromDataBase(&description.Root);
    EXPECT_EQ(ds.MainShift, 2);
    EXPECT_NE(ds.ScatterCurve, nullptr);
}

TEST(FluorDataSetStorageTest, IntervalsWithTheSameBeginKeepTheirOwnEnds)
{
    TDescription description;
    // A second line with the same begin 0 follows "0=1.5". The load keeps it as a separate
    // interval ending at 7.25 instead of letting it overwrite the first.
    description.SampleIntervals->Fields.Add("0=7.25");
    TFluorDataSet ds;
    ds.LoadFromDataBase(&description.Root);
    ASSERT_EQ(ds.SampleIntervals.Count(), 2);
    EXPECT_EQ(Interval(ds, 0), (std::vector<double>{0, 1.5}));
    EXPECT_EQ(Interval(ds, 1), (std::vector<double>{0, 7.25}));
}

// bare has the same key lines as the full description but no sub-nodes at all.
TEST(FluorDataSetStorageTest, MissingSubNodesReadAsNothingStored)
{
    TDescription full;
    TDBInfoNode bare;
    bare.Fields.Assign(full.Root.Fields);
    TFluorDataSet ds;
    // Pre-filled so the test shows that a load without sub-nodes empties these lists rather than
    // keeping the old entries, while the key lines still load and give 1024 channels.
    ds.ExternalParameters.Add("Offset=1");
    ds.SampleChannels.Add(4);
    ds.LoadFromDataBase(&bare);
    EXPECT_EQ(ds.ExternalParameters.Count(), 0);
    EXPECT_EQ(ds.GetSampleChannelsCount(), 0);
    EXPECT_EQ(ds.SampleIntervals.Count(), 0);
    EXPECT_EQ(ds.GetChannelsCount(), 1024);
}

TEST(FluorDataSetStorageTest, AWindowAboveTheDefaultOneLoads)
{
    // Binning 1 keeps the 4096 stored channels unbinned, so the window 2000 to 3000 lies inside
    // them, even though a fresh data set saves only 1024 channels.
    TDescription description(TChanges{{"Binning", "1"},
                                      {"StartChannelForAnalysis", "2000"},
                                      {"EndChannelForAnalysis", "3000"},
                                      {"CriterionStartChannel", "2100"}});
    TFluorDataSet ds;
    ds.LoadFromDataBase(&description.Root);
    EXPECT_EQ(ds.StartChannelForAnalysis, 2000);
    EXPECT_EQ(ds.GetEndChannelForAnalysis(), 3000);
    EXPECT_EQ(ds.CriterionStartChannel, 2100);
}

TEST(FluorDataSetStorageTest, BadDescriptionsRaiseAfterTheKeysBeforeThem)
{
    // Each case drops or corrupts one key and gives the message the load throws. For example,
    // EndChannelForAnalysis 4096 lies past the last of 4096 channels, index 4095.
    const struct {
        const char* what;
        TChanges changes;
        const char* message;
    } cases[] = {
        {"missing Type", {{"Type", ""}}, "'' is not a valid integer value"},
        {"TimeStep no number", {{"TimeStep", "fast"}}, "'fast' is not a valid floating point value"},
        {"end past the channels", {{"EndChannelForAnalysis", "4096"}}, "Incorrect End analysis channel value"},
        {"channel count past any board", {{"TotalNumberOfChannels", "2147483647"}}, "Incorrect channels count"},
    };
    for (const auto& c : cases) {
        TDescription description(c.changes);
        TFluorDataSet ds;
        try {
            ds.LoadFromDataBase(&description.Root);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const rtl::Exception& error) {
            EXPECT_EQ(error.Message(), c.message) << c.what;
        }
        // Name is the first line and is read before the bad key, so it is already set, whether or
        // not the load threw.
        EXPECT_EQ(ds.Name, "Total") << c.what;
    }
    // The same missing Type also raises rtl::EConvertError specifically.
    TDescription missingType(TChanges{{"Type", ""}});
    TFluorDataSet ds;
    EXPECT_THROW(ds.LoadFromDataBase(&missingType.Root), rtl::EConvertError);
}

TEST(FluorDataSetStorageTest, StoredCurvesLoadChannelByChannel)
{
    // Eight unbinned channels with the window 2 to 5 give 5 - 2 + 1 = 4 analysed channels. Each
    // curve line holds values for that window, separated by spaces or a tab.
    TDescription description(TChanges{{"Binning", "1"},
                                      {"TotalNumberOfChannels", "8"},
                                      {"StartChannelForAnalysis", "2"},
                                      {"EndChannelForAnalysis", "5"},
                                      {"CriterionStartChannel", "2"},
                                      {"ThTotal", "1.5 2.5\t3.5 4.5 9"},
                                      {"RTotal", "-1 -2"},
                                      {"CTotal", "0.25 0.5 0.75 1"}});
    TFluorDataSet ds;
    ds.LoadFromDataBase(&description.Root);
    ASSERT_EQ(ds.AnalysedChannelsCount, 4);
    // The fifth value, 9, lies past the four-channel window and is dropped.
    EXPECT_EQ(std::vector<double>(ds.ThTotal, ds.ThTotal + 4), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    // A short line fills the rest with 0.
    EXPECT_EQ(std::vector<double>(ds.RTotal, ds.RTotal + 4), (std::vector<double>{-1, -2, 0, 0}));
    EXPECT_EQ(ds.CTotal[3], 1);
    // Loading stored curves leaves the data set unmodified.
    EXPECT_FALSE(ds.Modified);
}

TEST(FluorDataSetStorageTest, SavedCurvesUseThePointWhateverTheLocale)
{
    // Sets the decimal separator to a comma for this test only. FloatToStr then writes 0.5 as
    // "0,5", and the description's TimeStep "0,05" reads as 0.05.
    rtl::TDecimalSeparatorScope comma(',');
    TFluorDataSet ds;
    ds.Name = "Channel1";
    ds.FrequencyCorrection = 0.5;
    ds.ExternalParameters.Add("Offset=1");
    // With start 0, end 2 gives three analysed channels, so each saved curve line has three
    // values, each followed by a space.
    ds.SetEndChannelForAnalysis(2);
    ds.AllocateArrays();
    ds.ThTotal[0] = 1.5;
    ds.RTotal[2] = -0.25;

    TDBInfoNode bare;
    // Without a model, only the six key lines and the external parameters in sub-node 0 are
    // written. The real number in the header keeps the locale's form, "0,5".
    ds.SaveToDataBase(&bare);
    const std::vector<std::string> header = {
        "Name=Channel1",           "FrequencyCorrection=0,5", "TotalNumberOfChannels=1024", "StartChannelForAnalysis=0",
        "EndChannelForAnalysis=2", "CriterionStartChannel=0",
    };
    std::vector<std::string> lines;
    for (int i = 0; i < bare.Fields.Count(); ++i) lines.push_back(bare.Fields.Strings(i));
    EXPECT_EQ(lines, header);
    ASSERT_NE(bare.SubNode(0), nullptr);
    EXPECT_EQ(bare.SubNode(0)->Fields.Strings(0), "Offset=1");

    // With a model and no change since the last update the curves follow.
    TTestModel model;
    model.AddDataSet(&ds);
    // Once attached and updated, the data set's save also writes the total curves, with a point.
    // ThParallel is absent without polarization, so Value returns "".
    ds.Update();
    TDBInfoNode fitted;
    ds.SaveToDataBase(&fitted);
    EXPECT_EQ(fitted.Value("ThTotal"), "1.5 0 0 ");
    EXPECT_EQ(fitted.Value("RTotal"), "0 0 -0.25 ");
    EXPECT_EQ(fitted.Value("CTotal"), "0 0 0 ");
    EXPECT_EQ(fitted.Value("ThParallel"), "");

    // The stored curves read back into a data set of the same window.
    TDescription description(TChanges{{"Binning", "1"},
                                      {"TotalNumberOfChannels", "1024"},
                                      {"EndChannelForAnalysis", "2"},
                                      {"ThTotal", fitted.Value("ThTotal")},
                                      {"RTotal", fitted.Value("RTotal")},
                                      {"CTotal", fitted.Value("CTotal")},
                                      {"TimeStep", "0,05"}});
    // The point-written curves load back even under the comma locale, into the same three-channel
    // window.
    TFluorDataSet copy;
    copy.LoadFromDataBase(&description.Root);
    EXPECT_EQ(copy.ThTotal[0], 1.5);
    EXPECT_EQ(copy.RTotal[2], -0.25);
    EXPECT_DOUBLE_EQ(copy.TimeStep, 0.05);

    // After Invalidate the save leaves the curves out again.
    ds.Invalidate();
    TDBInfoNode modified;
    ds.SaveToDataBase(&modified);
    EXPECT_EQ(modified.Value("ThTotal"), "");
}

TEST(FluorDataSetStorageTest, EmptyCurveLinesLeaveAnAttachedDataSetModified)
{
    // Without a model the load's Refresh updates the data set anyway; with
    // one, only loaded curves may clear the flag.
    const struct {
        const char* curve;
        bool modified;
    } cases[] = {{"", true}, {"1 2 3", false}};
    for (const auto& c : cases) {
        TDescription description(
            TChanges{{"Binning", "1"}, {"ThTotal", c.curve}, {"RTotal", c.curve}, {"CTotal", c.curve}});
        TTestModel model;
        TFluorDataSet ds;
        model.AddDataSet(&ds);
        ds.Update();
        ds.Invalidate();
        // The data set is modified before the load. An empty curve line leaves it so, with
        // ThTotal[2] at 0, while "1 2 3" fills the first three channels and clears the flag.
        ds.LoadFromDataBase(&description.Root);
        EXPECT_EQ(ds.Modified, c.modified) << "curve '" << c.curve << "'";
        EXPECT_EQ(ds.ThTotal[2], c.modified ? 0.0 : 3.0);
    }
}

TEST(FluorDataSetStorageTest, PolarizedCurvesRoundTripInTheirOrder)
{
    const char* const keys[] = {"ThParallel",     "RParallel",    "CParallel",   "ThPerpendicular", "RPerpendicular",
                                "CPerpendicular", "ThAnisotropy", "RAnisotropy", "CAnisotropy"};
    TFluorDataSet ds;
    // Polarization gives the data set the nine polarized curves next to the total ones. The window
    // 0 to 1 gives two values each, and index 1 of array k then holds k + 1.
    ds.SetPolarization(true);
    ds.SetEndChannelForAnalysis(1);
    ds.AllocateArrays();
    double* const arrays[] = {ds.ThParallel,     ds.RParallel,    ds.CParallel,   ds.ThPerpendicular, ds.RPerpendicular,
                              ds.CPerpendicular, ds.ThAnisotropy, ds.RAnisotropy, ds.CAnisotropy};
    for (int k = 0; k < 9; ++k) arrays[k][1] = k + 1;

    TTestModel model;
    model.AddDataSet(&ds);
    ds.Update();
    TDBInfoNode fluorescenceFit;
    ds.SaveToDataBase(&fluorescenceFit);
    // Under a fluorescence fit the polarized curves are not written.
    EXPECT_EQ(fluorescenceFit.Fields.IndexOfName("ThParallel"), -1);

    model.AnisotropyFit = true;
    TDBInfoNode anisotropyFit;
    ds.SaveToDataBase(&anisotropyFit);
    // The three total curves come first, then the nine in this order.
    ASSERT_EQ(anisotropyFit.Fields.Count(), 6 + 3 + 9);
    for (int k = 0; k < 9; ++k) {
        // Six key lines and the three total curves take indices 0 to 8, so polarized key k sits at
        // 9 + k. Its value "0 k+1 " lists channels 0 and 1.
        EXPECT_EQ(anisotropyFit.Fields.Names(9 + k), keys[k]);
        EXPECT_EQ(anisotropyFit.Fields.ValueFromIndex(9 + k), "0 " + std::to_string(k + 1) + " ");
    }

    // The total curves "1" are one value short and pad with 0. The nine polarized lines are
    // appended after the description's own keys.
    TDescription description(TChanges{{"Binning", "1"},
                                      {"Polarization", "1"},
                                      {"TotalNumberOfChannels", "1024"},
                                      {"EndChannelForAnalysis", "1"},
                                      {"ThTotal", "1"},
                                      {"RTotal", "1"},
                                      {"CTotal", "1"}});
    for (const char* key : keys) description.Root.Fields.Add(std::string(key) + "=" + anisotropyFit.Value(key));
    TFluorDataSet copy;
    copy.LoadFromDataBase(&description.Root);
    const double* const loaded[] = {copy.ThParallel,      copy.RParallel,      copy.CParallel,
                                    copy.ThPerpendicular, copy.RPerpendicular, copy.CPerpendicular,
                                    copy.ThAnisotropy,    copy.RAnisotropy,    copy.CAnisotropy};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(loaded[k][1], k + 1) << keys[k];
}

// Every curve array of a data set with its name, for checks that cover them all.
std::vector<std::pair<std::string, double*>> Arrays(TFluorDataSet& ds)
{
    // The fixed order lets two data sets' lists be compared entry by entry; a null pointer means
    // the array is not allocated.
    return {
        {"Time", ds.Time},
        {"Experiment", ds.Experiment[ccTotal]},
        {"ExperimentParallel", ds.Experiment[ccParallel]},
        {"ExperimentPerpendicular", ds.Experiment[ccPerpendicular]},
        {"ExperimentAnisotropy", ds.Experiment[ccAnisotropy]},
        {"Weights", ds.Weights[ccTotal]},
        {"WeightsParallel", ds.Weights[ccParallel]},
        {"WeightsPerpendicular", ds.Weights[ccPerpendicular]},
        {"WeightsAnisotropy", ds.Weights[ccAnisotropy]},
        {"ScatterCurve", ds.ScatterCurve},
        {"SecondScatterCurve", ds.SecondScatterCurve},
        {"ThirdScatterCurve", ds.ThirdScatterCurve},
        {"BackgroundCurve", ds.BackgroundCurve},
        {"BackgroundPerpendicular", ds.BackgroundPerpendicular},
        {"ThTotal", ds.ThTotal},
        {"ThParallel", ds.ThParallel},
        {"ThPerpendicular", ds.ThPerpendicular},
        {"ThAnisotropy", ds.ThAnisotropy},
        {"RTotal", ds.RTotal},
        {"RParallel", ds.RParallel},
        {"RPerpendicular", ds.RPerpendicular},
        {"RAnisotropy", ds.RAnisotropy},
        {"CTotal", ds.CTotal},
        {"CParallel", ds.CParallel},
        {"CPerpendicular", ds.CPerpendicular},
        {"CAnisotropy", ds.CAnisotropy},
    };
}

// A description without stored curves (as a generation writes it) gives the
// data set only the curves a generation pass writes. The rest appear,
// zero-filled, when a model attaches it: then it holds every array that
// AllocateArrays gives a data set of the same flags, and the measured
// curves are the same arrays with the same values.
TEST(FluorDataSetStorageTest, ModelArraysAppearWhenAModelAttaches)
{
    // Each case gives the flags and the arrays a generation-style load allocates: Time and
    // Experiment in every case, ScatterCurve with convolution, BackgroundCurve with background.
    // Polarization adds none of these here.
    const struct {
        const char* polarization;
        const char* convolution;
        const char* background;
        std::vector<std::string> measured;
    } cases[] = {
        {"0", "0", "0", {"Time", "Experiment"}},
        {"0", "1", "1", {"Time", "Experiment", "ScatterCurve", "BackgroundCurve"}},
        {"1", "1", "1", {"Time", "Experiment", "ScatterCurve", "BackgroundCurve"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("polarization ") + c.polarization + ", convolution " + c.convolution +
                     ", background " + c.background);
        TDescription description(TChanges{{"Polarization", c.polarization},
                                          {"Convolution", c.convolution},
                                          {"Background", c.background},
                                          {"StartChannelForAnalysis", "8"},
                                          {"CriterionStartChannel", "8"},
                                          {"EndChannelForAnalysis", "900"}});
        TFluorDataSet ds;
        ds.LoadFromDataBase(&description.Root);
        std::vector<std::string> present;
        for (const auto& [name, array] : Arrays(ds))
            if (array != nullptr) present.push_back(name);
        EXPECT_EQ(present, c.measured);

        // Keeps the address to show that attaching a model reuses the measured array rather than
        // replacing it.
        double* const measured = ds.Experiment[ccTotal];
        measured[5] = 7;
        ds.Time[5] = 0.25;
        TTestModel model;
        model.AddDataSet(&ds);

        // A data set loaded from the same description and then given AllocateArrays is the
        // reference for which arrays the model-attached data set should hold.
        TFluorDataSet full;
        full.LoadFromDataBase(&description.Root);
        full.AllocateArrays();
        const auto after = Arrays(ds);
        const auto expected = Arrays(full);
        for (std::size_t k = 0; k < after.size(); ++k)
            EXPECT_EQ(after[k].second != nullptr, expected[k].second != nullptr) << after[k].first;
        EXPECT_EQ(ds.Experiment[ccTotal], measured);
        EXPECT_EQ(measured[5], 7);
        EXPECT_EQ(ds.Time[5], 0.25);
        // The model's curves are zero over the analysed window, and the total weights are zero
        // over all channels.
        const int window = ds.AnalysedChannelsCount;
        for (double* array : {ds.ThTotal, ds.RTotal, ds.CTotal})
            EXPECT_TRUE(std::all_of(array, array + window, [](double v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(ds.Weights[ccTotal], ds.Weights[ccTotal] + ds.GetChannelsCount(),
                                [](double v) { return v == 0; }));
    }
}
}  // namespace
