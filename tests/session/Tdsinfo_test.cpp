// The import configuration record: defaults, the detector-layout rules and
// the change flags the wizard's save step sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/Tdsinfo.h"
#include "rtl/Exceptions.h"

namespace {

// Copies the list into a vector so that EXPECT_EQ can compare and print it.
std::vector<int> Values(const TValuesList<int>& list)
{
    return std::vector<int>(list.begin(), list.end());
}

// The page as the wizard shows a record it has just loaded: saving it
// unchanged must set no flag.
TImportPageValues PageOf(const TTeskDataSetInfo& info)
{
    TImportPageValues page;
    page.IsSolution = info.IsSolution;
    page.IsPolarization = info.IsPolarization;
    page.IsConvolution = info.IsConvolution;
    page.IsBackground = info.IsBackground;
    page.UseSampleAsBackground = info.UseSampleAsBackground;
    page.IsReference = info.IsReference;
    page.ReferenceLifeTime = info.ReferenceLifeTime;
    page.Description = info.Description;
    page.ADCChannelsCount = info.ADCChannelsCount;
    page.MTClock = info.MTClock;
    page.TimeStep = info.TimeStep;
    page.CalcAbsTime = info.CalcAbsTime;
    page.NumberOfDetectors = info.NumberOfDetectors;
    // Any active channel set above 0 shows the switch for detectors 3 and 4 as on.
    page.Detectors34 = info.ActiveChannelsSet > 0;
    // Routers start as 0..3, one per channel. Key[7] is the channel digit of "ChannelNRouter", so
    // "Channel3Router" fills slot 2. Slots without a key keep their start value.
    page.Routers = {0, 1, 2, 3};
    for (const TRouterKey& key : RouterKeys(info))
        page.Routers[static_cast<std::size_t>(key.Key[7] - '1')] = key.Router;
    page.SampleGFactor12 = info.SampleGFactor12;
    page.SampleGFactor34 = info.SampleGFactor34;
    page.ScatterGFactor12 = info.ScatterGFactor12;
    page.ScatterGFactor34 = info.ScatterGFactor34;
    page.SampleDFactor = info.SampleDFactor;
    page.ScatterDFactor = info.ScatterDFactor;
    page.EnTrD = info.EnTrD;
    page.EnTrL = info.EnTrL;
    page.EnTrFAcceptor = info.EnTrFAcceptor;
    page.EnTrFDonor = info.EnTrFDonor;
    page.ImportTypeName = info.SampleTeskDataType;
    // A null file list gives an empty vector.
    auto paths = [](const std::unique_ptr<rtl::TStringList>& list) {
        std::vector<std::string> result;
        if (list)
            for (int i = 0; i < list->Count(); ++i) result.push_back(list->Strings(i));
        return result;
    };
    page.SampleFiles = paths(info.SampleFilesList);
    page.ConvFiles = paths(info.ConvFilesList);
    page.BackgrFiles = paths(info.BackgrFilesList);
    return page;
}

// The six change flags in a form that can be compared with a defaulted == and printed with the
// operator<< below.
struct TFlags {
    bool reloadSample, reloadScatter, reloadBackground, recalcSample, recalcScatter, recalcBackground;
    bool operator==(const TFlags&) const = default;
};

TFlags FlagsOf(const TTeskDataSetInfo& info)
{
    return {info.ReloadSample, info.ReloadScatter, info.ReloadBackground,
            info.RecalcSample, info.RecalcScatter, info.RecalcBackground};
}

// Bools print as 0 or 1 next to each other, so a reload of the sample alone prints as "reload 100
// recalc 000".
std::ostream& operator<<(std::ostream& out, const TFlags& f)
{
    return out << "reload " << f.reloadSample << f.reloadScatter << f.reloadBackground << " recalc " << f.recalcSample
               << f.recalcScatter << f.recalcBackground;
}

// A record after one import of a two-detector measurement with files.
void Import(TTeskDataSetInfo& info)
{
    // Two sample files, one scatter file and one background file are stored, so later saves have
    // file lists to compare against. Background stays off.
    TImportPageValues page = PageOf(info);
    page.SampleFiles = {"/data/a.spc", "/data/b.spc"};
    page.ConvFiles = {"/data/irf.spc"};
    page.BackgrFiles = {"/data/bg.spc"};
    StoreImportPages(info, page);
}

}  // namespace

TEST(ImportRecord, FreshRecordHoldsTheDefaults)
{
    const TTeskDataSetInfo info;
    EXPECT_TRUE(info.IsPolarization);
    EXPECT_TRUE(info.IsConvolution);
    EXPECT_FALSE(info.IsBackground);
    EXPECT_FALSE(info.UseSampleAsBackground);
    EXPECT_FALSE(info.IsReference);
    EXPECT_FALSE(info.IsSolution);
    EXPECT_EQ(info.NumberOfDetectors, 2);
    EXPECT_EQ(Values(info.Group1Routers), std::vector<int>{0});
    EXPECT_EQ(Values(info.Group2Routers), std::vector<int>{1});
    EXPECT_EQ(info.ActiveChannelsSet, 0);
    EXPECT_EQ(info.MTClock, 5e-8);
    EXPECT_EQ(info.TimeStep, 1.0);
    EXPECT_EQ(info.ADCChannelsCount, 256);
    EXPECT_FALSE(info.CalcAbsTime);
    EXPECT_EQ(info.ReferenceLifeTime, 1.0);
    for (double shift : {info.Channel1Shift, info.Channel2Shift, info.Channel3Shift, info.Channel4Shift,
                         info.ScatterShift12, info.ScatterShift34})
        EXPECT_EQ(shift, 0.0);
    for (double factor : {info.SampleGFactor12, info.SampleGFactor34, info.ScatterGFactor12, info.ScatterGFactor34,
                          info.SampleDFactor, info.ScatterDFactor, info.EnTrD, info.EnTrFAcceptor, info.EnTrFDonor})
        EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(info.EnTrL, 0.0);
    EXPECT_EQ(info.SampleTeskDataType, "SPC 830");
    EXPECT_TRUE(info.MeasurementsDate.empty());
    EXPECT_TRUE(info.Description.empty());
    // TFlags{} has all six flags false, so a fresh record wants no reload and no recalculation.
    EXPECT_EQ(FlagsOf(info), (TFlags{}));
    EXPECT_FALSE(info.SetupChanged);
    EXPECT_EQ(info.SampleFilesList, nullptr);
    EXPECT_EQ(info.ConvFilesList, nullptr);
    EXPECT_EQ(info.BackgrFilesList, nullptr);
    EXPECT_EQ(info.SetupFilesList, nullptr);
}

TEST(ImportRecord, LayoutDecidesChannelsFactorsAndRouterKeys)
{
    struct TKey {
        std::string key;
        int router;
        bool operator==(const TKey&) const = default;
    };
    const struct {
        int detectors;
        bool polarization;
        int activeSet;
        bool channels12, channels34, dFactors, energyTransfer;
        std::vector<TKey> keys;
    } cases[] = {
        {1, true, 0, true, false, false, false, {{"Channel1Router", 5}}},
        {1, false, 0, true, false, false, false, {{"Channel1Router", 5}}},
        {2, true, 0, true, false, false, false, {{"Channel1Router", 5}, {"Channel2Router", 6}}},
        {2, false, 0, true, false, false, true, {{"Channel1Router", 5}, {"Channel2Router", 6}}},
        {4, true, 0, true, false, false, false, {{"Channel1Router", 5}, {"Channel2Router", 6}}},
        {4, true, 1, false, true, false, false, {{"Channel3Router", 5}, {"Channel4Router", 6}}},
        // Group lists hold one router each here: the second of each group is
        // missing and written as its channel's default.
        {4,
         false,
         0,
         true,
         true,
         true,
         true,
         {{"Channel1Router", 5}, {"Channel2Router", 1}, {"Channel3Router", 6}, {"Channel4Router", 3}}},
        {3, true, 0, true, false, false, false, {}},
    };
    // The groups hold routers 5 and 6, so each key shows which group it was taken from. With three
    // detectors no router key is written at all.
    for (const auto& c : cases) {
        TTeskDataSetInfo info;
        info.NumberOfDetectors = c.detectors;
        info.IsPolarization = c.polarization;
        info.ActiveChannelsSet = c.activeSet;
        // Clearing each group and adding a single router leaves one router per group.
        info.Group1Routers.Clear();
        info.Group1Routers.Add(5);
        info.Group2Routers.Clear();
        info.Group2Routers.Add(6);
        SCOPED_TRACE(testing::Message() << c.detectors << " detectors, polarization " << c.polarization << ", set "
                                        << c.activeSet);
        EXPECT_EQ(info.UsesChannels12(), c.channels12);
        EXPECT_EQ(info.UsesChannels34(), c.channels34);
        EXPECT_EQ(info.UsesDFactors(), c.dFactors);
        EXPECT_EQ(info.UsesEnergyTransfer(), c.energyTransfer);
        std::vector<TKey> keys;
        for (const TRouterKey& key : RouterKeys(info)) keys.push_back({key.Key, key.Router});
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ImportRecord, EmptyRouterListsWriteTheChannelDefaults)
{
    TTeskDataSetInfo info;
    info.Group1Routers.Clear();
    info.Group2Routers.Clear();
    // With empty groups the two keys carry the channel defaults 0 and 1.
    const std::vector<TRouterKey> keys = RouterKeys(info);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].Router, 0);
    EXPECT_EQ(keys[1].Router, 1);
}

TEST(ImportRecord, PageChannelsFillTheRouterGroupsByLayout)
{
    const struct {
        int detectors;
        bool polarization;
        int activeSet;
        std::vector<int> group1, group2;
    } cases[] = {
        {1, true, 0, {4}, {}},  {2, false, 0, {4}, {5}},       {4, true, 0, {4}, {5}},
        {4, true, 1, {6}, {7}}, {4, false, 0, {4, 5}, {6, 7}}, {0, true, 0, {0}, {1}},
    };
    // The page channels are 4, 5, 6 and 7. One detector fills only group 1. Four unpolarized
    // detectors put two channels in each group. Active set 1 takes channels 6 and 7. Zero
    // detectors leaves the default groups 0 and 1.
    for (const auto& c : cases) {
        TTeskDataSetInfo info;
        info.NumberOfDetectors = c.detectors;
        info.IsPolarization = c.polarization;
        info.ActiveChannelsSet = c.activeSet;
        AssignRouters(info, {4, 5, 6, 7});
        EXPECT_EQ(Values(info.Group1Routers), c.group1) << c.detectors << " " << c.polarization << " " << c.activeSet;
        EXPECT_EQ(Values(info.Group2Routers), c.group2) << c.detectors << " " << c.polarization << " " << c.activeSet;
    }
}

TEST(ImportRecord, SavingAnUnchangedPageSetsNoFlag)
{
    TTeskDataSetInfo info;
    Import(info);
    // Set beforehand to show that the save leaves this flag alone.
    info.SetupChanged = true;
    // The page is rebuilt from the stored record, so every value and file list is the same as
    // before.
    StoreImportPages(info, PageOf(info));
    EXPECT_EQ(FlagsOf(info), (TFlags{}));
    // The setup import owns this flag.
    EXPECT_TRUE(info.SetupChanged);
}

TEST(ImportRecord, ChangeFlagsFollowWhatChanged)
{
    constexpr TFlags none{};
    constexpr TFlags reloadAll{true, true, true, false, false, false};
    const struct {
        const char* change;
        // A plain function pointer is enough, since the captureless lambdas below convert to it.
        void (*edit)(TImportPageValues&);
        TFlags flags;
    } cases[] = {
        {"sample G factor",
         [](TImportPageValues& p) { p.SampleGFactor12 = 1.1; },
         {false, false, false, true, false, true}},
        {"scatter G factor",
         [](TImportPageValues& p) { p.ScatterGFactor12 = 0.9; },
         {false, false, false, false, true, false}},
        {"G factor of unused channels 3 and 4", [](TImportPageValues& p) { p.SampleGFactor34 = 2.0; }, none},
        {"energy transfer in polarization mode", [](TImportPageValues& p) { p.EnTrD = 2.0; }, none},
        {"clock by 2e-7 relative", [](TImportPageValues& p) { p.MTClock *= 1.0 + 2e-7; }, none},
        {"clock by 2e-5 relative", [](TImportPageValues& p) { p.MTClock *= 1.0 + 2e-5; }, reloadAll},
        {"ADC bin time by 2e-5 relative", [](TImportPageValues& p) { p.TimeStep *= 1.0 + 2e-5; }, reloadAll},
        {"swapped routers", [](TImportPageValues& p) { std::swap(p.Routers[0], p.Routers[1]); }, reloadAll},
        {"one detector", [](TImportPageValues& p) { p.NumberOfDetectors = 1; }, reloadAll},
        {"absolute arrival time", [](TImportPageValues& p) { p.CalcAbsTime = true; }, reloadAll},
        {"import type", [](TImportPageValues& p) { p.ImportTypeName = "SPC 401/431"; }, reloadAll},
        {"polarization", [](TImportPageValues& p) { p.IsPolarization = false; }, {true, true, true, true, true, true}},
        {"sample files",
         [](TImportPageValues& p) { p.SampleFiles.push_back("/data/c.spc"); },
         {true, false, false, false, false, false}},
        {"scatter files",
         [](TImportPageValues& p) { p.ConvFiles = {"/data/irf2.spc"}; },
         {false, true, false, false, false, false}},
        {"background files while there is no background", [](TImportPageValues& p) { p.BackgrFiles = {"/x"}; }, none},
        {"background on with its files",
         [](TImportPageValues& p) {
             p.IsBackground = true;
             p.BackgrFiles = {"/data/bg.spc"};
         },
         {false, false, true, false, false, false}},
        {"sample as background",
         [](TImportPageValues& p) { p.UseSampleAsBackground = true; },
         {false, false, false, false, false, true}},
        {"description only", [](TImportPageValues& p) { p.Description = "new text"; }, none},
        {"file list with blanks around", [](TImportPageValues& p) { p.SampleFiles.back() += "  "; }, none},
    };
    for (const auto& c : cases) {
        TTeskDataSetInfo info;
        // Each case starts from a freshly imported record, so its flags come from its own edit
        // alone.
        Import(info);
        TImportPageValues page = PageOf(info);
        c.edit(page);
        StoreImportPages(info, page);
        EXPECT_EQ(FlagsOf(info), c.flags) << c.change;
    }
}

TEST(ImportRecord, SwitchingFourPolarizedDetectorsBackToOneAndTwoReloadsEverything)
{
    TTeskDataSetInfo info;
    TImportPageValues page = PageOf(info);
    page.NumberOfDetectors = 4;
    page.Detectors34 = true;
    // Slots 2 and 3 hold routers 0 and 1. With Detectors34 on, the groups take these slots and end
    // up as {0} and {1}.
    page.Routers = {0, 1, 0, 1};
    StoreImportPages(info, page);
    EXPECT_EQ(info.ActiveChannelsSet, 1);
    EXPECT_EQ(Values(info.Group1Routers), std::vector<int>{0});
    EXPECT_EQ(Values(info.Group2Routers), std::vector<int>{1});

    // Same routers, same detector count: only the switch tells.
    page.Detectors34 = false;
    // The groups come out as {0} and {1} again, from slots 0 and 1. Only the active set changes,
    // from 1 to 0, and that alone asks for a reload of everything.
    StoreImportPages(info, page);
    EXPECT_EQ(info.ActiveChannelsSet, 0);
    EXPECT_EQ(FlagsOf(info), (TFlags{true, true, true, false, false, false}));
}

TEST(ImportRecord, FourDetectorTwoColourFactorsAreStoredAndFlagged)
{
    TTeskDataSetInfo info;
    TImportPageValues page = PageOf(info);
    page.NumberOfDetectors = 4;
    page.IsPolarization = false;
    page.Routers = {0, 1, 2, 3};
    // Four unpolarized detectors put the first two page channels in group 1 and the last two in
    // group 2.
    StoreImportPages(info, page);
    EXPECT_EQ(Values(info.Group1Routers), (std::vector<int>{0, 1}));
    EXPECT_EQ(Values(info.Group2Routers), (std::vector<int>{2, 3}));

    page.SampleDFactor = 0.5;
    page.ScatterGFactor34 = 0.8;
    page.Channel4Shift = 1.5;
    // The D factor and the G factor of channels 3 and 4 are in use here, so they are stored.
    // Together they set all three recalculation flags but no reload flag.
    StoreImportPages(info, page);
    EXPECT_EQ(info.SampleDFactor, 0.5);
    EXPECT_EQ(info.ScatterGFactor34, 0.8);
    EXPECT_EQ(info.Channel4Shift, 1.5);
    EXPECT_EQ(FlagsOf(info), (TFlags{false, false, false, true, true, true}));
}

TEST(ImportRecord, MembersNotInUseKeepTheirValues)
{
    TTeskDataSetInfo info;
    info.SampleDFactor = 0.7;
    info.Channel3Shift = 2.0;
    TImportPageValues page = PageOf(info);
    page.SampleDFactor = 0.1;
    page.Channel3Shift = 9.0;
    page.Channel2Shift = 3.0;
    // With one detector, neither the D factor nor channel 3 is in use.
    page.NumberOfDetectors = 1;
    StoreImportPages(info, page);
    EXPECT_EQ(info.SampleDFactor, 0.7);
    EXPECT_EQ(info.Channel3Shift, 2.0);
    // One detector has no second channel.
    EXPECT_EQ(info.Channel2Shift, 0.0);
}

TEST(ImportRecord, SampleAsBackgroundTakesTheSampleFiles)
{
    TTeskDataSetInfo info;
    TImportPageValues page = PageOf(info);
    page.IsBackground = true;
    page.UseSampleAsBackground = true;
    page.SampleFiles = {"/data/a.spc"};
    page.BackgrFiles = {"/data/ignored.spc"};
    // The background list is taken from the sample files, so the page's own background file is
    // dropped.
    StoreImportPages(info, page);
    ASSERT_NE(info.BackgrFilesList, nullptr);
    // Text() ends every line with "\r\n", the last one included.
    EXPECT_EQ(info.BackgrFilesList->Text(), "/data/a.spc\r\n");
}

TEST(ImportRecord, ReferenceMeasurementSurvivesARestart)
{
    TTeskDataSetInfo before;
    before.IsReference = true;
    before.ReferenceLifeTime = 4.1;
    before.CalcAbsTime = true;
    rtl::TStringList lines;
    lines.Add("IsConvolution=1");
    // The three keys are added after the line already there. Booleans are written as 1.
    WriteMeasurementKindKeys(before, lines);
    EXPECT_EQ(lines.Text(), "IsConvolution=1\r\nIsReference=1\r\nReferenceLifeTime=4.1\r\nCalcAbsTime=1\r\n");

    TTeskDataSetInfo after;
    // An empty message list means every key was read.
    EXPECT_TRUE(ReadMeasurementKindKeys(after, lines).empty());
    EXPECT_TRUE(after.IsReference);
    EXPECT_EQ(after.ReferenceLifeTime, 4.1);
    EXPECT_TRUE(after.CalcAbsTime);

    // A configuration written before these keys existed meant scatter.
    rtl::TStringList old;
    old.Add("IsConvolution=1");
    // A list without these keys resets all three fields to the defaults of a fresh record,
    // including the values read before.
    ReadMeasurementKindKeys(after, old);
    EXPECT_FALSE(after.IsReference);
    EXPECT_EQ(after.ReferenceLifeTime, 1.0);
    EXPECT_FALSE(after.CalcAbsTime);
}

// A value that is no number keeps its field and is said; the others are
// taken.
TEST(ImportRecord, AnUnreadableMeasurementKindKeyKeepsOnlyItsField)
{
    TTeskDataSetInfo info;
    info.IsReference = true;
    info.ReferenceLifeTime = 2.5;
    rtl::TStringList lines;
    lines.Add("IsReference=0");
    lines.Add("ReferenceLifeTime=abc");
    lines.Add("CalcAbsTime=1");
    // The message names the key and the value that could not be read. The other two keys are still
    // applied.
    EXPECT_EQ(ReadMeasurementKindKeys(info, lines),
              std::vector<std::string>{"Could not read the parameter 'ReferenceLifeTime': 'abc' is not a valid "
                                       "floating point value"});
    EXPECT_FALSE(info.IsReference);
    EXPECT_EQ(info.ReferenceLifeTime, 2.5);
    EXPECT_TRUE(info.CalcAbsTime);
}
