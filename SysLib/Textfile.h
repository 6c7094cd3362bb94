#pragma once
// A text file written as its text is made. The pieces gather in a buffer of
// fixed size that goes into the file whenever it is full; the file is a
// WFile, so the bytes go to a temporary beside the target (locked while it
// is written) and Finish puts it in place. Whole or not at all: a file that
// is not finished (a writer that stopped or raised, a failed write) is
// discarded, and an older file stays exactly as it was. What it holds is the
// buffer, however long the text.
//
// Failures are not shown: Open and Finish answer false and Write raises
// ETextFileWrite, with GlobalLibError holding the code (107 cannot open,
// 110 a write failed, 108 cannot put the file in place) and the file name,
// so that the caller tells the user in its own words.

#include <cstddef>
#include <string>
#include <string_view>

#include "SysLib/Files.h"
#include "SysLib/Textsink.h"
#include "rtl/Exceptions.h"

// A write of the file failed (a full disk, a file-size limit).
class ETextFileWrite : public rtl::EFileError {
public:
    using rtl::EFileError::EFileError;
};

class TTextFile final : public TTextSink {
public:
    static constexpr std::size_t BufferSize = 64 * 1024;

    explicit TTextFile(std::string fileName);
    // Discards a file that was not finished.
    ~TTextFile() override;

    // Takes the buffer (std::bad_alloc without memory for it, before any
    // file exists), then opens the file; false when it cannot be opened.
    bool Open();
    // Raises ETextFileWrite when a write fails (the file is then
    // discarded), and so for a file that is not open.
    void Write(std::string_view text) override;
    // Writes what the buffer holds and puts the file in place; false when
    // that failed (nothing is then in place, no temporary is left).
    bool Finish();
    // Ends the file without putting it in place and lets go of the buffer.
    void Discard() noexcept;

    const std::string& FileName() const { return File.FileName(); }
    // The system's cause of the last failure (WFile::SystemError).
    int SystemError() const { return File.SystemError(); }

private:
    WFile File;
    std::string Buffer;

    // The bytes into the file; false when the write failed.
    bool Put(std::string_view bytes);
    [[noreturn]] void WriteFailed();
};
