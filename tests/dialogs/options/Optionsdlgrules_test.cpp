// The options dialog's rules without a window: the checks on OK with their
// messages, what OK writes and which changes it reports, which data units
// the reports discard, the units count of time windows and the photon
// counts of a real pass over a small SPC stream.

#include <gtest/gtest.h>

#include <limits>
#include <functional>
#include <optional>
#include <random>

#include "experiment/fitcore/Dllloader.h"
#include "flow/Flowcalculator.h"
#include "dialogs/rules/Optionsdlgrules.h"
#include "session/Optionsinfo.h"
#include "session/Photonpass.h"
#include "Shownchart.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "rtl/Numbertext.h"

namespace {

// Texts as the dialog shows a fresh record, with time units.
TOptionsTexts ValidTexts()
{
    // A record without a loader is enough for the texts. The photon texts are set to valid
    // integers so that cases which switch to photon units fail only on the text they edit.
    const TOptionsInfo record(nullptr);
    TOptionsTexts t = TextsFromRecord(record);
    t.PhotonStep = "100";
    t.PhotonWidth = "1000";
    return t;
}

// One check case: the edit applied to valid texts, and the expected message with its page and
// field. Page and field are ignored when the message is null.
struct TCheckCase {
    const char* name;
    std::function<void(TOptionsTexts&)> edit;
    const char* message;  // nullptr: every check passes
    TOptionsPage page;
    TOptionsField field;
};

}  // namespace

TEST(OptionsValidation, FirstFailingCheckNamesItsPageFieldAndMessage)
{
    // Returns an edit that only sets the units type.
    const auto units = [](std::uint8_t u) { return [u](TOptionsTexts& t) { t.UnitsType = u; }; };
    // Wraps an edit so it first switches to photon units; photon texts are checked only under
    // photon units, as the case "photon texts ignored with time units" shows.
    const auto photons = [](std::function<void(TOptionsTexts&)> f) {
        return [f](TOptionsTexts& t) {
            t.UnitsType = suPhotons;
            f(t);
        };
    };
    const std::vector<TCheckCase> cases = {
        {"valid time units", [](TOptionsTexts&) {}, nullptr, opSliding, ofTimeStep},
        {"valid photon units", units(suPhotons), nullptr, opSliding, ofTimeStep},
        {"photon step not integer", photons([](TOptionsTexts& t) { t.PhotonStep = "1.5"; }),
         "Sliding step must be an integer value", opSliding, ofPhotonStep},
        {"photon step negative", photons([](TOptionsTexts& t) { t.PhotonStep = "-3"; }),
         "Sliding step must be positive value", opSliding, ofPhotonStep},
        {"photon step zero", photons([](TOptionsTexts& t) { t.PhotonStep = "0"; }),
         "Sliding step must be positive value", opSliding, ofPhotonStep},
        {"photon width not integer", photons([](TOptionsTexts& t) { t.PhotonWidth = "ten"; }),
         "Sliding window width must be an integer value", opSliding, ofPhotonWidth},
        {"photon width zero", photons([](TOptionsTexts& t) { t.PhotonWidth = "0"; }),
         "Sliding window width must be positive value", opSliding, ofPhotonWidth},
        {"time step no number", [](TOptionsTexts& t) { t.TimeStep = "abc"; }, "Sliding step must be a number",
         opSliding, ofTimeStep},
        {"time step zero", [](TOptionsTexts& t) { t.TimeStep = "0"; }, "Sliding step must be positive value", opSliding,
         ofTimeStep},
        {"time step negative", [](TOptionsTexts& t) { t.TimeStep = "-0.5"; }, "Sliding step must be positive value",
         opSliding, ofTimeStep},
        {"time width empty", [](TOptionsTexts& t) { t.TimeWidth = ""; }, "Sliding window width must be a number",
         opSliding, ofTimeWidth},
        {"time width zero", [](TOptionsTexts& t) { t.TimeWidth = "0"; }, "Sliding window width must be positive value",
         opSliding, ofTimeWidth},
        {"photon texts ignored with time units", [](TOptionsTexts& t) { t.PhotonStep = "x"; }, nullptr, opSliding,
         ofTimeStep},
        {"bursts ignore both sliding pages",
         [](TOptionsTexts& t) {
             // Bursts units check neither the time texts nor the photon texts, so both invalid
             // values pass.
             t.UnitsType = suBursts;
             t.TimeStep = "x";
             t.PhotonWidth = "-1";
         },
         nullptr, opSliding, ofTimeStep},
        {"linear AC channels not integer", [](TOptionsTexts& t) { t.LinearACChannels = "2.5"; },
         "Number of channels must be an integer value", opAutocorrelation, ofLinearACChannels},
        {"linear AC channels zero", [](TOptionsTexts& t) { t.LinearACChannels = "0"; },
         "Number of channels must be positive value", opAutocorrelation, ofLinearACChannels},
        {"linear AC time step no number", [](TOptionsTexts& t) { t.LinearACTimeStep = "1e"; },
         "Time step must be a number", opAutocorrelation, ofLinearACTimeStep},
        {"linear AC time step zero", [](TOptionsTexts& t) { t.LinearACTimeStep = "0"; },
         "Time step must be positive value", opAutocorrelation, ofLinearACTimeStep},
        {"log AC channels negative", [](TOptionsTexts& t) { t.LogACChannels = "-1"; },
         "Number of channels must be positive value", opAutocorrelation, ofLogACChannels},
        {"log AC time step negative", [](TOptionsTexts& t) { t.LogACTimeStep = "-2E-7"; },
         "Time step must be positive value", opAutocorrelation, ofLogACTimeStep},
        {"IATD bins zero", [](TOptionsTexts& t) { t.IATDBins = "0"; }, "Number of channels must be positive value",
         opIATD, ofIATDBins},
        {"IATD bin time no number", [](TOptionsTexts& t) { t.IATDBinTime = ""; }, "Time step must be a number", opIATD,
         ofIATDBinTime},
        {"IATD offset no number", [](TOptionsTexts& t) { t.IATDOffset = "o"; }, "Offset must be a number", opIATD,
         ofIATDOffset},
        {"negative offsets pass",
         [](TOptionsTexts& t) {
             // Offsets are only checked for being numbers; negative values are accepted.
             t.IATDOffset = "-1E-9";
             t.LogIATDOffset = "-3";
         },
         nullptr, opIATD, ofIATDOffset},
        {"log IATD bins not integer", [](TOptionsTexts& t) { t.LogIATDBins = "1e3"; },
         "Number of channels must be an integer value", opIATD, ofLogIATDBins},
        {"log IATD bin time zero", [](TOptionsTexts& t) { t.LogIATDBinTime = "0"; }, "Time step must be positive value",
         opIATD, ofLogIATDBinTime},
        {"log IATD offset no number", [](TOptionsTexts& t) { t.LogIATDOffset = "-"; }, "Offset must be a number",
         opIATD, ofLogIATDOffset},
        {"CI no number", [](TOptionsTexts& t) { t.CIProbability = "high"; }, "CIProbability must be a number",
         opDataAnalysis, ofCIProbability},
        {"CI one", [](TOptionsTexts& t) { t.CIProbability = "1"; }, "CIProbability must be between 0 and 1",
         opDataAnalysis, ofCIProbability},
        {"CI negative", [](TOptionsTexts& t) { t.CIProbability = "-0.1"; }, "CIProbability must be between 0 and 1",
         opDataAnalysis, ofCIProbability},
        {"CI zero passes", [](TOptionsTexts& t) { t.CIProbability = "0"; }, nullptr, opDataAnalysis, ofCIProbability},
        {"CI just below one passes", [](TOptionsTexts& t) { t.CIProbability = "0.999"; }, nullptr, opDataAnalysis,
         ofCIProbability},
        // Shown with 15 digits as "1": refused as 1 is.
        {"CI that shows as one", [](TOptionsTexts& t) { t.CIProbability = "0.9999999999999999"; },
         "CIProbability must be between 0 and 1", opDataAnalysis, ofCIProbability},
        {"CI of fifteen nines passes", [](TOptionsTexts& t) { t.CIProbability = "0.999999999999999"; }, nullptr,
         opDataAnalysis, ofCIProbability},
        {"the earlier check is reported first",
         [](TOptionsTexts& t) {
             // Three invalid fields on different pages: the AC page's time step is reported
             // because its check runs before the IATD and CI checks.
             t.CIProbability = "2";
             t.IATDBins = "0";
             t.LinearACTimeStep = "x";
         },
         "Time step must be a number", opAutocorrelation, ofLinearACTimeStep},
    };
    // Each case starts again from the valid texts, so no edit leaks into the next case.
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOptionsTexts texts = ValidTexts();
        c.edit(texts);
        const auto problem = ValidateOptions(texts);
        if (c.message == nullptr) {
            // The message is streamed only when the expectation fails, that is, when a problem was
            // returned.
            EXPECT_FALSE(problem.has_value()) << problem->Message;
            continue;
        }
        // An ASSERT failure here ends the whole test, not just the current case.
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->Message, c.message);
        EXPECT_EQ(problem->Page, c.page);
        EXPECT_EQ(problem->Field, c.field);
    }
}

TEST(OptionsValidation, NumbersFollowTheUsersDecimalSeparator)
{
    // With ',' as the separator, "0,95" and "0,5" parse while "0.95" is refused as no number.
    rtl::TDecimalSeparatorScope comma(',');
    TOptionsTexts texts = ValidTexts();
    texts.CIProbability = "0,95";
    texts.TimeStep = "0,5";
    EXPECT_FALSE(ValidateOptions(texts).has_value());
    texts.CIProbability = "0.95";
    ASSERT_TRUE(ValidateOptions(texts).has_value());
    EXPECT_EQ(ValidateOptions(texts)->Message, "CIProbability must be a number");
}

namespace {

// A record with data lists as the main window fills them, and the
// dialog's working copies of them.
struct TApplySetup {
    // Fills every kind's list with "Total" checked and "Channel1" unchecked, then copies the lists
    // and models into the working arrays as the dialog does when shown; applying them unchanged
    // then reports no selection change.
    TApplySetup()
    {
        for (const std::string& kind : OptionsKindNames()) {
            record.AddDataToGenerate(kind, "Total", 1);
            record.AddDataToGenerate(kind, "Channel1", 0);
        }
        record.AvailableChannels.Add(0);
        record.AvailableChannels.Add(1);
        record.SelectedChannels.Add(0);
        for (std::size_t k = 0; k < OptionsKindNames().size(); ++k) {
            record.CopyDataToGenerate(OptionsKindNames()[k], working[k]);
            models[k] = record.GetAnalysisModel(OptionsKindNames()[k]);
        }
    }

    // Writes the texts, the working lists and the models into the record and returns the
    // indications raised.
    TOptionsChanges Apply(const TOptionsTexts& texts) { return ApplyOptions(texts, working, models, record); }

    TOptionsInfo record{nullptr};
    std::array<rtl::TStringList, OptionsKindCount> working;
    std::array<std::string, OptionsKindCount> models;
};

// Gives TEST_F access to the shared record, lists and models.
class OptionsApply : public ::testing::Test, protected TApplySetup {};

// Every scalar the dialog writes, to compare records.
std::vector<double> Scalars(const TOptionsInfo& r)
{
    // Turns each written scalar into a double so that a single vector comparison covers all of
    // them, flags and counts included.
    return {double(r.SlidingUnitsType),
            r.SlidingStep,
            r.SlidingWindowWidth,
            double(r.Binning),
            double(r.ChannelsSetOrder),
            double(r.ACWeights),
            r.LinearACTimeStep,
            double(r.LinearACChannelsCount),
            r.LogACTimeStep,
            double(r.LogACChannelsCount),
            double(r.ACType),
            double(r.ACNormalize),
            r.IATDTimeStep,
            double(r.IATDChannelsCount),
            r.IATDOffset,
            r.LogIATDTimeStep,
            double(r.LogIATDChannelsCount),
            r.LogIATDOffset,
            double(r.IATDType),
            double(r.IATDCoincidencePeakNo),
            double(r.IATDNumberOfPeaks),
            double(r.IATDMode),
            r.CIProbability};
}

}  // namespace

TEST_F(OptionsApply, UnchangedTextsReportNothingAndKeepEveryValue)
{
    // Values with more digits than the dialog's text shows.
    record.LinearACTimeStep = 3 * 1.2345678901234567e-8;
    record.IATDOffset = 0.1 + 0.2;
    record.CIProbability = 2.0 / 3.0;
    const std::vector<double> before = Scalars(record);
    const TOptionsChanges changes = Apply(TextsFromRecord(record));
    EXPECT_EQ(Scalars(record), before);
    EXPECT_FALSE(changes.ACChanged);
    EXPECT_FALSE(changes.IATDChanged);
    EXPECT_FALSE(changes.CIChanged);
    for (bool changed : changes.SelectionChanged) EXPECT_FALSE(changed);
}

TEST_F(OptionsApply, EachSettingRaisesExactlyItsIndication)
{
    // One setting: how to edit it, the three indications it must raise, and a check that the
    // record now holds the new value.
    struct TCase {
        const char* name;
        std::function<void(TOptionsTexts&)> edit;
        bool ac, iatd, ci;
        std::function<bool(const TOptionsInfo&)> stored;
    };
    const std::vector<TCase> cases = {
        {"binning", [](TOptionsTexts& t) { t.Binning = 4; }, false, false, false,
         [](const TOptionsInfo& r) { return r.Binning == 4; }},
        {"sliding step", [](TOptionsTexts& t) { t.TimeStep = "0.25"; }, false, false, false,
         [](const TOptionsInfo& r) { return r.SlidingStep == 0.25; }},
        {"weights", [](TOptionsTexts& t) { t.ACWeights = true; }, true, false, false,
         [](const TOptionsInfo& r) { return r.ACWeights; }},
        {"normalize", [](TOptionsTexts& t) { t.ACNormalize = false; }, true, false, false,
         [](const TOptionsInfo& r) { return !r.ACNormalize; }},
        {"crosscorrelation order", [](TOptionsTexts& t) { t.ChannelsSetOrder = 0; }, true, false, false,
         [](const TOptionsInfo& r) { return r.ChannelsSetOrder == 0; }},
        {"AC type", [](TOptionsTexts& t) { t.ACType = true; }, true, false, false,
         [](const TOptionsInfo& r) { return r.ACType; }},
        {"linear AC channels while linear", [](TOptionsTexts& t) { t.LinearACChannels = "100"; }, true, false, false,
         [](const TOptionsInfo& r) { return r.LinearACChannelsCount == 100; }},
        {"linear AC step while linear", [](TOptionsTexts& t) { t.LinearACTimeStep = "1E-5"; }, true, false, false,
         [](const TOptionsInfo& r) { return r.LinearACTimeStep == 1e-5; }},
        {"log AC channels while linear: stored, no change", [](TOptionsTexts& t) { t.LogACChannels = "64"; }, false,
         false, false, [](const TOptionsInfo& r) { return r.LogACChannelsCount == 64; }},
        {"log AC step while logarithmic",
         [](TOptionsTexts& t) {
             t.ACType = true;
             t.LogACTimeStep = "1E-6";
         },
         true, false, false, [](const TOptionsInfo& r) { return r.LogACTimeStep == 1e-6; }},
        {"IATD type", [](TOptionsTexts& t) { t.IATDType = true; }, false, true, false,
         [](const TOptionsInfo& r) { return r.IATDType; }},
        {"IATD bins while linear", [](TOptionsTexts& t) { t.IATDBins = "32"; }, false, true, false,
         [](const TOptionsInfo& r) { return r.IATDChannelsCount == 32; }},
        {"IATD offset while linear", [](TOptionsTexts& t) { t.IATDOffset = "1E-9"; }, false, true, false,
         [](const TOptionsInfo& r) { return r.IATDOffset == 1e-9; }},
        {"log IATD offset while linear: stored, no change", [](TOptionsTexts& t) { t.LogIATDOffset = "2E-9"; }, false,
         false, false, [](const TOptionsInfo& r) { return r.LogIATDOffset == 2e-9; }},
        {"IATD type and linear bin time together",
         [](TOptionsTexts& t) {
             t.IATDType = true;
             t.IATDBinTime = "1E-7";
         },
         false, true, false, [](const TOptionsInfo& r) { return r.IATDTimeStep == 1e-7; }},
        {"coincidence peak", [](TOptionsTexts& t) { t.IATDCoincidencePeakNo = 3; }, false, true, false,
         [](const TOptionsInfo& r) { return r.IATDCoincidencePeakNo == 3; }},
        {"number of peaks", [](TOptionsTexts& t) { t.IATDNumberOfPeaks = 4; }, false, true, false,
         [](const TOptionsInfo& r) { return r.IATDNumberOfPeaks == 4; }},
        {"IATD mode", [](TOptionsTexts& t) { t.IATDMode = 2; }, false, true, false,
         [](const TOptionsInfo& r) { return r.IATDMode == 2; }},
        {"CI probability", [](TOptionsTexts& t) { t.CIProbability = "0.95"; }, false, false, true,
         [](const TOptionsInfo& r) { return r.CIProbability == 0.95; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh setup for each case, so each case starts from an untouched record.
        TApplySetup fresh;
        TOptionsTexts texts = TextsFromRecord(fresh.record);
        c.edit(texts);
        // Only valid texts are applied; a failing edit would stop the test here instead of at
        // Apply.
        ASSERT_FALSE(ValidateOptions(texts).has_value());
        const TOptionsChanges changes = fresh.Apply(texts);
        EXPECT_EQ(changes.ACChanged, c.ac);
        EXPECT_EQ(changes.IATDChanged, c.iatd);
        EXPECT_EQ(changes.CIChanged, c.ci);
        EXPECT_TRUE(c.stored(fresh.record));
        for (bool changed : changes.SelectionChanged) EXPECT_FALSE(changed);
    }
}

// A typed probability is stored as the dialog shows it, so that the dialog
// opened again shows the same text and accepts its own OK.
TEST_F(OptionsApply, ProbabilityIsStoredAsItIsShown)
{
    // Texts with more digits than are shown, one close to 1, a short one and a tiny one.
    for (const char* typed : {"0.123456789012345678", "0.9999999999999994", "0.95", "1E-20"}) {
        SCOPED_TRACE(typed);
        TApplySetup fresh;
        TOptionsTexts texts = TextsFromRecord(fresh.record);
        texts.CIProbability = typed;
        ASSERT_FALSE(ValidateOptions(texts).has_value());
        fresh.Apply(texts);
        const TOptionsTexts shown = TextsFromRecord(fresh.record);
        // The stored value is exactly what the text shown for it parses to.
        EXPECT_EQ(fresh.record.CIProbability, rtl::StrToFloat(shown.CIProbability));
        EXPECT_FALSE(ValidateOptions(shown).has_value());
        // Applying the shown text again changes nothing, so reopening the dialog and pressing OK
        // raises no CI change.
        EXPECT_FALSE(fresh.Apply(shown).CIChanged);
    }
}

TEST_F(OptionsApply, DataSelectionAndModelsAreWrittenPerKind)
{
    // Autocorrelation: "Total" off, "Channel1" on.
    working[2].SetStrings(0, "Total=0");
    working[2].SetStrings(1, "Channel1=1");
    // Index 6 of the models is IATD, read back below through GetAnalysisModel("IATD").
    models[6] = "SomeModel";
    const TOptionsChanges changes = Apply(TextsFromRecord(record));
    for (std::size_t k = 0; k < OptionsKindCount; ++k)
        EXPECT_EQ(changes.SelectionChanged[k], k == 2) << OptionsKindNames()[k];
    // Kind names are matched without regard to case, and an unknown name reports no change.
    EXPECT_TRUE(changes.IsDataSelectionChanged("autocorrelation"));
    EXPECT_FALSE(changes.IsDataSelectionChanged("Fluorescence"));
    EXPECT_FALSE(changes.IsDataSelectionChanged("Nothing"));
    EXPECT_FALSE(record.IsDataToGenerate("Autocorrelation", "Total"));
    EXPECT_TRUE(record.IsDataToGenerate("Autocorrelation", "Channel1"));
    EXPECT_TRUE(record.IsDataToGenerate("Fluorescence", "Total"));
    EXPECT_EQ(record.GetAnalysisModel("IATD"), "SomeModel");
}

TEST_F(OptionsApply, UnitsDecideWhatTheSlidingPageStores)
{
    TOptionsTexts texts = TextsFromRecord(record);
    texts.UnitsType = suPhotons;
    texts.PhotonStep = "500";
    texts.PhotonWidth = "2000";
    // Only channel 1 is checked, so channel 0, selected in the setup, is dropped from the record.
    texts.CheckedChannels = {1};
    Apply(texts);
    EXPECT_EQ(record.SlidingUnitsType, suPhotons);
    EXPECT_EQ(record.SlidingStep, 500);
    EXPECT_EQ(record.SlidingWindowWidth, 2000);
    ASSERT_EQ(record.SelectedChannels.Count(), 1);
    EXPECT_EQ(record.SelectedChannels.Value(0), 1);

    // An integer in the platform's hexadecimal form passes the check and is stored.
    texts.PhotonStep = "$20";
    ASSERT_FALSE(ValidateOptions(texts).has_value());
    Apply(texts);
    EXPECT_EQ(record.SlidingStep, 32);

    // Under bursts units neither the photon step nor the channels are written: the step stays at
    // the 32 from above and the selection keeps its one channel.
    texts.UnitsType = suBursts;
    texts.PhotonStep = "7";
    texts.CheckedChannels = {};
    Apply(texts);
    EXPECT_EQ(record.SlidingUnitsType, suBursts);
    EXPECT_EQ(record.SlidingStep, 32);
    EXPECT_EQ(record.SelectedChannels.Count(), 1);
}

TEST(OptionsDiscard, ChangesDiscardTheUnitsThatNoLongerMatch)
{
    // Checks every kind: its units are deleted exactly when its number is listed in deleted, and
    // its chart is reset exactly when its number is in reset.
    const auto expect = [](const TOptionsChanges& changes, std::vector<int> deleted, std::vector<int> reset) {
        const auto discard = UnitsToDiscard(changes);
        for (AnalysisKind kind : AllAnalysisKinds) {
            SCOPED_TRACE(AnalysisTypeName(kind));
            const int number = AnalysisKindNumber(kind);
            EXPECT_EQ(discard[kind].DeleteUnits, std::count(deleted.begin(), deleted.end(), number) == 1);
            EXPECT_EQ(discard[kind].ResetChart, std::count(reset.begin(), reset.end(), number) == 1);
        }
    };
    TOptionsChanges none;
    none.CIChanged = true;
    // A CI change alone discards nothing.
    expect(none, {}, {});
    TOptionsChanges fcs;
    fcs.SelectionChanged[4] = true;  // "FCS": no dependence chart
    fcs.SelectionChanged[0] = true;  // "Fluorescence"
    // Kind 4 has no dependence chart, so only kind 1's chart is reset, while both kinds' units are
    // deleted.
    expect(fcs, {4, 1}, {1});
    TOptionsChanges ac;
    ac.ACChanged = true;
    // An AC change deletes the units of four kinds but resets only the charts of 3 and 6.
    expect(ac, {3, 6, 4, 7}, {3, 6});
    TOptionsChanges iatd;
    iatd.IATDChanged = true;
    expect(iatd, {5}, {5});
}

TEST(OptionsTimeUnits, CountAgreesWithTheWindowsThatFitStrictlyInsideTheRange)
{
    struct TCase {
        double begin, end, step, width;
    };
    // Steps and widths that are exact binary fractions, so that the count
    // is exact in integers: k windows for k * step + width < end - begin.
    for (const TCase& c : std::vector<TCase>{{0, 10, 1, 2},
                                             {0, 10, 1, 10},
                                             {2, 12, 0.5, 0.25},
                                             {1, 9, 0.125, 8},
                                             {0, 100, 3, 1},
                                             {0, 4, 8, 1},
                                             {5, 1, 1, 1}}) {
        long long expected = 0;
        // Brute-force count of windows starting at k·step that end strictly before the range's
        // end. For {0, 4, 8, 1} only k = 0 fits, since 8 + 1 is not below 4; a reversed range such
        // as {5, 1} gives no window.
        for (long long k = 0; k * c.step + c.width < c.end - c.begin; ++k) ++expected;
        EXPECT_EQ(CountTimeUnits(c.begin, c.end, c.step, c.width), expected)
            << c.begin << ".." << c.end << " step " << c.step << " width " << c.width;
    }
    // A window as wide as the whole range does not fit.
    EXPECT_EQ(CountTimeUnits(0.5, 10.5, 1, 10), 0);
}

TEST(OptionsTimeUnits, StepOfZeroOrBelowCountsNothingAndReturns)
{
    EXPECT_EQ(CountTimeUnits(0, 10, 0, 1), 0);
    EXPECT_EQ(CountTimeUnits(0, 10, -1, 1), 0);
    // A NaN step counts nothing, just as zero and negative steps do.
    EXPECT_EQ(CountTimeUnits(0, 10, std::nan(""), 1), 0);
    // A step too small to move the start on its own: stepping would never
    // end (begin + step == begin), so only the closed form answers, and
    // its count, beyond what a long long holds, is the largest one.
    EXPECT_EQ(CountTimeUnits(1e6, 2e6, 1e-300, 1), std::numeric_limits<long long>::max());
    // Far beyond a million windows: the closed form's exact count, which
    // stepping would take minutes to reach.
    EXPECT_EQ(CountTimeUnits(0, 1e12, 1, 0.5), 1000000000000LL);
}

TEST(OptionsTexts, ChannelCaptionsFollowTheActiveChannelSet)
{
    // With index 0 or 1, set 0 gives Channels 1 and 2 and set 1 gives 3 and 4; the set -1 case
    // below captions like set 0.
    EXPECT_EQ(ChannelCaption(0, 0), "Channel 1");
    EXPECT_EQ(ChannelCaption(-1, 1), "Channel 2");
    EXPECT_EQ(ChannelCaption(1, 0), "Channel 3");
    EXPECT_EQ(ChannelCaption(1, 1), "Channel 4");
}

TEST(OptionsTimeArrows, StartAtTheEditsValueInClockPeriods)
{
    // 5e-8 s is the clock period; a position is the edit's value divided by it, kept between 1 and
    // 32767.
    const double clock = 5e-8;
    struct Case {
        const char* text;
        double clock;
        std::optional<int> position;
    } cases[] = {
        {"1E-6", clock, 20},  // 1e-6 / 5e-8
        {"2E-7", clock, 4},   //
        {"0", clock, 1},      // never below one period
        {"-3E-7", clock, 1},  //
        {"1", clock, 32767},  // 2e7 periods: the arrows' top
        {"wide", clock, std::nullopt},
        {"1E-6", 0, std::nullopt},  // no clock
        {"1E-6", -clock, std::nullopt},
        {"1E300", 1e-300, std::nullopt},  // no finite count
    };
    // No position is returned for a text that is no number, for a zero or negative clock, or when
    // the quotient is not finite, as 1E300 / 1e-300 is not.
    for (const Case& c : cases) EXPECT_EQ(UpDownStartPosition(c.text, c.clock), c.position) << c.text << " " << c.clock;
}

TEST(OptionsTotalGroup, ShowsForTheGeneratedIATDTotalWithSeveralDetectors)
{
    const auto names = OptionsKindNames();
    // Builds working lists in which only the named kind holds "Channel1=1" and the given line; all
    // other kinds stay empty.
    const auto lists = [&](const char* kind, const char* line) {
        std::array<rtl::TStringList, OptionsKindCount> working;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == kind) {
                working[k].Add("Channel1=1");
                working[k].Add(line);
            }
        return working;
    };
    // The group needs IATD's "Total" checked and several detectors; a checked "Total" on another
    // kind does not count.
    EXPECT_TRUE(IATDTotalGroupVisible(lists("IATD", "Total=1"), true));
    EXPECT_FALSE(IATDTotalGroupVisible(lists("IATD", "Total=1"), false));
    EXPECT_FALSE(IATDTotalGroupVisible(lists("IATD", "Total=0"), true));
    EXPECT_FALSE(IATDTotalGroupVisible(lists("IATD", "Channel2=1"), true));
    EXPECT_FALSE(IATDTotalGroupVisible(lists("Fluorescence", "Total=1"), true));
}

namespace {

// A small SPC 830 stream: photons on channels 0 to 2 at pseudo-random gaps.
struct TPhoton {
    int channel;
    double seconds;
};

class OptionsPhotonCount : public ::testing::Test {
protected:
    OptionsPhotonCount()
    {
        // A fixed seed gives the same stream in every run.
        std::mt19937 random(7);
        TSpcWriter writer(TSpcLayout::Spc830);
        uint64_t macro = 0;
        for (int i = 0; i < 3000; ++i) {
            // Gaps of 1 to 700 ticks, so the 3000 photons end somewhere below 2.1 million ticks,
            // about 0.1 s at this clock.
            macro += 1 + random() % 700;
            const int channel = static_cast<int>(random() % 3);
            writer.PhotonAt(channel, macro, 0);
            photons.push_back({channel, static_cast<double>(macro) * kClock});
        }
        writer.Save(folder.File("sample.spc"));
        reader.SetFileNames(folder.File("sample.spc"));
        reader.MTClock = kClock;
        calculator.SetFlowSource(&reader);
    }

    // Counts by hand, with both ends of the range included, to compare with the pass over the
    // file.
    long long Expected(double begin, double end, const std::vector<int>& channels) const
    {
        long long count = 0;
        for (const TPhoton& p : photons)
            if (begin <= p.seconds && p.seconds <= end &&
                std::find(channels.begin(), channels.end(), p.channel) != channels.end())
                ++count;
        return count;
    }

    static constexpr double kClock = 5e-8;
    TTempFolder folder;
    std::vector<TPhoton> photons;
    TSPC830FlowSource reader;
    TFlowCalculator calculator;
};

}  // namespace

TEST_F(OptionsPhotonCount, CountsThePhotonsOfTheCheckedChannelsInsideTheRange)
{
    const double end = photons.back().seconds;
    // The last case checks no channel, so its expected count is 0.
    for (const auto& [begin, last, channels] : std::vector<std::tuple<double, double, std::vector<int>>>{
             {0.0, end, {0, 1, 2}}, {0.01, 0.03, {1}}, {end / 3, end / 2, {0, 2}}, {0.0, end, {}}}) {
        std::vector<int> reported;
        const TPhotonPassResult result =
            CountPhotons(&calculator, begin, last, channels, [&](int percent) { reported.push_back(percent); });
        EXPECT_TRUE(result.Error.empty()) << result.Error;
        EXPECT_EQ(result.Count, Expected(begin, last, channels));
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), 0);  // the bar is reset after the pass
    }
    // Makes sure the narrow case counts real photons instead of passing on two zeros.
    EXPECT_GT(Expected(0.01, 0.03, {1}), 0);
    // The dialog's progress handler does not stay on the reader.
    EXPECT_FALSE(reader.OnProgress);
}

TEST_F(OptionsPhotonCount, CountsPhotonWindowsLikeGenerationLaysThem)
{
    const double begin = 0.005, end = 0.05;
    const std::vector<int> channels = {0, 1};
    const long long n = Expected(begin, end, channels);
    for (const auto& [step, width] : std::vector<std::pair<int, int>>{{100, 100}, {50, 200}, {1, 1}, {300, 40}}) {
        // The first window starts at the range's begin and takes the first
        // `width` photons; each further one opens on every step-th photon
        // and is complete once it holds `width` photons.
        long long expected = width <= n ? 1 : 0;
        for (long long opened = step; opened + width - 1 <= n; opened += step) ++expected;
        const TPhotonPassResult result = CountPhotonWindows(&calculator, begin, end, step, width, channels, nullptr);
        EXPECT_TRUE(result.Error.empty()) << result.Error;
        EXPECT_EQ(result.Count, expected) << "step " << step << " width " << width;
    }
    // A step of 0 is refused with the pass's error and no count.
    const TPhotonPassResult refused = CountPhotonWindows(&calculator, begin, end, 0, 10, channels, nullptr);
    EXPECT_EQ(refused.Count, 0);
    EXPECT_EQ(refused.Error, "WindowStep must be >=1.");
}

TEST_F(OptionsPhotonCount, WithoutReaderOrWithAFailingOneCountsNothing)
{
    // No calculator, a calculator without a source, and a source whose file is missing all count
    // 0; only the last reports an error.
    EXPECT_EQ(CountPhotons(nullptr, 0, 1, {0}, nullptr).Count, 0);
    TFlowCalculator empty;
    EXPECT_EQ(CountPhotons(&empty, 0, 1, {0}, nullptr).Count, 0);
    reader.SetFileNames(folder.File("missing.spc"));
    const TPhotonPassResult result = CountPhotons(&calculator, 0, 1, {0}, nullptr);
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(result.Error, "Cannot open file 'missing.spc'");
}

// A pass that raises (here from the progress it reports to, with a type the
// reader does not turn into its error) still gives the reader back the
// handler it had before: the pass's own refers to the pass's state, which is
// gone once the raise leaves it.
TEST_F(OptionsPhotonCount, APassThatRaisesGivesTheReaderItsHandlerBack)
{
    // A type that is not std::exception, so it passes through the pass unchanged and EXPECT_THROW
    // can catch it by type.
    struct TStop {};
    // A captureless lambda turns into a plain function pointer, so the handler stored on the
    // reader can be compared by address afterwards.
    bool (*earlier)(int) = [](int) { return false; };
    reader.OnProgress = earlier;
    // Throws on the first report above 0, that is, in the middle of the pass.
    const auto raising = [](int percent) {
        if (percent > 0) throw TStop{};
    };
    EXPECT_THROW(CountPhotons(&calculator, 0, 1, {0, 1}, raising), TStop);
    ASSERT_TRUE(reader.OnProgress);
    // The reader holds exactly the earlier function pointer again, not a wrapper around it.
    ASSERT_NE(reader.OnProgress.target<bool (*)(int)>(), nullptr);
    EXPECT_EQ(*reader.OnProgress.target<bool (*)(int)>(), earlier);
    // The window count must give the handler back in the same way.
    EXPECT_THROW(CountPhotonWindows(&calculator, 0, 1, 10, 10, {0, 1}, raising), TStop);
    ASSERT_NE(reader.OnProgress.target<bool (*)(int)>(), nullptr);
    EXPECT_EQ(*reader.OnProgress.target<bool (*)(int)>(), earlier);
}

TEST(OptionsParameterRows, RowsListTheCurvesAsShownAndOkShowsThemAsChecked)
{
    TShownChart chart;
    // "Channel1" gets no curves, so it contributes no row.
    TParameterDependencies total("Total"), empty("Channel1"), channel2("Channel2");
    TParameterCurve* tau1 = total.AddCurve("tau1", &chart);
    TParameterCurve* tau2 = total.AddCurve("tau2", &chart);
    TParameterCurve* a1 = channel2.AddCurve("a1", &chart);
    tau1->SetVisible(true);
    tau1->SetColor(0x00FF00);
    tau2->SetColor(0x123456);
    a1->SetVisible(true);

    // Rows are a node per dependence that has curves, followed by one row per curve: Total, tau1,
    // tau2, Channel2, a1.
    std::vector<TParameterRow> rows = BuildParameterRows({&total, &empty, &channel2});
    ASSERT_EQ(rows.size(), 5u);  // a dependence without curves has no row
    // The first row of each dependence is its node and carries the first curve's name as its
    // parameter.
    EXPECT_TRUE(rows[0].Node);
    EXPECT_EQ(rows[0].Type, "Total");
    EXPECT_EQ(rows[0].Parameter, "tau1");
    EXPECT_EQ(rows[1].Curve, tau1);
    EXPECT_TRUE(rows[1].Checked);
    EXPECT_FALSE(rows[2].Checked);
    EXPECT_EQ(tau2->Color, 0x123456);  // refreshed from the line series
    EXPECT_EQ(rows[3].Type, "Channel2");
    EXPECT_EQ(rows[3].Parameter, "a1");

    rows[2].Checked = true;
    // The node caption joins the names of the checked curve rows under it.
    EXPECT_EQ(NodeCaption(rows, 0), "tau1, tau2");
    rows[1].Checked = false;
    rows[4].Checked = false;
    tau2->Color = 0x0000FF;
    // Applies each row's check to its curve's visibility and its colour to the line; the marker
    // series becomes visible together with its line.
    ApplyParameterRows(rows);
    EXPECT_FALSE(Line(tau1).visible);
    EXPECT_TRUE(Line(tau2).visible);
    EXPECT_EQ(Line(tau2).color, 0x0000FF);
    EXPECT_TRUE(static_cast<TShownSeries&>(*tau2->MarkerSeries).visible);
    EXPECT_FALSE(Line(a1).visible);
}
