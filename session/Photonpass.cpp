/*
 * Runs single counting passes over a calculator's reader. RunPass replaces the calculator's
 * characteristics by one named characteristic, gives it the interval and channels, and lets the
 * caller adjust it. It then routes the reader's progress to the caller while Calculate runs,
 * checks the errors and takes the result through a callback. TProgressRoute swaps the reader's
 * progress handler in and back by scope.
 */
#include "session/Photonpass.h"

#include <cmath>
#include <optional>
#include <utility>

#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "flow/Pointtotime.h"

TProgressRoute::TProgressRoute(TFlowSource& source, TFlowSource::TProgressHandler handler)
    : Source(source), Saved(std::move(source.OnProgress))
{
    Source.OnProgress = std::move(handler);
}

TProgressRoute::~TProgressRoute()
{
    Source.OnProgress = std::move(Saved);
}

namespace {

// Runs one pass of `calculator` with the characteristic `name` over the
// interval and channels; `setup` adjusts the characteristic before the pass.
TPhotonPassResult RunPass(TFlowCalculator* calculator, const std::string& name, double begin, double end,
                          const std::vector<int>& channels, const std::function<void(int)>& progress,
                          const std::function<void(TFlowCharacteristic&)>& setup,
                          const std::function<double(TFlowCharacteristic&)>& result)
{
    TPhotonPassResult outcome;
    // Without a calculator or a reader the result is Count 0 with no error.
    if (calculator == nullptr || calculator->GetFlowSource() == nullptr) return outcome;
    TFlowSource& source = *calculator->GetFlowSource();
    // Earlier characteristics are dropped, so the pass computes only this one.
    calculator->ClearCharacteristics();
    TFlowCharacteristic* characteristic = calculator->AddCharacteristic(name);
    if (characteristic == nullptr) return outcome;
    characteristic->AddInterval(begin, end);
    for (int channel : channels) characteristic->SelectChannel(channel, true);
    if (setup) setup(*characteristic);

    // The reader reports to the caller only for this pass.
    int last = -1;
    std::optional<TProgressRoute> route;
    if (progress) {
        progress(0);
        // Forwards each percentage once, only when it differs from the last one sent. It captures
        // locals by reference, which is why the route is reset right after Calculate.
        route.emplace(source, [&last, &progress](int percent) {
            if (percent != last) {
                last = percent;
                progress(percent);
            }
            return false;
        });
    }
    calculator->Calculate();
    route.reset();
    if (progress) progress(0);

    // The first error in state 2 wins, checked in the order calculator, reader, characteristic;
    // Count then stays 0.
    for (const TFCError* error : {&calculator->Error, &source.Error, &characteristic->Error})
        if (error->State == 2) {
            outcome.Error = error->Message;
            return outcome;
        }
    outcome.Count = result(*characteristic);
    return outcome;
}

}  // namespace

TPhotonPassResult CountPhotons(TFlowCalculator* calculator, double begin, double end, const std::vector<int>& channels,
                               const std::function<void(int)>& progress)
{
    return RunPass(calculator, "Flow events count", begin, end, channels, progress, nullptr,
                   [](TFlowCharacteristic& c) { return std::trunc(static_cast<TFlowEventsCount&>(c).Total); });
}

TPhotonPassResult CountPhotonWindows(TFlowCalculator* calculator, double begin, double end, int step, int width,
                                     const std::vector<int>& channels, const std::function<void(int)>& progress)
{
    return RunPass(
        calculator, "Flow point to time converter", begin, end, channels, progress,
        [step, width](TFlowCharacteristic& c) {
            auto& converter = static_cast<TFlowPointToTimeConverter&>(c);
            // Both are photon counts, taken from the caller as they are.
            converter.WindowStep = step;
            converter.WindowWidth = width;
        },
        [](TFlowCharacteristic& c) {
            return static_cast<double>(static_cast<TFlowPointToTimeConverter&>(c).GetWindowsCount());
        });
}
