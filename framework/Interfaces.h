#pragma once
// The two trees every analysis object meets: the storage tree it saves into
// and the info tree it describes itself into.

#include "framework/Dbinfonode.h"
#include "framework/Infodescriptor.h"
