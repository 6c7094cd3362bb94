#pragma once
// The main window's "Export Autocorrelations..." command: asks for a file in
// the save dialog (the home folder, named after the page) and writes the
// curves of every unit of the active correlation page into it as they are
// made, whole or not at all (the text comes from session/Exportcorrelations.h,
// the file from session/Exportfile.h). With many units the command runs as a
// long command: busy state, a progress line and Stop, which ends it without
// writing anything.

#include <functional>
#include <optional>
#include <string>

#include "framework/Analysiskinds.h"

class QWidget;
class TExperiment;

// What the command needs of the main window.
struct TCorrelationExportHost {
    QWidget* Parent = nullptr;
    const TExperiment* Experiment = nullptr;
    // The active page's kind; without one, or for a kind that is no
    // correlation, the command does nothing.
    std::optional<AnalysisKind> Kind;
    // Runs `work` as the window's long command: inside its one busy
    // scope, so that a close asked for meanwhile waits for the end (or
    // stops the work) exactly as during any other long command.
    std::function<void(const std::function<void()>& work)> RunLongCommand;
    // AddProgressMessage: writes `text` on `line` (-1 appends), returns its line.
    std::function<int(const std::string& text, int line)> Message;
    // The Stop command's flag, and clearing it before the pass.
    std::function<bool()> StopRequested;
    std::function<void()> ClearStop;
};

// More units than this make the export a long command.
inline constexpr int CorrelationExportManyUnits = 50;

void ExportCorrelationsCommand(const TCorrelationExportHost& host);
