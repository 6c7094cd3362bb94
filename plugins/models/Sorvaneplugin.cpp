// The stretched-exponential model as the model plug-in Lib/Models/Sorvane.so.
#include "Modelplugin.h"
#include "Sorvane.h"

VELKOR_MODEL_PLUGIN(TSorvaneModel)
