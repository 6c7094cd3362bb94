/*
 * Implements the progress list's writing rule and ties the services to one experiment. Connect
 * installs AddProgressMessage as the experiment's OnMessage sink; the Initial and Sliding
 * predicates then ask that same experiment for a unit's index within its kind. THeadlessServices
 * applies the shared rule to its own list of texts, moves its selected line to the result and
 * records every call.
 */
#include "experiment/Experimentservices.h"

#include "experiment/Experiment.h"

namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            // CR LF is one break, not two: "a\r\nb" gives the lines "a" and "b", not an empty line
            // between them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        current += c;
    }
    // A text ending in a line break has no empty last line; an empty text
    // is one empty line.
    if (!current.empty() || lines.empty()) lines.push_back(current);
    return lines;
}

}  // namespace

int WriteProgressLines(std::vector<std::string>& lines, const std::string& text, int line)
{
    if (line >= 0 && line < static_cast<int>(lines.size())) {
        lines[static_cast<std::size_t>(line)] = text;
        return line;
    }
    for (std::string& part : SplitLines(text)) lines.push_back(std::move(part));
    return static_cast<int>(lines.size()) - 1;
}

void TExperimentServices::Connect(TExperiment* experiment)
{
    // The old experiment's sink is cleared so that it no longer calls into these services after
    // they move to another experiment.
    if (FExperiment != nullptr && FExperiment != experiment) FExperiment->OnMessage = nullptr;
    FExperiment = experiment;
    if (FExperiment != nullptr)
        FExperiment->OnMessage = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
}

bool TExperimentServices::IsInitialUnit(AnalysisKind kind, TDataUnit* unit) const
{
    return FExperiment != nullptr && FExperiment->IndexOfDataUnit(kind, unit) == 0;
}

bool TExperimentServices::IsSlidingUnit(AnalysisKind kind, TDataUnit* unit) const
{
    return FExperiment != nullptr && FExperiment->IndexOfDataUnit(kind, unit) > 0;
}

TUnitPredicate TExperimentServices::InitialPredicate()
{
    // The lambda captures this, so the predicate must not be called after the services are
    // destroyed.
    return [this](AnalysisKind kind, TDataUnit* unit) { return IsInitialUnit(kind, unit); };
}

TUnitPredicate TExperimentServices::SlidingPredicate()
{
    return [this](AnalysisKind kind, TDataUnit* unit) { return IsSlidingUnit(kind, unit); };
}

int THeadlessServices::AddProgressMessage(const std::string& text, int line)
{
    // SelectedLine follows the line written last, whether it was replaced or appended.
    const int result = WriteProgressLines(Lines, text, line);
    SelectedLine = result;
    Calls.push_back({text, line, result});
    if (OnWrite) OnWrite(text, line);
    return result;
}
