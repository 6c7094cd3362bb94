// The entries of the criterion library Kestrin.so. While the library is
// loaded it keeps its method loader, which offers the optimisation methods
// of Lib/Methods/ that serve "Kestrin"; every criterion handed out stays in
// the live list until it comes back, and whatever is still alive when the
// library is unloaded goes with it (its code and virtual table go too).

#include <algorithm>
#include <memory>
#include <vector>

#include "experiment/fitcore/Basemethod.h"
#include "plugins/fitting/Mlecriterion.h"
#include "experiment/fitcore/Pluginloaders.h"

#define VELKOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The id a method must list among the criteria it serves.
constexpr const char* CriterionLibraryId = "Kestrin";

std::vector<TBaseCriterion*>* LiveCriteria = nullptr;

__attribute__((constructor)) void AttachCriterionLibrary()
{
    if (LiveCriteria != nullptr) return;
    LiveCriteria = new std::vector<TBaseCriterion*>;
    auto loader = std::make_unique<TMethodsLoader>();
    loader->CriterionId = CriterionLibraryId;
    // Every criterion makes its method: the method library is found when the
    // first one is asked for and stays loaded while this library is.
    loader->KeepLibrariesLoaded = true;
    CriterionMethodsLoader = loader.release();
    CriterionMethodsLoader->SetFolderOnDemand(FindLibFolder() + "Methods/");
}

__attribute__((destructor)) void DetachCriterionLibrary()
{
    if (LiveCriteria == nullptr) return;
    // Taken out first, so that nothing a destructor does can reach the list.
    std::vector<TBaseCriterion*>* live = LiveCriteria;
    LiveCriteria = nullptr;
    for (TBaseCriterion* criterion : *live) delete criterion;
    delete live;
    delete CriterionMethodsLoader;
    CriterionMethodsLoader = nullptr;
}

}  // namespace

VELKOR_EXPORT TBaseCriterion* GetCriterionPtr()
{
    AttachCriterionLibrary();
    auto criterion = std::make_unique<TMLEMultiNomialCriterion>();
    LiveCriteria->push_back(criterion.get());
    return criterion.release();
}

// 1 when the criterion was this library's and is destroyed; 0 for null or a
// pointer it did not hand out (deleting that would free foreign memory).
VELKOR_EXPORT int FreeCriterionPtr(TBaseCriterion* criterion)
{
    if (criterion == nullptr || LiveCriteria == nullptr) return 0;
    auto it = std::find(LiveCriteria->begin(), LiveCriteria->end(), criterion);
    if (it == LiveCriteria->end()) return 0;
    LiveCriteria->erase(it);
    delete criterion;
    return 1;
}
