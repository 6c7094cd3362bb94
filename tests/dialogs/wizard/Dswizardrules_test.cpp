// The wizard's rules without a window: what the choices show, which pages
// Next and Back visit, the file mask, the page checks with their messages,
// and the conversion of the pages before anything is stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dialogs/rules/Dswizardrules.h"
#include "session/Importtypes.h"
#include "flow/Flowcharacteristic.h"
#include "flow/Spcflowsource.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

// The type text exactly as the import list shows it. The expected mask is the part inside its
// parentheses, and the two-file refusal message quotes the whole text.
const char* const kPicoQuant = "PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r)";
// An SPC type. Under it the setup tab and the absolute-time option are shown, the sample mask is
// *.spc and the router list has 16 entries.
const char* const kSpc830 = "SPC 830 (*.spc)";

// Sets only the detector count, polarization and the choice of pair 3 and 4. Every other choice
// keeps the TWizardChoices default. The type is fixed to SPC 830, so cases that need another type
// overwrite ImportTypeText afterwards.
TWizardChoices Choices(int detectors, bool polarization, bool detectors34 = false)
{
    TWizardChoices c;
    c.NumberOfDetectors = detectors;
    c.IsPolarization = polarization;
    c.Detectors34 = detectors34;
    c.ImportTypeText = kSpc830;
    return c;
}

}  // namespace

// Each row is one detector layout. It gives the visibilities, shown pair, factor captions,
// factors-page state and router combos that ComputeLayout must produce for it.
TEST(WizardLayout, DetectorLayoutsShowTheirControls)
{
    // Field order matches the aggregate initializers below. Routers holds one visibility flag per
    // router combo, in detector order.
    struct TCase {
        const char* name;
        TWizardChoices choices;
        bool polarizationVisible, pairVisible, energyVisible, channel2Visible, tabsVisible;
        int shownPair;
        bool gVisible;
        const char* gCaption;
        bool dVisible, factorsPage;
        std::array<bool, 4> routers;
    };
    // Four detectors on 3 and 4 show pair tab 1 and only routers 3 and 4. Two colours swap the G
    // caption for D-factors. One detector disables the factors page and shows only router 1.
    const TCase cases[] = {
        {"one",
         Choices(1, true),
         false,
         false,
         false,
         false,
         false,
         0,
         false,
         " &G-factors: ",
         false,
         false,
         {true, false, false, false}},
        {"two polarized",
         Choices(2, true),
         true,
         false,
         false,
         true,
         false,
         0,
         true,
         " &G-factors: ",
         false,
         true,
         {true, true, false, false}},
        {"two colours",
         Choices(2, false),
         true,
         false,
         true,
         true,
         false,
         0,
         true,
         " &D-factors: ",
         false,
         true,
         {true, true, false, false}},
        {"four on 1 and 2",
         Choices(4, true),
         true,
         true,
         false,
         true,
         false,
         0,
         true,
         " &G-factors: ",
         false,
         true,
         {true, true, false, false}},
        {"four on 3 and 4",
         Choices(4, true, true),
         true,
         true,
         false,
         true,
         false,
         1,
         true,
         " &G-factors: ",
         false,
         true,
         {false, false, true, true}},
        {"four colours",
         Choices(4, false),
         true,
         false,
         true,
         true,
         true,
         0,
         true,
         " &G-factors: ",
         true,
         true,
         {true, true, true, true}},
    };
    // SCOPED_TRACE adds the row name to every failure inside the loop, so a mismatch says which
    // layout broke.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TWizardLayout l = ComputeLayout(c.choices);
        EXPECT_EQ(l.PolarizationVisible, c.polarizationVisible);
        EXPECT_EQ(l.DetectorPairVisible, c.pairVisible);
        EXPECT_EQ(l.EnergyTransferVisible, c.energyVisible);
        EXPECT_EQ(l.Channel2ShiftVisible, c.channel2Visible);
        EXPECT_EQ(l.PairTabsVisible, c.tabsVisible);
        EXPECT_EQ(l.ShownPair, c.shownPair);
        EXPECT_EQ(l.GFactorsVisible, c.gVisible);
        EXPECT_EQ(l.GFactorsCaption, c.gCaption);
        EXPECT_EQ(l.DFactorsVisible, c.dVisible);
        // PageEnabled is indexed by the wp page constants, the same array NeighbourPage walks.
        EXPECT_EQ(l.PageEnabled[wpFactors], c.factorsPage);
        // std::array equality compares all four router flags element by element.
        EXPECT_EQ(l.RouterVisible, c.routers);
    }
}

TEST(WizardLayout, MeasurementChoicesShowTabsAndFactors)
{
    // Starts with convolution off: the deconvolution page, the scatter tab and the scatter factors
    // all disappear together.
    TWizardChoices c = Choices(2, true);
    c.IsConvolution = false;
    TWizardLayout l = ComputeLayout(c);
    EXPECT_FALSE(l.PageEnabled[wpDeconvolution]);
    EXPECT_FALSE(l.FileTabVisible[ftScatter]);
    EXPECT_FALSE(l.ScatterFactorsVisible);

    // With convolution and reference on, the scatter tab is renamed Reference and the lifetime
    // edit is enabled.
    c.IsConvolution = true;
    c.IsReference = true;
    l = ComputeLayout(c);
    EXPECT_TRUE(l.FileTabVisible[ftScatter]);
    EXPECT_EQ(l.ScatterTabCaption, "Reference");
    EXPECT_TRUE(l.LifeTimeEnabled);
    EXPECT_FALSE(l.ScatterFactorsVisible);
    // Multi excitation forces scatter.
    c.IsMultiExcitation = true;
    // IsReference is still true here, yet multi excitation disables the reference choice and the
    // lifetime edit and restores the tab's own caption.
    l = ComputeLayout(c);
    EXPECT_FALSE(l.ReferenceChoiceEnabled);
    EXPECT_FALSE(l.LifeTimeEnabled);
    // The Files page's own caption, with its key.
    EXPECT_EQ(l.ScatterTabCaption, "S&catter");

    // Resets to fresh choices so the convolution flags set above do not leak into the background
    // checks.
    c = Choices(2, true);
    c.IsBackground = true;
    l = ComputeLayout(c);
    EXPECT_TRUE(l.UseSampleEnabled);
    EXPECT_TRUE(l.FileTabVisible[ftBackground]);
    // The background tab shows only while the background's own files are needed. Using the sample
    // as background hides it.
    c.UseSampleAsBackground = true;
    EXPECT_FALSE(ComputeLayout(c).FileTabVisible[ftBackground]);

    // Setup files and the absolute time belong to the SPC types.
    EXPECT_TRUE(ComputeLayout(Choices(2, true)).FileTabVisible[ftSetup]);
    c = Choices(2, true);
    // A PicoQuant type hides both the setup tab and the absolute-time option that SPC types show.
    c.ImportTypeText = kPicoQuant;
    l = ComputeLayout(c);
    EXPECT_FALSE(l.FileTabVisible[ftSetup]);
    EXPECT_FALSE(l.AbsTimeVisible);
}

TEST(WizardNavigation, NextAndBackSkipDisabledPages)
{
    // One detector without convolution: Options goes straight to Files.
    TWizardChoices c = Choices(1, true);
    c.IsConvolution = false;
    // One detector disables the factors page, and convolution off disables deconvolution, so
    // stepping from Options skips both pages.
    const auto enabled = ComputeLayout(c).PageEnabled;
    EXPECT_EQ(NeighbourPage(enabled, wpOptions, +1), wpFiles);
    EXPECT_EQ(NeighbourPage(enabled, wpFiles, -1), wpOptions);
    // -1 means no neighbour in that direction: Next past the last enabled page, Back before the
    // first.
    EXPECT_EQ(NeighbourPage(enabled, wpParameters, +1), -1);
    EXPECT_EQ(NeighbourPage(enabled, wpIntroduction, -1), -1);
    // Parameters is the last page in every layout tested here, so it is also the last enabled one.
    EXPECT_EQ(LastEnabledPage(enabled), wpParameters);

    // Two polarized detectors with the defaults enable every page, so Next moves to the very next
    // page.
    const auto all = ComputeLayout(Choices(2, true)).PageEnabled;
    EXPECT_EQ(NeighbourPage(all, wpOptions, +1), wpDeconvolution);
    EXPECT_EQ(NeighbourPage(all, wpDeconvolution, +1), wpFactors);
}

// Each list offers every router the type's records can name, up to the
// channels a characteristic can select; the SPC counts are those of the
// readers the import creates for the type.
TEST(WizardLayout, RouterListsOfferEveryRoutingChannelOfTheType)
{
    // Readers of the SPC types. Their RoutingChannelsCount ties the wizard's router list to what
    // the import will actually read.
    TSPC830FlowSource spc830;
    TTeskFlowSource tesk;
    TSPC4x1FlowSource spc4x1;
    struct TCase {
        const char* text;
        int routers;
        const TFlowSource* reader;
    };
    // Each row gives a type text, the router count the list must offer and the reader to compare
    // with, or nullptr when there is none. The empty text falls back to 8.
    const TCase cases[] = {
        {"SPC 830 (*.spc)", 16, &spc830},
        {"SPC 6x0/256ch (*.spc)", 8, &tesk},
        {"SPC 6x0/4096ch (*.spc)", TFlowCharacteristic::kMaxChannels, &spc4x1},
        {"SPC 402/432 (*.spc)", 8, &tesk},
        {"SPC 401/431 (*.spc)", TFlowCharacteristic::kMaxChannels, &spc4x1},
        {kPicoQuant, TFlowCharacteristic::kMaxChannels, nullptr},
        {"", 8, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TWizardChoices choices = Choices(2, true);
        choices.ImportTypeText = c.text;
        EXPECT_EQ(ComputeLayout(choices).RouterCount, c.routers);
        // For a type with a reader, the expected count must equal the reader's routing channels
        // capped at TFlowCharacteristic::kMaxChannels, so table and reader cannot drift apart.
        if (c.reader != nullptr) {
            EXPECT_EQ(c.routers, std::min(c.reader->RoutingChannelsCount, TFlowCharacteristic::kMaxChannels));
        }
    }
    // Pins the number of import types, so adding a type fails here until it gets a row in the
    // table above.
    EXPECT_EQ(ImportTypes().size(), 6u);
}

TEST(WizardFiles, MaskFollowsTypeAndTab)
{
    // The mask is taken from the parenthesised part of the type text.
    EXPECT_EQ(FileMaskOf(kPicoQuant, false), "*.ptu;*.pt2;*.pt3;*.t3r");
    EXPECT_EQ(FileMaskOf(kSpc830, false), "*.spc");
    // The second argument selects the setup tab, which always filters *.set whatever the type.
    EXPECT_EQ(FileMaskOf(kSpc830, true), "*.set");
    // Text without a mask in parentheses, or with them in the wrong order, falls back to *.*.
    EXPECT_EQ(FileMaskOf("Other", false), "*.*");
    EXPECT_EQ(FileMaskOf("Odd )(", false), "*.*");
    // MaskPatterns splits on semicolons, trims the space before *.pt3 and drops the empty piece
    // after the trailing semicolon.
    EXPECT_EQ(MaskPatterns("*.ptu;*.pt2; *.pt3;"), (std::vector<std::string>{"*.ptu", "*.pt2", "*.pt3"}));
}

namespace {

// A page set that every check accepts: two polarized SPC detectors with one sample and one scatter
// file. Each refusal case changes exactly one thing from here.
TWizardPageTexts ValidTexts()
{
    TWizardPageTexts t;
    t.Choices = Choices(2, true);
    t.Files[ftSample] = {"/data/s.spc"};
    t.Files[ftScatter] = {"/data/c.spc"};
    return t;
}

// Stands in for the disk so that file existence never decides a result unless a test passes its
// own predicate.
bool AnyFileExists(const std::string&)
{
    return true;
}

// Runs the page check with every file counted as present.
std::optional<TPageFault> Check(int page, const TWizardPageTexts& t)
{
    return CheckWizardPage(page, t, AnyFileExists);
}

}  // namespace

TEST(WizardChecks, ValidPagesPass)
{
    // An empty optional means the page is accepted; streaming the page index names the failing
    // page.
    for (int page = 0; page < WizardPageCount; ++page) EXPECT_FALSE(Check(page, ValidTexts())) << page;
}

TEST(WizardChecks, RefusalsNameTheirRuleAndControl)
{
    using C = TWizardControl;
    // Box separates a rule refusal (Error) from text that did not parse as a number (Conversion),
    // which uses the "is not a valid ... value" wording.
    struct TCase {
        const char* name;
        int page;
        std::function<void(TWizardPageTexts&)> change;
        C control;
        std::string message;
        TFaultBox box;
    };
    const TCase cases[] = {
        {"empty lifetime", wpDeconvolution,
         [](TWizardPageTexts& t) {
             // The lifetime is checked only when the scatter is a reference, so the flag must be
             // set before emptying it.
             t.Choices.IsReference = true;
             t.LifeTime = "";
         },
         C::LifeTime, "You must type Reference Life Time", TFaultBox::Error},
        {"shift no number", wpDeconvolution, [](TWizardPageTexts& t) { t.Shift12 = "x"; }, C::Shift12,
         "'x' is not a valid floating point value", TFaultBox::Conversion},
        {"shift 3 of four colours", wpDeconvolution,
         [](TWizardPageTexts& t) {
             // Four colours put channel 4's shift in use. "1.." has two points and fails to parse.
             t.Choices = Choices(4, false);
             t.Channel4Shift = "1..";
         },
         C::Channel4Shift, "'1..' is not a valid floating point value", TFaultBox::Conversion},
        {"F donor 0", wpFactors,
         [](TWizardPageTexts& t) {
             t.Choices = Choices(2, false);
             // The zero test compares the converted value, so "0" and "0.0" are refused alike.
             t.EnTrFDonor = "0";
         },
         C::EnTrFDonor, "The quantum yield 'F donor' of fluorescence for the donor can not be zero", TFaultBox::Error},
        // The value is what must not be zero, whatever its spelling.
        {"F donor 0.0", wpFactors,
         [](TWizardPageTexts& t) {
             t.Choices = Choices(2, false);
             t.EnTrFDonor = "0.0";
         },
         C::EnTrFDonor, "The quantum yield 'F donor' of fluorescence for the donor can not be zero", TFaultBox::Error},
        {"F acceptor", wpFactors,
         [](TWizardPageTexts& t) {
             t.Choices = Choices(4, false);
             // An empty F acceptor is a conversion fault, not a "must type" refusal like the empty
             // clock.
             t.EnTrFAcceptor = "";
         },
         C::EnTrFAcceptor, "'' is not a valid floating point value", TFaultBox::Conversion},
        {"scatter G 34", wpFactors,
         [](TWizardPageTexts& t) {
             // Pair 3 and 4 is in use, so its scatter G-factor is read and checked.
             t.Choices = Choices(4, true, true);
             t.ScatterG34 = "g";
         },
         C::ScatterG34, "'g' is not a valid floating point value", TFaultBox::Conversion},
        {"scatter D", wpFactors,
         [](TWizardPageTexts& t) {
             t.Choices = Choices(4, false);
             t.ScatterD = "d";
         },
         C::ScatterD, "'d' is not a valid floating point value", TFaultBox::Conversion},
        {"no sample", wpFiles, [](TWizardPageTexts& t) { t.Files[ftSample].clear(); }, C::SampleList,
         "You must select at least one file with data for sample.", TFaultBox::Error},
        {"no scatter", wpFiles, [](TWizardPageTexts& t) { t.Files[ftScatter].clear(); }, C::ScatterList,
         "You must select at least one file with data for compound.", TFaultBox::Error},
        {"no background", wpFiles, [](TWizardPageTexts& t) { t.Choices.IsBackground = true; }, C::BackgroundList,
         "You must select at least one file with data for background.", TFaultBox::Error},
        {"two PicoQuant samples", wpFiles,
         [](TWizardPageTexts& t) {
             // PicoQuant allows one file per list. The refusal quotes the full type text.
             t.Choices.ImportTypeText = kPicoQuant;
             t.Files[ftSample] = {"/data/a.ptu", "/data/b.ptu"};
         },
         C::SampleList, "You must select only one file for PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r) data.",
         TFaultBox::Error},
        {"two PicoQuant scatters", wpFiles,
         [](TWizardPageTexts& t) {
             t.Choices.ImportTypeText = kPicoQuant;
             t.Files[ftScatter] = {"/data/a.ptu", "/data/b.ptu"};
         },
         C::ScatterList, "You must select only one file for PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r) data.",
         TFaultBox::Error},
        {"no clock", wpParameters, [](TWizardPageTexts& t) { t.MTClock = ""; }, C::MTClock,
         "You must type MT Clock Time", TFaultBox::Error},
        {"clock no number", wpParameters, [](TWizardPageTexts& t) { t.MTClock = "5E"; }, C::MTClock,
         "'5E' is not a valid floating point value", TFaultBox::Conversion},
        {"no bin time", wpParameters, [](TWizardPageTexts& t) { t.ADCBinTime = ""; }, C::ADCBinTime,
         "You must type ADC Time Step", TFaultBox::Error},
        {"no count", wpParameters, [](TWizardPageTexts& t) { t.ADCChannelsCount = ""; }, C::ADCChannelsCount,
         "You must type ADC Channels Count", TFaultBox::Error},
        // The count is an integer: a fraction stops on the page.
        {"count fraction", wpParameters, [](TWizardPageTexts& t) { t.ADCChannelsCount = "256.5"; }, C::ADCChannelsCount,
         "'256.5' is not a valid integer value", TFaultBox::Conversion},
        // A clock period or a bin of no length gives no time; a converter
        // needs a channel.
        {"clock 0", wpParameters, [](TWizardPageTexts& t) { t.MTClock = "0"; }, C::MTClock,
         "MT Clock Time must be more than zero.", TFaultBox::Error},
        {"clock negative", wpParameters, [](TWizardPageTexts& t) { t.MTClock = "-5E-8"; }, C::MTClock,
         "MT Clock Time must be more than zero.", TFaultBox::Error},
        {"bin time 0", wpParameters, [](TWizardPageTexts& t) { t.ADCBinTime = "0.0"; }, C::ADCBinTime,
         "ADC Bin Time must be more than zero.", TFaultBox::Error},
        {"bin time negative", wpParameters, [](TWizardPageTexts& t) { t.ADCBinTime = "-0.01"; }, C::ADCBinTime,
         "ADC Bin Time must be more than zero.", TFaultBox::Error},
        {"bin time too large to hold", wpParameters, [](TWizardPageTexts& t) { t.ADCBinTime = "1E999"; }, C::ADCBinTime,
         "'1E999' is not a valid floating point value", TFaultBox::Conversion},
        {"count 0", wpParameters, [](TWizardPageTexts& t) { t.ADCChannelsCount = "0"; }, C::ADCChannelsCount,
         "ADC Channels Count must be at least 1.", TFaultBox::Error},
        {"count negative", wpParameters, [](TWizardPageTexts& t) { t.ADCChannelsCount = "-4096"; }, C::ADCChannelsCount,
         "ADC Channels Count must be at least 1.", TFaultBox::Error},
        // The page's own order: the clock before the bin time before the count.
        {"all three", wpParameters,
         [](TWizardPageTexts& t) {
             // All three values are bad, and only the first in page order, the clock, is reported.
             t.MTClock = "0";
             t.ADCBinTime = "0";
             t.ADCChannelsCount = "0";
         },
         C::MTClock, "MT Clock Time must be more than zero.", TFaultBox::Error},
        {"absolute time", wpParameters,
         [](TWizardPageTexts& t) {
             // The clock is 50 ns and 256 channels of 1 ns span 256 ns. That exceeds the clock
             // period, so the range check refuses and names the bin time.
             t.CalcAbsTime = true;
             t.MTClock = "5E-8";
             t.ADCChannelsCount = "256";
             t.ADCBinTime = "1";
         },
         C::ADCBinTime,
         "Probably ADC Bin Time (or/and other parameters) is incorrect. Set correct parameters or uncheck "
         "Calculate absolute arrival time check box",
         TFaultBox::Error},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWizardPageTexts t = ValidTexts();
        c.change(t);
        const auto fault = Check(c.page, t);
        // ASSERT_TRUE ends the whole test on a missing fault, which keeps the empty optional from
        // being dereferenced below.
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->Control, c.control);
        EXPECT_EQ(fault->Message, c.message);
        EXPECT_EQ(fault->Box, c.box);
    }
}

TEST(WizardChecks, EdgesThatPass)
{
    // Values of controls the layout does not use are not checked.
    TWizardPageTexts t = ValidTexts();
    // Channel 3's shift, F donor and the D-factor are not used by two polarized detectors, so
    // garbage or zero in them passes.
    t.Channel3Shift = "x";
    t.EnTrFDonor = "0";
    t.SampleD = "x";
    EXPECT_FALSE(Check(wpDeconvolution, t));
    EXPECT_FALSE(Check(wpFactors, t));
    // One detector: the second channel's shifts are not in use.
    t.Choices = Choices(1, true);
    // With one detector the 1-2 shift is not used either, so an unparsable value still passes the
    // deconvolution page.
    t.Shift12 = "x";
    EXPECT_FALSE(Check(wpDeconvolution, t));

    // Several SPC files are one measurement; the setup list is never checked.
    t = ValidTexts();
    // Two SPC sample files pass where PicoQuant would refuse two. Two setup files raise no count
    // rule.
    t.Files[ftSample] = {"/a.spc", "/b.spc"};
    t.Files[ftSetup] = {"/missing.set", "/other.set"};
    EXPECT_FALSE(Check(wpFiles, t));
    // Unused lists are not checked.
    t.Choices.IsConvolution = false;
    t.Files[ftScatter].clear();
    t.Choices.IsBackground = true;
    t.Choices.UseSampleAsBackground = true;
    EXPECT_FALSE(Check(wpFiles, t));

    // 4096 channels of 0.01 ns fit a 50 ns clock period; unchecked, anything goes.
    t = ValidTexts();
    // 4096 × 0.01 ns = 40.96 ns, which stays inside the 50 ns clock period, so the absolute-time
    // check accepts it.
    t.CalcAbsTime = true;
    t.ADCChannelsCount = "4096";
    t.ADCBinTime = "0.01";
    EXPECT_FALSE(Check(wpParameters, t));
    // The same 256 ns span refused above passes once the absolute time is not calculated.
    t.CalcAbsTime = false;
    t.ADCChannelsCount = "256";
    t.ADCBinTime = "1";
    EXPECT_FALSE(Check(wpParameters, t));
    // The smallest values that still mean something.
    t.MTClock = "1E-300";
    t.ADCBinTime = "1E-300";
    t.ADCChannelsCount = "1";
    EXPECT_FALSE(Check(wpParameters, t));
}

TEST(WizardChecks, MissingFileIsNamed)
{
    TWizardPageTexts t = ValidTexts();
    t.Files[ftSample] = {"/data/here.spc", "/data/gone.spc"};
    // The predicate decides existence per path. The first absent file in the list is named, with
    // the message text exactly as shown.
    const auto fault = CheckWizardPage(wpFiles, t, [](const std::string& path) { return path == "/data/here.spc"; });
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->Message, "File /data/gone.spc does not exists.");
    EXPECT_EQ(fault->Control, TWizardControl::SampleList);
    // PlaceOf maps the faulting control to its page and tabs, here the sample tab.
    EXPECT_EQ(PlaceOf(fault->Control).FileTab, ftSample);
}

TEST(WizardChecks, PlacesShowTheRightPageAndTab)
{
    EXPECT_EQ(PlaceOf(TWizardControl::Shift34).Page, wpDeconvolution);
    // Controls of the 3-4 pair live on pair tab 1 and those of pair 1-2 on tab 0.
    EXPECT_EQ(PlaceOf(TWizardControl::Shift34).PairTab, 1);
    EXPECT_EQ(PlaceOf(TWizardControl::SampleG12).PairTab, 0);
    EXPECT_EQ(PlaceOf(TWizardControl::EnTrFDonor).Page, wpFactors);
    EXPECT_EQ(PlaceOf(TWizardControl::BackgroundList).FileTab, ftBackground);
    EXPECT_EQ(PlaceOf(TWizardControl::ADCChannelsCount).Page, wpParameters);
}

TEST(WizardValues, PagesConvertOnlyWhatTheLayoutUses)
{
    TWizardPageTexts t = ValidTexts();
    t.Choices = Choices(4, false);
    // -1 is "no selection". The read value takes the slot's default, so slot 2 becomes 2.
    t.Routers = {3, 2, -1, 7};
    t.SampleG34 = "1.5";
    t.SampleD = "0.5";
    t.EnTrFDonor = "0.25";
    t.Shift34 = "-2";
    t.MTClock = "1.25E-8";
    t.ADCBinTime = "0.004";
    t.ADCChannelsCount = "4096";
    t.Files[ftBackground] = {"/data/b.spc"};
    // The second argument becomes ImportTypeName as given, independent of the choices' type text.
    const TImportPageValues v = ReadImportPageValues(t, "SPC 830");
    EXPECT_EQ(v.NumberOfDetectors, 4);
    // Choices(4, false) leaves Detectors34 at its default, and the read value copies it.
    EXPECT_FALSE(v.Detectors34);
    EXPECT_EQ(v.Routers, (std::array<int, 4>{3, 2, 2, 7}));  // no selection: the channel's default
    EXPECT_EQ(v.SampleGFactor34, 1.5);
    EXPECT_EQ(v.SampleDFactor, 0.5);
    EXPECT_EQ(v.EnTrFDonor, 0.25);
    EXPECT_EQ(v.ScatterShift34, -2.0);
    EXPECT_EQ(v.MTClock, 1.25e-8);
    EXPECT_EQ(v.TimeStep, 0.004);
    EXPECT_EQ(v.ADCChannelsCount, 4096);
    EXPECT_EQ(v.ImportTypeName, "SPC 830");
    EXPECT_EQ(v.SampleFiles, t.Files[ftSample]);
    // Background files are set, yet with background off none are passed on.
    EXPECT_TRUE(v.BackgrFiles.empty());  // background is off

    // A hidden edit holding garbage is not read: four polarized detectors on
    // 1 and 2 do not use the pair 3 and 4.
    t.Choices = Choices(4, true);
    // Polarized four on 1 and 2 never uses pair 3 and 4, so its G-factor text is skipped.
    t.SampleG34 = "garbage";
    EXPECT_NO_THROW(ReadImportPageValues(t, "SPC 830"));
    // A used one raises before anything could be stored.
    t.SampleG12 = "garbage";
    // A used edit holding garbage throws EConvertError out of the whole read, so no partial values
    // come back.
    EXPECT_THROW(ReadImportPageValues(t, "SPC 830"), rtl::EConvertError);
}

// What a disabled page (or the lifetime edit a choice disables) holds is
// not read: it stays as the record has it, so a text that is no number there
// cannot stop the save.
TEST(WizardValues, DisabledPagesKeepTheRecordsValues)
{
    // The record supplies the values for anything on a disabled page or the lifetime edit.
    TTeskDataSetInfo record;
    record.SampleGFactor12 = 1.25;
    record.ScatterGFactor12 = 0.75;
    record.ReferenceLifeTime = 3.5;
    struct TCase {
        const char* name;
        int detectors;
        bool convolution, reference;
    };
    const TCase cases[] = {
        {"one detector: no factors page", 1, true, false},
        {"no scatter: no deconvolution page", 2, false, true},
        {"scatter, not a reference: no lifetime", 2, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWizardPageTexts t = ValidTexts();
        t.Choices = Choices(c.detectors, true);
        t.Choices.IsConvolution = c.convolution;
        t.Choices.IsReference = c.reference;
        // The layout decides which texts are unused. The lifetime counts only when the
        // deconvolution page is enabled and its lifetime edit too.
        const TWizardLayout layout = ComputeLayout(t.Choices);
        const bool factors = layout.PageEnabled[wpFactors];
        const bool lifeTime = layout.PageEnabled[wpDeconvolution] && layout.LifeTimeEnabled;
        // Unused texts are poisoned with "abc", so any read of them would throw and fail
        // ASSERT_NO_THROW.
        if (!factors) t.SampleG12 = t.ScatterG12 = "abc";
        if (!lifeTime) t.LifeTime = "abc";
        TImportPageValues v;
        ASSERT_NO_THROW(v = ReadImportPageValues(t, "SPC 830", &record));
        if (!factors) {
            EXPECT_EQ(v.SampleGFactor12, 1.25);
            EXPECT_EQ(v.ScatterGFactor12, 0.75);
        }
        if (!lifeTime) {
            EXPECT_EQ(v.ReferenceLifeTime, 3.5);
        }
        // Without a record the defaults stand in.
        ASSERT_NO_THROW(v = ReadImportPageValues(t, "SPC 830"));
        if (!factors) {
            EXPECT_EQ(v.SampleGFactor12, 1.0);
        }
    }
    // An enabled page is read as before.
    TWizardPageTexts t = ValidTexts();
    t.Choices = Choices(2, true);
    t.SampleG12 = "abc";
    // On an enabled factors page the same "abc" is read and throws despite the record.
    EXPECT_THROW(ReadImportPageValues(t, "SPC 830", &record), rtl::EConvertError);
}

TEST(WizardValues, ClockAcceptsPointInAnyLocale)
{
    // The comma becomes the decimal separator for this scope.
    rtl::TDecimalSeparatorScope comma(',');
    TWizardPageTexts t = ValidTexts();
    t.MTClock = "1.5E-8";
    // The clock takes the point form and the bin time and G-factor the comma form; both parse
    // under the comma separator.
    t.ADCBinTime = "0,5";
    t.SampleG12 = "1,25";
    const TImportPageValues v = ReadImportPageValues(t, "SPC 830");
    EXPECT_EQ(v.MTClock, 1.5e-8);
    EXPECT_EQ(v.TimeStep, 0.5);
    EXPECT_EQ(v.SampleGFactor12, 1.25);
}
