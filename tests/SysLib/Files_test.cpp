/*
 * Tests the CRC-64 register and the binary file classes. Covered are CRC updates fed in pieces,
 * buffered write and read round trips, and how failed opens, reads, writes and seeks report
 * through GlobalLibError and message boxes. The whole-file write of WFile is also tested: it
 * writes beside the target and puts the file in place only on Close, destruction or Finish.
 * Further tests cover Discard, append mode, modes and links on replacement, devices written in
 * place, and removal of temporaries left by ended writers. Each fixture test clears the global
 * error first and works in its own temporary folder while recording boxes.
 */
#include "SysLib/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Messagerecorder.h"
#include "Tempfolder.h"
#include "SysLib/Crc.h"
#include "SysLib/Errors.h"
#include "rtl/Filepaths.h"

namespace fs = std::filesystem;

namespace {

class BinaryFiles : public ::testing::Test {
protected:
    // GlobalLibError is shared by every file object, so clearing it keeps a code left by an
    // earlier test out of this test's checks.
    void SetUp() override { GlobalLibError.Clear(); }

    std::string Path(const std::string& name) const { return folder.File(name); }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Put(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next line runs.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    TTempFolder folder;
    TMessageRecorder boxes;
};

}  // namespace

TEST(Crc64, CheckValueAlsoWhenFedInPieces)
{
    const std::string digits = "123456789";
    TCRC64 crc;
    EXPECT_EQ(crc.Update(digits.data(), 9, false), 0x66A2364420E6C605ULL);
    // It is the complement of the common CRC-64/XZ check value.
    EXPECT_EQ(~crc.Value, 0x995DC9BBDF1939FAULL);

    // Fed as 4 bytes and then 5 bytes, with continuation on the second call, the register ends on
    // the same value as the one-piece update.
    crc.Update(digits.data(), 4, false);
    EXPECT_EQ(crc.Update(digits.data() + 4, 5, true), 0x66A2364420E6C605ULL);
    // Without continuation the register starts afresh.
    EXPECT_EQ(crc.Update(digits.data(), 9, false), 0x66A2364420E6C605ULL);
    // A zero-length update with continuation leaves the register unchanged.
    EXPECT_EQ(crc.Update(digits.data(), 0, true), 0x66A2364420E6C605ULL);
    // A negative length gives InitialValue.
    EXPECT_EQ(crc.Update(digits.data(), -3, false), TCRC64::InitialValue);
}

TEST_F(BinaryFiles, RoundTripCarriesTheSameCrc)
{
    std::vector<unsigned char> data(50000);
    // iota on unsigned char wraps every 256 values, so the data repeats 0..255 across the 50000
    // bytes.
    std::iota(data.begin(), data.end(), 0);
    TCRC64 expected;
    expected.Update(data.data(), static_cast<int32_t>(data.size()), false);

    WFile out;
    out.UseCRC = true;
    ASSERT_TRUE(out.OpenFile(Path("run.bin")));
    // Written in two unequal pieces, so the CRC must carry across calls to match the one-piece
    // value.
    ASSERT_TRUE(out.WriteData(data.data(), 12345));
    ASSERT_TRUE(out.WriteData(data.data() + 12345, data.size() - 12345));
    EXPECT_EQ(out.GetPosition(), 50000);
    out.Close();
    EXPECT_EQ(out.CRC.Value, expected.Value);

    RFile in;
    in.UseCRC = true;
    in.BufferMode = 1;
    ASSERT_TRUE(in.OpenFile(Path("run.bin")));
    std::vector<unsigned char> back(data.size());
    // ReadData returns the bytes it actually read. The second request asks for 30000 bytes but
    // gets only the 20000 that are left.
    EXPECT_EQ(in.ReadData(back.data(), 30000), 30000u);
    EXPECT_EQ(in.ReadData(back.data() + 30000, 30000), 20000u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(in.CRC.Value, expected.Value);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(BinaryFiles, ShortAndEmptyFilesReadFewerBytesWithoutReport)
{
    Put(Path("short.bin"), std::string(100, 'x'));
    Put(Path("empty.bin"), "");
    char buffer[64];

    RFile in;
    ASSERT_TRUE(in.OpenFile(Path("short.bin")));
    // 100 bytes read in 64-byte requests give 64, then 36, then 0 from then on. Running out is not
    // reported as an error.
    EXPECT_EQ(in.ReadData(buffer, 64), 64u);
    EXPECT_EQ(in.ReadData(buffer, 64), 36u);
    EXPECT_EQ(in.ReadData(buffer, 64), 0u);
    EXPECT_EQ(in.ReadData(buffer, 64), 0u);

    ASSERT_TRUE(in.OpenFile(Path("empty.bin")));
    EXPECT_EQ(in.ReadData(buffer, 64), 0u);
    EXPECT_EQ(in.GetPosition(), 0);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(GlobalLibError.Code, 0);
}

TEST_F(BinaryFiles, FailedOpenIsReportedAndLeavesTheFileClosed)
{
    struct TCase {
        bool write;
        std::string path;
        const char* function;
    };
    const TCase cases[] = {
        {false, Path("missing.bin"), "RFile::Open()"},
        {true, Path("no/such/folder/out.bin"), "WFile::Open()"},
    };
    for (const TCase& c : cases) {
        boxes.Boxes.clear();
        WFile writer;
        RFile reader;
        // A base reference lets IsOpen be checked on whichever object tried the open.
        BaseFile& file = c.write ? static_cast<BaseFile&>(writer) : reader;
        const bool opened = c.write ? writer.OpenFile(c.path) : reader.OpenFile(c.path);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(GlobalLibError.Code, 107);
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        const std::string& text = boxes.Boxes[0].Text;
        EXPECT_NE(text.find(std::string("Error in function \"") + c.function + "\".\r\n\r\nUndefined error."),
                  std::string::npos)
            << text;
        // The box names the function but not the path.
        EXPECT_EQ(text.find(c.path), std::string::npos);
    }
}

TEST_F(BinaryFiles, RaiseModeCarriesTheReportToTheCaller)
{
    GlobalLibError.ReportMode = TBaseError::rmRaise;
    RFile in;
    try {
        in.OpenFile(Path("missing.bin"));
        ADD_FAILURE() << "no exception";
    } catch (const ELibraryError& e) {
        const std::string text = e.Message();
        // The line number is not fixed, so only the prefix up to "Line = (" and the tail after the
        // number are compared.
        EXPECT_EQ(text.rfind("Debug info:\r\nFile = (Files.cpp)\r\nLine = (", 0), 0u) << text;
        const std::string tail = ").\r\n\r\nError in function \"RFile::Open()\".\r\n\r\nUndefined error.";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
    // The mode is restored because later tests share GlobalLibError.
    GlobalLibError.ReportMode = TBaseError::rmDefault;
    EXPECT_FALSE(in.IsOpen());
}

TEST_F(BinaryFiles, OperationsOnAClosedFileReport113)
{
    WFile out;
    RFile in;
    char buffer[4] = {};
    EXPECT_FALSE(out.WriteData("abc", 3));
    EXPECT_EQ(in.ReadData(buffer, 4), 0u);
    EXPECT_EQ(in.GetPosition(), -1);
    EXPECT_EQ(in.Shift(3), -1);
    EXPECT_FALSE(in.GoToBeginning());
    EXPECT_EQ(GlobalLibError.Code, 113);
    // Each of the five calls on unopened objects shows its own box with code 113. The texts carry
    // the full function signatures.
    ASSERT_EQ(boxes.Boxes.size(), 5u);
    EXPECT_NE(boxes.Boxes[0].Text.find("WFile::WriteData(const void *pBuffer, unsigned int iSize)"), std::string::npos);
    EXPECT_NE(boxes.Boxes[4].Text.find("BaseFile::GoToBeginning()"), std::string::npos);
}

TEST_F(BinaryFiles, SeeksMoveWithinTheFileAndRefuseToPassItsStart)
{
    Put(Path("ten.bin"), "0123456789");
    RFile in;
    ASSERT_TRUE(in.OpenFile(Path("ten.bin")));
    EXPECT_EQ(in.Shift(4), 4);
    char c = 0;
    in.ReadData(&c, 1);
    EXPECT_EQ(c, '4');
    EXPECT_TRUE(boxes.Boxes.empty());

    // Going 20 bytes back from position 5 would pass the start. Shift returns 5, the position it
    // stays at, and reports code 112.
    EXPECT_EQ(in.Shift(-20), 5);
    EXPECT_EQ(GlobalLibError.Code, 112);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(boxes.Boxes[0].Text.find("BaseFile::Shift(int iShift)"), std::string::npos);

    EXPECT_TRUE(in.GoToBeginning());
    in.ReadData(&c, 1);
    EXPECT_EQ(c, '0');
}

TEST_F(BinaryFiles, OpeningTheSameNameKeepsTheStreamAnotherNameSwitches)
{
    Put(Path("a.bin"), "abc");
    Put(Path("b.bin"), "xyz");
    RFile in;
    char c = 0;
    ASSERT_TRUE(in.OpenFile(Path("a.bin")));
    in.ReadData(&c, 1);
    // Reopening the name that is already open keeps the stream and its position, so the next byte
    // read is 'b'.
    ASSERT_TRUE(in.OpenFile(Path("a.bin")));
    in.ReadData(&c, 1);
    EXPECT_EQ(c, 'b');
    ASSERT_TRUE(in.OpenFile(Path("b.bin")));
    in.ReadData(&c, 1);
    EXPECT_EQ(c, 'x');
}

TEST_F(BinaryFiles, OverwriteReplacesTheFileOnlyWhenClosed)
{
    const std::string path = Path("setup.ini");
    Put(path, "old contents");
    {
        WFile out;
        ASSERT_TRUE(out.OpenFile(path));
        out << "Key=" << std::string("1") << "\r\n";
        const int code = GlobalLibError.Code;
        // Writing an empty text leaves the error code as it was.
        out.Write("");
        EXPECT_EQ(GlobalLibError.Code, code);
        // A crash at this point would leave the previous file intact.
        EXPECT_EQ(Contents(path), "old contents");
    }
    // Destruction closed the writer and put the new file in place. Only one entry remains, so no
    // temporary is left.
    EXPECT_EQ(Contents(path), "Key=1\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    WFile append;
    // With Overwrite off, the writer appends to the existing file, as the contents below show.
    append.Overwrite = false;
    ASSERT_TRUE(append.OpenFile(path));
    append << "More=2";
    append.Close();
    EXPECT_EQ(Contents(path), "Key=1\r\nMore=2");
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(BinaryFiles, VersionNumbersBelongToTheRunningProgramOnly)
{
    Put(Path("plain.bin"), "x");
    EXPECT_EQ(GetFileVersionMajor(Path("plain.bin")), -1);
    EXPECT_EQ(GetFileVersionRelease(Path("missing.bin")), -1);
    EXPECT_GE(GetFileVersionMinor(rtl::ExecutableFileName()), 0);
}

TEST_F(BinaryFiles, FailedWriteIsReportedAndStillCounted)
{
    // /dev/full rejects every write, which gives a real write failure.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WFile out;
    out.Overwrite = false;
    out.BufferMode = 3;
    out.UseCRC = true;
    ASSERT_TRUE(out.OpenFile("/dev/full"));
    EXPECT_FALSE(out.WriteData("123456789", 9));
    EXPECT_EQ(GlobalLibError.Code, 110);
    // The CRC still counts the 9 bytes that failed to reach the device, so it equals the value for
    // "123456789".
    EXPECT_EQ(out.CRC.Value, 0x66A2364420E6C605ULL);
    EXPECT_TRUE(out.IsOpen());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(boxes.Boxes[0].Text.find("WFile::WriteData"), std::string::npos);
    // An empty transfer succeeds and clears the record like any other.
    EXPECT_TRUE(out.WriteData("", 0));
    EXPECT_EQ(GlobalLibError.Code, 0);
}

TEST_F(BinaryFiles, FileThatCannotBePutInPlaceIsReportedAndLeavesNoTrace)
{
    // A folder appears where the file should go while it is being written:
    // the finished file cannot replace it.
    const std::string path = Path("taken");
    WFile out;
    ASSERT_TRUE(out.OpenFile(path));
    out << "data";
    // The folder is created after OpenFile succeeded, so only putting the file in place on Close
    // can fail, with code 108.
    fs::create_directory(path);
    out.Close();
    EXPECT_EQ(GlobalLibError.Code, 108);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(boxes.Boxes[0].Text.find("WFile::Close()"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(path));
    // Only the folder remains in the temporary folder; the written data left no file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// A writer stopped part way discards its file: the older one stays as it
// was and nothing is left beside it. Finish says whether the file is in
// place; without ReportFailures a failure is recorded, not shown.
TEST_F(BinaryFiles, DiscardKeepsTheOlderFileAndFinishSaysWhetherTheFileIsInPlace)
{
    const std::string path = Path("export.txt");
    Put(path, "older");
    {
        WFile out;
        ASSERT_TRUE(out.OpenFile(path));
        out << "part of a new text";
        out.Discard();
        EXPECT_FALSE(out.IsOpen());
        EXPECT_FALSE(out.Finish()) << "nothing open to put in place";
    }
    EXPECT_EQ(Contents(path), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    WFile out;
    // With ReportFailures off, failures are still recorded in GlobalLibError, but no box appears,
    // as the final box check shows.
    out.ReportFailures = false;
    ASSERT_TRUE(out.OpenFile(path));
    out << "newer";
    EXPECT_TRUE(out.Finish());
    EXPECT_EQ(Contents(path), "newer");

    // Not put in place: a folder took the file's name meanwhile.
    const std::string taken = Path("taken");
    ASSERT_TRUE(out.OpenFile(taken));
    out << "data";
    fs::create_directory(taken);
    EXPECT_FALSE(out.Finish());
    EXPECT_EQ(GlobalLibError.Code, 108);
    EXPECT_EQ(GlobalLibError.FunctionName, "WFile::Close()");
    EXPECT_EQ(GlobalLibError.ArgumentText, taken);
    // A failed open with reports off still sets code 107.
    EXPECT_FALSE(out.OpenFile(Path("no/folder/x.txt")));
    EXPECT_EQ(GlobalLibError.Code, 107);
    EXPECT_TRUE(boxes.Boxes.empty());
    // The two entries are export.txt and the folder "taken".
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST_F(BinaryFiles, WholeFileWritesRefuseWhatWritingInPlaceWouldRefuse)
{
    const std::string folderPath = Path("sub");
    fs::create_directory(folderPath);
    const std::string locked = Path("locked.txt");
    Put(locked, "keep");
    fs::permissions(locked, fs::perms::owner_read);
    // A folder, an empty path and (unless running as root) a read-only file must each fail at
    // OpenFile with code 107 and one box, before anything is written.
    std::vector<std::string> targets = {folderPath, ""};
    // Write protection binds everybody but the superuser.
    if (::geteuid() != 0) targets.push_back(locked);

    for (const std::string& target : targets) {
        boxes.Boxes.clear();
        WFile out;
        EXPECT_FALSE(out.OpenFile(target)) << target;
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(GlobalLibError.Code, 107) << target;
        EXPECT_EQ(boxes.Boxes.size(), 1u);
    }
    EXPECT_TRUE(fs::is_directory(folderPath));
    EXPECT_TRUE(fs::is_empty(folderPath));
    EXPECT_EQ(Contents(locked), "keep");
    // Nothing was left behind: the folder holds just "sub" and "locked.txt".
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST_F(BinaryFiles, ReplacedFilesKeepTheirModeAndLinksStayLinks)
{
    const std::string real = Path("real.ini");
    const std::string link = Path("link.ini");
    Put(real, "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // The link target is relative, so it resolves inside the same folder.
    fs::create_symlink("real.ini", link);

    WFile out;
    ASSERT_TRUE(out.OpenFile(link));
    out << "via writer";
    out.Close();
    // The link survives, and its target receives the new content with its read-write mode
    // unchanged.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(real), "via writer");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(BinaryFiles, DevicesAreWrittenInPlaceNeverReplaced)
{
    if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null";
    WFile out;
    ASSERT_TRUE(out.OpenFile("/dev/null"));
    out << "discarded";
    out.Close();
    // The device is still a character file after Close, so it was written to and not replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(boxes.Boxes.empty());
}

// A whole-file write removes the temporary files that writes killed before
// their rename left beside the file it replaces (through a link, the link's
// target), and keeps one a live writer holds.
TEST_F(BinaryFiles, WholeFileWritesRemoveTheTemporariesOfEndedWriters)
{
    // A child that exits at once gives a process id that is known to have ended, which is used to
    // name a stale temporary.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);

    const std::string real = Path("real.ini");
    const std::string link = Path("link-real.ini");
    Put(real, "old");
    fs::create_symlink("real.ini", link);
    // The temporary name is the file's name, ".tmp-", a process id, "-" and a number. This one
    // carries the test's own live id.
    const std::string running = real + ".tmp-" + std::to_string(::getpid()) + "-12345";
    Put(running, "being written");
    // Held as a writer holds its temporary until its rename.
    const int held = ::open(running.c_str(), O_WRONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open-file-description write lock on the temporary marks it as held by a live writer, and
    // the whole-file write must leave it alone.
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    // Named with the ended child's id, so it counts as left behind by a writer that was killed
    // before its rename.
    const std::string stale = real + ".tmp-" + std::to_string(ended) + "-4";
    Put(stale, "partial");
    {
        WFile out;
        ASSERT_TRUE(out.OpenFile(link));
        out << "via writer";
    }
    ::close(held);
    // The stale temporary is gone and the held one is untouched. The new content went through the
    // link to real.ini.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(Contents(real), "via writer");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(running), "being written");
    fs::remove(running);
    // With the held file removed, only real.ini and its link remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
    EXPECT_TRUE(boxes.Boxes.empty());
}
