// A test method plug-in serving the criterion ids listed in PROBE_SERVES
// (a ','-separated text).
#include <string>

#include "experiment/fitcore/Basemethod.h"
#include "Probeplugin.h"

namespace {

class TProbeMethod : public TBaseMethod {
public:
    std::string GetType() const override { return PROBE_TYPE; }
    // Adds each piece of PROBE_SERVES between commas, empty pieces included: "a,,b" adds "a", ""
    // and "b", and an empty text adds a single empty id.
    void GetServedCriterions(rtl::TStringList* list) override
    {
        std::string served = PROBE_SERVES;
        std::size_t start = 0;
        while (start <= served.size()) {
            const std::size_t end = std::min(served.find(',', start), served.size());
            list->Add(served.substr(start, end - start));
            start = end + 1;
        }
    }
    // Fixed answers: derivatives up to the first order, and an iteration that always returns
    // false.
    int GetMaxNeededDerivativeOrder() override { return 1; }
    bool MethodIteration() override { return false; }
    void GetStandardErrors() override {}
};

}  // namespace

PROBE_EXPORT TBaseMethod* GetMethodPtr()
{
    return probe::Created<TBaseMethod>(new TProbeMethod);
}

PROBE_EXPORT int FreeMethodPtr(TBaseMethod* method)
{
    return probe::Free(method);
}
