/*
 * Reads and writes the window's configuration file through Configfile.h, keeping the ranges read
 * at start so that a write can fill in ranges the frame does not hold. Read marks the store unread
 * until it has finished, and Write never touches a file that was not read.
 */
#include "app/Configstore.h"

#include <cstddef>
#include <cstdio>
#include <new>

#include "SysLib/Messages.h"
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Memoryfailure.h"
#include "views/rules/Frameselection.h"
#include "views/Teskdatasetframe.h"

namespace {

const char* const KeptText = " The settings file is kept as it is: the changes of this session will not be saved.";

}  // namespace

void TConfigStore::Read(TTeskDataSetInfo& info, TOptionsInfo& options)
{
    // No name or no file leaves Unread false, so a later Write still creates the file.
    Unread = false;
    if (FileName.empty() || !rtl::FileExists(FileName)) return;
    // Set until the read has ended, whatever way it ends.
    Unread = true;
    try {
        // A file error is raised again with the note that the file is kept; any exception leaves
        // Unread true, so Write then leaves the file alone.
        StartRanges = StoredRangesOfText(ReadConfigurationFile(FileName, info, options));
    } catch (const rtl::EFileError& error) {
        throw rtl::EFileError(error.what() + std::string(KeptText));
    }
    Unread = false;
}

void TConfigStore::Write(const TTeskDataSetInfo& info, const TOptionsInfo& options,
                         const TTeskDataSetFrame& frame) const noexcept
{
    if (FileName.empty() || Unread) return;
    TSettingsWrite write;
    try {
        // Starting from the ranges read at start, a kind the frame does not hold (HoldsRange
        // false) keeps its stored value.
        TStoredRanges ranges = StartRanges;
        for (views::TRangeKind kind : {views::TRangeKind::Sliding, views::TRangeKind::Initial,
                                       views::TRangeKind::Compound, views::TRangeKind::Background}) {
            if (!frame.HoldsRange(kind)) continue;
            TStoredRange& range = ranges[static_cast<std::size_t>(kind)];
            range.Begin = frame.RangeBegin(kind);
            range.End = frame.RangeEnd(kind);
        }
        write = SaveConfiguration(FileName, info, options, ranges);
    } catch (const std::bad_alloc&) {
        write.End = TSettingsWrite::NoMemory;
    } catch (...) {
        write.End = TSettingsWrite::Failed;
    }
    if (write.End == TSettingsWrite::Written) return;
    // What the write held is freed by now; the room kept for the window goes
    // too, so that the box has room.
    if (write.End == TSettingsWrite::NoMemory) rtl::EndMemoryFailure();
    try {
        ShowError(SettingsNotWrittenText(FileName, write));
    } catch (...) {
        std::fputs("The settings could not be written, and no box could say so.\n", stderr);
    }
}

bool TConfigStore::ReadStoredRanges(const std::vector<std::string>& keys,
                                    std::vector<std::optional<double>>& values) const
{
    return ReadStoredRangesFile(FileName, keys, values);
}
