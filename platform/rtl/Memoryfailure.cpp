#include "rtl/Memoryfailure.h"

#include "rtl/Memoryreserve.h"

namespace rtl {

bool IsOutOfMemory(const std::exception& error)
{
    return dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
}

std::string FailureText(const std::exception& error, const std::string& noMemory)
{
    if (!IsOutOfMemory(error)) return error.what();
    ReleaseMemoryReserve();
    return noMemory;
}

std::string OwnFailureText(const std::exception& error, const std::string& noMemory)
{
    if (dynamic_cast<const ENoMemory*>(&error) == nullptr) return FailureText(error, noMemory);
    ReleaseMemoryReserve();
    return error.what();
}

std::string EndFailedWork(const std::exception& error, const std::string& noMemory)
{
    if (IsOutOfMemory(error)) {
        ReleaseMemoryReserve();
        GiveBackFreedMemory();
    }
    return FailureText(error, noMemory);
}

}  // namespace rtl
