// The plug-in frame of a model library (Modelplugin.h): its two entries and
// its list of live models, on the test model built as a real plug-in.

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "Modelsupport.h"
#include "plugins/modelkit/Modelplugin.h"

namespace {

const std::string PluginPath = std::string(FRAMETEST_FOLDER) + "Frametest.so";

bool Loaded()
{
    void* handle = dlopen(PluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

using TCreate = TTheoreticalModel* (*)();
using TFree = int (*)(TTheoreticalModel*);

}  // namespace

TEST(ModelPluginFrame, CreatingAndFreeingThroughTheLoaderLeavesTheLibraryUnloaded)
{
    ASSERT_FALSE(Loaded());
    TModelsLoader loader;
    loader.SetFolder(FRAMETEST_FOLDER);
    EXPECT_FALSE(Loaded());  // the scan loads it once and lets it go
    TTheoreticalModel* first = loader.CreateObject("Frametest");
    TTheoreticalModel* second = loader.CreateObject("Frametest");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Loaded());
    loader.FreeObject(first);
    EXPECT_TRUE(Loaded());
    loader.FreeObject(second);
    EXPECT_FALSE(Loaded());
}

TEST(ModelPluginFrame, UnloadingDestroysLiveModelsAndForeignPointersAreIgnored)
{
    void* library = dlopen(PluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<TCreate>(dlsym(library, "GetTheorModelPtr"));
    auto free = reinterpret_cast<TFree>(dlsym(library, "FreeTheorModelPtr"));
    ASSERT_TRUE(create != nullptr && free != nullptr);

    // Each model's destruction shows in its data set, which it detaches.
    std::vector<std::unique_ptr<TFluorDataSet>> dataSets;
    for (int i = 0; i < 3; ++i) {
        dataSets.push_back(MakeDataSet({}, 8));
        create()->AddDataSet(dataSets.back().get());
    }
    auto foreignData = MakeDataSet({}, 8);
    TFrameTestModel foreign;
    foreign.AddDataSet(foreignData.get());
    free(&foreign);
    free(nullptr);
    EXPECT_EQ(foreignData->Model, &foreign);
    TTheoreticalModel* freed = dataSets[0]->Model;
    free(freed);
    EXPECT_EQ(dataSets[0]->Model, nullptr);
    free(freed);  // already gone: ignored
    EXPECT_NE(dataSets[1]->Model, nullptr);

    dlclose(library);
    EXPECT_FALSE(Loaded());
    for (const auto& ds : dataSets) EXPECT_EQ(ds->Model, nullptr);
    EXPECT_EQ(foreignData->Model, &foreign);
}
