// One of the test models as a real model plug-in (FIT_MODEL_CLASS chooses).
#include "Fitmodels.h"
#include "plugins/modelkit/Modelplugin.h"

VELKOR_MODEL_PLUGIN(FIT_MODEL_CLASS)
