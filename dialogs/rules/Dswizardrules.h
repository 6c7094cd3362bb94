#pragma once
// The rules of the import wizard, apart from its widgets: which controls the
// choices show and enable, which pages Next and Back visit, the file mask of
// the file browser, the checks of each page with their messages, and the
// conversion of the checked page texts into the values the save step stores.
// The form reads its controls into these structures and applies the answers.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/Tdsinfo.h"

// Pages of the wizard, in index order.
enum TWizardPage {
    wpIntroduction = 0,
    wpDestinctions = 1,
    wpOptions = 2,
    wpDeconvolution = 3,
    wpFactors = 4,
    wpFiles = 5,
    wpParameters = 6,
    WizardPageCount = 7
};

// Tabs of the file lists on the Files page.
enum TFileTab { ftSample = 0, ftScatter = 1, ftBackground = 2, ftSetup = 3, FileTabCount = 4 };

// The choices that decide what the pages show.
struct TWizardChoices {
    int NumberOfDetectors = 2;
    bool IsPolarization = true;
    // Four detectors with polarization: "Detectors 3 and 4" chosen.
    bool Detectors34 = false;
    bool IsConvolution = true;
    bool IsBackground = false;
    bool UseSampleAsBackground = false;
    // "Reference" chosen rather than "Scatter".
    bool IsReference = false;
    bool IsMultiExcitation = false;
    // The import type's text as the list shows it, with its mask.
    std::string ImportTypeText;

    // Channels 1 and 2 are in use unless four polarized detectors on 3 and 4.
    bool UsesChannels12() const;
    // Channels 3 and 4: four detectors in two-colour mode, or on 3 and 4.
    bool UsesChannels34() const;
    bool FourTwoColour() const { return NumberOfDetectors == 4 && !IsPolarization; }
    bool TwoColourPair() const { return (NumberOfDetectors == 2 || NumberOfDetectors == 4) && !IsPolarization; }
};

// What the choices show, hide and enable.
struct TWizardLayout {
    bool PolarizationVisible = true;
    bool DetectorPairVisible = false;
    bool EnergyTransferVisible = false;
    // "Channel 2:" and "Between 1 and 2:".
    bool Channel2ShiftVisible = true;
    // The tabs of the two shift pages and of the two G-factor pages.
    bool PairTabsVisible = false;
    // The pair page shown when the tabs are hidden: 0 channels 1 and 2, 1 channels 3 and 4.
    int ShownPair = 0;
    bool GFactorsVisible = true;
    std::string GFactorsCaption = " &G-factors: ";
    bool DFactorsVisible = false;
    bool ScatterFactorsVisible = true;
    bool LifeTimeEnabled = false;
    bool ReferenceChoiceEnabled = true;
    bool UseSampleEnabled = false;
    std::array<bool, FileTabCount> FileTabVisible = {true, true, false, false};
    std::string ScatterTabCaption = "S&catter";
    bool AbsTimeVisible = true;
    std::array<bool, 4> RouterVisible = {true, true, false, false};
    // Routers 0 to RouterCount - 1 in each router list, by import type.
    int RouterCount = 8;
    std::array<bool, WizardPageCount> PageEnabled = {true, true, true, true, true, true, true};
};

TWizardLayout ComputeLayout(const TWizardChoices& choices);

// The next (step +1) or previous (step -1) enabled page after `current`,
// never `current` itself; -1 when there is none.
int NeighbourPage(const std::array<bool, WizardPageCount>& enabled, int current, int step);
// The last enabled page; -1 when none.
int LastEnabledPage(const std::array<bool, WizardPageCount>& enabled);

// The file browser's mask: "*.set" on the setup tab, otherwise the text
// between the first "(" and the last ")" of the import type, or "*.*".
std::string FileMaskOf(const std::string& importTypeText, bool setupTabActive);
// The patterns of a mask ("*.ptu;*.pt2" -> {"*.ptu", "*.pt2"}).
std::vector<std::string> MaskPatterns(const std::string& mask);

// The controls a page check can point at.
enum class TWizardControl {
    LifeTime,
    Channel1Shift,
    Channel2Shift,
    Shift12,
    Channel3Shift,
    Channel4Shift,
    Shift34,
    EnTrD,
    EnTrL,
    EnTrFAcceptor,
    EnTrFDonor,
    SampleG12,
    ScatterG12,
    SampleG34,
    ScatterG34,
    SampleD,
    ScatterD,
    SampleList,
    ScatterList,
    BackgroundList,
    MTClock,
    ADCBinTime,
    ADCChannelsCount
};

// The page and tab that hold a control: its page, the pair tab (0 or 1) of
// the shift and G-factor edits, the file tab of the lists; -1 for none.
struct TControlPlace {
    int Page = 0;
    int PairTab = -1;
    int FileTab = -1;
};
TControlPlace PlaceOf(TWizardControl control);

// Everything the page checks and the save step read, as the pages hold it.
struct TWizardPageTexts {
    TWizardChoices Choices;
    bool IsSolution = false;
    bool CalcAbsTime = false;
    std::string LifeTime = "0";
    std::string Channel1Shift = "0", Channel2Shift = "0", Shift12 = "0";
    std::string Channel3Shift = "0", Channel4Shift = "0", Shift34 = "0";
    std::string EnTrD = "1", EnTrL = "0", EnTrFAcceptor = "1", EnTrFDonor = "1";
    std::string SampleG12 = "1", ScatterG12 = "1", SampleG34 = "1", ScatterG34 = "1";
    std::string SampleD = "1", ScatterD = "1";
    std::string MTClock = "5E-8", ADCBinTime = "1", ADCChannelsCount = "256";
    std::string MeasurementsDate;
    std::string Description;
    // Router chosen in "Channel 1:" ... "Channel 4:"; -1 for no selection.
    std::array<int, 4> Routers = {0, 1, 2, 3};
    // Full paths (folder + name) of the four file lists.
    std::array<std::vector<std::string>, FileTabCount> Files;
};

// How a refusal is shown.
enum class TFaultBox {
    // The program's error box with a beep, titled with the application.
    Error,
    // A text that is no number: the conversion error's text in an error box
    // titled with the dialog's caption, no beep.
    Conversion
};

struct TPageFault {
    TWizardControl Control = TWizardControl::MTClock;
    std::string Message;
    TFaultBox Box = TFaultBox::Error;
};

// Checks one page as Next or OK does; nothing for a page that passes.
// `fileExists` answers for the paths of the file lists.
std::optional<TPageFault> CheckWizardPage(int page, const TWizardPageTexts& texts,
                                          const std::function<bool(const std::string&)>& fileExists);

// The checked pages as the save step stores them. Only the values the
// layout uses are read (the others keep their defaults: the save step does
// not store them). A page the layout disables (the factors with one
// detector, the deconvolution without a scatter measurement) and the
// lifetime edit it disables are not read either: their values are those of
// `record` (the defaults without one), so what the user cannot reach never
// stops the save. Factors, shifts and the lifetime are read in the user's
// locale; the clock and the bin time also accept '.'. A text that is no
// number raises rtl::EConvertError before anything is stored.
TImportPageValues ReadImportPageValues(const TWizardPageTexts& texts, const std::string& importTypeName,
                                       const TTeskDataSetInfo* record = nullptr);
