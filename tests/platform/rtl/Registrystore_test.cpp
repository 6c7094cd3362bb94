/*
 * Tests a file-backed store of keys and typed values for two roots. Each root is its own file in a
 * subfolder of the configuration folder: XDG_CONFIG_HOME, or HOME/.config when that is empty. Keys
 * are backslash paths, and key and value names match without regard to case. Writes need an
 * existing key, and creating a key also creates its parents. Each test gets its own folder through
 * the fixture, damaged lines in a store are dropped one at a time, and a store that cannot be read
 * is left untouched.
 */
#include "rtl/Filepaths.h"
#include "rtl/Registrystore.h"

#include "Configfolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rtl;

namespace {

// Points the store at a fresh configuration folder for one test.
class RegistryStore : public ::testing::Test {
protected:
    // ASSERT_TRUE here ends only this helper, not the calling test, and the store's error text is
    // streamed on failure.
    void CreateKey(const std::string& key)
    {
        std::string error;
        ASSERT_TRUE(RegCreateKey(TRegRoot::CurrentUser, key, error)) << error;
    }

    // A four-level key with spaces, shared by several tests.
    const std::string key_ = "Software\\Orvo\\Tesk Data Analyser\\Chart settings";
    TConfigFolder folder_;
};

}  // namespace

TEST_F(RegistryStore, FileLocations)
{
    EXPECT_EQ(RegistryStoreFile(TRegRoot::CurrentUser), folder_.Path() + "/Velkor/registry");
    EXPECT_EQ(RegistryStoreFile(TRegRoot::LocalMachine), folder_.Path() + "/Velkor/registry-machine");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(RegistryStoreFile(TRegRoot::CurrentUser), std::string(home) + "/.config/Velkor/registry");
}

TEST_F(RegistryStore, MissingStoreReadsEmpty)
{
    EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, key_));
    EXPECT_FALSE(RegReadInteger(TRegRoot::CurrentUser, key_, "Width"));
    EXPECT_FALSE(RegValueType(TRegRoot::CurrentUser, key_, "Width"));
    // A write under a key that does not exist fails, and none of these calls creates the store
    // file.
    EXPECT_FALSE(RegWriteInteger(TRegRoot::CurrentUser, key_, "Width", 1));  // no key, no write
    EXPECT_FALSE(RegDeleteKey(TRegRoot::CurrentUser, key_));
    EXPECT_FALSE(FileExists(RegistryStoreFile(TRegRoot::CurrentUser)));
}

TEST_F(RegistryStore, CreateWriteReadAcrossCase)
{
    CreateKey(key_);
    // Parent keys exist once a child is created, and leading or trailing backslashes are ignored.
    EXPECT_TRUE(RegKeyExists(TRegRoot::CurrentUser, "software\\ORVO"));  // parents too
    EXPECT_TRUE(RegKeyExists(TRegRoot::CurrentUser, "\\" + key_ + "\\"));
    EXPECT_FALSE(RegKeyExists(TRegRoot::LocalMachine, key_));

    // The text holds CR LF, '=', brackets, '%' and a backslash, which the store file uses for its
    // own structure, so storing it must escape them.
    const std::string awkward = "line 1\r\nline=2 [x] 100% \\ end";
    ASSERT_TRUE(RegWriteInteger(TRegRoot::CurrentUser, key_, "Width", -123456));
    ASSERT_TRUE(RegWriteText(TRegRoot::CurrentUser, key_, "Title=[odd]", awkward));
    ASSERT_TRUE(RegWriteText(TRegRoot::CurrentUser, key_, "Empty", ""));

    const std::string upper = "SOFTWARE\\orvo\\TESK DATA ANALYSER\\chart SETTINGS";
    EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, upper, "WIDTH"), -123456);
    EXPECT_EQ(RegReadText(TRegRoot::CurrentUser, upper, "title=[ODD]"), awkward);
    EXPECT_EQ(RegReadText(TRegRoot::CurrentUser, upper, "Empty"), "");
    EXPECT_EQ(RegValueType(TRegRoot::CurrentUser, key_, "Width"), TRegValueType::Integer);
    EXPECT_EQ(RegValueType(TRegRoot::CurrentUser, key_, "Empty"), TRegValueType::Text);
    // A value of the other type is not read.
    EXPECT_FALSE(RegReadText(TRegRoot::CurrentUser, key_, "Width"));
    EXPECT_FALSE(RegReadInteger(TRegRoot::CurrentUser, key_, "Empty"));

    // Rewriting a value replaces it, type included.
    ASSERT_TRUE(RegWriteText(TRegRoot::CurrentUser, key_, "width", "wide"));
    EXPECT_EQ(RegValueType(TRegRoot::CurrentUser, key_, "Width"), TRegValueType::Text);
    EXPECT_EQ(RegReadText(TRegRoot::CurrentUser, key_, "Width"), "wide");

    // Creating an existing key keeps its values.
    CreateKey(upper);
    EXPECT_EQ(RegReadText(TRegRoot::CurrentUser, key_, "Width"), "wide");
    // Only the current-user file is written; the machine file is never created.
    EXPECT_EQ(ListFiles(folder_.Path() + "/Velkor", "*"), (std::vector<std::string>{"registry"}));
}

TEST_F(RegistryStore, DeleteKeyTakesSubkeys)
{
    CreateKey("Software\\Orvo\\A\\Deep");
    CreateKey("Software\\Orvo\\AB");
    // Deletion takes the whole subtree. "AB" survives although its name starts with "A", so
    // matching is by whole key segments.
    EXPECT_TRUE(RegDeleteKey(TRegRoot::CurrentUser, "software\\orvo\\a"));
    EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, "Software\\Orvo\\A\\Deep"));
    EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, "Software\\Orvo\\A"));
    EXPECT_TRUE(RegKeyExists(TRegRoot::CurrentUser, "Software\\Orvo\\AB"));
}

TEST_F(RegistryStore, CorruptFileLosesOnlyBadLines)
{
    const std::string store = RegistryStoreFile(TRegRoot::CurrentUser);
    std::string error;
    ASSERT_TRUE(RegCreateKey(TRegRoot::CurrentUser, "Good", error)) << error;
    // Bad lines include a value before any section, an overflowing integer, a hex integer,
    // trailing junk, an unknown type tag, bad '%' escapes, an unclosed section, which also loses
    // the values after it, an empty section name, non-text bytes and a final line without a
    // newline. The CR before LF is dropped.
    WriteFileAtomically(store,
                        "garbage without structure\n"
                        "Orphan=i:1\n"
                        "[Good]\n"
                        "Kept=i:7\n"
                        "Big=i:99999999999\n"
                        "Hex=i:$10\n"
                        "Word=i:12x\n"
                        "Unknown=q:1\n"
                        "Bad%Z1=s:x\n"
                        "BadText=s:50%\n"
                        "Text=s:ok%0Anext\r\n"
                        "[Broken\n"
                        "AfterBroken=i:3\n"
                        "[]\n"
                        "\x01\x02\xff=\n"
                        "Trunc");
    EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, "Good", "Kept"), 7);
    EXPECT_EQ(RegReadText(TRegRoot::CurrentUser, "Good", "Text"), "ok\nnext");
    for (const char* name : {"Orphan", "Big", "Hex", "Word", "Unknown", "BadText", "AfterBroken", "Trunc"})
        EXPECT_FALSE(RegValueType(TRegRoot::CurrentUser, "Good", name)) << name;
    EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, "Broken"));
    EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, ""));

    // Writing through a damaged store keeps what could be read.
    ASSERT_TRUE(RegWriteInteger(TRegRoot::CurrentUser, "Good", "New", 1));
    EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, "Good", "Kept"), 7);
    EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, "Good", "New"), 1);

    // A store with no readable line holds no keys.
    WriteFileAtomically(store, std::string("\0\0\0[\xff", 5));
    EXPECT_FALSE(RegKeyExists(TRegRoot::CurrentUser, "Good"));
}

TEST_F(RegistryStore, UnwritableStoreReportsError)
{
    // A file where the store's folder should be.
    ::setenv("XDG_CONFIG_HOME", folder_.File("plain-file").c_str(), 1);
    WriteFileAtomically(folder_.File("plain-file"), "x");
    std::string error;
    EXPECT_FALSE(RegCreateKey(TRegRoot::CurrentUser, "Software", error));
    EXPECT_NE(error.find("plain-file"), std::string::npos) << error;
    EXPECT_FALSE(RegCreateKey(TRegRoot::CurrentUser, "\\\\", error));
}

TEST_F(RegistryStore, UnreadableStoreIsNeverReplaced)
{
    // Root reads the file whatever its mode, so the test would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    CreateKey(key_);
    ASSERT_TRUE(RegWriteInteger(TRegRoot::CurrentUser, key_, "Kept", 7));
    const std::string store = RegistryStoreFile(TRegRoot::CurrentUser);
    // Owner write-only: the store exists but cannot be read. A create must fail with "Cannot read"
    // rather than writing a new store, and restoring the mode shows that Kept survived.
    ASSERT_EQ(::chmod(store.c_str(), 0200), 0);
    std::string error;
    EXPECT_FALSE(RegCreateKey(TRegRoot::CurrentUser, "Software\\Other", error));
    EXPECT_NE(error.find("Cannot read"), std::string::npos) << error;
    ASSERT_EQ(::chmod(store.c_str(), 0600), 0);
    EXPECT_EQ(RegReadInteger(TRegRoot::CurrentUser, key_, "Kept"), 7);
}
