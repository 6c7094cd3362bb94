#pragma once
// The import configuration record: how the current measurement was recorded
// and how its photon files are read. The main window owns one; the
// configuration file, the import wizard, the measurement loading, the
// macro-time frame, the shift detection and the macro-time export read and
// write its members directly.
//
// Besides the record this header holds the rules every reader and writer of
// it shares: which channels, factors and router keys a detector layout uses,
// how the routers of the four page channels fill the two groups, and how the
// wizard's save step stores its pages and sets the change flags.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "SysLib/Typedlists.h"
#include "rtl/Stringlist.h"

class TTeskDataSetInfo {
public:
    // Every default; router groups {0} and {1}; no file list.
    TTeskDataSetInfo();
    TTeskDataSetInfo(const TTeskDataSetInfo&) = delete;
    TTeskDataSetInfo& operator=(const TTeskDataSetInfo&) = delete;

    // Detection with polarizers; false = two-colour detection.
    bool IsPolarization = true;
    // A scatter (or reference) measurement exists and is used for deconvolution.
    bool IsConvolution = true;
    bool IsBackground = false;
    // The sample files serve as the background measurement.
    bool UseSampleAsBackground = false;
    // The scatter measurement is a reference dye rather than scatter.
    bool IsReference = false;
    bool IsSolution = false;
    // 1, 2 or 4.
    int NumberOfDetectors = 2;
    // Routing channels (0..7) of the two detector groups.
    TValuesList<int> Group1Routers;
    TValuesList<int> Group2Routers;
    // Four detectors with polarization: 0 = detectors 1 and 2, 1 = 3 and 4.
    int ActiveChannelsSet = 0;
    // From the file header; shown, never computed with.
    std::string MeasurementsDate;
    // Width of one micro-time channel, ns.
    double TimeStep = 1.0;
    // Macro-time clock period, s.
    double MTClock = 5e-8;
    int ADCChannelsCount = 256;
    // Correct the sample's macro times by the micro time.
    bool CalcAbsTime = false;
    // Lifetime of the reference dye, ns.
    double ReferenceLifeTime = 1.0;
    // Shifts in micro-time channels.
    double Channel1Shift = 0.0;
    double Channel2Shift = 0.0;
    double Channel3Shift = 0.0;
    double Channel4Shift = 0.0;
    double ScatterShift12 = 0.0;
    double ScatterShift34 = 0.0;
    double SampleGFactor12 = 1.0;
    double SampleGFactor34 = 1.0;
    double ScatterGFactor12 = 1.0;
    double ScatterGFactor34 = 1.0;
    double SampleDFactor = 1.0;
    double ScatterDFactor = 1.0;
    // Energy transfer: factors D and L, quantum yields of acceptor and donor.
    double EnTrD = 1.0;
    double EnTrL = 0.0;
    double EnTrFAcceptor = 1.0;
    double EnTrFDonor = 1.0;
    // Header or setup text shown in the wizard; never computed with.
    std::string Description;

    // Change flags. SetupChanged: the setup files or the import type changed
    // since the record was last written (the wizard's setup import sets it).
    bool SetupChanged = false;
    // Read the stream again.
    bool ReloadSample = false;
    bool ReloadScatter = false;
    bool ReloadBackground = false;
    // Recompute the stream's combined traces with the stored factors.
    bool RecalcSample = false;
    bool RecalcScatter = false;
    bool RecalcBackground = false;

    // One of the import type names ("SPC 830", ..., "PicoQuant").
    std::string SampleTeskDataType = "SPC 830";
    // Full paths in reading order; null until first filled.
    std::unique_ptr<rtl::TStringList> SampleFilesList;
    std::unique_ptr<rtl::TStringList> ConvFilesList;
    std::unique_ptr<rtl::TStringList> BackgrFilesList;
    // Board setup files ("*.set"); only the SPC types use them.
    std::unique_ptr<rtl::TStringList> SetupFilesList;

    // Which members the detector layout uses. Members not in use keep their
    // last values.
    // Channels 1 and 2: unless four detectors with polarization on 3 and 4.
    bool UsesChannels12() const;
    // Channels 3 and 4: four detectors in two-colour mode, or on 3 and 4.
    bool UsesChannels34() const;
    // D-factors: four detectors in two-colour mode.
    bool UsesDFactors() const;
    // Energy-transfer factors: two or four detectors in two-colour mode.
    bool UsesEnergyTransfer() const;
    // Four detectors with polarization, detectors 3 and 4 active.
    bool UsesDetectors34() const;

    // Clears the six Reload and Recalc flags.
    void ClearReloadFlags();
};

// Default router of page channel k (1..4): k - 1.
int DefaultRouter(int channel);

// One detector of a layout: its page channel (1..4) and where its router
// sits in the record's two router groups (Group 1 or 2, Index in the group).
struct TDetectorSlot {
    int Channel = 1;
    int Group = 1;
    int Index = 0;
};

// The one table of a detector layout's routers, in page-channel order: one
// detector {1 -> 1.0}; two, or four polarized on 1 and 2: {1 -> 1.0,
// 2 -> 2.0}; four polarized on 3 and 4: {3 -> 1.0, 4 -> 2.0}; four two-colour:
// {1 -> 1.0, 2 -> 1.1, 3 -> 2.0, 4 -> 2.1}; none for any other count. The
// configuration file's router keys, the wizard's router lists, the groups
// filled from them and the channels the windows draw and generate all
// follow it.
std::vector<TDetectorSlot> DetectorSlots(int numberOfDetectors, bool isPolarization, bool detectors34);
std::vector<TDetectorSlot> DetectorSlots(const TTeskDataSetInfo& info);
// The router of a slot in the record's groups; the channel's default when
// the group is shorter.
int SlotRouter(const TTeskDataSetInfo& info, const TDetectorSlot& slot);
// The routers of the record's layout, one per slot.
std::vector<int> LayoutRouters(const TTeskDataSetInfo& info);

// A router key of the configuration file and the router it holds.
struct TRouterKey {
    std::string Key;
    int Router = 0;
};

// The router keys the record's layout writes, in file order, each with its
// router; a list entry that is missing gives the channel's default. No key
// for a detector count other than 1, 2 or 4.
std::vector<TRouterKey> RouterKeys(const TTeskDataSetInfo& info);

// Fills the two router groups from the routers of page channels 1..4 by the
// record's NumberOfDetectors, IsPolarization and ActiveChannelsSet: one
// detector {1} and {}; two, or four polarized on 1 and 2: {1}, {2}; four
// polarized on 3 and 4: {3}, {4}; four two-colour: {1, 2}, {3, 4}; any other
// count {0}, {1}.
void AssignRouters(TTeskDataSetInfo& info, const std::array<int, 4>& channelRouters);

// The file list's text as the change flags compare it: the lines joined by
// line breaks, blanks around removed; "" for no list.
std::string FileListText(const rtl::TStringList* list);

// What the import wizard's pages hold when it saves, already read as
// numbers. The wizard validates and converts its edits; these rules only
// compare and store.
struct TImportPageValues {
    bool IsSolution = false;
    bool IsPolarization = true;
    bool IsConvolution = true;
    bool IsBackground = false;
    bool UseSampleAsBackground = false;
    bool IsReference = false;
    double ReferenceLifeTime = 1.0;
    // An empty date keeps the stored one.
    std::string MeasurementsDate;
    std::string Description;
    int ADCChannelsCount = 256;
    double MTClock = 5e-8;
    double TimeStep = 1.0;
    bool CalcAbsTime = false;
    int NumberOfDetectors = 2;
    // Four detectors with polarization: "Detectors 3 and 4" chosen.
    bool Detectors34 = false;
    // The router chosen for page channels 1..4.
    std::array<int, 4> Routers = {0, 1, 2, 3};
    double Channel1Shift = 0.0;
    double Channel2Shift = 0.0;
    double Channel3Shift = 0.0;
    double Channel4Shift = 0.0;
    double ScatterShift12 = 0.0;
    double ScatterShift34 = 0.0;
    double SampleGFactor12 = 1.0;
    double SampleGFactor34 = 1.0;
    double ScatterGFactor12 = 1.0;
    double ScatterGFactor34 = 1.0;
    double SampleDFactor = 1.0;
    double ScatterDFactor = 1.0;
    double EnTrD = 1.0;
    double EnTrL = 0.0;
    double EnTrFAcceptor = 1.0;
    double EnTrFDonor = 1.0;
    // The import type name ("SPC 830", ..., "PicoQuant").
    std::string ImportTypeName = "SPC 830";
    // Full paths of the sample, scatter and background lists.
    std::vector<std::string> SampleFiles;
    std::vector<std::string> ConvFiles;
    std::vector<std::string> BackgrFiles;
};

// The wizard's save step after its setup import: clears the Reload and
// Recalc flags, stores every page value the new layout uses and sets the
// flags of what changed (SetupChanged is left alone). Each comparison is
// between the page and the member before it is written.
void StoreImportPages(TTeskDataSetInfo& info, const TImportPageValues& page);

// IsReference, ReferenceLifeTime and CalcAbsTime change what the stored
// files yield (a reference dye read back as scatter would be deconvolved as
// scatter), so the configuration stores them with the other keys. These
// write and read the three "key=value" lines; a file written before they
// existed lacks them, and each missing key gives its default, as such a
// file always meant.
void WriteMeasurementKindKeys(const TTeskDataSetInfo& info, rtl::TStringList& lines);
// Reads the three keys by exact name. A value that is no number leaves its
// field as it was and is returned as "Could not read the parameter 'key':
// <conversion message>"; the other keys are still taken.
std::vector<std::string> ReadMeasurementKindKeys(TTeskDataSetInfo& info, const rtl::TStringList& lines);
