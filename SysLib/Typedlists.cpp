#include "SysLib/Typedlists.h"

#include <new>

bool AllocateDoubleArray(double*& array, int count)
{
    array = nullptr;
    if (count < 0) return false;
    // value-initialised: every element 0.0
    array = new (std::nothrow) double[static_cast<std::size_t>(count)]();
    return array != nullptr;
}

void FreeDoubleArray(double*& array)
{
    if (array == nullptr) return;
    delete[] array;
    array = nullptr;
}
