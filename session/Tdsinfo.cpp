#include "session/Tdsinfo.h"

#include <cmath>

#include "SysLib/Conversions.h"
#include "rtl/Numbertext.h"

TTeskDataSetInfo::TTeskDataSetInfo()
{
    Group1Routers.Add(0);
    Group2Routers.Add(1);
}

bool TTeskDataSetInfo::UsesDetectors34() const
{
    return NumberOfDetectors == 4 && IsPolarization && ActiveChannelsSet == 1;
}

bool TTeskDataSetInfo::UsesChannels12() const
{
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
    return index < list.Count() ? list.Value(index) : DefaultRouter(channel);
}

std::string RouterKeyName(int channel)
{
    return "Channel" + std::to_string(channel) + "Router";
}

}  // namespace

std::vector<TRouterKey> RouterKeys(const TTeskDataSetInfo& info)
{
    // (channel, group, index in group) in file order.
    struct TSlot {
        int Channel;
        const TValuesList<int>* Group;
        int Index;
    };
    const TValuesList<int>* g1 = &info.Group1Routers;
    const TValuesList<int>* g2 = &info.Group2Routers;
    std::vector<TSlot> slots;
    switch (info.NumberOfDetectors) {
    case 1: slots = {{1, g1, 0}}; break;
    case 2: slots = {{1, g1, 0}, {2, g2, 0}}; break;
    case 4:
        if (!info.IsPolarization)
            slots = {{1, g1, 0}, {2, g1, 1}, {3, g2, 0}, {4, g2, 1}};
        else if (info.ActiveChannelsSet != 0)
            slots = {{3, g1, 0}, {4, g2, 0}};
        else
            slots = {{1, g1, 0}, {2, g2, 0}};
        break;
    default: break;
    }
    std::vector<TRouterKey> keys;
    for (const TSlot& slot : slots)
        keys.push_back({RouterKeyName(slot.Channel), RouterOrDefault(*slot.Group, slot.Index, slot.Channel)});
    return keys;
}

void AssignRouters(TTeskDataSetInfo& info, const std::array<int, 4>& channelRouters)
{
    info.Group1Routers.Clear();
    info.Group2Routers.Clear();
    auto router = [&channelRouters](int channel) { return channelRouters[static_cast<std::size_t>(channel - 1)]; };
    switch (info.NumberOfDetectors) {
    case 1: info.Group1Routers.Add(router(1)); break;
    case 2:
        info.Group1Routers.Add(router(1));
        info.Group2Routers.Add(router(2));
        break;
    case 4:
        if (!info.IsPolarization) {
            info.Group1Routers.Add(router(1));
            info.Group1Routers.Add(router(2));
            info.Group2Routers.Add(router(3));
            info.Group2Routers.Add(router(4));
        } else if (info.ActiveChannelsSet != 0) {
            info.Group1Routers.Add(router(3));
            info.Group2Routers.Add(router(4));
        } else {
            info.Group1Routers.Add(router(1));
            info.Group2Routers.Add(router(2));
        }
        break;
    default:
        info.Group1Routers.Add(0);
        info.Group2Routers.Add(1);
        break;
    }
}

std::string FileListText(const rtl::TStringList* list)
{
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
    return std::fabs(value - stored) > std::fabs(1e-6 * value);
}

}  // namespace

void StoreImportPages(TTeskDataSetInfo& info, const TImportPageValues& page)
{
    info.ClearReloadFlags();

    info.IsSolution = page.IsSolution;

    const bool polarizationChanged = page.IsPolarization != info.IsPolarization;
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

void ReadMeasurementKindKeys(TTeskDataSetInfo& info, const rtl::TStringList& lines)
{
    // All three are read before any is stored, so that a bad value leaves
    // the record as it was.
    bool isReference = false;
    double lifeTime = 1.0;
    bool calcAbsTime = false;
    if (const int i = lines.IndexOfName("IsReference"); i >= 0)
        isReference = rtl::StrToInt(lines.ValueFromIndex(i)) != 0;
    if (const int i = lines.IndexOfName("ReferenceLifeTime"); i >= 0)
        lifeTime = PointTextToFloat(lines.ValueFromIndex(i));
    if (const int i = lines.IndexOfName("CalcAbsTime"); i >= 0)
        calcAbsTime = rtl::StrToInt(lines.ValueFromIndex(i)) != 0;
    info.IsReference = isReference;
    info.ReferenceLifeTime = lifeTime;
    info.CalcAbsTime = calcAbsTime;
}
