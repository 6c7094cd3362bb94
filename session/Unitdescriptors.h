#pragma once
// What a data unit's containers are built from: the selection of the
// macro-time frame, and the Key=Value storage tree (the descriptor) that
// tells each container's data set which routing channels, time intervals,
// channel layout and corrections make its curve. The data set loads the
// tree with TFluorDataSet::LoadFromDataBase; the experiment's generation
// then fills the curves.
//
// Everything here is plain: no window, no frame. The frame fills a
// TFrameSelection, the main window passes its records.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Dbinfonode.h"
#include "rtl/Stringlist.h"
#include "framework/Analysiskinds.h"

class TDataUnit;
class TOptionsInfo;
class TTeskDataSetInfo;

// One selected time range, seconds.
struct TTimeInterval {
    double Begin = 0;
    double End = 0;
    bool operator==(const TTimeInterval&) const = default;
};

// The selection generation reads, as the macro-time frame holds it: each
// range is 0..0 when the frame has no such interval; the bursts are the
// frame's selected bursts in list order (ascending begin).
struct TFrameSelection {
    TTimeInterval Initial;
    TTimeInterval Sliding;
    // The scatter (compound) range and the background range.
    TTimeInterval Scatter;
    TTimeInterval Background;
    std::vector<TTimeInterval> Bursts;
};

// The interval line "begin=end" in the default float text (locale
// separator), as descriptors, burst lists and the drivers carry intervals.
std::string IntervalLine(double begin, double end);
std::string IntervalLine(const TTimeInterval& interval);
// The interval of a line: begin from the line's name, end from the value of
// the same line. Raises rtl::EConvertError for a line that is not one.
TTimeInterval IntervalOfLine(const std::string& line);
// The frame's burst lines as intervals, in list order.
std::vector<TTimeInterval> IntervalsOfLines(const rtl::TStringList& lines);

// What the descriptors are made of.
struct TDescriptorSources {
    const TTeskDataSetInfo& Info;
    const TOptionsInfo& Options;
    const TFrameSelection& Selection;
    // A line for the progress list (warnings of the builder); may be empty.
    std::function<void(const std::string&)> Warn;
};

// --- The tree ---
// An empty descriptor: sub-node 0 (external parameters), sub-node 1 with
// the sample and scatter channel lists, sub-node 2 with the sample, scatter
// and background interval lists.
std::unique_ptr<TDBInfoNode> NewDescriptorTree();

// --- Writers: the common lines, then the kind's lines. ---
void WriteCommonDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info);
void WriteFluorescenceDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);
void WriteAnisotropyDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);
void WriteAutocorrelationDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);
void WriteCrosscorrelationDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);
void WriteFCSDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);
void WriteFCCSDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);
// Also the IATD lines of sub-node 0 (peak number, number of peaks, offset).
void WriteIATDDescriptor(TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);
// The writer of the kind.
void WriteDescriptor(AnalysisKind kind, TDBInfoNode& root, const TTeskDataSetInfo& info, const TOptionsInfo& options);

// --- Per container ---
// Fills the sample and scatter channel lists (sub-nodes 0 and 1 of
// `channels`) for a data name: "Total", "Channel1", "Channel2"; empty lists
// for any other name.
void FillCharacteristicNode(TDBInfoNode& channels, const std::string& dataName, AnalysisKind kind,
                            const TTeskDataSetInfo& info, const TOptionsInfo& options);
// Sets the G factors and shifts of a data name on the root. The shifts of
// the previous container are reset first: the tree is shared by the
// containers of a unit. The scatter shift of "Total" applies only with the
// scatter measurement in use (IsConvolution).
void WriteChannelSettings(TDBInfoNode& root, const std::string& dataName, const TTeskDataSetInfo& info);
// Sample time over background time: (sum of end - begin over the sample
// lines) / (background end - background begin). A background range without
// length gives 1 and sets `emptyRange`.
double BackgroundFactor(const rtl::TStringList& sampleLines, const TTimeInterval& background, bool& emptyRange);

// --- The builder ---
// Replaces the unit's containers by one per data name, each loaded from the
// kind's descriptor with the data name's channels and factors and
// `intervalLists[i]` as sample intervals (fluorescence also gets the scatter
// and background ranges). `intervalLists` has one list per data name.
// Raises what the data set raises while loading.
void BuildDataUnit(AnalysisKind kind, TDataUnit& unit, const rtl::TStringList& dataNames,
                   const std::vector<rtl::TStringList>& intervalLists, const TDescriptorSources& sources);
