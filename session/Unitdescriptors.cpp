/*
 * Builds the descriptor trees that a data unit's containers load. Each tree is a root whose fields
 * hold the analysis settings, a node of channel router lists and a node of time-interval lists.
 * WriteDescriptor fills the root's fields once per analysis kind from the import record and the
 * options. BuildDataUnit then reuses that one tree for each data name, rewriting router lists,
 * factors, shifts and intervals before each container loads it. The interval helpers write and
 * parse the "begin=end" lines those lists hold.
 */
#include "session/Unitdescriptors.h"

#include "framework/Analysiskinds.h"
#include "experiment/Dataunit.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "rtl/Numbertext.h"

namespace {

std::string Flag(bool on)
{
    return on ? "1" : "0";
}

void Line(TDBInfoNode& root, const std::string& key, const std::string& value)
{
    root.Fields.Add(key + "=" + value);
}

// The lines every kind writes after the common ones.
struct TKindLines {
    // The values written as Characteristic: Fluorescence keeps the default 0, Anisotropy writes 1,
    // the correlation kinds 2 and IATD 3.
    int Characteristic = 0;
    bool Convolution = false;
    bool Background = false;
    bool LogarithmicXScale = false;
    // The ACWeights and ACFNormalize lines are written only when this is set, which only
    // CorrelationLines does.
    bool WithACFlags = false;
    bool ACWeights = false;
    bool ACFNormalize = false;
    int ChannelsCount = 0;
    double TimeStep = 0;
    int Binning = 1;
    // Correlation-like curves start at channel 1 (lag 0 carries no shape).
    int FirstChannel = 0;
};

void WriteKindLines(TDBInfoNode& root, const TKindLines& k)
{
    Line(root, "Characteristic", rtl::IntToStr(k.Characteristic));
    Line(root, "Convolution", Flag(k.Convolution));
    Line(root, "Background", Flag(k.Background));
    Line(root, "LogarithmicXScale", Flag(k.LogarithmicXScale));
    if (k.WithACFlags) {
        Line(root, "ACWeights", Flag(k.ACWeights));
        Line(root, "ACFNormalize", Flag(k.ACFNormalize));
    }
    Line(root, "TotalNumberOfChannels", rtl::IntToStr(k.ChannelsCount));
    Line(root, "TimeStep", rtl::FloatToStr(k.TimeStep));
    Line(root, "Binning", rtl::IntToStr(k.Binning));
    Line(root, "StartChannelForAnalysis", rtl::IntToStr(k.FirstChannel));
    // The analysis runs from FirstChannel to the last channel, so 256 channels give
    // EndChannelForAnalysis=255, and the criterion starts where the analysis does.
    Line(root, "EndChannelForAnalysis", rtl::IntToStr(k.ChannelsCount - 1));
    Line(root, "CriterionStartChannel", rtl::IntToStr(k.FirstChannel));
}

TKindLines DecayLines(const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    TKindLines k;
    // Decay kinds take the channel count and time step from the record and the binning from the
    // options, and start at channel 0. Convolution and Background stay false unless the caller
    // sets them.
    k.ChannelsCount = info.ADCChannelsCount;
    k.TimeStep = info.TimeStep;
    k.Binning = options.Binning;
    return k;
}

TKindLines CorrelationLines(const TOptionsInfo& options, bool logarithmic)
{
    TKindLines k;
    k.Characteristic = 2;
    k.LogarithmicXScale = logarithmic;
    k.WithACFlags = true;
    k.ACWeights = options.ACWeights;
    k.ACFNormalize = options.ACNormalize;
    // Linear and logarithmic correlation each have their own channel count and step in the
    // options; the binning stays 1.
    k.ChannelsCount = logarithmic ? options.LogACChannelsCount : options.LinearACChannelsCount;
    k.TimeStep = logarithmic ? options.LogACTimeStep : options.LinearACTimeStep;
    k.FirstChannel = 1;
    return k;
}

void AddRouters(rtl::TStringList& lines, const TValuesList<int>& routers)
{
    for (int router : routers) lines.Add(rtl::IntToStr(router));
}

}  // namespace

std::string IntervalLine(double begin, double end)
{
    // Begin 0.5 and end 2.5 give the line "0.5=2.5", which IntervalOfLine splits at its first '='.
    return rtl::FloatToStr(begin) + "=" + rtl::FloatToStr(end);
}

std::string IntervalLine(const TTimeInterval& interval)
{
    return IntervalLine(interval.Begin, interval.End);
}

TTimeInterval IntervalOfLine(const std::string& line)
{
    const std::size_t equals = line.find('=');
    // A line without '=' is read whole as the begin, and the end is converted from an empty text.
    if (equals == std::string::npos) return {rtl::StrToFloat(line), rtl::StrToFloat("")};
    return {rtl::StrToFloat(line.substr(0, equals)), rtl::StrToFloat(line.substr(equals + 1))};
}

std::vector<TTimeInterval> IntervalsOfLines(const rtl::TStringList& lines)
{
    std::vector<TTimeInterval> intervals;
    for (int i = 0; i < lines.Count(); ++i) intervals.push_back(IntervalOfLine(lines.Strings(i)));
    return intervals;
}

std::unique_ptr<TDBInfoNode> NewDescriptorTree()
{
    // The tree has a fixed shape. Subnode 0 takes IATD's extra lines, subnode 1 holds the sample
    // and scatter router lists, and subnode 2 holds the sample, scatter and background interval
    // lists. FillCharacteristicNode and BuildDataUnit address them by these indexes.
    auto root = std::make_unique<TDBInfoNode>();
    root->Add();
    TDBInfoNode* channels = root->Add();
    channels->Add();
    channels->Add();
    TDBInfoNode* intervals = root->Add();
    intervals->Add();
    intervals->Add();
    intervals->Add();
    return root;
}

void WriteCommonDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info)
{
    // The factor, shift and BMainFactor keys get neutral values here; WriteChannelSettings and
    // BuildDataUnit set them per container through SetValue. The result keys are written empty.
    rtl::TStringList& f = root.Fields;
    f.Add("Name=");
    f.Add("Type=0");
    f.Add("IsMultiexcitation=0");
    f.Add("Polarization=0");
    f.Add("IsReference=0");
    f.Add("ReferenceLifeTime=" + rtl::FloatToStr(info.ReferenceLifeTime));
    f.Add("SampleGFactor=1");
    f.Add("ScatterGFactor=1");
    f.Add("BMainFactor=1");
    f.Add("BAddFactor=1");
    f.Add("AddToMainShift=0");
    f.Add("MainShift=0");
    f.Add("AddShift=0");
    for (const char* key : {"MainDarkNoise", "AddDarkNoise", "MainTUBackground", "AddTUBackground",
                            "MainIRFContribution", "AddIRFContribution"})
        f.Add(std::string(key) + "=0");
    for (const char* key : {"ThTotal", "RTotal", "CTotal"}) f.Add(std::string(key) + "=");
    // The parallel, perpendicular and anisotropy result keys are written only for polarized
    // detection.
    if (info.IsPolarization)
        for (const char* key : {"ThParallel", "RParallel", "CParallel", "ThPerpendicular", "RPerpendicular",
                                "CPerpendicular", "ThAnisotropy", "RAnisotropy", "CAnisotropy"})
            f.Add(std::string(key) + "=");
    f.Add("ConvolutionStartChannel=0");
}

void WriteFluorescenceDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    WriteCommonDescriptor(root, info);
    TKindLines k = DecayLines(info, options);
    // Only fluorescence carries the record's convolution and background flags; every other kind
    // writes both as 0.
    k.Convolution = info.IsConvolution;
    k.Background = info.IsBackground;
    WriteKindLines(root, k);
}

void WriteAnisotropyDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    WriteCommonDescriptor(root, info);
    TKindLines k = DecayLines(info, options);
    k.Characteristic = 1;
    WriteKindLines(root, k);
}

void WriteAutocorrelationDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    WriteCommonDescriptor(root, info);
    // ACType picks between the linear and logarithmic correlation settings. Cross-correlation
    // writes exactly these same lines.
    WriteKindLines(root, CorrelationLines(options, options.ACType));
}

void WriteCrosscorrelationDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    WriteAutocorrelationDescriptor(root, info, options);
}

// FCS curves always span many decades of lag: logarithmic whatever ACType says.
void WriteFCSDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    WriteCommonDescriptor(root, info);
    WriteKindLines(root, CorrelationLines(options, true));
}

void WriteFCCSDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    WriteFCSDescriptor(root, info, options);
}

void WriteIATDDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    // IATD has its own linear and logarithmic settings, chosen by IATDType. The peak and offset
    // lines go to subnode 0 rather than the root and are skipped when that node is absent.
    const bool logarithmic = options.IATDType;
    if (TDBInfoNode* external = root.SubNode(0)) {
        Line(*external, "IATDCoincidencePeakNo", rtl::IntToStr(options.IATDCoincidencePeakNo));
        Line(*external, "IATDNumberOfPeaks", rtl::IntToStr(options.IATDNumberOfPeaks));
        Line(*external, "Offset", rtl::FloatToStr(logarithmic ? options.LogIATDOffset : options.IATDOffset));
    }
    WriteCommonDescriptor(root, info);
    TKindLines k;
    k.Characteristic = 3;
    k.LogarithmicXScale = logarithmic;
    k.ChannelsCount = logarithmic ? options.LogIATDChannelsCount : options.IATDChannelsCount;
    k.TimeStep = logarithmic ? options.LogIATDTimeStep : options.IATDTimeStep;
    k.FirstChannel = 1;
    WriteKindLines(root, k);
}

void WriteDescriptor(AnalysisKind kind, TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    switch (kind) {
    case AnalysisKind::Fluorescence: WriteFluorescenceDescriptor(root, info, options); break;
    case AnalysisKind::Anisotropy: WriteAnisotropyDescriptor(root, info, options); break;
    case AnalysisKind::Autocorrelation: WriteAutocorrelationDescriptor(root, info, options); break;
    case AnalysisKind::FCS: WriteFCSDescriptor(root, info, options); break;
    case AnalysisKind::IATD: WriteIATDDescriptor(root, info, options); break;
    case AnalysisKind::Crosscorrelation: WriteCrosscorrelationDescriptor(root, info, options); break;
    case AnalysisKind::FCCS: WriteFCCSDescriptor(root, info, options); break;
    }
}

void FillCharacteristicNode(TDBInfoNode& channels, const std::string& dataName, AnalysisKind kind,
                            const TTeskDataSetInfo& info, const TOptionsInfo& options)
{
    TDBInfoNode* sampleNode = channels.SubNode(0);
    TDBInfoNode* scatterNode = channels.SubNode(1);
    // Without both subnodes nothing is cleared or written.
    if (sampleNode == nullptr || scatterNode == nullptr) return;
    rtl::TStringList& sample = sampleNode->Fields;
    rtl::TStringList& scatter = scatterNode->Fields;
    sample.Clear();
    scatter.Clear();

    const TValuesList<int>& g1 = info.Group1Routers;
    const TValuesList<int>& g2 = info.Group2Routers;
    if (dataName == "Total") {
        // With groups {0} and {1}, IATD mode 2 writes 1, -1, 0; mode 1 writes 0, -1, 1; mode 0
        // writes 0, 1. Cross-correlation and FCCS swap the groups when ChannelsSetOrder is
        // non-zero, with no -1 separator.
        const bool secondFirst =
            (kind == AnalysisKind::IATD && options.IATDMode == 2) ||
            ((kind == AnalysisKind::Crosscorrelation || kind == AnalysisKind::FCCS) && options.ChannelsSetOrder != 0);
        AddRouters(sample, secondFirst ? g2 : g1);
        // An inter-arrival-time distribution between the two groups: the
        // leading channels, -1, the trailing channels.
        if (kind == AnalysisKind::IATD && options.IATDMode != 0) sample.Add("-1");
        AddRouters(sample, secondFirst ? g1 : g2);
        scatter.Assign(sample);
    } else if (dataName == "Channel1") {
        // A single channel reads its own group as sample. With polarization, its scatter list
        // holds both groups, group 1 first; otherwise it holds only the channel's own group. Any
        // other name leaves both lists empty.
        AddRouters(sample, g1);
        AddRouters(scatter, g1);
        if (info.IsPolarization) AddRouters(scatter, g2);
    } else if (dataName == "Channel2") {
        AddRouters(sample, g2);
        if (info.IsPolarization) AddRouters(scatter, g1);
        AddRouters(scatter, g2);
    }
}

void WriteChannelSettings(TDBInfoNode& root, const std::string& dataName, const TTeskDataSetInfo& info)
{
    // Four polarized detectors on 3 and 4 use the 34 factors and shifts for every name; four
    // two-colour detectors use them only for "Channel1"; every other case uses the 12 members.
    const bool use34 = info.NumberOfDetectors == 4 && ((info.IsPolarization && info.ActiveChannelsSet > 0) ||
                                                       (!info.IsPolarization && dataName == "Channel1"));
    double sampleG = use34 ? info.SampleGFactor34 : info.SampleGFactor12;
    // Two-colour detection adds the two colours, not parallel + 2 G x
    // perpendicular: half the factor gives the plain sum.
    if (!info.IsPolarization) sampleG *= 0.5;
    // For example, a stored SampleGFactor12 of 2 is written as SampleGFactor=1 in two-colour mode.
    root.SetValue("SampleGFactor", rtl::FloatToStr(sampleG));
    root.SetValue("ScatterGFactor", rtl::FloatToStr(use34 ? info.ScatterGFactor34 : info.ScatterGFactor12));

    // The tree is shared by all containers of the unit: a shift set for
    // "Total" must not reach "Channel1", nor the reverse.
    root.SetValue("AddToMainShift", "0");
    root.SetValue("MainShift", "0");
    // The scatter shift is found, shown and reset only while a scatter
    // measurement is in use (shift detection and the wizard's deconvolution
    // page are off without one); a value left from an earlier measurement
    // must not move the second channel of this one unseen.
    if (dataName == "Total" && info.IsConvolution)
        root.SetValue("AddToMainShift", rtl::FloatToStr(use34 ? info.ScatterShift34 : info.ScatterShift12));
    else if (dataName == "Channel1")
        root.SetValue("MainShift", rtl::FloatToStr(use34 ? info.Channel3Shift : info.Channel1Shift));
    else if (dataName == "Channel2")
        root.SetValue("MainShift", rtl::FloatToStr(use34 ? info.Channel4Shift : info.Channel2Shift));
}

double BackgroundFactor(const rtl::TStringList& sampleLines, const TTimeInterval& background, bool& emptyRange)
{
    // A non-positive or NaN length fails length > 0, so the range counts as empty and the factor
    // is 1.
    const double length = background.End - background.Begin;
    emptyRange = !(length > 0);
    if (emptyRange) return 1.0;
    double sampleTime = 0;
    for (int i = 0; i < sampleLines.Count(); ++i) {
        const TTimeInterval interval = IntervalOfLine(sampleLines.Strings(i));
        sampleTime += interval.End - interval.Begin;
    }
    return sampleTime / length;
}

void BuildDataUnit(AnalysisKind kind, TDataUnit& unit, const rtl::TStringList& dataNames,
                   const std::vector<rtl::TStringList>& intervalLists, const TDescriptorSources& sources)
{
    const TTeskDataSetInfo& info = sources.Info;
    // The root lines are written once. Everything that differs by data name is rewritten inside
    // the loop before each container loads the tree.
    std::unique_ptr<TDBInfoNode> root = NewDescriptorTree();
    WriteDescriptor(kind, *root, info, sources.Options);
    // These dereferences rely on the fixed shape built by NewDescriptorTree.
    TDBInfoNode& channels = *root->SubNode(1);
    TDBInfoNode& intervals = *root->SubNode(2);
    rtl::TStringList& sampleIntervals = intervals.SubNode(0)->Fields;
    rtl::TStringList& scatterIntervals = intervals.SubNode(1)->Fields;
    rtl::TStringList& backgroundIntervals = intervals.SubNode(2)->Fields;

    // Containers from an earlier build are removed first, so the unit ends with one container per
    // name, in list order.
    unit.DeleteContainers();
    for (int i = 0; i < dataNames.Count(); ++i) {
        const std::string& name = dataNames.Strings(i);
        TDataContainer* container = unit.AddContainer(name);
        FillCharacteristicNode(channels, name, kind, info, sources.Options);
        WriteChannelSettings(*root, name, info);

        sampleIntervals.Clear();
        // Interval lists pair with names by position. A name past the end of intervalLists gets an
        // empty sample interval list.
        if (static_cast<std::size_t>(i) < intervalLists.size())
            sampleIntervals.Assign(intervalLists[static_cast<std::size_t>(i)]);

        // Scatter and background intervals are filled only for fluorescence; for other kinds those
        // lists stay as NewDescriptorTree left them.
        if (kind == AnalysisKind::Fluorescence) {
            scatterIntervals.Clear();
            if (info.IsConvolution) scatterIntervals.Add(IntervalLine(sources.Selection.Scatter));
            backgroundIntervals.Clear();
            if (info.IsBackground) {
                bool emptyRange = false;
                const double factor = BackgroundFactor(sampleIntervals, sources.Selection.Background, emptyRange);
                // The warning goes out only when a handler is set, and once per container, since
                // each name's factor comes from its own sample intervals.
                if (emptyRange && sources.Warn)
                    sources.Warn("Warning: the background range has no length; " + name +
                                 " uses the background factor 1.");
                root->SetValue("BMainFactor", rtl::FloatToStr(factor));
                backgroundIntervals.Add(IntervalLine(sources.Selection.Background));
            }
        }
        // Loading comes last so the container sees this name's router lists, factors, shifts and
        // intervals.
        container->DataSet->LoadFromDataBase(root.get());
    }
}
