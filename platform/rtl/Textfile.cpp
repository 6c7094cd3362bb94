#include "rtl/Textfile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/Filepaths.h"

namespace rtl {

namespace {

using TStep = ESystemFileError::TStep;

bool WriteAll(int fd, std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// `piece` joins `buffer`, whose room was taken beforehand, or, when it does
// not fit, the buffer and then a piece as large as that room go into the
// file. Never allocates. False when a write failed.
bool PutBuffered(std::string& buffer, std::string_view piece, int fd)
{
    if (piece.size() > buffer.capacity() - buffer.size()) {
        if (!buffer.empty() && !WriteAll(fd, buffer)) return false;
        buffer.clear();
        if (piece.size() >= buffer.capacity()) return WriteAll(fd, piece);
    }
    buffer.append(piece);
    return true;
}

[[noreturn]] void OpenFailed(const char* what, const std::string& fileName, int error)
{
    throw ESystemFileError(what, fileName, error, TStep::Open);
}

}  // namespace

TTextFile::TTextFile(const std::string& fileName, std::size_t bufferSize) : FFileName(fileName)
{
    // The buffer before the file: without room for it nothing is made.
    Buffer.reserve(bufferSize);
    if (fileName.empty()) OpenFailed("Cannot create file", fileName, ENOENT);
    // Through a symbolic link the data goes to the link's target and the link
    // stays; renaming over the link itself would cut it.
    Target = fileName;
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(fileName, error);
        if (!error) Target = resolved.string();
    }
    struct stat info {};
    if (::stat(Target.c_str(), &info) == 0) {
        // What opening in place would refuse, with the cause it would give.
        if (S_ISDIR(info.st_mode)) OpenFailed("Cannot create file", fileName, EISDIR);
        if (IsWriteProtected(Target)) OpenFailed("Cannot replace write-protected file", fileName, EACCES);
        if (!S_ISREG(info.st_mode)) {
            // A device or a pipe takes the bytes as they come; replacing it
            // by a regular file would break what it stands for.
            Fd = ::open(Target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (Fd < 0) OpenFailed("Cannot open file", fileName, errno);
            return;
        }
    }
    Fd = CreateTemporaryBeside(Target, Temporary);
    if (Fd < 0) OpenFailed("Cannot create file", fileName, errno);
}

TTextFile::~TTextFile()
{
    Discard();
}

void TTextFile::WriteFailed(int error)
{
    Discard();
    throw ESystemFileError("Cannot write file", FFileName, error, TStep::Write);
}

void TTextFile::Write(std::string_view text)
{
    if (Fd < 0) WriteFailed(EBADF);
    if (!PutBuffered(Buffer, text, Fd)) WriteFailed(errno);
}

void TTextFile::Finish()
{
    if (Fd < 0) WriteFailed(EBADF);
    if (!WriteAll(Fd, Buffer)) WriteFailed(errno);
    if (Temporary.empty()) {
        // A device or a pipe: nothing to sync (they refuse it), nothing to rename.
        const int fd = std::exchange(Fd, -1);
        std::string().swap(Buffer);
        if (::close(fd) != 0) WriteFailed(errno);
        return;
    }
    if (::fsync(Fd) != 0) WriteFailed(errno);
    // Taken before the rename: once the file is in place the write has
    // succeeded, and nothing after it may fail or raise (an allocation
    // refused there would report a failure of a file already replaced).
    const std::string folder = ExtractFilePath(Target);
    // Renamed before it is closed: closing lets go of the lock that keeps
    // another process's cleanup off the temporary. The data is on disk, so
    // closing has nothing left to lose.
    if (::rename(Temporary.c_str(), Target.c_str()) != 0) WriteFailed(errno);
    Temporary.clear();
    ::close(std::exchange(Fd, -1));
    std::string().swap(Buffer);
    // Makes the rename itself durable; a failure here loses nothing written.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void TTextFile::Discard() noexcept
{
    // Removed while still held: no cleanup of another process meets a named
    // temporary that no one holds.
    if (!Temporary.empty()) ::unlink(Temporary.c_str());
    Temporary.clear();
    if (Fd >= 0) ::close(std::exchange(Fd, -1));
    std::string().swap(Buffer);
}

}  // namespace rtl
