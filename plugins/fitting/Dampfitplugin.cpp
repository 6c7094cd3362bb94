// The entries of the method library Dampfit.so. Every method handed out
// stays in the live list until it comes back; whatever is still alive when
// the library is unloaded goes with it.

#include <algorithm>
#include <memory>
#include <vector>

#include "plugins/fitting/Dampfit.h"

#define VELKOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<TBaseMethod*>* LiveMethods = nullptr;

__attribute__((constructor)) void AttachMethodLibrary()
{
    if (LiveMethods == nullptr) LiveMethods = new std::vector<TBaseMethod*>;
}

__attribute__((destructor)) void DetachMethodLibrary()
{
    if (LiveMethods == nullptr) return;
    std::vector<TBaseMethod*>* live = LiveMethods;
    LiveMethods = nullptr;
    for (TBaseMethod* method : *live) delete method;
    delete live;
}

}  // namespace

VELKOR_EXPORT TBaseMethod* GetMethodPtr()
{
    AttachMethodLibrary();
    auto method = std::make_unique<TDampfitMethod>();
    LiveMethods->push_back(method.get());
    return method.release();
}

// 1 when the method was this library's and is destroyed; 0 for null or a
// pointer it did not hand out.
VELKOR_EXPORT int FreeMethodPtr(TBaseMethod* method)
{
    if (method == nullptr || LiveMethods == nullptr) return 0;
    auto it = std::find(LiveMethods->begin(), LiveMethods->end(), method);
    if (it == LiveMethods->end()) return 0;
    LiveMethods->erase(it);
    delete method;
    return 1;
}
