/*
 * Holds the wizard's rules, kept apart from the widgets. ComputeLayout derives, from the detector
 * count, polarization, chosen pair, convolution, reference, background and import type, what is
 * visible and which pages are enabled; NeighbourPage and LastEnabledPage walk that enabled array.
 * CheckWizardPage validates one page's texts and returns only the first fault it finds.
 * ReadImportPageValues turns the texts into values for the save step, reading only what the layout
 * uses and keeping the record's values for the rest. The UsesChannels12 and UsesChannels34
 * predicates decide, for layout, checks and reading alike, which channel pair's edits count.
 */
#include "dialogs/rules/Dswizardrules.h"

#include <cmath>

#include "SysLib/Conversions.h"
#include "session/Importtypes.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

bool TWizardChoices::UsesChannels12() const
{
    // False only for four detectors with polarization and the 3/4 pair chosen; one, two, or four
    // unpolarized detectors all use channels 1/2.
    return !(NumberOfDetectors == 4 && IsPolarization && Detectors34);
}

bool TWizardChoices::UsesChannels34() const
{
    // With four detectors and no polarization, both pairs are used, so both predicates are true.
    return NumberOfDetectors == 4 && (!IsPolarization || Detectors34);
}

TWizardLayout ComputeLayout(const TWizardChoices& c)
{
    TWizardLayout layout;
    const bool one = c.NumberOfDetectors == 1;
    const bool four = c.NumberOfDetectors == 4;
    // One detector hides polarization, the G factors and the channel 2 shift, and disables the
    // factors page below.
    layout.PolarizationVisible = !one;
    layout.DetectorPairVisible = four && c.IsPolarization;
    layout.EnergyTransferVisible = c.TwoColourPair();
    layout.Channel2ShiftVisible = !one;
    layout.PairTabsVisible = c.FourTwoColour();
    // Pair index 0 is channels 1/2 and 1 is channels 3/4, the same numbering PlaceOf uses for the
    // pair tabs.
    layout.ShownPair = four && c.IsPolarization && c.Detectors34 ? 1 : 0;
    layout.GFactorsVisible = !one;
    // The caption reads D-factors only for two detectors without polarization; every other layout
    // shows G-factors.
    layout.GFactorsCaption =
        c.NumberOfDetectors == 2 && !c.IsPolarization ? std::string(" &D-factors: ") : std::string(" &G-factors: ");
    layout.DFactorsVisible = c.FourTwoColour();
    // The multi-excitation box forces "Scatter"; the form clears the choice.
    const bool reference = c.IsReference && !c.IsMultiExcitation;
    layout.ScatterFactorsVisible = c.IsConvolution && !reference;
    layout.LifeTimeEnabled = reference;
    layout.ReferenceChoiceEnabled = !c.IsMultiExcitation;
    layout.UseSampleEnabled = c.IsBackground;
    const bool setup = UsesSetupFiles(c.ImportTypeText);
    // The entries are, in order, the sample, scatter, background and setup tabs; the sample tab is
    // always shown.
    layout.FileTabVisible = {true, c.IsConvolution, c.IsBackground && !c.UseSampleAsBackground, setup};
    layout.ScatterTabCaption = reference ? "Reference" : "S&catter";
    layout.AbsTimeVisible = setup;
    // A router list for each detector of the layout.
    layout.RouterVisible.fill(false);
    for (const TDetectorSlot& slot : DetectorSlots(c.NumberOfDetectors, c.IsPolarization, c.Detectors34))
        layout.RouterVisible[static_cast<std::size_t>(slot.Channel - 1)] = true;
    layout.RouterCount = RouterCountOf(c.ImportTypeText);
    layout.PageEnabled.fill(true);
    layout.PageEnabled[wpFactors] = !one;
    layout.PageEnabled[wpDeconvolution] = c.IsConvolution;
    return layout;
}

int NeighbourPage(const std::array<bool, WizardPageCount>& enabled, int current, int step)
{
    // Moves in the direction of step and skips disabled pages. With enabled {true, false, true},
    // current 0 and step 1, it returns 2; it returns -1 when no enabled page lies that way.
    for (int page = current + step; page >= 0 && page < WizardPageCount; page += step)
        if (enabled[static_cast<std::size_t>(page)]) return page;
    return -1;
}

int LastEnabledPage(const std::array<bool, WizardPageCount>& enabled)
{
    // Starting one past the end with step -1 makes the last page the first one checked; the result
    // is -1 when no page is enabled.
    return NeighbourPage(enabled, WizardPageCount, -1);
}

std::string FileMaskOf(const std::string& importTypeText, bool setupTabActive)
{
    // The mask comes from the first '(' to the last ')': "Data (*.abc;*.def)" gives "*.abc;*.def".
    // Without both parentheses in that order, the mask is "*.*".
    if (setupTabActive) return "*.set";
    const std::size_t open = importTypeText.find('(');
    const std::size_t close = importTypeText.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return "*.*";
    return importTypeText.substr(open + 1, close - open - 1);
}

std::vector<std::string> MaskPatterns(const std::string& mask)
{
    std::vector<std::string> patterns;
    std::size_t start = 0;
    // Splits on ';' and trims each piece, dropping empty ones: "*.a; *.b;" gives "*.a" and "*.b".
    // An empty mask runs once and gives no patterns.
    while (start <= mask.size()) {
        const std::size_t end = std::min(mask.find(';', start), mask.size());
        const std::string pattern = rtl::Trim(mask.substr(start, end - start));
        if (!pattern.empty()) patterns.push_back(pattern);
        start = end + 1;
    }
    return patterns;
}

TControlPlace PlaceOf(TWizardControl control)
{
    using C = TWizardControl;
    // The three values are the page, the pair tab (0 for channels 1/2, 1 for 3/4) and the file
    // tab, with -1 where none applies.
    switch (control) {
    case C::LifeTime: return {wpDeconvolution, -1, -1};
    case C::Channel1Shift:
    case C::Channel2Shift:
    case C::Shift12: return {wpDeconvolution, 0, -1};
    case C::Channel3Shift:
    case C::Channel4Shift:
    case C::Shift34: return {wpDeconvolution, 1, -1};
    case C::EnTrD:
    case C::EnTrL:
    case C::EnTrFAcceptor:
    case C::EnTrFDonor:
    case C::SampleD:
    case C::ScatterD: return {wpFactors, -1, -1};
    case C::SampleG12:
    case C::ScatterG12: return {wpFactors, 0, -1};
    case C::SampleG34:
    case C::ScatterG34: return {wpFactors, 1, -1};
    case C::SampleList: return {wpFiles, -1, ftSample};
    case C::ScatterList: return {wpFiles, -1, ftScatter};
    case C::BackgroundList: return {wpFiles, -1, ftBackground};
    case C::MTClock:
    case C::ADCBinTime:
    case C::ADCChannelsCount: return {wpParameters, -1, -1};
    }
    // A control not listed gets a default-constructed place.
    return {};
}

namespace {

// The conversion error of a text that is no number in the user's locale.
std::optional<TPageFault> FloatFault(TWizardControl control, const std::string& text)
{
    try {
        // The value is discarded; only whether the text converts matters here.
        rtl::StrToFloat(text);
        return std::nullopt;
    } catch (const rtl::EConvertError& e) {
        // The fault carries the converter's own message and goes to the conversion box, not the
        // error box.
        return TPageFault{control, e.what(), TFaultBox::Conversion};
    }
}

std::optional<TPageFault> IntegerFault(TWizardControl control, const std::string& text)
{
    try {
        rtl::StrToInt(text);
        return std::nullopt;
    } catch (const rtl::EConvertError& e) {
        return TPageFault{control, e.what(), TFaultBox::Conversion};
    }
}

// The first of the edits that is no number.
std::optional<TPageFault> FirstFloatFault(std::initializer_list<std::pair<TWizardControl, const std::string*>> edits)
{
    // The order of the list decides which of several bad edits is reported.
    for (const auto& [control, text] : edits)
        if (auto fault = FloatFault(control, *text)) return fault;
    return std::nullopt;
}

std::optional<TPageFault> CheckDeconvolution(const TWizardPageTexts& t)
{
    using C = TWizardControl;
    const TWizardChoices& c = t.Choices;
    // The lifetime is required only when the reference is in effect. Multi-excitation overrides
    // it, the same rule that ComputeLayout uses for LifeTimeEnabled.
    if (c.IsReference && !c.IsMultiExcitation) {
        if (t.LifeTime.empty()) return TPageFault{C::LifeTime, "You must type Reference Life Time", TFaultBox::Error};
        if (auto fault = FloatFault(C::LifeTime, t.LifeTime)) return fault;
    }
    if (c.UsesChannels12()) {
        if (auto fault = FloatFault(C::Channel1Shift, t.Channel1Shift)) return fault;
        // A single detector has only the channel 1 shift, so the channel 2 and pair shifts are not
        // checked.
        if (c.NumberOfDetectors != 1)
            if (auto fault = FirstFloatFault({{C::Channel2Shift, &t.Channel2Shift}, {C::Shift12, &t.Shift12}}))
                return fault;
    }
    if (c.UsesChannels34())
        if (auto fault = FirstFloatFault(
                {{C::Channel3Shift, &t.Channel3Shift}, {C::Channel4Shift, &t.Channel4Shift}, {C::Shift34, &t.Shift34}}))
            return fault;
    return std::nullopt;
}

std::optional<TPageFault> CheckFactors(const TWizardPageTexts& t)
{
    using C = TWizardControl;
    const TWizardChoices& c = t.Choices;
    if (c.TwoColourPair()) {
        if (auto fault =
                FirstFloatFault({{C::EnTrD, &t.EnTrD}, {C::EnTrL, &t.EnTrL}, {C::EnTrFAcceptor, &t.EnTrFAcceptor}}))
            return fault;
        // The value is compared, not the text: "0.0" or "0E0" is zero too.
        double donor = 0.0;
        // "0.0" converts to zero and gets the error box. Text such as "abc" fails TryStrToFloat
        // and falls through to the conversion fault on the next line.
        if (rtl::TryStrToFloat(t.EnTrFDonor, donor) && donor == 0.0)
            return TPageFault{C::EnTrFDonor,
                              "The quantum yield 'F donor' of fluorescence for the donor can not be zero",
                              TFaultBox::Error};
        if (auto fault = FloatFault(C::EnTrFDonor, t.EnTrFDonor)) return fault;
    }
    if (c.UsesChannels12()) {
        if (auto fault = FloatFault(C::SampleG12, t.SampleG12)) return fault;
        if (c.IsConvolution)
            if (auto fault = FloatFault(C::ScatterG12, t.ScatterG12)) return fault;
    }
    if (c.UsesChannels34()) {
        if (auto fault = FloatFault(C::SampleG34, t.SampleG34)) return fault;
        if (c.IsConvolution)
            if (auto fault = FloatFault(C::ScatterG34, t.ScatterG34)) return fault;
    }
    if (c.FourTwoColour()) {
        if (auto fault = FloatFault(C::SampleD, t.SampleD)) return fault;
        if (c.IsConvolution)
            if (auto fault = FloatFault(C::ScatterD, t.ScatterD)) return fault;
    }
    return std::nullopt;
}

std::optional<TPageFault> CheckFileList(const TWizardPageTexts& t, int tab,
                                        const std::function<bool(const std::string&)>& fileExists)
{
    // The tab indexes both three-entry tables, so only the sample, scatter and background tabs are
    // checked here; "compound" names the scatter tab in the message.
    static const char* const kinds[] = {"sample", "compound", "background"};
    static const TWizardControl controls[] = {TWizardControl::SampleList, TWizardControl::ScatterList,
                                              TWizardControl::BackgroundList};
    const std::vector<std::string>& files = t.Files[static_cast<std::size_t>(tab)];
    if (files.empty())
        return TPageFault{controls[tab],
                          std::string("You must select at least one file with data for ") + kinds[tab] + ".",
                          TFaultBox::Error};
    // Existence is tested through the caller's fileExists, one path at a time, and the first
    // missing path is reported.
    for (const std::string& path : files)
        if (!fileExists(path)) return TPageFault{controls[tab], "File " + path + " does not exists.", TFaultBox::Error};
    // More than one file is allowed only for types whose text contains "SPC". A missing file is
    // reported before this count.
    if (files.size() > 1 && t.Choices.ImportTypeText.find("SPC") == std::string::npos)
        return TPageFault{controls[tab], "You must select only one file for " + t.Choices.ImportTypeText + " data.",
                          TFaultBox::Error};
    return std::nullopt;
}

std::optional<TPageFault> CheckFiles(const TWizardPageTexts& t,
                                     const std::function<bool(const std::string&)>& fileExists)
{
    const TWizardChoices& c = t.Choices;
    if (auto fault = CheckFileList(t, ftSample, fileExists)) return fault;
    if (c.IsConvolution)
        if (auto fault = CheckFileList(t, ftScatter, fileExists)) return fault;
    // The background list is checked only when a separate background is used, matching the visible
    // file tabs.
    if (c.IsBackground && !c.UseSampleAsBackground)
        if (auto fault = CheckFileList(t, ftBackground, fileExists)) return fault;
    return std::nullopt;
}

// A number text (already checked) whose value, as the save step reads it,
// is finite and above zero.
bool PositiveValue(const std::string& text)
{
    // Uses PointTextToFloat, the converter the save step uses for these fields. Infinity, NaN,
    // zero and negative values all fail.
    const double value = PointTextToFloat(text);
    return std::isfinite(value) && value > 0.0;
}

std::optional<TPageFault> CheckParameters(const TWizardPageTexts& t)
{
    using C = TWizardControl;
    // Each parameter is checked in order for an empty text, then conversion, then range; the first
    // failure ends the check.
    if (t.MTClock.empty()) return TPageFault{C::MTClock, "You must type MT Clock Time", TFaultBox::Error};
    if (auto fault = FloatFault(C::MTClock, t.MTClock)) return fault;
    // Every macro time is a count of clock periods and every photon's micro
    // time a count of bins: a period or a bin of no length (or below) gives
    // no time at all, and the readers divide by the clock.
    if (!PositiveValue(t.MTClock))
        return TPageFault{C::MTClock, "MT Clock Time must be more than zero.", TFaultBox::Error};
    if (t.ADCBinTime.empty()) return TPageFault{C::ADCBinTime, "You must type ADC Time Step", TFaultBox::Error};
    if (auto fault = FloatFault(C::ADCBinTime, t.ADCBinTime)) return fault;
    if (!PositiveValue(t.ADCBinTime))
        return TPageFault{C::ADCBinTime, "ADC Bin Time must be more than zero.", TFaultBox::Error};
    if (t.ADCChannelsCount.empty())
        return TPageFault{C::ADCChannelsCount, "You must type ADC Channels Count", TFaultBox::Error};
    // The count is stored as an integer: a fraction must stop here, not
    // half way through the save.
    if (auto fault = IntegerFault(C::ADCChannelsCount, t.ADCChannelsCount)) return fault;
    // This conversion succeeds because IntegerFault has already passed.
    if (rtl::StrToInt(t.ADCChannelsCount) < 1)
        return TPageFault{C::ADCChannelsCount, "ADC Channels Count must be at least 1.", TFaultBox::Error};
    const double binTime = rtl::StrToFloat(t.ADCBinTime);
    const double clock = rtl::StrToFloat(t.MTClock);
    const int channels = rtl::StrToInt(t.ADCChannelsCount);
    // The check applies only when CalcAbsTime is set. With a clock of 1e-7, 4096 channels and a
    // bin time of 0.064, 1.6e-7 < 4096 × 0.064e-9 ≈ 2.62e-7, so this fault is reported.
    if (clock * 1.6 < channels * binTime * 1e-9 && t.CalcAbsTime)
        return TPageFault{C::ADCBinTime,
                          "Probably ADC Bin Time (or/and other parameters) is incorrect. Set correct parameters or "
                          "uncheck Calculate absolute arrival time check box",
                          TFaultBox::Error};
    return std::nullopt;
}

}  // namespace

std::optional<TPageFault> CheckWizardPage(int page, const TWizardPageTexts& texts,
                                          const std::function<bool(const std::string&)>& fileExists)
{
    switch (page) {
    case wpDeconvolution: return CheckDeconvolution(texts);
    case wpFactors: return CheckFactors(texts);
    case wpFiles: return CheckFiles(texts, fileExists);
    case wpParameters: return CheckParameters(texts);
    // Pages without rules always pass.
    default: return std::nullopt;
    }
}

TImportPageValues ReadImportPageValues(const TWizardPageTexts& t, const std::string& importTypeName,
                                       const TTeskDataSetInfo* record)
{
    const TWizardChoices& c = t.Choices;
    // The values of a page (or an edit) that the layout disables are not
    // read: the user cannot reach them to correct a text that is no number,
    // and they keep what the record holds.
    const TWizardLayout layout = ComputeLayout(c);
    const bool factorsRead = layout.PageEnabled[wpFactors];
    const bool lifeTimeRead = layout.PageEnabled[wpDeconvolution] && layout.LifeTimeEnabled;
    TImportPageValues v;
    // Without a record, the unread factors and lifetime keep TImportPageValues' defaults.
    if (record != nullptr) {
        v.ReferenceLifeTime = record->ReferenceLifeTime;
        v.SampleGFactor12 = record->SampleGFactor12;
        v.SampleGFactor34 = record->SampleGFactor34;
        v.ScatterGFactor12 = record->ScatterGFactor12;
        v.ScatterGFactor34 = record->ScatterGFactor34;
        v.SampleDFactor = record->SampleDFactor;
        v.ScatterDFactor = record->ScatterDFactor;
        v.EnTrD = record->EnTrD;
        v.EnTrL = record->EnTrL;
        v.EnTrFAcceptor = record->EnTrFAcceptor;
        v.EnTrFDonor = record->EnTrFDonor;
    }
    v.IsSolution = t.IsSolution;
    v.IsPolarization = c.IsPolarization;
    v.IsConvolution = c.IsConvolution;
    v.IsBackground = c.IsBackground;
    v.UseSampleAsBackground = c.UseSampleAsBackground;
    // Under multi-excitation, the reference is stored as off, whatever the check box shows.
    v.IsReference = c.IsReference && !c.IsMultiExcitation;
    if (lifeTimeRead) v.ReferenceLifeTime = rtl::StrToFloat(t.LifeTime);
    v.MeasurementsDate = t.MeasurementsDate;
    v.Description = t.Description;
    // StrToInt throws on a text that is not an integer; the Parameters page check rejects such
    // text earlier.
    v.ADCChannelsCount = rtl::StrToInt(t.ADCChannelsCount);
    v.MTClock = PointTextToFloat(t.MTClock);
    v.TimeStep = PointTextToFloat(t.ADCBinTime);
    v.CalcAbsTime = t.CalcAbsTime;
    v.NumberOfDetectors = c.NumberOfDetectors;
    v.Detectors34 = c.NumberOfDetectors == 4 && c.IsPolarization && c.Detectors34;
    for (std::size_t k = 0; k < 4; ++k)
        v.Routers[k] = t.Routers[k] >= 0 ? t.Routers[k] : DefaultRouter(static_cast<int>(k) + 1);

    // Only what the new layout uses: the save step stores nothing else.
    if (c.IsConvolution && c.UsesChannels12()) {
        // These conversions throw on a text that is no number, which stops the save before
        // anything is stored.
        v.Channel1Shift = rtl::StrToFloat(t.Channel1Shift);
        if (c.NumberOfDetectors != 1) {
            v.Channel2Shift = rtl::StrToFloat(t.Channel2Shift);
            v.ScatterShift12 = rtl::StrToFloat(t.Shift12);
        }
    }
    if (c.IsConvolution && c.UsesChannels34()) {
        v.Channel3Shift = rtl::StrToFloat(t.Channel3Shift);
        v.Channel4Shift = rtl::StrToFloat(t.Channel4Shift);
        v.ScatterShift34 = rtl::StrToFloat(t.Shift34);
    }
    if (factorsRead && c.UsesChannels12()) {
        v.SampleGFactor12 = rtl::StrToFloat(t.SampleG12);
        if (c.IsConvolution) v.ScatterGFactor12 = rtl::StrToFloat(t.ScatterG12);
    }
    if (factorsRead && c.UsesChannels34()) {
        v.SampleGFactor34 = rtl::StrToFloat(t.SampleG34);
        if (c.IsConvolution) v.ScatterGFactor34 = rtl::StrToFloat(t.ScatterG34);
    }
    if (factorsRead && c.FourTwoColour()) {
        v.SampleDFactor = rtl::StrToFloat(t.SampleD);
        if (c.IsConvolution) v.ScatterDFactor = rtl::StrToFloat(t.ScatterD);
    }
    if (factorsRead && c.TwoColourPair()) {
        v.EnTrD = rtl::StrToFloat(t.EnTrD);
        v.EnTrL = rtl::StrToFloat(t.EnTrL);
        v.EnTrFAcceptor = rtl::StrToFloat(t.EnTrFAcceptor);
        v.EnTrFDonor = rtl::StrToFloat(t.EnTrFDonor);
    }
    v.ImportTypeName = importTypeName;
    // The scatter list is copied only with convolution, and the background list only when it is
    // separate from the sample; otherwise those lists stay empty in the values.
    v.SampleFiles = t.Files[ftSample];
    if (c.IsConvolution) v.ConvFiles = t.Files[ftScatter];
    if (c.IsBackground && !c.UseSampleAsBackground) v.BackgrFiles = t.Files[ftBackground];
    return v;
}
