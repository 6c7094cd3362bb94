#include "rtl/Filepaths.h"

#include "rtl/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

std::string SystemMessage(int error)
{
    return std::strerror(error);
}

[[noreturn]] void FileError(const char* what, const std::string& path, int error)
{
    throw EFileError(std::string(what) + " \"" + path + "\". " + SystemMessage(error));
}

bool WriteAll(int fd, const std::string& contents)
{
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

constexpr char TemporaryMark[] = ".tmp-";

// A run of decimal digits without a leading zero, as std::to_string writes a
// positive number; its value, or -1 past `limit` or for anything else.
long long DecimalNumber(const char* begin, const char* end, long long limit)
{
    if (begin == end || (*begin == '0' && end - begin > 1)) return -1;
    long long value = 0;
    for (const char* c = begin; c != end; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
        if (value > limit) return -1;
    }
    return value;
}

// The writer's process id when `name` is exactly "<base>.tmp-<pid>-<n>", the
// name CreateTemporaryBeside gives its files; 0 for any other name.
pid_t TemporaryWriter(const char* name, const std::string& base)
{
    const size_t length = std::strlen(name);
    const size_t stem = base.size() + sizeof TemporaryMark - 1;
    if (length <= stem || std::memcmp(name, base.data(), base.size()) != 0 ||
        std::memcmp(name + base.size(), TemporaryMark, sizeof TemporaryMark - 1) != 0)
        return 0;
    const char* pid = name + stem;
    const char* end = name + length;
    const char* dash = static_cast<const char*>(std::memchr(pid, '-', static_cast<size_t>(end - pid)));
    if (dash == nullptr) return 0;
    const long long writer = DecimalNumber(pid, dash, std::numeric_limits<pid_t>::max());
    const long long number = DecimalNumber(dash + 1, end, std::numeric_limits<unsigned>::max());
    return writer > 0 && number >= 0 ? static_cast<pid_t>(writer) : 0;
}

// Removes what writes of `target` left behind when their process was killed
// before the rename: regular files under the exact temporary name whose
// process no longer exists. A running process's file may be in the middle of
// its write and stays; so does a process the system will not let us signal
// (EPERM), since it still runs.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::string base = ExtractFileName(target);
    if (base.empty()) return;
    const std::string folder = ExtractFilePath(target);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = TemporaryWriter(entry->d_name, base);
        if (writer <= 0 || writer == ::getpid()) continue;
        if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::string ExecutableFileName()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExtractFilePath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == '/') return path;
    return path + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path)
{
    // The root folder keeps its only '/'.
    if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
    return path;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string GetCurrentDir()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool SetCurrentDir(const std::string& path)
{
    return ::chdir(path.c_str()) == 0;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    // "*.*" means every file on the original platform, with or without a dot.
    const std::string pattern = mask == "*.*" ? "*" : mask;
    const std::string prefix = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (::fnmatch(pattern.c_str(), name, 0) != 0) continue;
        struct stat info {};
        if (::stat((prefix + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int CreateTemporaryBeside(const std::string& target, std::string& temporary)
{
    RemoveStaleTemporaries(target);
    static std::atomic<unsigned> counter{0};
    const std::string stem = target + TemporaryMark + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt <= 100; ++attempt) {
        temporary = stem + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // A file that is replaced keeps its permissions.
            struct stat existing {};
            if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    temporary.clear();
    errno = error;
    return -1;
}

void WriteFileAtomically(const std::string& requested, const std::string& contents)
{
    // Through a symbolic link the data goes to the link's target and the link
    // stays; renaming over the link itself would cut it.
    std::string path = requested;
    struct stat link {};
    if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(requested, error);
        if (!error) path = resolved.string();
    }
    std::string temporary;
    const int fd = CreateTemporaryBeside(path, temporary);
    if (fd < 0) FileError("Cannot create file", requested, errno);

    int error = 0;
    if (!WriteAll(fd, contents) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        FileError("Cannot write file", requested, error);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    const std::string folder = ExtractFilePath(path);
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::string ReadWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FileError("Cannot open file", path, errno);
    std::string contents;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            FileError("Cannot read file", path, error);
        }
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return contents;
}

}  // namespace rtl
