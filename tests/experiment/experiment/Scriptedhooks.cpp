/*
 * Exports the two hooks the scripted criterion plug-in looks up by name; a test sets
 * ScriptedExecute or ScriptedSetup, and an unset one leaves the plug-in its default.
 */
#include "Experimentfixture.h"
#include "Scriptedhooks.h"

std::function<void(TBaseCriterion*)> ScriptedExecute;
std::function<void(TBaseCriterion*, TTheoreticalModel*)> ScriptedSetup;

extern "C" __attribute__((visibility("default"))) bool VelkorScriptedExecute(TBaseCriterion* criterion)
{
    // False makes the criterion run the base class's fit.
    if (!ScriptedExecute) return false;
    ScriptedExecute(criterion);
    return true;
}

extern "C" __attribute__((visibility("default"))) void VelkorScriptedSetup(TBaseCriterion* criterion,
                                                                           TTheoreticalModel* model)
{
    if (ScriptedSetup) ScriptedSetup(criterion, model);
}
