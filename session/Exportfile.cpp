#include "session/Exportfile.h"

#include <cstring>

#include "SysLib/Messages.h"
#include "rtl/Filepaths.h"
#include "rtl/Textfile.h"

namespace {

void TellFailure(const std::string& fileName, const rtl::ESystemFileError& failure, const std::string& caption)
{
    // The system's word for the cause: a folder that may not be written, a
    // full disk.
    const std::string cause = failure.Code() != 0 ? " " + std::string(std::strerror(failure.Code())) + "." : "";
    ShowErrorWithCaption(failure.Step() == rtl::ESystemFileError::TStep::Open
                             ? "Cannot open the file \"" + fileName + "\" for writing." + cause
                             : "Cannot write the file \"" + fileName + "\"." + cause + " The file was left unchanged.",
                         caption);
}

}  // namespace

TExportEnd WriteExportFile(const std::string& fileName, const std::string& caption,
                           const std::function<bool(rtl::TTextSink& sink)>& write)
{
    try {
        // Whatever leaves this scope otherwise than through Finish (a Stop,
        // a raise) leaves the file discarded and its buffer freed, before
        // anything is told.
        rtl::TTextFile file(fileName);
        if (!write(file)) return TExportEnd::Stopped;
        file.Finish();
        return TExportEnd::Written;
    } catch (const rtl::ESystemFileError& failure) {
        // Another file's failure met by the writer is not this file's.
        if (failure.FileName() != fileName) throw;
        TellFailure(fileName, failure, caption);
        return TExportEnd::Failed;
    }
}
