#include "rtl/Dynlib.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace rtl;

TEST(Dynlib, LoadFindFree)
{
    const std::string path = RTL_TINYLIB_PATH;
    ASSERT_FALSE(IsLibraryLoaded(path));

    TLibHandle first = LoadLibrary(path);
    ASSERT_NE(first, nullptr) << LastLibraryError();
    EXPECT_TRUE(IsLibraryLoaded(path));
    EXPECT_TRUE(IsLibraryLoaded(path));  // asking takes no lasting reference

    using TAnswer = int (*)();
    auto answer = reinterpret_cast<TAnswer>(GetProcAddress(first, "TinyAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(first, "NoSuchEntry"), nullptr);

    // Two loads need two frees.
    TLibHandle second = LoadLibrary(path);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_TRUE(IsLibraryLoaded(path));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_FALSE(IsLibraryLoaded(path));
}

TEST(Dynlib, MissingLibrary)
{
    EXPECT_EQ(LoadLibrary("/no/such/library.so"), nullptr);
    EXPECT_NE(LastLibraryError().find("/no/such/library.so"), std::string::npos) << LastLibraryError();
    EXPECT_FALSE(IsLibraryLoaded("/no/such/library.so"));
    EXPECT_EQ(GetProcAddress(nullptr, "TinyAnswer"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

// The failure text is the calling thread's own, as the loader gave it: after
// a failed load and a missing entry, untouched by another thread's failure,
// and an overlong one keeps the path's start and the reason at its end.
TEST(Dynlib, FailureTextsAreTheThreadsOwn)
{
    const std::string missing = "/no/such/folder/library.so";
    ASSERT_EQ(LoadLibrary(missing), nullptr);
    const std::string text = LastLibraryError();
    ASSERT_EQ(text.rfind(missing + ": ", 0), 0u) << text;
    const std::string reason = text.substr(missing.size());

    TLibHandle library = LoadLibrary(RTL_TINYLIB_PATH);
    ASSERT_NE(library, nullptr) << LastLibraryError();
    EXPECT_EQ(GetProcAddress(library, "NoSuchEntry"), nullptr);
    EXPECT_NE(LastLibraryError().find("NoSuchEntry"), std::string::npos) << LastLibraryError();

    std::string before;
    std::string onThread;
    std::thread other([&] {
        before = LastLibraryError();
        LoadLibrary("/elsewhere/other.so");
        onThread = LastLibraryError();
    });
    other.join();
    EXPECT_EQ(before, "");
    EXPECT_NE(onThread.find("/elsewhere/other.so"), std::string::npos) << onThread;
    EXPECT_NE(LastLibraryError().find("NoSuchEntry"), std::string::npos) << LastLibraryError();
    EXPECT_TRUE(FreeLibrary(library));

    // Folders of 200 characters, well under the system's limits on a name
    // and a path, but longer than the text keeps.
    std::string deep = "/no";
    for (int i = 0; i < 8; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
    deep += "/library.so";
    ASSERT_EQ(LoadLibrary(deep), nullptr);
    const std::string cut = LastLibraryError();
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.substr(0, 300), deep.substr(0, 300));
    EXPECT_NE(cut.find(" ... "), std::string::npos);
    ASSERT_GE(cut.size(), reason.size());
    EXPECT_EQ(cut.substr(cut.size() - reason.size()), reason) << cut;
    EXPECT_EQ(cut.substr(cut.size() - reason.size() - 30, 30), deep.substr(deep.size() - 30)) << cut;
}
