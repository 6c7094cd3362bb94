// The test model as a real model plug-in.
#include "Frametestmodel.h"
#include "plugins/modelkit/Modelplugin.h"

VELKOR_MODEL_PLUGIN(TFrameTestModel)
