// The triplet-state FCS model as the model plug-in Lib/Models/Tolvar.so.
#include "plugins/modelkit/Modelplugin.h"
#include "plugins/models/Tolvar.h"

VELKOR_MODEL_PLUGIN(TTTripletCorrSpectrModel)
