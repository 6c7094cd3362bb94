#include "SysLib/Files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "SysLib/Errors.h"
#include "rtl/Filepaths.h"

#ifndef VELKOR_VERSION_MAJOR
#define VELKOR_VERSION_MAJOR 0
#endif
#ifndef VELKOR_VERSION_MINOR
#define VELKOR_VERSION_MINOR 0
#endif
#ifndef VELKOR_VERSION_PATCH
#define VELKOR_VERSION_PATCH 0
#endif

namespace {

// The source file named in reports.
constexpr const char* ThisFile = "Files.cpp";

constexpr const char* NameWOpen = "WFile::Open()";
constexpr const char* NameROpen = "RFile::Open()";
constexpr const char* NameInitBuffer = "BaseFile::InitBuffer()";
constexpr const char* NameWriteData = "WFile::WriteData(const void *pBuffer, unsigned int iSize)";
constexpr const char* NameReadData = "RFile::ReadData(void *pBuffer, unsigned int iSize)";
constexpr const char* NameGetPosition = "BaseFile::GetPosition()";
constexpr const char* NameGoToBeginning = "BaseFile::GoToBeginning()";
constexpr const char* NameShift = "BaseFile::Shift(int iShift)";
constexpr const char* NameClose = "WFile::Close()";

// Folds bytes into the CRC in pieces the register's 32-bit length accepts.
void FoldIntoCrc(TCRC64& crc, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    constexpr std::size_t Piece = 1u << 30;
    while (size > 0) {
        const std::size_t n = size < Piece ? size : Piece;
        crc.Update(bytes, static_cast<int32_t>(n), true);
        bytes += n;
        size -= n;
    }
}

// The data must be on disk before the rename makes it the file.
bool FlushToDisk(std::FILE* file)
{
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

// How a whole-file write reaches `name`.
struct TWriteTarget {
    enum { Refused, InPlace, Replace } How = Refused;
    // The file the rename replaces: `name`, or what a symbolic link points to,
    // so that the link stays a link and its target gets the data.
    std::string Path;
};

TWriteTarget ResolveWriteTarget(const std::string& name)
{
    TWriteTarget target;
    if (name.empty()) {
        errno = ENOENT;
        return target;
    }
    target.Path = name;
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(name, error);
        if (!error) target.Path = resolved.string();
    }
    struct stat info {};
    if (::stat(target.Path.c_str(), &info) != 0) {
        // A new file: whether its folder takes it shows when the temporary
        // file is made.
        target.How = TWriteTarget::Replace;
        return target;
    }
    // Opening in place would refuse a folder or a write-protected file; so
    // does this, with the cause a refused open would give. Devices and pipes
    // are written in place, never replaced.
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return target;
    }
    if (rtl::IsWriteProtected(target.Path)) {
        errno = EACCES;
        return target;
    }
    target.How = S_ISREG(info.st_mode) ? TWriteTarget::Replace : TWriteTarget::InPlace;
    return target;
}

// A temporary file of its own beside `target` (null when the folder takes
// none), with the permissions of the file it will replace.
std::FILE* OpenTemporaryBeside(const std::string& target, std::string& temporary)
{
    const int fd = rtl::CreateTemporaryBeside(target, temporary);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        std::remove(temporary.c_str());
        temporary.clear();
    }
    return file;
}

}  // namespace

BaseFile::~BaseFile()
{
    Close();
}

void BaseFile::Close()
{
    if (File == nullptr) return;
    std::fclose(File);
    File = nullptr;
}

void BaseFile::SetFileName(const std::string& name)
{
    if (name == FFileName) return;
    Close();
    FFileName = name;
}

void BaseFile::Fail(int code, const char* functionName, int line)
{
    // Taken first: recording the failure may call the system again.
    FSystemError = code == leFileNotOpen ? 0 : errno;
    GlobalLibError.Code = code;
    GlobalLibError.ArgumentText = FFileName;
    if (ReportFailures)
        GlobalLibError.Report(functionName, ThisFile, line);
    else
        GlobalLibError.FunctionName = functionName;
}

bool BaseFile::OpenStream(const char* mode, const char* functionName)
{
    GlobalLibError.Clear();
    if (File != nullptr) return true;
    File = std::fopen(FFileName.c_str(), mode);
    if (File == nullptr) {
        Fail(leFileOpen, functionName, __LINE__);
        return false;
    }
    return InitBuffer();
}

bool BaseFile::InitBuffer()
{
    if (BufferMode == 0 || File == nullptr) return true;
    int mode = _IOLBF;
    if (BufferMode == 3 || BufferSize <= 0)
        mode = _IONBF;
    else if (BufferMode == 1)
        mode = _IOFBF;
    const std::size_t size = BufferSize > 0 ? static_cast<std::size_t>(BufferSize) : 0;
    if (std::setvbuf(File, nullptr, mode, size) != 0) {
        Fail(leFileSeek, NameInitBuffer, __LINE__);
        return false;
    }
    GlobalLibError.Clear();
    return true;
}

int64_t BaseFile::GetPosition()
{
    if (File == nullptr) {
        Fail(leFileNotOpen, NameGetPosition, __LINE__);
        return -1;
    }
    const int64_t position = ftello(File);
    if (position < 0) Fail(leFileSeek, NameGetPosition, __LINE__);
    return position;
}

bool BaseFile::GoToBeginning()
{
    if (File == nullptr) {
        Fail(leFileNotOpen, NameGoToBeginning, __LINE__);
        return false;
    }
    if (fseeko(File, 0, SEEK_SET) != 0) {
        Fail(leFileSeek, NameGoToBeginning, __LINE__);
        return false;
    }
    return true;
}

int64_t BaseFile::Shift(int32_t shift)
{
    if (File == nullptr) {
        Fail(leFileNotOpen, NameShift, __LINE__);
        return -1;
    }
    if (fseeko(File, shift, SEEK_CUR) != 0) Fail(leFileSeek, NameShift, __LINE__);
    return GetPosition();
}

bool WFile::OpenFile(const std::string& name)
{
    SetFileName(name);
    return Open();
}

WFile::~WFile()
{
    // A destructor must not raise: a failure to put the file in place is
    // still shown in modes that show it, and what its report could not get
    // (memory for the text or the box) is given up.
    try {
        Close();
    } catch (...) {
    }
}

bool WFile::Open()
{
    if (!Overwrite || File != nullptr) return OpenStream("a+b", NameWOpen);
    GlobalLibError.Clear();
    TWriteTarget target = ResolveWriteTarget(FFileName);
    if (target.How == TWriteTarget::InPlace) return OpenStream("wb", NameWOpen);
    std::string temporary;
    if (target.How == TWriteTarget::Replace) File = OpenTemporaryBeside(target.Path, temporary);
    if (File == nullptr) {
        Fail(leFileOpen, NameWOpen, __LINE__);
        return false;
    }
    // Moved, not copied: from here on nothing may fail before the names that
    // let Discard find the temporary are set.
    TemporaryName = std::move(temporary);
    TargetName = std::move(target.Path);
    WriteFailed = false;
    bool buffered = false;
    try {
        buffered = InitBuffer();
    } catch (const ELibraryError&) {
        Discard();
        throw;
    }
    if (!buffered) Discard();
    return buffered;
}

void WFile::Discard() noexcept
{
    if (File != nullptr) std::fclose(File);
    File = nullptr;
    // Removed after the close: the lock it held goes with it, and no
    // cleanup of another process takes a file that is still named.
    if (!TemporaryName.empty()) std::remove(TemporaryName.c_str());
    TemporaryName.clear();
}

void WFile::Close()
{
    // A file written in place is closed as it stands, its flush unchecked.
    if (File != nullptr && TemporaryName.empty())
        BaseFile::Close();
    else
        Finish();
}

bool WFile::Finish()
{
    if (File == nullptr) return false;
    if (TemporaryName.empty()) {
        const bool flushed = std::fflush(File) == 0;
        BaseFile::Close();
        if (!flushed && !WriteFailed) Fail(leFileClose, NameClose, __LINE__);
        return flushed && !WriteFailed;
    }
    if (WriteFailed) {
        // The failed write was reported; keep the previous file as it was.
        Discard();
        return false;
    }
    // Renamed before it is closed: the open temporary holds the lock that
    // keeps another process's cleanup off it. Its data is on disk by then.
    const bool flushed = FlushToDisk(File);
    const std::string temporary = std::move(TemporaryName);
    TemporaryName.clear();
    const bool renamed = flushed && std::rename(temporary.c_str(), TargetName.c_str()) == 0;
    // The cause of the failed flush or rename, before the cleanup's calls.
    const int error = errno;
    if (!renamed) std::remove(temporary.c_str());
    std::fclose(File);
    File = nullptr;
    if (!renamed) {
        errno = error;
        Fail(leFileClose, NameClose, __LINE__);
    }
    return renamed;
}

bool WFile::WriteData(const void* buffer, std::size_t size)
{
    if (File == nullptr) {
        Fail(leFileNotOpen, NameWriteData, __LINE__);
        return false;
    }
    // The CRC counts what was meant to be written, also when the write fails.
    if (UseCRC) FoldIntoCrc(CRC, buffer, size);
    if (size > 0 && std::fwrite(buffer, 1, size, File) != size) {
        WriteFailed = true;
        Fail(leFileWrite, NameWriteData, __LINE__);
        return false;
    }
    GlobalLibError.Clear();
    return true;
}

bool WFile::Write(const std::string& text)
{
    if (text.empty()) return true;
    return WriteData(text.data(), text.size());
}

bool RFile::OpenFile(const std::string& name)
{
    SetFileName(name);
    return Open();
}

bool RFile::Open()
{
    return OpenStream("rb", NameROpen);
}

std::size_t RFile::ReadData(void* buffer, std::size_t size)
{
    if (File == nullptr) {
        Fail(leFileNotOpen, NameReadData, __LINE__);
        return 0;
    }
    GlobalLibError.Clear();
    if (size == 0) return 0;
    const std::size_t count = std::fread(buffer, 1, size, File);
    if (UseCRC) FoldIntoCrc(CRC, buffer, count);
    return count;
}

namespace {

bool IsRunningProgram(const std::string& fileName)
{
    std::error_code error;
    return std::filesystem::equivalent(fileName, rtl::ExecutableFileName(), error) && !error;
}

}  // namespace

int GetFileVersionMajor(const std::string& fileName)
{
    return IsRunningProgram(fileName) ? VELKOR_VERSION_MAJOR : -1;
}

int GetFileVersionMinor(const std::string& fileName)
{
    return IsRunningProgram(fileName) ? VELKOR_VERSION_MINOR : -1;
}

int GetFileVersionRelease(const std::string& fileName)
{
    return IsRunningProgram(fileName) ? VELKOR_VERSION_PATCH : -1;
}
