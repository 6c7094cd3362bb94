// The entries of the constraint library Ratio.so. Every constraint handed
// out is kept in the library's live list until it comes back; whatever is
// still alive when the library is unloaded is destroyed with it, because
// its code and virtual table go away with the library.

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "plugins/fitting/Ratioconstraint.h"

#define VELKOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<TBaseConstraint*>* LiveConstraints = nullptr;

// The dialog brings Qt in with this library. Qt cannot be unloaded cleanly
// (its static data and exit handlers outlive a dlclose), so once loaded it
// stays for the life of the process, even when this library goes away. In
// the program Qt is loaded anyway; this matters for a headless host.
void KeepQtLoaded()
{
    for (const char* name : {"libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6"})
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

__attribute__((constructor)) void AttachConstraintLibrary()
{
    if (LiveConstraints == nullptr) {
        KeepQtLoaded();
        LiveConstraints = new std::vector<TBaseConstraint*>;
    }
}

__attribute__((destructor)) void DetachConstraintLibrary()
{
    if (LiveConstraints == nullptr) return;
    // Taken out first, so that nothing a destructor does can reach the list.
    std::vector<TBaseConstraint*>* live = LiveConstraints;
    LiveConstraints = nullptr;
    for (TBaseConstraint* constraint : *live) delete constraint;
    delete live;
}

}  // namespace

VELKOR_EXPORT TBaseConstraint* GetConstraintPtr()
{
    AttachConstraintLibrary();
    auto constraint = std::make_unique<TRatioConstraint>();
    LiveConstraints->push_back(constraint.get());
    return constraint.release();
}

// 1 when the constraint was this library's and is destroyed; 0 for null or
// a pointer it did not hand out (or already took back): deleting such a
// pointer would free foreign or freed memory, so it is left alone.
VELKOR_EXPORT int FreeConstraintPtr(TBaseConstraint* constraint)
{
    if (constraint == nullptr || LiveConstraints == nullptr) return 0;
    auto it = std::find(LiveConstraints->begin(), LiveConstraints->end(), constraint);
    if (it == LiveConstraints->end()) return 0;
    LiveConstraints->erase(it);
    delete constraint;
    return 1;
}
