#include "flow/Pointtotime.h"

#include <exception>

#include "rtl/Exceptions.h"

TFlowPointToTimeConverter::TFlowPointToTimeConverter()
{
    Error.Set(0, "", "TFlowPointToTimeConverter::TFlowPointToTimeConverter");
}

std::string& TFlowPointToTimeConverter::GetName(std::string& result)
{
    return result = "Flow point to time converter";
}

double TFlowPointToTimeConverter::GetWindowBegin(int index) const
{
    if (index < 0 || index >= GetWindowsCount()) throw rtl::EListError(index);
    return Windows[static_cast<std::size_t>(index)].begin;
}

double TFlowPointToTimeConverter::GetWindowEnd(int index) const
{
    if (index < 0 || index >= GetWindowsCount()) throw rtl::EListError(index);
    return Windows[static_cast<std::size_t>(index)].end;
}

void TFlowPointToTimeConverter::OpenFirstWindow()
{
    // The first window of an interval begins at the interval's begin and
    // holds no photon yet.
    OpenWindows.clear();
    PhotonCounter = 0;
    Counted = 0;
    TOpenWindow first;
    first.Window = {Intervals[static_cast<std::size_t>(IntervalIndex)].begin, 0.0, 0};
    first.CompleteAt = WindowWidth;
    OpenWindows.push_back(first);
}

void TFlowPointToTimeConverter::BeforeCalculate(TFlowSource* source)
{
    static const char* const place = "TFlowPointToTimeConverter::BeforeCalculate";
    Ready = false;
    // A pass that cannot run reports no window, not those of the pass before.
    Windows.clear();
    OpenWindows.clear();
    TFlowCharacteristic::BeforeCalculate(source);
    if (Error.State == 2) return;
    if (WindowStep < 1) {
        Error.Set(2, "WindowStep must be >=1.", place);
        return;
    }
    if (WindowWidth < 1) {
        Error.Set(2, "WindowWidth must be >=1.", place);
        return;
    }
    IntervalIndex = 0;
    if (Intervals.empty()) {
        Error.Set(2, "No time interval is selected.", place);
        return;
    }
    try {
        OpenFirstWindow();
    } catch (const std::exception& error) {
        KeepError(error, place);
        return;
    }
    Ready = true;
}

void TFlowPointToTimeConverter::CompleteWindows(double seconds)
{
    while (!OpenWindows.empty() && OpenWindows.front().CompleteAt <= Counted) {
        TFlowInterval window = OpenWindows.front().Window;
        window.end = seconds;
        window.count = WindowWidth;
        Windows.push_back(window);
        OpenWindows.pop_front();
    }
}

void TFlowPointToTimeConverter::ProcessEvent(const TFlowEvent& event)
{
    if (!Ready || !IsChannelSelected(event.Channel)) return;
    const double t = event.Time;
    const SInterval& current = MacroIntervals[static_cast<std::size_t>(IntervalIndex)];
    if (current.begin <= t && t <= current.end) {
        const double seconds = t * FlowSource->MTClock;
        ++PhotonCounter;
        ++Counted;
        CompleteWindows(seconds);
        if (PhotonCounter == WindowStep) {
            // A window opened on a photon counts that photon as its first;
            // with WindowWidth 1 it is complete at once.
            TOpenWindow opened;
            opened.Window = {seconds, 0.0, 1};
            opened.CompleteAt = Counted + WindowWidth - 1;
            OpenWindows.push_back(opened);
            PhotonCounter = 0;
            CompleteWindows(seconds);
        }
        return;
    }
    // Only the interval after the current one is tested; a photon there opens
    // it but is not counted in it.
    const std::size_t next = static_cast<std::size_t>(IntervalIndex) + 1;
    if (next < MacroIntervals.size() && MacroIntervals[next].begin <= t && t <= MacroIntervals[next].end) {
        ++IntervalIndex;
        OpenFirstWindow();
    }
}
