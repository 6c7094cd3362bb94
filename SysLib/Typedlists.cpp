#include "SysLib/Typedlists.h"

#include <cstdlib>

bool AllocateDoubleArray(double*& array, int count)
{
    array = nullptr;
    if (count < 0) return false;
    // calloc, not a zero-filled new[]: memory fresh from the system is zero
    // already, and calloc neither fills it again nor touches the pages a
    // curve never uses (a data unit holds some twenty curves of which a
    // generation writes two). All bits zero is 0.0.
    array = static_cast<double*>(std::calloc(count == 0 ? 1 : static_cast<std::size_t>(count), sizeof(double)));
    return array != nullptr;
}

void FreeDoubleArray(double*& array)
{
    if (array == nullptr) return;
    std::free(array);
    array = nullptr;
}
