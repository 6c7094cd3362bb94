#pragma once
// What the memory-edge driver tells its script: one record a line on its
// standard output, each written whole at once, so that a run that dies
// leaves every record up to its death. A record never allocates: the
// program runs at the edge of its address space, where the harness must
// neither fail itself nor take memory the program needs. Fields are
// separated by tabs; a text's line breaks, tabs and backslashes are written
// as \n, \t and \\.
//
// The crash report adds, on a fatal signal, the record "signal NUMBER NAME"
// followed by the raw frames of the stack, one a line, and then lets the
// signal end the program as it would have.

#include <QString>

#include <cstddef>

class TRecord {
public:
    explicit TRecord(const char* kind);
    // Writes the record.
    ~TRecord();
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    // Each adds one field.
    TRecord& operator<<(const char* text);
    TRecord& operator<<(const QString& text);
    TRecord& operator<<(long long number);

private:
    void Put(char c);
    void PutText(const char* text);
    void PutByte(char c);
    void PutCodePoint(unsigned code);
};

// The process's VmSize, VmPeak and VmHWM in KiB (0 where unreadable), read
// without allocating.
struct TAddressSpace {
    long long Size = 0, Peak = 0, Resident = 0;
};
TAddressSpace ReadAddressSpace();

// Installs the report for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
void InstallCrashReport();
