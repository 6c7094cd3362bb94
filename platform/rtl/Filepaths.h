#pragma once
// Paths, folders and whole-file writes. Paths use '/'.

#include <functional>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"

namespace rtl {

class TTextSink;

// A file that could not be opened, read or written: it names the file and
// carries the system's error number of the cause, so that a caller can word
// the failure its own way.
class ESystemFileError : public EFileError {
public:
    // Where it failed: making or opening the file, reading it, or writing
    // it (putting it in place included).
    enum class TStep { Open, Read, Write };

    // The message is `what` "<fileName>". and the system's words for `code`.
    ESystemFileError(const char* what, const std::string& fileName, int code, TStep step);
    int Code() const noexcept { return FCode; }
    const std::string& FileName() const noexcept { return FFileName; }
    TStep Step() const noexcept { return FStep; }

private:
    std::string FFileName;
    int FCode;
    TStep FStep;
};

// The running executable's full path (from /proc/self/exe).
std::string ExecutableFileName();
// Folder part with its trailing '/', "" when there is none.
std::string ExtractFilePath(const std::string& path);
// The part after the last '/'.
std::string ExtractFileName(const std::string& path);
// The extension with its '.', from the last '.' of the file name; "" if none.
std::string ExtractFileExt(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);

bool FileExists(const std::string& path);
// Whether `path` is a file that may not be written: one the user cannot
// write, or one whose permissions give no one the right to (which even the
// superuser's writes respect here, as a user's "read-only" mark).
bool IsWriteProtected(const std::string& path);
bool DirectoryExists(const std::string& path);
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& path);

// Names (not paths) of the regular files in `folder` matching a mask with
// '*' and '?' (e.g. "*.so"), sorted by name so that the order never depends
// on the file system. A missing folder gives an empty list.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask);

// Creates "<target>.tmp-<pid>-<n>" beside `target`, a file of its own for a
// whole-file write, with the permissions of the file it will replace, and
// returns its descriptor (open for writing); -1 with errno set when the folder
// takes none. The descriptor holds a lock on the file until it is closed:
// rename the file before closing it. At the first write of `target` in the
// process, the temporary files of `target` that no writer holds (left by
// writers killed before their rename) are removed first; the folder is not
// read again for it.
int CreateTemporaryBeside(const std::string& target, std::string& temporary);
// Writes `contents` to a temporary file beside `path`, flushes it and renames
// it over `path`: the file is written whole or not at all; once the rename
// succeeded nothing fails. Targets are refused and kept as a TTextFile's
// (Textfile.h) are. Raises ESystemFileError.
void WriteFileAtomically(const std::string& path, const std::string& contents);
// The same for a text made as it is written: `write` hands its pieces to the
// file's sink, so that what is held does not grow with the text; the file is
// put in place when `write` returns. Whatever `write` raises discards the
// file, leaves an older file as it was and goes on up.
void WriteFileAtomically(const std::string& path, const std::function<void(TTextSink&)>& write);
// Reads a whole file; raises EFileError when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace rtl
