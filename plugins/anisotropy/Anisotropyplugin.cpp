// The anisotropy model as the model plug-in Lib/Models/Anisotropy.so.
#include "plugins/anisotropy/Anisotropy.h"
#include "plugins/modelkit/Modelplugin.h"

VELKOR_MODEL_PLUGIN(TAnisotropyModel)
