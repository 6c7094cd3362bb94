#pragma once
// Fixture of the tests that read photon files recorded on real boards. The
// files live outside the repository, in ../shared/testdata beside the
// checkout (Testdata.h): without them every test of a group skips, with the
// one reason the test command counts.

#include <gtest/gtest.h>

#include <string>

#include "Testdata.h"

class TRealFilesTest : public ::testing::Test {
protected:
    // `folder`: the subfolder of the test data this group reads.
    static void RequireFolder(const std::string& folder) { SKIP_WITHOUT_TESTDATA(folder); }
};
