#pragma once
// A text written as it is made. A writer hands its text to a sink piece by
// piece, so that what it holds does not grow with the text: a file (below),
// or a string for whoever wants the text whole (a test, a short text shown
// on screen).

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

class TTextSink {
public:
    TTextSink() = default;
    virtual ~TTextSink() = default;
    TTextSink(const TTextSink&) = delete;
    TTextSink& operator=(const TTextSink&) = delete;

    // Appends the piece; raises what the sink cannot do (memory that ran
    // out, a failed write).
    virtual void Write(std::string_view text) = 0;

    TTextSink& operator<<(std::string_view text)
    {
        Write(text);
        return *this;
    }
};

// The text gathered whole in a string.
class TStringSink final : public TTextSink {
public:
    std::string Text;

    void Write(std::string_view text) override { Text.append(text); }
};

// A file written whole or not at all as its text is made. The pieces gather
// in a buffer of fixed size that goes into a temporary beside the target
// whenever it is full (the temporary is locked while it is written, so that
// another process's cleanup of what killed writers left leaves it alone);
// Finish puts the temporary in place. A file that is not finished (a writer
// that stopped or raised, a failed write) is discarded, and an older file
// stays exactly as it was. What it holds is the buffer, however long the
// text; a piece never allocates.
//
// What writing in place would refuse is refused: a folder, a write-protected
// file (which even the superuser's write respects, as a user's read-only
// mark). A replaced file keeps its permissions; a symbolic link stays a link
// and its target gets the data. Devices and pipes are written in place,
// never replaced.
//
// Every failure raises ESystemFileError (Filepaths.h), naming the file and
// the system's cause, once the temporary is gone.
class TTextFile final : public TTextSink {
public:
    static constexpr std::size_t BufferSize = 64 * 1024;

    // Takes the buffer first (std::bad_alloc without room for it, before any
    // file exists), then makes the file: raises its failure to open it.
    // `bufferSize` 0 suits a text handed over whole in one piece: a settings
    // file written at the edge of memory takes no buffer for it.
    explicit TTextFile(const std::string& fileName, std::size_t bufferSize = BufferSize);
    // Discards a file that was not finished.
    ~TTextFile() override;

    // Raises a failed write, and a write after the file was ended; the file
    // is discarded first.
    void Write(std::string_view text) override;
    // Writes what the buffer holds and puts the file in place; once that
    // succeeded nothing fails. Raises a failure, with the file discarded.
    void Finish();
    // Ends the file without putting it in place and lets go of the buffer;
    // needs no memory.
    void Discard() noexcept;

    const std::string& FileName() const { return FFileName; }

private:
    // As asked for, which every message names.
    std::string FFileName;
    // The file the temporary replaces: the asked one, or a link's target.
    std::string Target;
    // Empty when the file is written in place.
    std::string Temporary;
    std::string Buffer;
    int Fd = -1;

    [[noreturn]] void WriteFailed(int error);
};

}  // namespace rtl
