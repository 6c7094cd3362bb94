/*
 * Write gathers text in Buffer, and rtl::PutBuffered hands full chunks to Put. Finish sends what
 * remains and puts the WFile in place. Every failure path, and the destructor, goes through
 * Discard, so an unfinished file never replaces its target.
 */
#include "SysLib/Textfile.h"

#include <utility>

#include "rtl/Filepaths.h"

TTextFile::TTextFile(std::string fileName)
{
    // WFile shows nothing itself; callers only see false or ETextFileWrite.
    File.ReportFailures = false;
    File.SetFileName(fileName);
}

TTextFile::~TTextFile()
{
    Discard();
}

bool TTextFile::Open()
{
    Buffer.reserve(BufferSize);
    return File.Open();
}

bool TTextFile::Put(std::string_view bytes)
{
    return File.WriteData(bytes.data(), bytes.size());
}

void TTextFile::WriteFailed()
{
    Discard();
    throw ETextFileWrite("Cannot write the file \"" + File.FileName() + "\".");
}

void TTextFile::Write(std::string_view text)
{
    // Appends stay inside the room taken at Open: writing never allocates.
    if (!rtl::PutBuffered(Buffer, text, [this](std::string_view bytes) { return Put(bytes); })) WriteFailed();
}

bool TTextFile::Finish()
{
    if (!File.IsOpen()) return false;
    if (!Buffer.empty() && !Put(Buffer)) {
        Discard();
        return false;
    }
    Buffer.clear();
    const bool finished = File.Finish();
    // Swapping with an empty string releases the buffer's memory, which clear alone keeps.
    std::string().swap(Buffer);
    return finished;
}

void TTextFile::Discard() noexcept
{
    File.Discard();
    std::string().swap(Buffer);
}
