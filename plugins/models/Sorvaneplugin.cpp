// The stretched-exponential model as the model plug-in Lib/Models/Sorvane.so.
#include "plugins/modelkit/Modelplugin.h"
#include "plugins/models/Sorvane.h"

VELKOR_MODEL_PLUGIN(TSorvaneModel)
