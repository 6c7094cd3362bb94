#include "framework/Objectsloader.h"

#include "SysLib/Messages.h"

std::string LibFolderOfExecutable(const std::string& executablePath)
{
    // The executable's folder, then its parent. A program in the root folder
    // has no parent: the root itself is used.
    const std::string programFolder = rtl::ExcludeTrailingPathDelimiter(rtl::ExtractFilePath(executablePath));
    std::string parent = rtl::ExtractFilePath(programFolder);
    if (parent.empty()) parent = "/";
    return rtl::IncludeTrailingPathDelimiter(parent) + "Lib/";
}

std::string FindLibFolder()
{
    return LibFolderOfExecutable(rtl::ExecutableFileName());
}

void ShowMissingLibraryError(const std::string& typeName)
{
    ShowError("Cannot find the library for \"" + typeName + "\" object");
}
