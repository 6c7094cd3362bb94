#pragma once
// Forms of a fluorescence-decay model set through its stored settings, as
// the model's dialog stores them. Header only: the benchmarks use it too.

#include <exception>

#include "experiment/fitcore/Thmodel.h"
#include "framework/Dbinfonode.h"

// Two positive terms as contributions and decay times: the form whose fit
// holds the fractions with a "Ratio" constraint.
inline void TwoContributions(TTheoreticalModel& model)
{
    TDBInfoNode stored;
    model.SaveToDataBase(&stored);
    stored.SetValue("ParametersType", "Contributions and Decay times");
    stored.SetValue("FluorExponentsCount", "");
    stored.Fields.Add("PosFluorExponentsCount=2");
    stored.Fields.Add("NegFluorExponentsCount=0");
    stored.Fields.Add("Normalization=Positive");
    if (stored.SubNode(1) != nullptr) stored.SubNode(1)->Clear();
    try {
        model.LoadFromDataBase(&stored);
    } catch (const std::exception&) {
        // No parameter entries stored: the keys alone have taken effect.
    }
}
