#include "session/Exportfile.h"

#include <cstring>

#include "SysLib/Errors.h"
#include "SysLib/Messages.h"
#include "SysLib/Textfile.h"

namespace {

void TellFailure(const std::string& fileName, int code, int systemError, const std::string& caption)
{
    // The system's word for the cause: a folder that may not be written, a
    // full disk.
    const std::string cause = systemError != 0 ? " " + std::string(std::strerror(systemError)) + "." : "";
    ShowErrorWithCaption(code == leFileOpen
                             ? "Cannot open the file \"" + fileName + "\" for writing." + cause
                             : "Cannot write the file \"" + fileName + "\"." + cause + " The file was left unchanged.",
                         caption);
}

}  // namespace

TExportEnd WriteExportFile(const std::string& fileName, const std::string& caption,
                           const std::function<bool(TTextSink& sink)>& write)
{
    int failure = leNoError;
    int systemError = 0;
    {
        // Whatever leaves this scope otherwise than through Finish (a Stop,
        // a raise) leaves the file discarded and its buffer freed.
        TTextFile file(fileName);
        if (!file.Open()) {
            failure = leFileOpen;
        } else {
            try {
                if (!write(file)) return TExportEnd::Stopped;
                if (!file.Finish()) failure = GlobalLibError.Code != 0 ? GlobalLibError.Code : leFileClose;
            } catch (const ETextFileWrite&) {
                failure = leFileWrite;
            }
        }
        if (failure != leNoError) systemError = file.SystemError();
    }
    if (failure == leNoError) return TExportEnd::Written;
    TellFailure(fileName, failure, systemError, caption);
    return TExportEnd::Failed;
}
