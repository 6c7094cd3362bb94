// The anisotropy model as the model plug-in Lib/Models/Anisotropy.so.
#include "Anisotropy.h"
#include "Modelplugin.h"

VELKOR_MODEL_PLUGIN(TAnisotropyModel)
