#pragma once
// Windows counted in photons turned into time ranges: inside the selected
// intervals a new window opens every WindowStep selected photons and is
// complete when it holds WindowWidth photons. Windows never span two
// intervals.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "flow/Flowcharacteristic.h"

struct TFlowInterval {
    double begin = 0.0;  // seconds
    double end = 0.0;    // seconds
    int count = 0;       // photons collected
};

// "Flow point to time converter".
class TFlowPointToTimeConverter final : public TBatched<TFlowPointToTimeConverter> {
public:
    TFlowPointToTimeConverter();

    std::string& GetName(std::string& result) override;
    void ProcessEvent(const TFlowEvent& event) override;
    void BeforeCalculate(TFlowSource* source) override;
    void AfterCalculate() override {}

    // Completed windows of the last pass, in order of completion. An index
    // outside the list raises rtl::EListError.
    int GetWindowsCount() const { return static_cast<int>(Windows.size()); }
    double GetWindowBegin(int index) const;
    double GetWindowEnd(int index) const;

    int WindowStep = 1;   // photons from one window's start to the next, at least 1
    int WindowWidth = 1;  // photons per window, at least 1

private:
    // An open window and the value of Counted at which it is complete.
    struct TOpenWindow {
        TFlowInterval Window;
        long long CompleteAt = 0;
    };

    void OpenFirstWindow();
    void CompleteWindows(double seconds);

    std::vector<TFlowInterval> Windows;
    // Every open window sees the same photons and a newer one never holds
    // more than an older one, so windows complete oldest first: a queue
    // keyed by the completing photon costs O(1) per photon however many
    // windows are open.
    std::deque<TOpenWindow> OpenWindows;
    int PhotonCounter = 0;  // photons since the last window opened
    int IntervalIndex = 0;
    long long Counted = 0;  // photons counted in the current interval
    bool Ready = false;
};
