#include "rtl/Filepaths.h"
#include "rtl/Textfile.h"

#include "Tempfolder.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace rtl;

namespace {

using TStep = ESystemFileError::TStep;

// A caller words a failure from what it carries: the file as asked for, the
// step that failed and the system's cause. After each, the folder holds
// what it held before: no temporary, the older file as it was.
TEST(TextFile, AFailureCarriesTheFileTheStepAndTheCause)
{
    TTempFolder folder;
    const std::string older = folder.File("older.txt");
    WriteFileAtomically(older, "older text");
    const std::string locked = folder.File("locked.txt");
    WriteFileAtomically(locked, "locked text");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const std::string inner = folder.File("inner");
    ASSERT_EQ(::mkdir(inner.c_str(), 0777), 0);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    const std::string large(200 * 1024, 'x');
    struct TCase {
        std::string Path;
        TStep Step;
        int Code;
        std::function<void(TTextFile&)> Write;
    };
    const std::vector<TCase> cases = {
        {folder.File("missing/out.txt"), TStep::Open, ENOENT, {}},
        {inner, TStep::Open, EISDIR, {}},
        {locked, TStep::Open, EACCES, {}},
        // A full disk, as the file-size limit gives it.
        {older, TStep::Write, EFBIG,
         [&](TTextFile& file) {
             rlimit small = saved;
             small.rlim_cur = 100 * 1024;
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
             file.Write(large);
         }},
        // Handed a piece after it was ended.
        {older, TStep::Write, EBADF,
         [](TTextFile& file) {
             file.Discard();
             file.Write("late");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path + " " + std::to_string(c.Code));
        try {
            TTextFile file(c.Path);
            if (c.Write) c.Write(file);
            file.Finish();
            ADD_FAILURE() << "no exception";
        } catch (const ESystemFileError& e) {
            EXPECT_EQ(e.FileName(), c.Path);
            EXPECT_EQ(e.Step(), c.Step);
            EXPECT_EQ(e.Code(), c.Code);
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(ReadWholeFile(older), "older text");
        EXPECT_EQ(ReadWholeFile(locked), "locked text");
        EXPECT_EQ(ListFiles(folder.Path(), "*"), (std::vector<std::string>{"locked.txt", "older.txt"}));
    }
    std::signal(SIGXFSZ, savedSignal);
}

// A device takes the bytes where it stands: it is never replaced by a
// regular file (nor, where the folder refuses a temporary, refused).
TEST(TextFile, ADeviceIsWrittenInPlace)
{
    if (!std::filesystem::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null";
    WriteFileAtomically("/dev/null", "whole");
    WriteFileAtomically("/dev/null", [](TTextSink& sink) { sink << "streamed" << std::string(100 * 1024, 'x'); });
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace
