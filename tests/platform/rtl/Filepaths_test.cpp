#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Textfile.h"

#include "Tempfolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rtl;

namespace {

// The id of a process that has ended: a child that exits at once, reaped.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A descriptor of the file (created when missing) that holds it as a
// writer does; -1 when it cannot be held.
int Hold(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Every name in the folder, whatever its kind.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

}  // namespace

TEST(Filepaths, PathParts)
{
    struct TCase {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    const TCase cases[] = {
        {"/home/u/data/run.ptu", "/home/u/data/", "run.ptu", ".ptu"},
        {"run.tar.gz", "", "run.tar.gz", ".gz"},
        {"/home/u.d/run", "/home/u.d/", "run", ""},
        {"/home/u/", "/home/u/", "", ""},
        {"", "", "", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(Filepaths, ExecutableAndCurrentFolder)
{
    const std::string exe = ExecutableFileName();
    EXPECT_EQ(ExtractFileName(exe), "test_rtl");
    EXPECT_TRUE(FileExists(exe));

    TTempFolder folder;
    const std::string saved = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(folder.Path()));
    EXPECT_EQ(std::filesystem::canonical(GetCurrentDir()), std::filesystem::canonical(folder.Path()));
    EXPECT_TRUE(SetCurrentDir(saved));
    EXPECT_FALSE(SetCurrentDir(folder.File("missing")));
}

TEST(Filepaths, ListFilesSortedRegularOnly)
{
    TTempFolder folder;
    for (const char* name : {"b.so", "a.so", "B.so", "c.txt", "a1.so", "ab.so"})
        WriteFileAtomically(folder.File(name), "x");
    ASSERT_EQ(::mkdir(folder.File("dir.so").c_str(), 0777), 0);

    EXPECT_EQ(ListFiles(folder.Path(), "*.so"), (std::vector<std::string>{"B.so", "a.so", "a1.so", "ab.so", "b.so"}));
    EXPECT_EQ(ListFiles(folder.Path(), "a?.so"), (std::vector<std::string>{"a1.so", "ab.so"}));
    EXPECT_EQ(ListFiles(folder.Path() + "/", "*.txt"), (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(ListFiles(folder.Path(), "*.*").size(), 6u);
    EXPECT_TRUE(ListFiles(folder.File("missing"), "*").empty());

    EXPECT_TRUE(FileExists(folder.File("a.so")));
    EXPECT_FALSE(FileExists(folder.File("dir.so")));
    EXPECT_TRUE(DirectoryExists(folder.File("dir.so")));
    EXPECT_FALSE(DirectoryExists(folder.File("a.so")));
}

TEST(Filepaths, WriteFileAtomicallyReplacesWholeAndLeavesNoTemporary)
{
    TTempFolder folder;
    const std::string path = folder.File("out.txt");
    WriteFileAtomically(path, "first version, longer");
    ::chmod(path.c_str(), 0640);
    WriteFileAtomically(path, std::string("sec\0ond", 7));
    EXPECT_EQ(ReadWholeFile(path), std::string("sec\0ond", 7));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // a replaced file keeps its permissions
    EXPECT_EQ(ListFiles(folder.Path(), "*"), (std::vector<std::string>{"out.txt"}));

    // A folder is not replaced: the error names the file and no temporary stays.
    const std::string blocked = folder.File("blocked");
    ASSERT_EQ(::mkdir(blocked.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((blocked + "/inner").c_str(), 0777), 0);
    try {
        WriteFileAtomically(blocked, "x");
        FAIL() << "no exception";
    } catch (const EFileError& e) {
        EXPECT_NE(e.Message().find("\"" + blocked + "\""), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ListFiles(folder.Path(), "*"), (std::vector<std::string>{"out.txt"}));

    // A write-protected file is not replaced, as writing in place would be
    // refused: it keeps its bytes and its mode, also for the superuser.
    ::chmod(path.c_str(), 0444);
    EXPECT_TRUE(IsWriteProtected(path));
    try {
        WriteFileAtomically(path, "third");
        FAIL() << "no exception";
    } catch (const ESystemFileError& e) {
        EXPECT_EQ(e.Message(), "Cannot replace write-protected file \"" + path + "\". Permission denied");
        EXPECT_EQ(e.Code(), EACCES);
    }
    EXPECT_EQ(ReadWholeFile(path), std::string("sec\0ond", 7));
    EXPECT_EQ(ListFiles(folder.Path(), "*"), (std::vector<std::string>{"out.txt"}));
}

TEST(Filepaths, AStreamedWriteIsWholeOrLeavesTheOlderFile)
{
    TTempFolder folder;
    const std::string path = folder.File("out.txt");
    // Pieces that fill the buffer exactly, cross its edge, and one larger
    // than it: the file is their concatenation.
    const std::string big(200 * 1024, 'b');
    std::vector<std::string> pieces = {"head\r\n", std::string(64 * 1024 - 6, 'x'), "edge", big, "", "tail"};
    for (int i = 0; i < 5000; ++i) pieces.push_back(std::to_string(i) + "\t");
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;
    // What was handed over is in the temporary beside the file, but for
    // the last buffer's worth, while the text is still being made.
    std::size_t put = 0;
    std::size_t leastInFile = 0;
    WriteFileAtomically(path, [&](TTextSink& writer) {
        for (const std::string& piece : pieces) {
            writer.Write(piece);
            put += piece.size();
            std::size_t inFile = 0;
            for (const std::string& name : ListFiles(folder.Path(), "out.txt.tmp-*"))
                inFile += std::filesystem::file_size(folder.File(name));
            EXPECT_GE(inFile + 64 * 1024, put);
            leastInFile = std::max(leastInFile, inFile);
        }
    });
    EXPECT_GT(leastInFile, whole.size() / 2);
    EXPECT_EQ(ReadWholeFile(path), whole);

    struct TCase {
        const char* what;
        std::function<void()> failure;
        bool fileError;
    };
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const TCase& c : {TCase{"the writer raises", [] { throw std::runtime_error("stopped"); }, false},
                           TCase{"a write fails",
                                 [&saved] {
                                     rlimit small = saved;
                                     small.rlim_cur = 100 * 1024;
                                     ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
                                 },
                                 true}}) {
        SCOPED_TRACE(c.what);
        try {
            WriteFileAtomically(path, [&](TTextSink& put) {
                put.Write(big);
                c.failure();
                for (const std::string& piece : pieces) put.Write(piece);
            });
            ADD_FAILURE() << "no exception";
        } catch (const EFileError& e) {
            EXPECT_TRUE(c.fileError) << e.Message();
            EXPECT_NE(e.Message().find("\"" + path + "\""), std::string::npos) << e.Message();
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.fileError) << e.what();
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(ReadWholeFile(path), whole);
        EXPECT_EQ(ListFiles(folder.Path(), "*"), (std::vector<std::string>{"out.txt"}));
    }
    std::signal(SIGXFSZ, savedSignal);
}

TEST(Filepaths, WriteFileAtomicallyThroughALinkKeepsTheLink)
{
    TTempFolder folder;
    const std::string real = folder.File("real.txt");
    const std::string link = folder.File("link.txt");
    WriteFileAtomically(real, "old");
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    WriteFileAtomically(link, "new");
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadWholeFile(real), "new");
    EXPECT_EQ(ListFiles(folder.Path(), "*"), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST(Filepaths, ReadWholeFileErrors)
{
    TTempFolder folder;
    EXPECT_THROW(ReadWholeFile(folder.File("missing")), EFileError);
    try {
        ReadWholeFile(folder.Path());
        FAIL() << "no exception";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Message(), "Cannot read file \"" + folder.Path() + "\". Is a directory");
    }
    WriteFileAtomically(folder.File("empty"), "");
    EXPECT_EQ(ReadWholeFile(folder.File("empty")), "");
}

// A whole-file write removes what earlier writes of the same file left when
// their process was killed before the rename, "<name>.tmp-<pid>-<n>" that no
// writer holds, and nothing else: not a temporary a live writer holds (this
// process or another, whatever number its name carries), not another file's,
// not look-alikes. The folder is read at the first write of the file only.
TEST(Filepaths, AWriteRemovesTheTemporariesNoWriterHoldsOfThatFileOnly)
{
    TTempFolder folder;
    const std::string path = folder.File("Velkor.ini");
    std::ofstream(path) << "old";
    const std::string ended = std::to_string(EndedProcess());
    const std::string self = std::to_string(::getpid());
    const std::string heldHere = "Velkor.ini.tmp-" + self + "-998";
    const std::string heldThere = "Velkor.ini.tmp-" + ended + "-4";
    const int here = Hold(folder.File(heldHere));
    ASSERT_GE(here, 0);
    int gate[2];
    int ready[2];
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        char byte = Hold(folder.File(heldThere)) >= 0 ? 1 : 0;
        (void)::write(ready[1], &byte, 1);
        ::close(gate[1]);
        (void)::read(gate[0], &byte, 1);
        ::_exit(0);
    }
    ::close(gate[0]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);

    // No one holds these, whatever process their number names.
    const std::set<std::string> stale = {"Velkor.ini.tmp-" + ended + "-0", "Velkor.ini.tmp-" + ended + "-17",
                                         "Velkor.ini.tmp-" + self + "-999",
                                         "Velkor.ini.tmp-" + std::to_string(running) + "-3"};
    const std::set<std::string> kept = {
        "Other.ini.tmp-" + ended + "-1",  // another file's
        "xVelkor.ini.tmp-" + ended + "-1", "Velkor.ini.tmp-" + ended + "-1.bak",
        "Velkor.ini.tmp-" + ended + "-",   "Velkor.ini.tmp-" + ended,
        "Velkor.ini.tmp-0" + ended + "-1", "Velkor.ini.tmp-" + ended + "-01",
        "Velkor.ini.tmp--" + ended + "-1", "Velkor.ini.tmp-" + ended + "-1-2",
        "Velkor.ini.TMP-" + ended + "-1",  "Velkor.ini.tmp-0-1",
        "Velkor.ini.tmp-99999999999-1",
    };
    for (const std::set<std::string>* names : {&stale, &kept})
        for (const std::string& name : *names) std::ofstream(folder.File(name)) << "partial";
    // Under the exact name but no file of a writer: a folder and a link.
    const std::string folderName = "Velkor.ini.tmp-" + ended + "-5";
    const std::string linkName = "Velkor.ini.tmp-" + ended + "-6";
    ASSERT_EQ(::mkdir(folder.File(folderName).c_str(), 0777), 0);
    ASSERT_EQ(::symlink("Other.ini.tmp-1-1", folder.File(linkName).c_str()), 0);

    WriteFileAtomically(path, "new");
    EXPECT_EQ(ReadWholeFile(path), "new");
    std::set<std::string> expected = kept;
    expected.insert({"Velkor.ini", folderName, linkName, heldHere, heldThere});
    EXPECT_EQ(Names(folder.Path()), expected);

    // What is left after the first write stays until the next process's.
    const std::string later = "Velkor.ini.tmp-" + ended + "-20";
    std::ofstream(folder.File(later)) << "partial";
    WriteFileAtomically(path, "newer");
    EXPECT_EQ(ReadWholeFile(path), "newer");
    expected.insert(later);
    EXPECT_EQ(Names(folder.Path()), expected);

    ::close(here);
    ::close(gate[1]);
    ::waitpid(running, nullptr, 0);
}

// A writer in another PID namespace (as on another host sharing the folder)
// has a number in its temporary's name that says nothing here: the cleanup
// of another process's write leaves its temporary while it holds it, and its
// write then ends whole. Skipped where a PID namespace cannot be made.
TEST(Filepaths, ATemporaryHeldInAnotherPidNamespaceSurvivesTheCleanup)
{
    TTempFolder folder;
    const std::string path = folder.File("shared.ini");
    std::ofstream(path) << "old";
    // A number no process here has: the writer's name carries it as a
    // writer's from elsewhere does.
    const std::string elsewhere = path + ".tmp-" + std::to_string(EndedProcess()) + "-0";
    int ready[2];
    int gate[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(ready[0]);
        ::close(gate[1]);
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(77);
        const pid_t writer = ::fork();
        if (writer == 0) {
            // The first process of the new namespace: its number is 1.
            std::string temporary;
            const int fd = CreateTemporaryBeside(path, temporary);
            char byte = fd >= 0 && ::getpid() == 1 && ::rename(temporary.c_str(), elsewhere.c_str()) == 0;
            (void)::write(ready[1], &byte, 1);
            (void)::read(gate[0], &byte, 1);
            const bool whole = ::write(fd, "theirs", 6) == 6 && ::rename(elsewhere.c_str(), path.c_str()) == 0;
            ::close(fd);
            ::_exit(whole ? 0 : 1);
        }
        int status = 0;
        ::waitpid(writer, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    ::close(ready[1]);
    ::close(gate[0]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    if (!started) {
        int status = 0;
        ::waitpid(outer, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no PID namespace can be made here";
        FAIL() << "the writer did not start: " << status;
    }
    ASSERT_EQ(byte, 1);
    // A stale one beside it: no one holds it.
    const std::string stale = path + ".tmp-" + std::to_string(EndedProcess()) + "-1";
    std::ofstream(stale) << "partial";

    WriteFileAtomically(path, "ours");
    EXPECT_EQ(ReadWholeFile(path), "ours");
    EXPECT_TRUE(FileExists(elsewhere));
    EXPECT_FALSE(FileExists(stale));

    ::close(gate[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(outer, &status, 0), outer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWholeFile(path), "theirs");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"shared.ini"});
}

// A write killed midway (SIGKILL once a megabyte of it is in the temporary
// file) leaves the previous file as it was and its temporary beside it; the
// next write of the file removes that temporary and puts its own data whole.
TEST(Filepaths, TheWriteAfterAKilledOneRemovesItsTemporary)
{
    TTempFolder folder;
    const std::string path = folder.File("settings.dat");
    // Not written through this process's writer: the cleanup of a file runs
    // at its first write in a process.
    std::ofstream(path) << "old";
    const std::string large(8 << 20, 'x');
    constexpr rlim_t killedAt = 1 << 20;
    const pid_t writer = ::fork();
    if (writer == 0) {
        // Past the file-size limit the system raises SIGXFSZ; its handler
        // kills the writer in the middle of its write, as a user's kill would.
        const rlimit limit{killedAt, killedAt};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        try {
            WriteFileAtomically(path, large);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_EQ(ReadWholeFile(path), "old");
    const std::string leftPrefix = "settings.dat.tmp-" + std::to_string(writer) + "-";
    std::set<std::string> names = Names(folder.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string left = *names.rbegin();
    ASSERT_EQ(left.rfind(leftPrefix, 0), 0u) << left;
    EXPECT_EQ(std::filesystem::file_size(folder.File(left)), killedAt);

    WriteFileAtomically(path, large);
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"settings.dat"});
    EXPECT_TRUE(ReadWholeFile(path) == large);
}
