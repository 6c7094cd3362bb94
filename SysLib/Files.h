#pragma once
// Binary files over the C library's buffered streams, with an optional
// running CRC-64 of every byte that passes. Failures are recorded in
// GlobalLibError and reported at once under the failing operation's name;
// the operation then returns its failure value (or, in raise mode, the
// ELibraryError travels to the caller). The end of a file is not an error:
// ReadData simply returns fewer bytes than asked for.

#include <cstdint>
#include <cstdio>
#include <string>

#include "SysLib/Crc.h"

class BaseFile {
public:
    // 0 keep the C library's buffering; 1 full; 2 line; 3 none; above 3 as 2.
    // Read when the file is opened.
    uint8_t BufferMode = 0;
    // Buffer size for modes 1 and 2; 0 means no buffering.
    int32_t BufferSize = 10240;
    // Fold every byte written or read into CRC.
    bool UseCRC = false;
    // Report a failure at once (an error box or a raise, by GlobalLibError's
    // report mode). When clear, a failure is only recorded in GlobalLibError
    // (code, function name, file name), for a caller that tells the user in
    // its own words.
    bool ReportFailures = true;
    // The running CRC of the bytes that passed while UseCRC was set.
    TCRC64 CRC;

    BaseFile() = default;
    virtual ~BaseFile();
    BaseFile(const BaseFile&) = delete;
    BaseFile& operator=(const BaseFile&) = delete;

    bool IsOpen() const { return File != nullptr; }
    // The system's error number of the last failure recorded (its cause,
    // "No space left on device"), 0 when it had none.
    int SystemError() const { return FSystemError; }
    const std::string& FileName() const { return FFileName; }
    virtual void Close();
    // A different name closes the open file first; the same name keeps it.
    void SetFileName(const std::string& name);

    // Position in bytes; -1 for a closed file, a negative value on failure.
    int64_t GetPosition();
    bool GoToBeginning();
    // Moves by `shift` bytes from the current position and returns the new
    // position (unchanged when the move fails; -1 for a closed file).
    int64_t Shift(int32_t shift);

protected:
    bool InitBuffer();
    // Records `code` with the file's name and reports it.
    void Fail(int code, const char* functionName, int line);
    // Opens the stream in `mode` unless one is open; reports 107 on failure.
    bool OpenStream(const char* mode, const char* functionName);

    std::FILE* File = nullptr;
    std::string FFileName;
    int FSystemError = 0;
};

// With Overwrite set the bytes go to a temporary file beside the target,
// which Close puts in place: a file is written whole or not at all, and a
// failed write leaves the previous file untouched. The temporary is locked
// while it is written, so that another process's cleanup of what killed
// writers left leaves it alone. Open still refuses (107) what writing in
// place would refuse: a folder, a write-protected file. A replaced file keeps
// its permissions; a symbolic link stays a link and its target gets the data.
// Devices and pipes, and appending, write in place.
class WFile : public BaseFile {
public:
    // Create or truncate ("wb") when set, else append ("a+b").
    bool Overwrite = true;

    // Closes as Close does; nothing raises out of it.
    ~WFile() override;

    // Puts the written file in place (reports 108 when that fails).
    void Close() override;
    // Close that says whether the file is in place: false when putting it
    // there failed (reported as 108), when a write had failed before (the
    // file was discarded then), and for a file that is not open. A file
    // written in place is flushed first, and a failed flush reported as 108.
    bool Finish();
    // Ends the file without putting it in place: the temporary file is
    // removed and the previous file stays exactly as it was (a file written
    // in place is only closed). For a writer stopped or failed part way;
    // needs no memory.
    void Discard() noexcept;

    bool OpenFile(const std::string& name);
    bool Open();
    bool WriteData(const void* buffer, std::size_t size);
    // The bytes of a non-empty text, without terminator; an empty text writes
    // and reports nothing.
    virtual bool Write(const std::string& text);

    WFile& operator<<(const char* text)
    {
        Write(text == nullptr ? std::string() : std::string(text));
        return *this;
    }
    WFile& operator<<(const std::string& text)
    {
        Write(text);
        return *this;
    }

private:
    // Where the stream writes until Close; empty when writing in place.
    std::string TemporaryName;
    // The file Close puts the temporary file in place of.
    std::string TargetName;
    bool WriteFailed = false;
};

class RFile : public BaseFile {
public:
    ~RFile() override = default;

    bool OpenFile(const std::string& name);
    bool Open();
    // The number of bytes read, 0 to size; fewer at the end of the file.
    std::size_t ReadData(void* buffer, std::size_t size);
};

// The program's version numbers (compiled in) when `fileName` is the running
// program; -1 for any other file, which carries no version record.
int GetFileVersionMajor(const std::string& fileName);
int GetFileVersionMinor(const std::string& fileName);
int GetFileVersionRelease(const std::string& fileName);
