// The characteristics a flow calculator creates by name. Each kind adds one
// line to the table.

#include <memory>
#include <string>
#include <type_traits>

#include "flow/Flowcalculator.h"
#include "flow/Flowcorrelation.h"
#include "flow/Flowdecay.h"
#include "flow/Flowiatd.h"
#include "flow/Flowintensity.h"
#include "flow/Pointtotime.h"

namespace {

template <class TKind>
std::unique_ptr<TFlowCharacteristic> Make()
{
    // Every kind the calculator creates runs its own event step over a
    // batch; a kind that does not come from TBatched would silently fall
    // back to a virtual call per photon.
    static_assert(std::is_same_v<typename TKind::TBatchedKind, TKind>,
                  "a characteristic kind derives from TBatched<itself, its base>");
    return std::make_unique<TKind>();
}

struct TCharacteristicKind {
    const char* Name;
    std::unique_ptr<TFlowCharacteristic> (*Create)();
};

const TCharacteristicKind kKinds[] = {
    {"Intensity", Make<TFlowIntensity>},
    {"Tesk fluorescence decay", Make<TTeskFluorescenceDecay>},
    {"Tesk anisotropy", Make<TTeskAnisotropy>},
    {"Tesk total fluorescence decay", Make<TTeskTotalFluorescenceDecay>},
    {"Autocorrelation", Make<TFlowAutocorrelation>},
    {"Crosscorrelation", Make<TFlowCrosscorrelation>},
    {"Flow point to time converter", Make<TFlowPointToTimeConverter>},
    {"Flow events count", Make<TFlowEventsCount>},
    {"dT intensity", Make<TDTIntensity>},
    {"IATD", Make<TTesk_IATD>},
};

}  // namespace

std::unique_ptr<TFlowCharacteristic> CreateCharacteristic(const std::string& name)
{
    // Exact comparison: a name that differs only in letter case is unknown.
    for (const TCharacteristicKind& kind : kKinds)
        if (name == kind.Name) return kind.Create();
    return nullptr;
}
