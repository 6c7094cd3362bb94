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

std::string OwnFailureText(const std::exception& error, const std::string& noMemory)
{
    return dynamic_cast<const ENoMemory*>(&error) != nullptr ? error.what() : FailureText(error, noMemory);
}

}  // namespace rtl
