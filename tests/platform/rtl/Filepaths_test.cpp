#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"

#include "Tempfolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace rtl;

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

    // Renaming over a folder fails: the error names the file and no temporary stays.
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
