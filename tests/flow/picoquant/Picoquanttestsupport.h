#pragma once
// Runs a PicoQuant reader over a file through a flow calculator and keeps
// what the calculator's characteristics would have seen.

#include <memory>
#include <string>
#include <vector>

#include "Flowcalculator.h"
#include "Flowcharacteristic.h"
#include "Picoquantfiles.h"
#include "Picoquantsource.h"

class TPicoQuantRecorder final : public TFlowCharacteristic {
public:
    std::string& GetName(std::string& result) override { return result = "Recorder"; }
    void ProcessEvent(const TFlowEvent& event) override { Events.push_back(event); }
    void AfterCalculate() override {}

    std::vector<TFlowEvent> Events;
};

struct TPicoQuantRun {
    std::vector<TFlowEvent> Events;
    int State = 0;
    std::string Message;
};

// Streams `reader` (file name already set) through a calculator.
inline TPicoQuantRun StreamReader(TPicoQuantFlowSource& reader)
{
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    auto* recorder = static_cast<TPicoQuantRecorder*>(
        calculator.AdoptCharacteristic(std::make_unique<TPicoQuantRecorder>()));
    calculator.Calculate();
    return {recorder->Events, reader.Error.State, reader.Error.Message};
}

inline TPicoQuantRun StreamFile(const std::string& path)
{
    TPicoQuantFlowSource reader;
    reader.SetFileName(path);
    return StreamReader(reader);
}

// Per-file fixtures in a temporary folder.
class PicoQuantFiles {
protected:
    std::string Write(const std::string& name, const picoquantfiles::TBytes& bytes)
    {
        return folder_.Write(name, bytes);
    }

    picoquantfiles::TTempFolder folder_;
};
