// The main window's settings file at the edge of memory and on a file that
// may not be written: read at start and written at exit with each of the
// program's allocations made to fail in turn.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>

#include "Failingallocation.h"
#include "Messagerecorder.h"
#include "Tempfolder.h"
#include "app/Configstore.h"
#include "rtl/Exceptions.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "views/Teskdatasetframe.h"

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SettingsAllocation : public ::testing::Test {
protected:
    SettingsAllocation()
    {
        // The older file: other values than the session's.
        TTeskDataSetInfo olderInfo;
        TOptionsInfo olderOptions(nullptr);
        olderInfo.TimeStep = 7e-12;
        olderOptions.SlidingStep = 0.25;
        Older = ConfigurationText(olderInfo, olderOptions, {});
        std::ofstream(File, std::ios::binary) << Older;
        Store.SetFileName(File);
    }
    ~SettingsAllocation() override { FailAllocationAfter(-1); }

    std::size_t FilesInFolder() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}));
    }

    TTempFolder Folder;
    std::string File = Folder.File("Velkor.ini");
    std::string Older;
    TConfigStore Store;
    TTeskDataSetFrame Frame;  // holds no range
    TTeskDataSetInfo Info;
    TOptionsInfo Options{nullptr};
};

// Written at exit with the n-th allocation failing, n = 0, 1, ... until the
// write runs through: each failure is one box (with its beep) that names
// the file and the want of memory, the older file stays byte for byte and
// no temporary is left beside it. A write whose file was put in place says
// nothing, also when an allocation after that failed. The write that runs
// through puts the session's settings in place.
TEST_F(SettingsAllocation, EveryFailedWriteAtExitIsSaidAndKeepsTheOlderFile)
{
    {
        TMessageRecorder boxes;
        Store.Read(Info, Options);
        ASSERT_TRUE(boxes.Boxes.empty());
    }
    Options.SlidingStep = 0.5;
    const std::string session = ConfigurationText(Info, Options, {});
    ASSERT_NE(session, Older);
    TSettingsWrite noMemory;
    noMemory.End = TSettingsWrite::NoMemory;
    const std::string said = SettingsNotWrittenText(File, noMemory);
    EXPECT_EQ(said, "Can not write settings to ini file \"" + File +
                        "\".\n\nNot enough memory.\n\nThe file was left as it was: the settings of this session are "
                        "not saved.");

    int failures = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        ASSERT_LT(skipped, 10000);
        TMessageRecorder boxes;
        FailAllocationAfter(skipped, TFailingThreads::Arming);
        Store.Write(Info, Options, Frame);
        const bool failed = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        const std::string now = ReadBytes(File);
        EXPECT_EQ(FilesInFolder(), 1u) << "a temporary left beside the file";
        if (now == session) {
            EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
            if (!failed) break;
            // Written though an allocation failed: put the older file back
            // for the next failure.
            std::ofstream(File, std::ios::binary) << Older;
            continue;
        }
        ASSERT_TRUE(failed);
        ++failures;
        EXPECT_EQ(now, Older);
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, said);
        EXPECT_EQ(boxes.Boxes[0].Icon, rtl::TMsgIcon::Error);
        EXPECT_EQ(boxes.Beeps, 1);
    }
    EXPECT_GT(failures, 3);
}

// Settings that could not be read at start for want of memory are kept as
// they are: the write at exit leaves the file alone and says nothing, since
// the read's own box said so.
TEST_F(SettingsAllocation, SettingsNotReadAreNotWrittenOver)
{
    int unread = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        ASSERT_LT(skipped, 100000);
        TConfigStore store;
        store.SetFileName(File);
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        TMessageRecorder boxes;
        bool raised = false;
        FailAllocationAfter(skipped, TFailingThreads::Arming);
        try {
            store.Read(info, options);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        const bool failed = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        if (!failed) break;
        if (!raised) continue;
        ++unread;
        options.SlidingStep = 0.5;
        store.Write(info, options, Frame);
        EXPECT_EQ(ReadBytes(File), Older);
        EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    }
    EXPECT_GT(unread, 3);
}

// A write-protected settings file is not replaced: one box at exit names
// it and says why, and the file stays as it was.
TEST_F(SettingsAllocation, AWriteProtectedFileIsKeptAndSaidOnce)
{
    Store.Read(Info, Options);
    Options.SlidingStep = 0.5;
    ASSERT_EQ(::chmod(File.c_str(), 0444), 0);
    TMessageRecorder boxes;
    Store.Write(Info, Options, Frame);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Can not write settings to ini file \"" + File +
                                       "\".\n\nThe file is write-protected.\n\nThe file was left as it was: the "
                                       "settings of this session are not saved.");
    EXPECT_EQ(boxes.Beeps, 1);
    EXPECT_EQ(ReadBytes(File), Older);
    EXPECT_EQ(FilesInFolder(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(File.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

}  // namespace
