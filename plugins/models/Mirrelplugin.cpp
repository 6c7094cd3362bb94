// The multi-exponential autocorrelation model as the model plug-in
// Lib/Models/Mirrel.so.
#include "plugins/models/Mirrel.h"
#include "plugins/modelkit/Modelplugin.h"

VELKOR_MODEL_PLUGIN(TMirrelModel)
