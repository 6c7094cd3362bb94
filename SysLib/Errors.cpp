/*
 * Turns numbered failure codes into message texts and reports them. Two switch tables hold the
 * formats: BaseCodeText for the codes every error object knows, LibraryCodeText for the library's
 * codes from 100 on. TBaseError builds its message from the virtual GetErrorText, which
 * TOrvoLibError overrides to try the library table first, and Report puts debug info in front and
 * raises or shows it. The free functions format the global LibErrorState record from the same
 * tables.
 */
#include "SysLib/Errors.h"

#include "SysLib/Messages.h"

TOrvoLibError GlobalLibError;
TLibErrorState LibErrorState;

namespace {

// The platform's format with one string argument: the first "%s" takes the
// argument, "%%" is a percent sign; a format without "%s" ignores it.
std::string FormatOneString(const std::string& format, const std::string& argument)
{
    std::string result;
    result.reserve(format.size() + argument.size());
    bool substituted = false;
    // Example: format "100%% of %s and %s" with argument "x" gives "100% of x and %s", since only
    // the first %s is replaced; a lone '%' at the very end is copied as it is.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !substituted) {
                result += argument;
                substituted = true;
                ++i;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

// The codes every error object knows.
const char* BaseCodeText(int code)
{
    // Returns nullptr for a code it lacks, so each caller picks its own fallback.
    switch (code) {
    case 0: return "No error.";
    case 1: return "Local undefined error.";
    case 2: return "Windows error: %s.";
    case 3: return "The code \"%s\" have not realized yet.";
    case 4: return "Arguments are invalid.";
    case 10: return "Cannot convert '%s' to Int.";
    case 11: return "Cannot convert '%s' to Double.";
    case 12: return "Cannot convert '%s' to Bool.";
    case 13: return "Cannot convert '%s' to Date.";
    case 14: return "Cannot convert '%s' to Time.";
    default: return nullptr;
    }
}

// The library's own codes, from 100 on.
const char* LibraryCodeText(int code)
{
    switch (code) {
    case 100: return "Cannot run application %s.";
    case 102: return "Cannot get module file name.";
    case 103: return "Cannot access to registry key %s.";
    case 104: return "Cannot access to registry value %s.";
    case 105: return "Incorrect type of registry value %s.";
    case 106: return "Cannot read information about registry key %s.";
    case 115: return "Error converting GUID to string.";
    case 116: return "Error converting string to GUID.";
    case 119: return "Cannot convert '%s' to Int.";
    case 120: return "Cannot convert '%s' to Double.";
    case 121: return "Cannot convert '%s' to Date.";
    case 122: return "Cannot convert '%s' to Time.";
    case 123: return "Out of memory.";
    case 124: return "Divizion by zero.";
    case 125: return "Equation system have an ambiguous solution.";
    case 126: return "step must be nonzero.";
    case 127: return "Invalid multiplying matrices size.";
    case 128: return "Matrix is not square.";
    case 129: return "Matrix is NULL.";
    case 130: return "Matrix determinant is zero.";
    case 131: return "Cannot calculate matrix determinant.";
    case 132: return "Out of matrix dimension.";
    case 133: return "Matrix dimensions must agree.";
    case 134: return "Argument is not vector.";
    case 137: return "Singular Matrix";
    case 138: return "Cannot calculate inverse matrix";
    case 139: return "Incorrect argument interval.";
    case 140: return "%s";
    case 141: return "Connection to the %s has failed.";
    case 142: return "Connection to the Database has failed.\nThe tables location is missing or incorrect.";
    case 143:
        return "Connection to the Database has failed.\nBDE Alias is missing or incorrect.\n"
               "Run 'BDE Administrator' (bdeadmin.exe) and check configuration of the alias '%s'.";
    case 144: return "Database is busy.\r\nIt is locked by user %s.";
    default: return nullptr;
    }
}

// The text for a code that neither table has.
const char* const kUndefinedError = "Undefined error.";

}  // namespace

std::string TBaseError::GetErrorText(int code) const
{
    const char* text = BaseCodeText(code);
    return text ? text : kUndefinedError;
}

std::string TBaseError::GetMessage() const
{
    std::string message;
    // The function-name header appears only for a real error; code 0 gives just "No error.".
    if (Code != 0) message = "Error in function \"" + FunctionName + "\".\r\n\r\n";
    return message + FormatOneString(GetErrorText(Code), ArgumentText);
}

void TBaseError::Report(const std::string& functionName, const std::string& sourceFile, int line)
{
    // Code 0 reports nothing and leaves FunctionName as it was.
    if (Code == 0) return;
    // Set before the report is built, because GetMessage reads FunctionName for its header.
    FunctionName = functionName;
    const std::string report =
        "Debug info:\r\nFile = (" + sourceFile + ")\r\nLine = (" + std::to_string(line) + ").\r\n\r\n" + GetMessage();
    // Mode 1 goes through the virtual Raise, so what is thrown depends on the subclass; mode 2
    // shows the report whatever ShowMessages says, and any other mode shows it only when
    // ShowMessages is set.
    if (ReportMode == rmRaise)
        Raise(report);
    else if (ReportMode == rmShow || ShowMessages)
        ShowError(report, true);
}

std::string TOrvoLibError::GetErrorText(int code) const
{
    const char* text = LibraryCodeText(code);
    // The library table is tried first; a code absent from both tables, such as 107, ends as
    // "Undefined error.".
    return text ? text : TBaseError::GetErrorText(code);
}

void TOrvoLibError::Raise(const std::string& text)
{
    throw ELibraryError(text);
}

std::string LibErrorStateText(int code)
{
    // Of the codes every error object knows, the free functions use only
    // the first three.
    const char* text = code <= 2 ? BaseCodeText(code) : LibraryCodeText(code);
    return text ? text : kUndefinedError;
}

std::string LibErrorStateMessage(bool withFunctionName, bool withDetail)
{
    std::string message;
    // Code 0 names the function plainly; any other code names it as the place of the error.
    if (withFunctionName)
        message = std::string(LibErrorState.Code != 0 ? "Error in function" : "Function") + " \"" +
                  LibErrorState.FunctionName + "\".\r\n";
    // Without withDetail the code's %s takes an empty text: code 103 gives "Cannot access to
    // registry key .".
    return message +
           FormatOneString(LibErrorStateText(LibErrorState.Code), withDetail ? LibErrorState.Detail : std::string());
}
