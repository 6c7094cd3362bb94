#pragma once
// What the experiment announces about its units, for the windows that show
// them: the unit lists, the dependence charts, the data-container view. The
// experiment owns the units' state (analysed flags, parameters, the
// confidence-interval switch); an observer only follows it and never
// changes it back. Every callback does nothing unless overridden.

#include "framework/Analysiskinds.h"

class TDataUnit;

class TExperimentObserver {
public:
    virtual ~TExperimentObserver() = default;
    // A unit was added to its kind.
    virtual void UnitAdded(AnalysisKind, TDataUnit&) {}
    // A unit left its kind and is about to be freed; it is still whole
    // during the call. Called while units are removed to give memory back:
    // it must neither allocate nor raise.
    virtual void UnitRemoved(AnalysisKind, TDataUnit&) {}
    // The analysed state of some of the unit's containers changed.
    virtual void UnitAnalysedChanged(AnalysisKind, TDataUnit&) {}
    // Every unit of the kind lost its results (of all containers, or of one
    // container name): what was drawn from them no longer holds. Comes
    // after the units' own UnitAnalysedChanged.
    virtual void UnitsReset(AnalysisKind) {}
    // The confidence-interval switch changed; comes after the units it
    // marked not analysed.
    virtual void CIAnalysisSwitched(bool) {}
};
