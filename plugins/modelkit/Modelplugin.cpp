// The model plug-in frame shared by every model library (each library links
// its own copy, so each has its own live list and constraint loader).

#include "plugins/modelkit/Modelplugin.h"

#include <algorithm>

std::vector<TTheoreticalModel*>* LiveModels = nullptr;

void AttachModelLibrary()
{
    if (LiveModels != nullptr) return;
    LiveModels = new std::vector<TTheoreticalModel*>;
    GlobalConstraintsLoader = new TConstraintsLoader;
    // Models make and free a constraint for every fit ("Ratio"): its library
    // stays loaded instead of being loaded again each time.
    GlobalConstraintsLoader->KeepLibrariesLoaded = true;
    // Loading the library opens nothing more: the program probes every model
    // library to find one by name, and most never need a constraint. The
    // folder is scanned when a model first looks a constraint type up; a
    // missing or empty folder then leaves the table empty, and the model
    // reports the missing constraint type.
    GlobalConstraintsLoader->SetFolderOnDemand(FindLibFolder() + "Constraints/");
}

void FreeAllModels()
{
    if (LiveModels == nullptr) return;
    // Taken out first: a model's destructor must not find itself in the list.
    std::vector<TTheoreticalModel*>* models = LiveModels;
    LiveModels = nullptr;
    for (TTheoreticalModel* model : *models) delete model;
    delete models;
}

void DetachModelLibrary()
{
    if (LiveModels == nullptr) return;
    FreeAllModels();
    delete GlobalConstraintsLoader;
    GlobalConstraintsLoader = nullptr;
}

TTheoreticalModel* AddLiveModel(TTheoreticalModel* model)
{
    // A library linked into a program without the load notification (a
    // test) attaches on the first model it makes.
    AttachModelLibrary();
    LiveModels->push_back(model);
    return model;
}

int FreeLiveModel(TTheoreticalModel* model)
{
    // Only models this library made and has not yet freed: anything else
    // (a foreign or already freed pointer) is left alone.
    if (model == nullptr || LiveModels == nullptr) return 0;
    auto it = std::find(LiveModels->begin(), LiveModels->end(), model);
    if (it == LiveModels->end()) return 0;
    LiveModels->erase(it);
    delete model;
    return 0;
}
