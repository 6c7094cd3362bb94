#pragma once
// A reader's progress hook for the length of one pass: the window's handler
// goes in, and the one it replaced comes back on every way out, so that a
// pass that raises never leaves the reader calling into a window that is gone.

#include <utility>

#include "flow/Flowsource.h"

namespace views {

class TProgressHookScope {
public:
    TProgressHookScope(TFlowSource& source, TFlowSource::TProgressHandler handler)
        : Source(source), Saved(std::move(source.OnProgress))
    {
        Source.OnProgress = std::move(handler);
    }
    ~TProgressHookScope() { Source.OnProgress = std::move(Saved); }
    TProgressHookScope(const TProgressHookScope&) = delete;
    TProgressHookScope& operator=(const TProgressHookScope&) = delete;

private:
    TFlowSource& Source;
    TFlowSource::TProgressHandler Saved;
};

}  // namespace views
