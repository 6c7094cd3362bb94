#include "app/Configstore.h"

#include <cstddef>

#include "SysLib/Messages.h"
#include "rtl/Filepaths.h"
#include "views/rules/Frameselection.h"
#include "views/Teskdatasetframe.h"

void TConfigStore::Read(TTeskDataSetInfo& info, TOptionsInfo& options)
{
    if (FileName.empty() || !rtl::FileExists(FileName)) return;
    StartRanges = StoredRangesOfText(ReadConfigurationFile(FileName, info, options));
}

void TConfigStore::Write(const TTeskDataSetInfo& info, const TOptionsInfo& options,
                         const TTeskDataSetFrame& frame) const
{
    if (FileName.empty()) return;
    TStoredRanges ranges = StartRanges;
    for (views::TRangeKind kind : {views::TRangeKind::Sliding, views::TRangeKind::Initial, views::TRangeKind::Compound,
                                   views::TRangeKind::Background}) {
        if (!frame.HoldsRange(kind)) continue;
        TStoredRange& range = ranges[static_cast<std::size_t>(kind)];
        range.Begin = frame.RangeBegin(kind);
        range.End = frame.RangeEnd(kind);
    }
    if (!SaveConfigurationFile(FileName, ConfigurationText(info, options, ranges)))
        ShowError("Can not write settings to ini file");
}

bool TConfigStore::ReadStoredRanges(const std::vector<std::string>& keys,
                                    std::vector<std::optional<double>>& values) const
{
    return ReadStoredRangesFile(FileName, keys, values);
}
