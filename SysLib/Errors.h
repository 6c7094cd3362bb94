#pragma once
// The support library's two ways of reporting a failure, over one table of
// numbered codes:
// - objects that keep state (the binary files) record the failure in an error
//   object and report it at once: an error box, or an ELibraryError carrying
//   the whole report, by the object's report mode;
// - free functions that return a plain result leave LibErrorState behind for
//   the caller to test against 0.

#include <cstdint>
#include <string>

#include "rtl/Exceptions.h"

// The numbered codes. Codes without a message text (107 to 113) are reported
// as "Undefined error.".
enum LibErrorCode : int {
    leNoError = 0,
    leLocalUndefined = 1,
    leWindowsError = 2,
    leNotRealized = 3,
    leInvalidArguments = 4,
    leConvertInt = 10,
    leConvertDouble = 11,
    leConvertBool = 12,
    leConvertDate = 13,
    leConvertTime = 14,
    leCannotRunApplication = 100,
    leModuleFileName = 102,
    leRegistryKey = 103,
    leRegistryValue = 104,
    leRegistryValueType = 105,
    leRegistryKeyInfo = 106,
    leFileOpen = 107,
    leFileClose = 108,
    leFileWrite = 110,
    leFileSeek = 112,
    leFileNotOpen = 113,
    leGuidToString = 115,
    leStringToGuid = 116,
    leLibConvertInt = 119,
    leLibConvertDouble = 120,
    leLibConvertDate = 121,
    leLibConvertTime = 122,
    leOutOfMemory = 123,
    leDivisionByZero = 124,
    leAmbiguousSolution = 125,
    leZeroStep = 126,
    leMatrixMultiplySize = 127,
    leMatrixNotSquare = 128,
    leMatrixNull = 129,
    leMatrixDeterminantZero = 130,
    leNoDeterminant = 131,
    leOutOfMatrixDimension = 132,
    leMatrixDimensionsDisagree = 133,
    leNotVector = 134,
    leSingularMatrix = 137,
    leNoInverseMatrix = 138,
    leInvalidInterval = 139,
    leMessage = 140,
    leConnectionFailed = 141,
    leDatabaseLocation = 142,
    leDatabaseAlias = 143,
    leDatabaseBusy = 144,
};

class TBaseError {
public:
    // 1 raise the report; 2 always show it; anything else show it only when
    // ShowMessages is set.
    enum : uint8_t { rmDefault = 0, rmRaise = 1, rmShow = 2 };

    int32_t Code = 0;
    std::string FunctionName;
    // The one value substituted into the code's message.
    std::string ArgumentText;
    uint8_t ReportMode = rmDefault;
    bool ShowMessages = true;

    TBaseError() = default;
    virtual ~TBaseError() = default;

    // The message format of a code ("%s" takes ArgumentText).
    virtual std::string GetErrorText(int code) const;
    virtual void Raise(const std::string& text) = 0;

    // Code := 0; the texts stay.
    void Clear() { Code = 0; }
    // "Error in function \"F\".\r\n\r\n" (only when Code != 0) followed by
    // the code's message with ArgumentText substituted.
    std::string GetMessage() const;
    // Nothing when Code is 0. Otherwise builds "Debug info:\r\nFile = (...)
    // \r\nLine = (...).\r\n\r\n" + GetMessage() and raises or shows it.
    void Report(const std::string& functionName, const std::string& sourceFile, int line);
};

// The exception raised in report mode 1; its message is the whole report.
class ELibraryError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TOrvoLibError : public TBaseError {
public:
    std::string GetErrorText(int code) const override;
    void Raise(const std::string& text) override;
};

// The error object of the binary files. It keeps report mode 0 with
// ShowMessages set, so every report is shown in an error box.
extern TOrvoLibError GlobalLibError;

// The last-error record of the library's free functions. On entry a function
// sets Code 1, its name and an empty Detail; on success Code 0; on failure the
// code and the subject (a file name, a key path, a system message).
struct TLibErrorState {
    uint8_t Code = 0;
    std::string FunctionName = "Global unit";
    std::string Detail = "No error";

    void Enter(const std::string& functionName)
    {
        Code = 1;
        FunctionName = functionName;
        Detail.clear();
    }
    void Succeed() { Code = 0; }
    void Fail(uint8_t code, const std::string& detail)
    {
        Code = code;
        Detail = detail;
    }
};

extern TLibErrorState LibErrorState;

// The message format of a code of the library's table (codes 0 to 2 and
// from 100 on; any other code is "Undefined error.").
std::string LibErrorStateText(int code);
// The message of the present error state, optionally naming the function
// and filling the code's text with the detail.
std::string LibErrorStateMessage(bool withFunctionName, bool withDetail);
