// The multi-exponential autocorrelation model as the model plug-in
// Lib/Models/Mirrel.so.
#include "Mirrel.h"
#include "Modelplugin.h"

VELKOR_MODEL_PLUGIN(TMirrelModel)
