#pragma once
// The frame every model plug-in carries besides its model class: the two
// entries the program's model loader calls, the list of live models that the
// library destroys when it is unloaded, and the library's constraint loader,
// which scans the constraint folder when a model first looks a constraint up.
//
// A model plug-in defines its model class and then, in one source file:
//
//     VELKOR_MODEL_PLUGIN(TMyModel)

#include <memory>
#include <vector>

#include "framework/Baseconstraint.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"

// Every model made by GetTheorModelPtr and not yet freed, owned by the
// library; null while the library is not attached.
extern std::vector<std::unique_ptr<TTheoreticalModel>>* LiveModels;

// Library load: creates the live list and the constraint loader over
// FindLibFolder() + "Constraints/", scanned at the first lookup. Does nothing
// when already attached; when it cannot make both, it makes neither and
// raises.
void AttachModelLibrary();
// The same for the library's load notification, which nothing may leave by
// an exception: without memory for them, the first model makes the list and
// the loader.
void AttachModelLibraryOnLoad() noexcept;
// Library unload: FreeAllModels, then the constraint loader.
void DetachModelLibrary();
// Destroys every model still alive, then the list itself.
void FreeAllModels();
// The bodies of the two entries. A model the list has no room for is
// destroyed again and the failure raised.
TTheoreticalModel* AddLiveModel(std::unique_ptr<TTheoreticalModel> model);
int FreeLiveModel(TTheoreticalModel* model);

#define VELKOR_MODEL_EXPORT extern "C" __attribute__((visibility("default")))

#define VELKOR_MODEL_PLUGIN(ModelClass)                                  \
    VELKOR_MODEL_EXPORT TTheoreticalModel* GetTheorModelPtr()            \
    {                                                                    \
        return AddLiveModel(std::make_unique<ModelClass>());             \
    }                                                                    \
    VELKOR_MODEL_EXPORT int FreeTheorModelPtr(TTheoreticalModel* model)  \
    {                                                                    \
        return FreeLiveModel(model);                                     \
    }                                                                    \
    __attribute__((constructor)) static void VelkorModelLibraryLoaded()  \
    {                                                                    \
        AttachModelLibraryOnLoad();                                      \
    }                                                                    \
    __attribute__((destructor)) static void VelkorModelLibraryUnloaded() \
    {                                                                    \
        DetachModelLibrary();                                            \
    }
