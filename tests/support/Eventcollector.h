#pragma once
// The photons of a pass, as a calculator hands them to its characteristics.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flow/Flowcalculator.h"
#include "flow/Flowcharacteristic.h"

// Keeps every photon of a pass.
class TEventCollector final : public TFlowCharacteristic {
public:
    std::string& GetName(std::string& result) override { return result = "collector"; }
    void ProcessEvent(const TFlowEvent& event) override { Events.push_back(event); }
    void AfterCalculate() override {}
    std::vector<TFlowEvent> Events;
};

// One pass of a calculator over `source`; its photons in `events`. A failed
// pass is a fatal failure (call through ASSERT_NO_FATAL_FAILURE).
inline void CollectEvents(TFlowSource* source, std::vector<TFlowEvent>& events)
{
    TFlowCalculator collecting;
    collecting.SetFlowSource(source);
    auto* collector =
        static_cast<TEventCollector*>(collecting.AdoptCharacteristic(std::make_unique<TEventCollector>()));
    collecting.Calculate();
    ASSERT_EQ(collecting.FailureMessage(), "");
    events = std::move(collector->Events);
}
