// The triplet-state FCS model as the model plug-in Lib/Models/Tolvar.so.
#include "Modelplugin.h"
#include "Tolvar.h"

VELKOR_MODEL_PLUGIN(TTTripletCorrSpectrModel)
