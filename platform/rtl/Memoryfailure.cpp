#include "rtl/Memoryfailure.h"

namespace rtl {

bool IsOutOfMemory(const std::exception& error)
{
    return dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
}

std::string FailureText(const std::exception& error, const std::string& noMemory)
{
    return IsOutOfMemory(error) ? noMemory : error.what();
}

}  // namespace rtl
