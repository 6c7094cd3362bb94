#pragma once
// The photon files recorded on real boards are not part of the repository:
// the tests that read them expect them in ../shared/testdata beside the
// checkout (VELKOR_TESTDATA_DIR, set by the build), or in the folder the
// environment variable VELKOR_TESTDATA names for a run. Without them each
// such test skips with a reason that begins with NoTestData, which the test
// command counts in its closing lines. Only a run that must not pass on
// skips (CI) sets VELKOR_REQUIRE_TESTDATA=1: then
// RealFiles.TestDataFolderIsPresent fails and names the folder expected.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testdata {

// The start of every skip for want of the sample files.
inline constexpr const char* NoTestData = "no sample photon file: ";

// The folder of the test data: VELKOR_TESTDATA when set (a run without the
// sample files points it at an empty folder), else the build's.
inline std::string Folder()
{
    const char* value = std::getenv("VELKOR_TESTDATA");
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(VELKOR_TESTDATA_DIR);
}

// A file or folder of the test data, by its path inside it ("spc/x.spc").
inline std::string Path(const std::string& inside)
{
    return Folder() + "/" + inside;
}

// Whether this run must have the sample files.
inline bool Required()
{
    const char* value = std::getenv("VELKOR_REQUIRE_TESTDATA");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

}  // namespace testdata

// Skips the running test (from its body or its fixture's SetUp) when the
// file or folder `path` of the test data is missing.
#define SKIP_WITHOUT_TESTDATA(path)                                                                                   \
    do {                                                                                                              \
        const std::string velkorTestDataPath = (path);                                                                \
        if (!std::filesystem::exists(velkorTestDataPath)) GTEST_SKIP() << testdata::NoTestData << velkorTestDataPath; \
    } while (false)
