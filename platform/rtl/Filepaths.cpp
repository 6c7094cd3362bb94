#include "rtl/Filepaths.h"

#include "rtl/Exceptions.h"
#include "rtl/Textfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

[[noreturn]] void FileError(const char* what, const std::string& path, int error, ESystemFileError::TStep step)
{
    throw ESystemFileError(what, path, error, step);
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

// Whether `name` is exactly "<base>.tmp-<pid>-<n>", the name
// CreateTemporaryBeside gives its files.
bool IsTemporaryName(const char* name, const std::string& base)
{
    const size_t length = std::strlen(name);
    const size_t stem = base.size() + sizeof TemporaryMark - 1;
    if (length <= stem || std::memcmp(name, base.data(), base.size()) != 0 ||
        std::memcmp(name + base.size(), TemporaryMark, sizeof TemporaryMark - 1) != 0)
        return false;
    const char* pid = name + stem;
    const char* end = name + length;
    const char* dash = static_cast<const char*>(std::memchr(pid, '-', static_cast<size_t>(end - pid)));
    if (dash == nullptr) return false;
    const long long writer = DecimalNumber(pid, dash, std::numeric_limits<pid_t>::max());
    const long long number = DecimalNumber(dash + 1, end, std::numeric_limits<unsigned>::max());
    return writer > 0 && number >= 0;
}

// A lock on the whole file that belongs to the open file itself, not to the
// process: it holds across threads, is seen by every process whatever its
// PID namespace (and over a network file system with locking, by other
// hosts), and goes when the descriptor is closed or its holder dies.
int LockWhole(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

// Whether the descriptor's file still stands under `path`, in `dirFd`.
bool StillNamed(int fd, int dirFd, const char* path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(dirFd, path, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes what writes of `target` left behind when their process was killed
// before the rename: regular files under the exact temporary name that no
// writer holds. A writer holds a lock on its temporary from its creation to
// its rename, so a temporary whose lock can be taken is no one's; one whose
// lock cannot be taken (held, or a file system without locks) stays. The
// number in the name says nothing: a writer in another PID namespace or on
// another host has a number that is no process here, or another's.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::string base = ExtractFileName(target);
    if (base.empty()) return;
    const std::string folder = ExtractFilePath(target);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, base)) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // Removed under the lock, and only while the name is still the file
        // locked: a writer's new file under the same name is not touched.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockWhole(fd, F_RDLCK) == 0 &&
            StillNamed(fd, dirFd, entry->d_name))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The cleanup reads the whole folder, so it runs once per target in a
// process, before its first write: what a killed writer left goes at the
// next run's first write, and a folder of many files is not read again on
// every write.
void RemoveStaleTemporariesOnce(const std::string& target)
{
    static std::mutex guard;
    static std::set<std::string> cleaned;
    try {
        const std::lock_guard<std::mutex> lock(guard);
        if (!cleaned.insert(target).second) return;
    } catch (const std::bad_alloc&) {
        // The cleanup is a courtesy: without memory for its note the write
        // goes on without it.
        return;
    }
    RemoveStaleTemporaries(target);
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

bool IsWriteProtected(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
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
    RemoveStaleTemporariesOnce(target);
    static std::atomic<unsigned> counter{0};
    const std::string stem = target + TemporaryMark + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt <= 100; ++attempt) {
        temporary = stem + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) break;
            continue;
        }
        // Held from here to the rename. A cleanup that took the file before
        // this lock (it looks like a dead writer's for that instant) removes
        // it: then it no longer stands under its name and the next name is
        // tried. A file system without locks leaves the file unheld.
        if (LockWhole(fd, F_WRLCK) != 0 && (errno == EAGAIN || errno == EACCES)) {
            ::close(fd);
            continue;
        }
        if (!StillNamed(fd, AT_FDCWD, temporary.c_str())) {
            ::close(fd);
            continue;
        }
        // A file that is replaced keeps its permissions.
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
        return fd;
    }
    const int error = errno;
    temporary.clear();
    errno = error;
    return -1;
}

ESystemFileError::ESystemFileError(const char* what, const std::string& fileName, int code, TStep step)
    : EFileError(std::string(what) + " \"" + fileName + "\". " + std::strerror(code)),
      FFileName(fileName),
      FCode(code),
      FStep(step)
{
}

void WriteFileAtomically(const std::string& path, const std::string& contents)
{
    // Handed over whole, the text needs no buffer.
    TTextFile file(path, 0);
    file.Write(contents);
    file.Finish();
}

void WriteFileAtomically(const std::string& path, const std::function<void(TTextSink&)>& write)
{
    TTextFile file(path);
    write(file);
    file.Finish();
}

std::string ReadWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FileError("Cannot open file", path, errno, ESystemFileError::TStep::Open);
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
            FileError("Cannot read file", path, error, ESystemFileError::TStep::Read);
        }
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return contents;
}

}  // namespace rtl
