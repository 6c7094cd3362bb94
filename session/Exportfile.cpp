#include "session/Exportfile.h"

#include "SysLib/Errors.h"
#include "SysLib/Messages.h"
#include "SysLib/Textfile.h"

namespace {

void TellFailure(const std::string& fileName, int code, const std::string& caption)
{
    ShowErrorWithCaption(code == leFileOpen
                             ? "Cannot open the file \"" + fileName + "\" for writing."
                             : "Cannot write the file \"" + fileName + "\". The file was left unchanged.",
                         caption);
}

}  // namespace

TExportEnd WriteExportFile(const std::string& fileName, const std::string& caption,
                           const std::function<bool(TTextSink& sink)>& write)
{
    int failure = leNoError;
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
    }
    if (failure == leNoError) return TExportEnd::Written;
    TellFailure(fileName, failure, caption);
    return TExportEnd::Failed;
}
