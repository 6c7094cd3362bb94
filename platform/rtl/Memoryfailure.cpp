/*
 * Tells whether a caught exception means memory ran out and, if it did, releases the reserve and
 * returns freed memory before handing back the text to show.
 */
#include "rtl/Memoryfailure.h"

#include "rtl/Memoryreserve.h"

namespace rtl {

bool IsOutOfMemory(const std::exception& error)
{
    return dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
}

std::string EndFailure(const std::exception& error, const std::string& noMemory)
{
    if (!IsOutOfMemory(error)) return error.what();
    EndMemoryFailure();
    return noMemory;
}

std::string EndFailureInOwnWords(const std::exception& error, const std::string& noMemory)
{
    // An ENoMemory is also a std::bad_alloc, so only this check keeps its own words; every other
    // exception takes EndFailure's choice.
    if (dynamic_cast<const ENoMemory*>(&error) == nullptr) return EndFailure(error, noMemory);
    EndMemoryFailure();
    return error.what();
}

}  // namespace rtl
