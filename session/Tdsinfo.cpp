/*
 * Implements the layout rules of the import record and the wizard's save step. DetectorSlots is
 * the one table from which slot routers, configuration router keys and the filling of the two
 * router groups are all derived. Each group list holds routers at the slot's Index, and
 * RouterOrDefault covers a group shorter than the table. StoreImportPages compares each page value
 * with the member before writing it and raises the Reload and Recalc flags. It calls AssignRouters
 * only after the new detector count, polarization and active set are stored, because the slots are
 * read from those members.
 */
#include "session/Tdsinfo.h"

#include <cmath>

#include "SysLib/Conversions.h"
#include "SysLib/Ioconfig.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

TTeskDataSetInfo::TTeskDataSetInfo()
{
    Group1Routers.Add(0);
    Group2Routers.Add(1);
}

bool TTeskDataSetInfo::UsesDetectors34() const
{
    return NumberOfDetectors == 4 && IsPolarization && ActiveChannelsSet != 0;
}

bool TTeskDataSetInfo::UsesChannels12() const
{
    // Also true for one or two detectors and for four in two-colour mode, where channels 1 and 2
    // are used alongside 3 and 4.
    return !UsesDetectors34();
}

bool TTeskDataSetInfo::UsesChannels34() const
{
    return (NumberOfDetectors == 4 && !IsPolarization) || UsesDetectors34();
}

bool TTeskDataSetInfo::UsesDFactors() const
{
    return NumberOfDetectors == 4 && !IsPolarization;
}

bool TTeskDataSetInfo::UsesEnergyTransfer() const
{
    return (NumberOfDetectors == 2 || NumberOfDetectors == 4) && !IsPolarization;
}

void TTeskDataSetInfo::ClearReloadFlags()
{
    ReloadSample = ReloadScatter = ReloadBackground = false;
    RecalcSample = RecalcScatter = RecalcBackground = false;
}

int DefaultRouter(int channel)
{
    return channel - 1;
}

namespace {

int RouterOrDefault(const TValuesList<int>& list, int index, int channel)
{
    // A group shorter than the table falls back to the channel's default. For example, the
    // constructor's Group1Routers {0} with the two-colour slot {2, 1, 1} gives DefaultRouter(2) =
    // 1.
    return index < list.Count() ? list.Value(index) : DefaultRouter(channel);
}

std::string RouterKeyName(int channel)
{
    return "Channel" + std::to_string(channel) + "Router";
}

}  // namespace

std::vector<TDetectorSlot> DetectorSlots(int numberOfDetectors, bool isPolarization, bool detectors34)
{
    switch (numberOfDetectors) {
    case 1: return {{1, 1, 0}};
    case 2: return {{1, 1, 0}, {2, 2, 0}};
    case 4:
        if (!isPolarization) return {{1, 1, 0}, {2, 1, 1}, {3, 2, 0}, {4, 2, 1}};
        if (detectors34) return {{3, 1, 0}, {4, 2, 0}};
        return {{1, 1, 0}, {2, 2, 0}};
    // Any other count yields no slot, so it gives no router keys and no layout routers, and
    // AssignRouters falls back to {0} and {1}.
    default: return {};
    }
}

std::vector<TDetectorSlot> DetectorSlots(const TTeskDataSetInfo& info)
{
    return DetectorSlots(info.NumberOfDetectors, info.IsPolarization, info.UsesDetectors34());
}

int SlotRouter(const TTeskDataSetInfo& info, const TDetectorSlot& slot)
{
    return RouterOrDefault(slot.Group == 1 ? info.Group1Routers : info.Group2Routers, slot.Index, slot.Channel);
}

std::vector<int> LayoutRouters(const TTeskDataSetInfo& info)
{
    std::vector<int> routers;
    for (const TDetectorSlot& slot : DetectorSlots(info)) routers.push_back(SlotRouter(info, slot));
    return routers;
}

std::vector<TRouterKey> RouterKeys(const TTeskDataSetInfo& info)
{
    std::vector<TRouterKey> keys;
    // Keys follow the table's channel order, not group order. Four two-colour detectors write
    // Channel1Router to Channel4Router from group 1 index 0, group 1 index 1, group 2 index 0 and
    // group 2 index 1.
    for (const TDetectorSlot& slot : DetectorSlots(info))
        keys.push_back({RouterKeyName(slot.Channel), SlotRouter(info, slot)});
    return keys;
}

void AssignRouters(TTeskDataSetInfo& info, const std::array<int, 4>& channelRouters)
{
    // The layout is taken from the record's current members, so NumberOfDetectors, IsPolarization
    // and ActiveChannelsSet must be stored first. Entries of the page array for channels outside
    // the layout are ignored.
    info.Group1Routers.Clear();
    info.Group2Routers.Clear();
    // For example, page routers {5, 6, 7, 0} with four two-colour detectors give group 1 {5, 6}
    // and group 2 {7, 0}. Four polarized detectors on 3 and 4 give {7} and {0}.
    const std::vector<TDetectorSlot> slots = DetectorSlots(info);
    if (slots.empty()) {
        info.Group1Routers.Add(0);
        info.Group2Routers.Add(1);
        return;
    }
    // The table lists each group's slots in index order.
    for (const TDetectorSlot& slot : slots)
        (slot.Group == 1 ? info.Group1Routers : info.Group2Routers)
            .Add(channelRouters[static_cast<std::size_t>(slot.Channel - 1)]);
}

std::string FileListText(const rtl::TStringList* list)
{
    // Comparing trimmed text means blanks or line breaks around the whole list never count as a
    // change of files.
    return list == nullptr ? std::string() : rtl::Trim(list->Text());
}

namespace {

bool SameLists(const TValuesList<int>& a, const TValuesList<int>& b)
{
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a.Value(i) != b.Value(i)) return false;
    return true;
}

// Replaces the record's list by the page's paths (creating it when absent);
// true when the text changed.
bool StoreFiles(std::unique_ptr<rtl::TStringList>& list, const std::vector<std::string>& paths)
{
    // The text is taken before the list is created or cleared. A null list and an empty page both
    // give "", so filling an absent list with nothing creates it but reports no change.
    const std::string before = FileListText(list.get());
    if (!list) list = std::make_unique<rtl::TStringList>();
    list->Clear();
    for (const std::string& path : paths) list->Add(path);
    return FileListText(list.get()) != before;
}

// Stores a factor and reports whether it changed.
bool StoreValue(double& member, double value)
{
    const bool changed = member != value;
    member = value;
    return changed;
}

// A clock differs when it moved by more than one part in a million of the
// new value: the edits show rounded numbers, and a value typed back as shown
// must not force a reload.
bool ClockChanged(double stored, double value)
{
    // The tolerance scales with the new value. Going from 5e-8 to 5.00000001e-8 differs by 1e-16,
    // which is below 5e-14, so nothing reloads. A new value of 0 leaves no tolerance, and any
    // difference counts.
    return std::fabs(value - stored) > std::fabs(1e-6 * value);
}

}  // namespace

void StoreImportPages(TTeskDataSetInfo& info, const TImportPageValues& page)
{
    // The flags start cleared, so every flag set below reflects only this save.
    info.ClearReloadFlags();

    info.IsSolution = page.IsSolution;

    const bool polarizationChanged = page.IsPolarization != info.IsPolarization;
    // This is assigned rather than OR'd, which works only because the flags were just cleared. A
    // polarization change also reloads all three streams further down.
    info.RecalcSample = info.RecalcScatter = info.RecalcBackground = polarizationChanged;
    info.IsPolarization = page.IsPolarization;

    info.IsConvolution = page.IsConvolution;
    info.IsBackground = page.IsBackground;
    if (page.UseSampleAsBackground != info.UseSampleAsBackground) info.RecalcBackground = true;
    info.UseSampleAsBackground = page.UseSampleAsBackground;

    info.IsReference = page.IsReference;
    if (page.IsReference || page.IsConvolution) info.ReferenceLifeTime = page.ReferenceLifeTime;

    if (!page.MeasurementsDate.empty()) info.MeasurementsDate = page.MeasurementsDate;
    info.Description = page.Description;

    info.ADCChannelsCount = page.ADCChannelsCount;

    bool reloadAll = false;
    if (ClockChanged(info.MTClock, page.MTClock)) reloadAll = true;
    info.MTClock = page.MTClock;
    if (ClockChanged(info.TimeStep, page.TimeStep)) reloadAll = true;
    info.TimeStep = page.TimeStep;

    // The macro-time correction changes the sample's photon times.
    if (page.CalcAbsTime != info.CalcAbsTime) reloadAll = true;
    info.CalcAbsTime = page.CalcAbsTime;

    // This is read before the layout members are overwritten. Leaving detectors 3 and 4 of a
    // four-detector record reloads every stream even when the router lists compare equal.
    const bool switchedBack = info.NumberOfDetectors == 4 && info.ActiveChannelsSet > 0 && !page.Detectors34;

    const TValuesList<int> oldGroup1 = info.Group1Routers;
    const TValuesList<int> oldGroup2 = info.Group2Routers;
    const bool detectorsChanged = page.NumberOfDetectors != info.NumberOfDetectors;
    info.NumberOfDetectors = page.NumberOfDetectors;
    info.ActiveChannelsSet = page.NumberOfDetectors == 4 && page.IsPolarization && page.Detectors34 ? 1 : 0;
    AssignRouters(info, page.Routers);
    const bool routersChanged =
        detectorsChanged || !SameLists(oldGroup1, info.Group1Routers) || !SameLists(oldGroup2, info.Group2Routers);

    // Factors of the new layout; the background traces use the sample's.
    if (info.UsesChannels12()) {
        // A sample factor change also recomputes the background, which uses the sample's factors.
        // Scatter factors are stored only with a scatter measurement: the && keeps StoreValue from
        // running otherwise, so the stored scatter factor is kept.
        if (StoreValue(info.SampleGFactor12, page.SampleGFactor12)) info.RecalcSample = info.RecalcBackground = true;
        if (page.IsConvolution && StoreValue(info.ScatterGFactor12, page.ScatterGFactor12)) info.RecalcScatter = true;
    }
    if (info.UsesChannels34()) {
        if (StoreValue(info.SampleGFactor34, page.SampleGFactor34)) info.RecalcSample = info.RecalcBackground = true;
        if (page.IsConvolution && StoreValue(info.ScatterGFactor34, page.ScatterGFactor34)) info.RecalcScatter = true;
    }
    if (info.UsesDFactors()) {
        if (StoreValue(info.SampleDFactor, page.SampleDFactor)) info.RecalcSample = info.RecalcBackground = true;
        if (page.IsConvolution && StoreValue(info.ScatterDFactor, page.ScatterDFactor)) info.RecalcScatter = true;
    }
    if (info.UsesEnergyTransfer()) {
        // StoreValue comes before each || so all four factors are always stored. With the operands
        // the other way round, a change in D would skip storing L and the rest.
        bool changed = StoreValue(info.EnTrD, page.EnTrD);
        changed = StoreValue(info.EnTrL, page.EnTrL) || changed;
        changed = StoreValue(info.EnTrFAcceptor, page.EnTrFAcceptor) || changed;
        changed = StoreValue(info.EnTrFDonor, page.EnTrFDonor) || changed;
        if (changed) info.RecalcSample = true;
    }

    const bool typeChanged = page.ImportTypeName != info.SampleTeskDataType;
    info.SampleTeskDataType = page.ImportTypeName;
    // Whatever changes how every stream is read reloads all three.
    if (reloadAll || routersChanged || switchedBack || polarizationChanged || typeChanged)
        info.ReloadSample = info.ReloadScatter = info.ReloadBackground = true;

    if (StoreFiles(info.SampleFilesList, page.SampleFiles)) info.ReloadSample = true;

    if (page.IsConvolution) {
        if (info.UsesChannels12()) {
            info.Channel1Shift = page.Channel1Shift;
            if (info.NumberOfDetectors != 1) {
                info.Channel2Shift = page.Channel2Shift;
                info.ScatterShift12 = page.ScatterShift12;
            }
        }
        if (info.UsesChannels34()) {
            info.Channel3Shift = page.Channel3Shift;
            info.Channel4Shift = page.Channel4Shift;
            info.ScatterShift34 = page.ScatterShift34;
        }
        if (StoreFiles(info.ConvFilesList, page.ConvFiles)) info.ReloadScatter = true;
    }

    if (page.IsBackground) {
        // When the sample serves as background, the background list becomes a copy of the sample
        // paths, so a change of sample files also reloads the background.
        const std::vector<std::string>& files = page.UseSampleAsBackground ? page.SampleFiles : page.BackgrFiles;
        if (StoreFiles(info.BackgrFilesList, files)) info.ReloadBackground = true;
    }
}

void WriteMeasurementKindKeys(const TTeskDataSetInfo& info, rtl::TStringList& lines)
{
    lines.Add(std::string("IsReference=") + (info.IsReference ? "1" : "0"));
    lines.Add("ReferenceLifeTime=" + FloatToPointText(info.ReferenceLifeTime));
    lines.Add(std::string("CalcAbsTime=") + (info.CalcAbsTime ? "1" : "0"));
}

std::vector<std::string> ReadMeasurementKindKeys(TTeskDataSetInfo& info, const rtl::TStringList& lines)
{
    std::vector<std::string> unread;
    // A missing key means what a file written before it meant: the default.
    const auto read = [&](const char* key, auto& field, auto defaultValue, auto convert) {
        const int i = lines.IndexOfName(key);
        if (i < 0) {
            field = defaultValue;
            return;
        }
        try {
            field = convert(lines.ValueFromIndex(i));
        } catch (const rtl::EConvertError& e) {
            unread.push_back(UnreadParameterText(key, e.what()));
        }
    };
    const auto flag = [](const std::string& value) { return rtl::StrToInt(value) != 0; };
    read("IsReference", info.IsReference, false, flag);
    read("ReferenceLifeTime", info.ReferenceLifeTime, 1.0, PointTextToFloat);
    read("CalcAbsTime", info.CalcAbsTime, false, flag);
    return unread;
}
