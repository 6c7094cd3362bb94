#pragma once
// What the main window gives the experiment: the progress sink that writes
// the progress list, and the predicates that choose which data units a
// generation computes. Behind this small interface the experiment runs the
// same with the window as with a test (THeadlessServices).

#include <functional>
#include <string>
#include <vector>

#include "experiment/fitcore/Basemethod.h"
#include "framework/Analysiskinds.h"

class TDataUnit;
class TExperiment;

// Chooses the units a generation computes: (analysis kind, unit) -> bool.
using TUnitPredicate = std::function<bool(AnalysisKind kind, TDataUnit* unit)>;

// The progress list's writing rule, shared by the window and the headless
// list. The text is split into lines at CR LF, LF or CR. A line index that
// is negative or not below the number of lines appends every line of the
// text and returns the index of the last one; otherwise the whole text
// replaces that line and its index is returned.
int WriteProgressLines(std::vector<std::string>& lines, const std::string& text, int line);

class TExperimentServices {
public:
    TExperimentServices() = default;
    virtual ~TExperimentServices() = default;
    TExperimentServices(const TExperimentServices&) = delete;
    TExperimentServices& operator=(const TExperimentServices&) = delete;

    // The progress sink (see WriteProgressLines); the returned index lets
    // the experiment and the method rewrite their lines in place.
    virtual int AddProgressMessage(const std::string& text, int line) = 0;

    // Installs AddProgressMessage as the experiment's progress sink and keeps
    // the experiment for the predicates. Null disconnects; disconnect before
    // the experiment is destroyed.
    void Connect(TExperiment* experiment);
    TExperiment* Experiment() const { return FExperiment; }

    // The Initial predicate: true exactly for the unit at index 0 of its
    // kind (the place of "DataSet_Initial"). False while not connected.
    bool IsInitialUnit(AnalysisKind kind, TDataUnit* unit) const;
    // The Sliding predicate: true exactly for every other unit of the kind.
    bool IsSlidingUnit(AnalysisKind kind, TDataUnit* unit) const;
    TUnitPredicate InitialPredicate();
    TUnitPredicate SlidingPredicate();

private:
    TExperiment* FExperiment = nullptr;
};

// The services without a window: the progress list is a list of texts, and
// every call is recorded with its result.
class THeadlessServices : public TExperimentServices {
public:
    struct TCall {
        std::string Text;
        int Line;
        int Result;
        bool operator==(const TCall&) const = default;
    };

    std::vector<std::string> Lines;
    // The line written last (the window selects it); -1 before any.
    int SelectedLine = -1;
    std::vector<TCall> Calls;
    // Runs after every write, e.g. to press Stop while a pass reports.
    std::function<void(const std::string& text, int line)> OnWrite;

    int AddProgressMessage(const std::string& text, int line) override;
};
