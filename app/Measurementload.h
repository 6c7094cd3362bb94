#pragma once
// Loading the measurements of the import configuration into the
// experiment's three calculators and the macro-time frame: the window side
// of the import, beside its rules (Measurementimport.h).

#include <functional>
#include <string>

class TExperiment;
class TTeskDataSetFrame;
class TTeskDataSetInfo;

// (Re)creates the readers of the sample, scatter and background
// measurements (all when `reload`, else those whose settings changed),
// scans them and sets up the frame's tabs (the caller then lets the frame
// draw them); a reader that cannot be made or
// read is reported through `report` and freed. Returns the caption's names
// of the file lists ("sample*.spc; irf*.spc").
std::string LoadFlowSources(TTeskDataSetFrame& frame, TTeskDataSetInfo& info, TExperiment& experiment, bool reload,
                            const std::function<void(const std::string& text)>& report);

// Deletes the reader of each of the experiment's three calculators that has
// one and leaves the calculator without.
void FreeFlowSources(TExperiment& experiment);
