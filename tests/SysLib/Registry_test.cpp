/*
 * Tests the registry helpers against the current user's store held in a fresh folder. Each helper
 * leaves its outcome in LibErrorState. The codes are 0 on success, 103 when the key is missing,
 * 104 when the value is missing, 105 when the value holds text, and 2 when the store cannot be
 * written. A value can be written only after CreateRegKey has made its key.
 */
#include "SysLib/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SysLib/Errors.h"
#include "Configfolder.h"

namespace fs = std::filesystem;

namespace {

// A nested path with backslash separators. No test creates it before its first call, so it starts
// absent.
const std::string SettingsKey = "Software\\Orvo\\Tesk Data Analyser\\Chart settings";

// Points the user's store at a fresh folder for the test's lifetime.
class RegistrySettings : public ::testing::Test {
protected:
    TConfigFolder folder;
    const rtl::TRegRoot root = rtl::TRegRoot::CurrentUser;
};

}  // namespace

TEST_F(RegistrySettings, WriteNeedsTheKeyThatCreateMakes)
{
    EXPECT_FALSE(WriteRegInteger(root, SettingsKey, "MarkerSize", 7));
    EXPECT_EQ(LibErrorState.Code, 103);
    EXPECT_EQ(LibErrorState.FunctionName, "WriteRegInteger");
    EXPECT_EQ(LibErrorState.Detail, SettingsKey);

    CreateRegKey(root, SettingsKey);
    EXPECT_EQ(LibErrorState.Code, 0);
    EXPECT_FALSE(RegValueExists(root, SettingsKey, "MarkerSize"));
    EXPECT_EQ(LibErrorState.Code, 0);

    // The smallest 32-bit int is written as -2147483647 - 1, because the literal 2147483648 does
    // not fit in an int before negation.
    EXPECT_TRUE(WriteRegInteger(root, SettingsKey, "MarkerSize", -2147483647 - 1));
    EXPECT_EQ(LibErrorState.Code, 0);
    EXPECT_TRUE(RegValueExists(root, SettingsKey, "MarkerSize"));
    EXPECT_EQ(ReadRegInteger(root, SettingsKey, "MarkerSize", 5), -2147483647 - 1);
    EXPECT_EQ(LibErrorState.Code, 0);
    // FunctionName is set on success as well.
    EXPECT_EQ(LibErrorState.FunctionName, "ReadRegInteger");
}

TEST_F(RegistrySettings, ReadFailuresGiveTheDefaultAndTheirCode)
{
    EXPECT_EQ(ReadRegInteger(root, SettingsKey, "MarkerSize", 5), 5);
    EXPECT_EQ(LibErrorState.Code, 103);
    EXPECT_FALSE(RegValueExists(root, SettingsKey, "MarkerSize"));
    EXPECT_EQ(LibErrorState.Code, 103);

    CreateRegKey(root, SettingsKey);
    EXPECT_EQ(ReadRegInteger(root, SettingsKey, "MarkerSize", 5), 5);
    EXPECT_EQ(LibErrorState.Code, 104);
    EXPECT_NE(LibErrorState.Detail.find("MarkerSize"), std::string::npos);

    ASSERT_TRUE(rtl::RegWriteText(root, SettingsKey, "Title", "big"));
    EXPECT_EQ(ReadRegInteger(root, SettingsKey, "Title", 5), 5);
    EXPECT_EQ(LibErrorState.Code, 105);
}

TEST_F(RegistrySettings, UnwritableStoreIsASystemFailure)
{
    // A plain file where the store's folder should be.
    const fs::path blocked = folder.File("blocked");
    {
        std::FILE* f = std::fopen(blocked.c_str(), "w");
        std::fclose(f);
    }
    // Points the config home at a plain file, so the store's folder cannot be created under it.
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    CreateRegKey(root, SettingsKey);
    EXPECT_EQ(LibErrorState.Code, 2);
    EXPECT_FALSE(LibErrorState.Detail.empty());
}
