#pragma once
// The main window's configuration file: where it is kept, the stored ranges
// as read at start, reading it into the records and writing it from the
// records and the frame's ranges. The text itself is Configfile.h's.

#include <optional>
#include <string>
#include <vector>

#include "session/Configfile.h"

class TOptionsInfo;
class TTeskDataSetFrame;
class TTeskDataSetInfo;

class TConfigStore {
public:
    // Empty: the configuration is kept nowhere.
    void SetFileName(const std::string& fileName) { FileName = fileName; }

    // Reads the file into the records (nothing when absent), with at most
    // one box for what it could not read, and keeps its stored ranges for
    // Write. A file that cannot be read (no memory for it, no right to
    // read it) raises, and is then kept as it is: Write leaves it alone.
    void Read(TTeskDataSetInfo& info, TOptionsInfo& options);
    // Writes the whole file; the ranges the frame does not hold keep the
    // values read at start. A file that cannot be written (memory that ran
    // out included) is said in one box with its cause, once the memory is
    // freed, and the older file stays as it was. Nothing raises.
    void Write(const TTeskDataSetInfo& info, const TOptionsInfo& options,
               const TTeskDataSetFrame& frame) const noexcept;
    // The frame's "Apply stored Selection": the values of `keys` in the
    // file (none from a file that is no configuration), with at most one
    // box for what could not be read; false when there is no file.
    bool ReadStoredRanges(const std::vector<std::string>& keys, std::vector<std::optional<double>>& values) const;

private:
    std::string FileName;
    TStoredRanges StartRanges{};
    // The file has not been read (Read failed, or did not run): the
    // defaults written over it would lose the user's settings.
    bool Unread = true;
};
