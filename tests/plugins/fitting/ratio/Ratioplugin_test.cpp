// The plug-in as the models use it: Ratio.so from the build's library tree,
// through the real constraint loader, in a process without a display.

#include <gtest/gtest.h>

#include <string>

#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "Messagerecorder.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "Ratiofixture.h"
#include "rtl/Dynlib.h"

namespace {

const std::string Folder = std::string(VELKOR_BUILD_DIR) + "/Lib/Constraints/";
const std::string Library = Folder + "Ratio.so";

// Stands in for the model a constraint invalidates; it also shows when a
// constraint it is linked to has been destroyed (the link goes with it).
class TWatcher : public TBaseObject {
public:
    std::string GetName() const override { return "watcher"; }
};

using TCreate = TBaseConstraint* (*)();
using TFree = int (*)(TBaseConstraint*);

class RatioPluginTest : public ::testing::Test {
protected:
    TMessageRecorder messages_;
};

TEST_F(RatioPluginTest, LoadsThroughTheConstraintLoaderAndUnloadsWhenTheLastConstraintIsFreed)
{
    ASSERT_FALSE(rtl::IsLibraryLoaded(Library));
    TConstraintsLoader loader;
    loader.SetFolder(Folder);
    ASSERT_GE(loader.IndexOfType("Ratio"), 0);
    EXPECT_EQ(loader.Files.Strings(loader.IndexOfType("Ratio")), Library);
    // The scan's probe object went back to the library, which is unloaded again.
    EXPECT_FALSE(rtl::IsLibraryLoaded(Library));

    TBaseConstraint* first = loader.CreateObject("ratio");  // type names ignore letter case
    TBaseConstraint* second = loader.CreateObject("Ratio");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(rtl::IsLibraryLoaded(Library));
    EXPECT_EQ(first->GetType(), "Ratio");
    EXPECT_EQ(first->GetName(), "Ratio");

    loader.FreeObject(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(rtl::IsLibraryLoaded(Library));
    loader.FreeObject(second);
    EXPECT_FALSE(rtl::IsLibraryLoaded(Library));
    EXPECT_EQ(loader.LiveObjectsCount(), 0);
    EXPECT_TRUE(messages_.Boxes.empty());
}

// Everything a model does with its constraint goes through the base class:
// the parameter list, storage, Check.
TEST_F(RatioPluginTest, ALoadedConstraintIsConfiguredThroughStorageAndChecksWithoutADisplay)
{
    TLoadedRatio ratio(Folder);
    TConstraintsLoader& loader = ratio.Loader;
    TBaseConstraint* constraint = ratio.Constraint;
    ASSERT_NE(constraint, nullptr);
    TDBInfoNode* settings = ratio.Node.SubNode(0);
    EXPECT_EQ(settings->Value("Operation"), "LessThan");
    EXPECT_EQ(settings->Value("RightSideValue"), "0");
    EXPECT_EQ(settings->Value("List1"), "");
    settings->SetValue("RightSideValue", "1");
    settings->SetValue("List1", "F2\r\nF3\r\n");
    constraint->LoadFromDataBase(&ratio.Node);

    const double inside[4] = {1, 0.25, 0.5, -0.5};
    const double outside[4] = {1, 0.5, 0.75, -0.5};
    bool flags[4] = {true, true, true, true};
    constraint->Check(flags, inside);
    EXPECT_TRUE(flags[0] && flags[1] && flags[2] && flags[3]);
    constraint->Check(flags, outside);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_FALSE(flags[2]);
    EXPECT_TRUE(flags[3]);

    constraint->Parameters = nullptr;
    loader.FreeObject(constraint);
    EXPECT_FALSE(rtl::IsLibraryLoaded(Library));
}

TEST_F(RatioPluginTest, UnloadingDestroysTheConstraintsStillAliveAndFreeRefusesForeignPointers)
{
    rtl::TLibHandle library = rtl::LoadLibrary(Library);
    ASSERT_NE(library, nullptr) << rtl::LastLibraryError();
    auto create = reinterpret_cast<TCreate>(rtl::GetProcAddress(library, "GetConstraintPtr"));
    auto destroy = reinterpret_cast<TFree>(rtl::GetProcAddress(library, "FreeConstraintPtr"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    // Only the two entries are exported.
    EXPECT_EQ(rtl::GetProcAddress(library, "_ZN16TRatioConstraint5CheckEPbPKd"), nullptr);

    TWatcher watcher;
    TBaseConstraint* kept = create();
    TBaseConstraint* returned = create();
    watcher.AddInvalidateLink(kept);
    watcher.AddInvalidateLink(returned);
    ASSERT_EQ(watcher.InvalidateLinks().size(), 2u);

    EXPECT_EQ(destroy(returned), 1);
    EXPECT_EQ(watcher.InvalidateLinks().size(), 1u);
    // Already taken back, null, or never handed out: left alone.
    EXPECT_EQ(destroy(returned), 0);
    EXPECT_EQ(destroy(nullptr), 0);
    TWatcher foreign;
    EXPECT_EQ(destroy(reinterpret_cast<TBaseConstraint*>(&foreign)), 0);
    EXPECT_EQ(foreign.GetName(), "watcher");

    // The library's last load goes: the constraint still alive goes with it.
    rtl::FreeLibrary(library);
    EXPECT_FALSE(rtl::IsLibraryLoaded(Library));
    EXPECT_TRUE(watcher.InvalidateLinks().empty());
}

}  // namespace
