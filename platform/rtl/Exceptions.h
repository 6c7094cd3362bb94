#pragma once
// The exception classes every layer throws and catches: a general exception
// carrying a message text, and the conversion, list-index and file errors.

#include <stdexcept>
#include <string>

namespace rtl {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that is not a number of the asked kind.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside a list: "List index out of bounds (5)".
class EListError : public Exception {
public:
    using Exception::Exception;
    explicit EListError(int index);
};

// A file that cannot be opened, read or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace rtl
