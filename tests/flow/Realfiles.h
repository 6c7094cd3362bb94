#pragma once
// Fixture of the tests that read photon files recorded on real boards. The
// files live outside the repository, in ../shared/testdata beside the
// checkout. Without that folder one test, RealFiles.TestDataFolderIsPresent,
// fails with a message that names the folder expected, and every test that
// needs the files skips, so that the one cause is reported once (also when
// each test runs in its own process) instead of as one "Cannot open file"
// per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class TRealFilesTest : public ::testing::Test {
protected:
    // `folder`: the subfolder of the test data this group reads.
    static void RequireFolder(const std::string& folder)
    {
        if (std::filesystem::is_directory(folder)) return;
        GTEST_SKIP() << "No folder '" << folder << "': the failure of RealFiles.TestDataFolderIsPresent says why.";
    }
};
