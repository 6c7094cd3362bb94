#pragma once
// The hooks the test program exports for its scripted plug-ins. A plug-in
// looks them up in the running process on every call and does its own
// default when the test program has none.

class TBaseCriterion;
class TTheoreticalModel;

extern "C" {
// The criterion's Execute: true when the test did the fit itself; false lets
// the criterion run the base class's fit.
using TScriptedExecuteHook = bool (*)(TBaseCriterion* criterion);
// The criterion's SetupModel.
using TScriptedSetupHook = void (*)(TBaseCriterion* criterion, TTheoreticalModel* model);
}

inline constexpr const char* ScriptedExecuteHookName = "VelkorScriptedExecute";
inline constexpr const char* ScriptedSetupHookName = "VelkorScriptedSetup";
