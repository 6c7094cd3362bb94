// The data set's channel layout, analysis window, arrays and model link.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "experiment/Fluordataset.h"
#include "Testmodel.h"
#include "rtl/Exceptions.h"

namespace {

// Gathers the five numbers that make up a window so that one EXPECT_EQ compares them all; the
// defaulted operator== compares them member by member.
struct TWindow {
    int start, end, criterion, binning, total;
    bool operator==(const TWindow&) const = default;
};

// The end is read through GetEndChannelForAnalysis, while start, criterion, binning and total are
// read straight from fields.
TWindow WindowOf(const TFluorDataSet& ds)
{
    return {ds.StartChannelForAnalysis, ds.GetEndChannelForAnalysis(), ds.CriterionStartChannel, ds.Binning,
            ds.TotalNumberOfChannels};
}

void PrintTo(const TWindow& w, std::ostream* os)
{
    *os << w.start << ".." << w.end << " crit " << w.criterion << " binning " << w.binning << " total " << w.total;
}

// A new data set has 1,024 channels at binning 1, and its window covers all of them.
// AllocateArrays creates the total curves and the background curve, since Background starts on,
// but leaves scatter and polarized curves null.
TEST(FluorDataSetTest, NewDataSetHasTheDefaultLayoutAndNoArrays)
{
    TFluorDataSet ds;
    EXPECT_EQ(ds.GetChannelsCount(), 1024);
    EXPECT_EQ(WindowOf(ds), (TWindow{0, 1023, 0, 1, 1024}));
    EXPECT_DOUBLE_EQ(ds.GetTimeStep(), 0.1);
    EXPECT_TRUE(ds.Background);
    EXPECT_EQ(ds.Time, nullptr);
    EXPECT_EQ(ds.Experiment[ccTotal], nullptr);
    EXPECT_EQ(ds.ThTotal, nullptr);

    ds.AllocateArrays();
    ASSERT_NE(ds.Time, nullptr);
    // The last channel's time entry exists and reads zero right after allocation.
    EXPECT_EQ(ds.Time[1023], 0.0);
    for (double* array :
         {ds.Experiment[ccTotal], ds.Weights[ccTotal], ds.ThTotal, ds.RTotal, ds.CTotal, ds.BackgroundCurve})
        EXPECT_NE(array, nullptr);
    for (double* array : {ds.ScatterCurve, ds.BackgroundPerpendicular, ds.Experiment[ccParallel], ds.ThAnisotropy})
        EXPECT_EQ(array, nullptr);
}

// The count is the total divided by the binning, rounded up: 1000/3 = 333.3 gives 334, and 1/8
// gives 1, so no channel is lost.
TEST(FluorDataSetTest, ChannelsCountRoundsUp)
{
    const struct {
        int total, binning, channels;
    } cases[] = {{1024, 1, 1024}, {1024, 4, 256}, {1000, 3, 334}, {1, 8, 1}};
    for (const auto& c : cases) {
        TFluorDataSet ds;
        ds.TotalNumberOfChannels = c.total;
        ds.Binning = c.binning;
        EXPECT_EQ(ds.GetChannelsCount(), c.channels) << c.total << "/" << c.binning;
    }
}

// Binning 4 turns end 1023 into 1023/4 = 255 in binned units and the time step into 0.1 × 4 = 0.4.
TEST(FluorDataSetTest, BinningRescalesTheWindowInBinnedUnits)
{
    TFluorDataSet ds;
    ds.SetBinning(4);
    EXPECT_EQ(WindowOf(ds), (TWindow{0, 255, 0, 4, 1024}));
    EXPECT_DOUBLE_EQ(ds.GetTimeStep(), 0.4);
    ds.SetBinning(1);
    // 255 * 4 / 1: the division already happened in binned units.
    EXPECT_EQ(WindowOf(ds), (TWindow{0, 1020, 0, 1, 1024}));
}

// Going on to binning 8, start 800/8 = 100 and end 1020/8 = 127.5 truncate to 100..127, with the
// criterion following the start.
TEST(FluorDataSetTest, BinningMovesAWindowThatLiesAboveItsOwnScaledStart)
{
    // Window 200..255 at binning 4 becomes 800..1020 at binning 1: the new
    // start lies above the old end, which must not be refused on the way.
    TFluorDataSet ds;
    ds.SetBinning(4);
    ds.SetStartChannelForAnalysis(200);
    ds.SetBinning(1);
    EXPECT_EQ(WindowOf(ds), (TWindow{800, 1020, 800, 1, 1024}));
    ds.SetBinning(8);
    EXPECT_EQ(WindowOf(ds), (TWindow{100, 127, 100, 8, 1024}));
}

// The end is set first so that start 10 is never above the end at the moment it is set. Moving the
// start also moves the criterion, and in multi-excitation the multi-excitation start as well.
TEST(FluorDataSetTest, StartMovesTheCriterionOrTheMultiexcitationStart)
{
    TFluorDataSet ds;
    ds.SetEndChannelForAnalysis(99);
    ds.SetStartChannelForAnalysis(10);
    EXPECT_EQ(WindowOf(ds), (TWindow{10, 99, 10, 1, 1024}));
    // 99 − 10 + 1 = 90, counted inclusively.
    EXPECT_EQ(ds.AnalysedChannelsCount, 90);

    TFluorDataSet multi;
    multi.SetIsMultiexcitation(true);
    multi.SetEndChannelForAnalysis(99);
    multi.SetStartChannelForAnalysis(10);
    EXPECT_EQ(multi.MultiexcitationStartChannel, 10);
    EXPECT_EQ(multi.CriterionStartChannel, 10);

    // An end below the criterion start pulls it down.
    ds.SetCriterionStartChannel(50);
    ds.SetEndChannelForAnalysis(40);
    EXPECT_EQ(WindowOf(ds), (TWindow{10, 40, 40, 1, 1024}));
}

// Each case starts from window 10..99 and must raise the stated message. The window must be
// unchanged afterwards, so a refused setter leaves no partial change behind.
TEST(FluorDataSetTest, SettersThatWouldBreakTheWindowAreRefused)
{
    const struct {
        const char* what;
        std::function<void(TFluorDataSet&)> change;
        const char* message;
    } cases[] = {
        {"end below start", [](TFluorDataSet& ds) { ds.SetEndChannelForAnalysis(5); },
         "Incorrect End analysis channel value"},
        {"end past the channels", [](TFluorDataSet& ds) { ds.SetEndChannelForAnalysis(1024); },
         "Incorrect End analysis channel value"},
        {"start above end", [](TFluorDataSet& ds) { ds.SetStartChannelForAnalysis(100); },
         "Incorrect Start analysis channel value"},
        {"negative start", [](TFluorDataSet& ds) { ds.SetStartChannelForAnalysis(-1); },
         "Incorrect Start analysis channel value"},
        {"binning 0", [](TFluorDataSet& ds) { ds.SetBinning(0); }, "Incorrect binning value"},
        {"no channels", [](TFluorDataSet& ds) { ds.SetChannelsCount(0); }, "Incorrect channels count"},
        {"more channels than any board has",
         [](TFluorDataSet& ds) { ds.SetChannelsCount(TFluorDataSet::MaxChannelsCount + 1); },
         "Incorrect channels count"},
        {"criterion before the window", [](TFluorDataSet& ds) { ds.SetCriterionStartChannel(5); },
         "Incorrect Start criterion channel value"},
        {"criterion past the window", [](TFluorDataSet& ds) { ds.SetCriterionStartChannel(100); },
         "Incorrect Start criterion channel value"},
    };
    // Each case gets a fresh data set, so one refused change cannot leak into the next.
    for (const auto& c : cases) {
        TFluorDataSet ds;
        ds.SetEndChannelForAnalysis(99);
        ds.SetStartChannelForAnalysis(10);
        const TWindow before = WindowOf(ds);
        try {
            c.change(ds);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const rtl::Exception& error) {
            EXPECT_EQ(error.Message(), c.message) << c.what;
        }
        EXPECT_EQ(WindowOf(ds), before) << c.what;
    }
}

TEST(FluorDataSetTest, AWholeWindowIsTakenWhereverItLies)
{
    // From 341..682 (the middle third of 1,024 channels) with the criterion
    // at 500: the start carries the criterion with it, an end below the
    // criterion pulls it down, a window equal to the old one leaves it.
    const struct {
        const char* what;
        int start, end;
        int criterion;
    } cases[] = {
        {"wholly right", 700, 1000, 700},     {"wholly right, up to the last channel", 683, 1023, 683},
        {"wholly left", 10, 200, 10},         {"right, overlapping", 500, 800, 500},
        {"left, overlapping", 100, 400, 100}, {"shrunk", 400, 450, 400},
        {"grown both ways", 0, 1023, 0},      {"end moved below the criterion", 341, 450, 450},
        {"the same window", 341, 682, 500},   {"one channel, the last", 1023, 1023, 1023},
    };
    for (const bool multiexcitation : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (multiexcitation ? ", multi-excitation" : ""));
            TFluorDataSet ds;
            ds.SetIsMultiexcitation(multiexcitation);
            // The window is set before the criterion because the criterion must lie inside the
            // window. Only then is the window under test applied.
            ds.SetAnalysisWindow(341, 682);
            ds.SetCriterionStartChannel(500);
            ds.SetAnalysisWindow(c.start, c.end);
            EXPECT_EQ(WindowOf(ds), (TWindow{c.start, c.end, c.criterion, 1, 1024}));
            EXPECT_EQ(ds.AnalysedChannelsCount, c.end - c.start + 1);
            // The two cases that keep start 341 are skipped here. There the multi-excitation start
            // is not required to follow.
            if (multiexcitation && c.start != 341) {
                EXPECT_EQ(ds.MultiexcitationStartChannel, c.start);
            }
        }
    }

    // A reversed window is reported as a bad end, not a bad start. So is a window lying wholly
    // past channel 1023.
    const struct {
        const char* what;
        int start, end;
        const char* message;
    } refused[] = {
        {"negative start", -1, 600, "Incorrect Start analysis channel value"},
        {"wholly past the channels", 1024, 1030, "Incorrect End analysis channel value"},
        {"end before start, wholly right", 900, 800, "Incorrect End analysis channel value"},
        {"end before start, inside", 600, 400, "Incorrect End analysis channel value"},
        {"end past the channels", 700, 1024, "Incorrect End analysis channel value"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        TFluorDataSet ds;
        ds.SetAnalysisWindow(341, 682);
        const TWindow before = WindowOf(ds);
        try {
            ds.SetAnalysisWindow(c.start, c.end);
            ADD_FAILURE() << "accepted";
        } catch (const rtl::Exception& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
        EXPECT_EQ(WindowOf(ds), before);
    }
}

// Shrinking to 512 channels clamps start 600 and criterion 900, with the end, onto the last
// channel, 511. The allocated arrays are freed, so AllocateArrays must be called again before use.
TEST(FluorDataSetTest, FewerChannelsPullTheWindowInsideAndFreeTheCurves)
{
    TFluorDataSet ds;
    ds.SetStartChannelForAnalysis(600);
    ds.SetCriterionStartChannel(900);
    ds.AllocateArrays();
    ds.SetChannelsCount(512);
    EXPECT_EQ(WindowOf(ds), (TWindow{511, 511, 511, 1, 512}));
    EXPECT_EQ(ds.Time, nullptr);
    EXPECT_EQ(ds.Experiment[ccTotal], nullptr);
}

// Turning polarization off frees every parallel, perpendicular and anisotropy curve. The total
// curve and the measured background curve stay, with their contents; only SetBackground(false)
// frees the background curve.
TEST(FluorDataSetTest, PolarizationOffFreesOnlyThePolarizedCurves)
{
    TFluorDataSet ds;
    ds.SetPolarization(true);
    ds.AllocateArrays();
    ASSERT_NE(ds.BackgroundPerpendicular, nullptr);
    ASSERT_NE(ds.Experiment[ccAnisotropy], nullptr);
    ds.BackgroundCurve[3] = 7;

    ds.SetPolarization(false);
    for (double* array :
         {ds.Experiment[ccParallel], ds.Experiment[ccPerpendicular], ds.Experiment[ccAnisotropy],
          ds.Weights[ccParallel], ds.ThParallel, ds.RPerpendicular, ds.CAnisotropy, ds.BackgroundPerpendicular})
        EXPECT_EQ(array, nullptr);
    // The measured background was recorded without polarisation too.
    ASSERT_NE(ds.BackgroundCurve, nullptr);
    EXPECT_EQ(ds.BackgroundCurve[3], 7);
    EXPECT_NE(ds.Experiment[ccTotal], nullptr);

    ds.SetBackground(false);
    EXPECT_EQ(ds.BackgroundCurve, nullptr);
}

// Shift and TU-background setters are ignored, leaving 0, while convolution is off. The additional
// shift needs polarization as well.
TEST(FluorDataSetTest, CorrectionsNeedTheirDetectionFlags)
{
    TFluorDataSet ds;
    ds.SetMainShift(2);
    ds.SetAddTUBackground(3);
    EXPECT_EQ(ds.MainShift, 0);
    EXPECT_EQ(ds.AddTUBackground, 0);
    ds.SetConvolution(true);
    ds.SetMainShift(2);
    ds.SetAddShift(4);
    EXPECT_EQ(ds.MainShift, 2);
    EXPECT_EQ(ds.AddShift, 0);  // needs polarisation as well
    ds.SetPolarization(true);
    ds.SetAddShift(4);
    EXPECT_EQ(ds.AddShift, 4);
}

// The key is matched regardless of case. A missing key raises EConvertError instead of returning a
// default.
TEST(FluorDataSetTest, ExternalParametersAreReadInTheLocaleForm)
{
    TFluorDataSet ds;
    ds.ExternalParameters.Add("Offset=1.5");
    EXPECT_DOUBLE_EQ(ds.GetExternalParameter("offset"), 1.5);
    EXPECT_TRUE(ds.HasExternalParameter("Offset"));
    EXPECT_THROW(ds.GetExternalParameter("Missing"), rtl::EConvertError);
}

// Each property looked up by name edits the same window as the setters, so the end is again set
// before the start. The start edit marks its property for refresh, and the criterion property then
// reads back the moved value.
TEST(FluorDataSetTest, PropertiesFollowTheWindow)
{
    TFluorDataSet ds;
    TProperty* start = ds.PropertyWithName("Start analysis at");
    TProperty* end = ds.PropertyWithName("End analysis at");
    TProperty* criterion = ds.PropertyWithName("Start criterion at");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(criterion, nullptr);
    EXPECT_TRUE(ds.PropertyWithName("Channels Count")->ReadOnly());

    EXPECT_TRUE(end->SetValue("99"));
    EXPECT_TRUE(start->SetValue("10"));
    EXPECT_EQ(WindowOf(ds), (TWindow{10, 99, 10, 1, 1024}));
    // The change handler allocates the arrays for the new window.
    EXPECT_NE(ds.ThTotal, nullptr);
    EXPECT_TRUE(start->RefreshNeeded);
    EXPECT_EQ(criterion->GetValue(), "10");
}

// Attaching a convolved data set sets its Model back-pointer and sizes the model's IRF work array
// to its 1,024 channels. Model::Invalidate marks the data set Modified. With AnisotropyFit on, a
// data set without polarization is not ready and reports the reason.
TEST(FluorDataSetTest, ModelLinkRunsBothWaysAndDiesWithEitherSide)
{
    TTestModel model;
    {
        TFluorDataSet ds;
        ds.SetConvolution(true);
        model.AddDataSet(&ds);
        EXPECT_EQ(ds.Model, &model);
        EXPECT_EQ(model.DataSetCount(), 1);
        EXPECT_EQ(model.IrfWorkLength, 1024);

        ds.Update();
        model.Update();
        model.Invalidate();
        EXPECT_TRUE(ds.Modified);

        std::string reason;
        EXPECT_TRUE(ds.ReadyForAnalysis(reason));
        model.AnisotropyFit = true;
        EXPECT_FALSE(ds.ReadyForAnalysis(reason));
        EXPECT_EQ(reason, "Cannot suport anisotropy analysis with data without polarization");
    }
    // The dying data set took itself out of the model.
    EXPECT_EQ(model.DataSetCount(), 0);
    EXPECT_EQ(model.IrfWorkLength, 0);

    TFluorDataSet survivor;
    {
        TTestModel shortLived;
        shortLived.AddDataSet(&survivor);
    }
    // Destroying the model first clears the data set's Model pointer, so the later Update and
    // Invalidate run on the data set alone.
    EXPECT_EQ(survivor.Model, nullptr);
    survivor.Update();
    survivor.Invalidate();  // no link to the dead model is followed
    EXPECT_TRUE(survivor.Modified);
}

// BuildInfoDescriptor fills the node's caption with the object's kind and sets the node's owner to
// the object itself.
TEST(FluorDataSetTest, InfoCaptionsNameTheKindOfObject)
{
    TFluorDataSet ds;
    TTestModel model;
    const struct {
        TBaseObject* object;
        const char* caption;
    } cases[] = {{&ds, "DataSet"}, {&model, "Model"}};
    for (const auto& c : cases) {
        TInfoDescriptorNode node;
        c.object->BuildInfoDescriptor(&node);
        EXPECT_EQ(node.Caption, c.caption);
        EXPECT_EQ(node.Owner, c.object);
    }
}

// A data set belongs to at most one model: attaching to a second removes it from the first.
// RemoveDataSet returns the removed index, or −1 when the data set is absent, and clears Model.
TEST(FluorDataSetTest, AttachingToAnotherModelMovesTheDataSet)
{
    TTestModel first, second;
    TFluorDataSet ds;
    first.AddDataSet(&ds);
    second.AddDataSet(&ds);
    EXPECT_EQ(ds.Model, &second);
    EXPECT_EQ(first.DataSetCount(), 0);
    EXPECT_EQ(second.RemoveDataSet(&ds), 0);
    EXPECT_EQ(second.RemoveDataSet(&ds), -1);
    EXPECT_EQ(ds.Model, nullptr);
}

// A null data set is ignored. The work lengths follow the attached convolved sets, here 512 from
// the convolved set and 256 perpendicular from the polarized one; the plain set has no convolution
// and adds nothing. Removing both convolved sets frees the IRF work array.
TEST(FluorDataSetTest, ModelWorkArraysFollowTheAttachedDataSets)
{
    TTestModel model;
    model.AddDataSet(nullptr);
    EXPECT_EQ(model.DataSetCount(), 0);

    TFluorDataSet plain, convolved, polarized;
    convolved.SetConvolution(true);
    convolved.SetChannelsCount(512);
    polarized.SetConvolution(true);
    polarized.SetPolarization(true);
    polarized.SetChannelsCount(256);
    for (TFluorDataSet* ds : {&plain, &convolved, &polarized}) model.AddDataSet(ds);
    EXPECT_EQ(model.IrfWorkLength, 512);
    EXPECT_EQ(model.IrfWorkPerpendicularLength, 256);
    EXPECT_EQ(model.DataSet(2), &polarized);
    // Indices run from 0 to DataSetCount() − 1; index 3 of three raises EListError.
    EXPECT_THROW(model.DataSet(3), rtl::EListError);

    model.RemoveDataSet(&convolved);
    model.RemoveDataSet(&polarized);
    EXPECT_EQ(model.IrfWorkLength, 0);
    EXPECT_EQ(model.IrfWork, nullptr);

    // Activating twice registers the model in FitModels once, and deactivating removes that entry.
    model.SetFitActive(true);
    model.SetFitActive(true);
    EXPECT_EQ(model.FitModels.size(), 1u);
    model.SetFitActive(false);
    EXPECT_TRUE(model.FitModels.empty());
}

}  // namespace
