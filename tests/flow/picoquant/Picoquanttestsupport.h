#pragma once
// Runs a PicoQuant reader over a file through a flow calculator and keeps
// what the calculator's characteristics would have seen.

#include <string>
#include <utility>
#include <vector>

#include "../Flowtestsupport.h"
#include "Picoquantfiles.h"
#include "flow/Picoquantsource.h"
#include "Tempfolder.h"

struct TPicoQuantRun {
    std::vector<TFlowEvent> Events;
    int State = 0;
    std::string Message;
};

// Streams `reader` (file name already set) through a calculator.
inline TPicoQuantRun StreamReader(TPicoQuantFlowSource& reader)
{
    std::vector<TFlowEvent> events = StreamEvents(reader);
    return {std::move(events), reader.Error.State, reader.Error.Message};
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
    // Writes `bytes` into the folder under `name`; returns the full path.
    std::string Write(const std::string& name, const picoquantfiles::TBytes& bytes)
    {
        const std::string path = folder_.File(name);
        picoquantfiles::WriteBytes(path, bytes);
        return path;
    }

    TTempFolder folder_;
};
