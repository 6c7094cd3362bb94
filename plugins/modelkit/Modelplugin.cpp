// The model plug-in frame shared by every model library (each library links
// its own copy, so each has its own live list and constraint loader).

#include "plugins/modelkit/Modelplugin.h"

#include <algorithm>
#include <memory>
#include <vector>

std::vector<std::unique_ptr<TTheoreticalModel>>* LiveModels = nullptr;

void AttachModelLibrary()
{
    if (LiveModels != nullptr) return;
    // Both are made before either is published: a library half attached
    // would make models without a constraint loader.
    auto models = std::make_unique<std::vector<std::unique_ptr<TTheoreticalModel>>>();
    auto constraints = std::make_unique<TConstraintsLoader>();
    // Models make and free a constraint for every fit ("Ratio"): its library
    // stays loaded instead of being loaded again each time.
    constraints->KeepLibrariesLoaded = true;
    // Loading the library opens nothing more: the program probes every model
    // library to find one by name, and most never need a constraint. The
    // folder is scanned when a model first looks a constraint type up; a
    // missing or empty folder then leaves the table empty, and the model
    // reports the missing constraint type.
    constraints->SetFolderOnDemand(FindLibFolder() + "Constraints/");
    LiveModels = models.release();
    GlobalConstraintsLoader = constraints.release();
}

void AttachModelLibraryOnLoad() noexcept
{
    try {
        AttachModelLibrary();
    } catch (...) {
        // An exception must not cross the dynamic loader; AddLiveModel
        // attaches again.
    }
}

void FreeAllModels()
{
    if (LiveModels == nullptr) return;
    // Taken out first: a model's destructor must not find itself in the list.
    const std::unique_ptr<std::vector<std::unique_ptr<TTheoreticalModel>>> models(LiveModels);
    LiveModels = nullptr;
    for (std::unique_ptr<TTheoreticalModel>& model : *models) model.reset();
}

void DetachModelLibrary()
{
    if (LiveModels == nullptr) return;
    FreeAllModels();
    delete GlobalConstraintsLoader;
    GlobalConstraintsLoader = nullptr;
}

TTheoreticalModel* AddLiveModel(std::unique_ptr<TTheoreticalModel> model)
{
    // A library linked into a program without the load notification (a
    // test), or one whose notification ran out of memory, attaches on the
    // first model it makes.
    AttachModelLibrary();
    LiveModels->push_back(std::move(model));
    return LiveModels->back().get();
}

int FreeLiveModel(TTheoreticalModel* model)
{
    // Only models this library made and has not yet freed: anything else
    // (a foreign or already freed pointer) is left alone.
    if (model == nullptr || LiveModels == nullptr) return 0;
    auto it = std::find_if(LiveModels->begin(), LiveModels->end(),
                           [model](const std::unique_ptr<TTheoreticalModel>& live) { return live.get() == model; });
    if (it == LiveModels->end()) return 0;
    // Out of the list before it is destroyed.
    const std::unique_ptr<TTheoreticalModel> freed = std::move(*it);
    LiveModels->erase(it);
    return 0;
}
