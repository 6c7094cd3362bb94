#include "rtl/Dynlib.h"

#include <gtest/gtest.h>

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
