/*
 * EListError's index constructor builds its message text from the number.
 */
#include "rtl/Exceptions.h"

namespace rtl {

EListError::EListError(int index) : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

}  // namespace rtl
