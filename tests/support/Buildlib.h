#pragma once
// The build's own plug-in tree (Lib/), where the tests that go through the
// real plug-ins load them from; VELKOR_BUILD_DIR is set for every test
// folder.

#include <filesystem>
#include <string>

inline const std::string BuildLib = std::string(VELKOR_BUILD_DIR) + "/Lib/";

// Whether the plug-in at this path below Lib/ has been built.
inline bool HasPlugin(const std::string& relativePath)
{
    return std::filesystem::exists(BuildLib + relativePath);
}
