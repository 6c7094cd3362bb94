/*
 * Writes the harness's tab-separated records to standard output without allocating. A TRecord
 * fills one static buffer: it escapes control characters and converts UTF-16 to UTF-8 by hand, and
 * the whole line is written when the TRecord is destroyed. The file also reads the address space
 * from /proc/self/status, and installs a handler for fatal signals. That handler runs on its own
 * stack, writes a signal record and the raw frames, then re-raises the signal. Line and Used are
 * shared, so each TRecord must be destroyed before the next one is made.
 */
#include "Records.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

// One record at a time, made on the GUI thread only; longer records are
// cut.
char Line[16384];
// The count of bytes in Line. Put keeps it below sizeof Line, so the destructor's newline always
// fits.
std::size_t Used = 0;

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the rest is written in the next turn; on an
        // error or a zero result the remainder is dropped without a word.
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

// The value of a "Name:   1234 kB" line of /proc/self/status.
long long StatusValue(const char* status, const char* name)
{
    // The first occurrence is taken: "VmSize:\t  123456 kB" gives 123456, and a name that is
    // absent gives 0.
    const char* at = std::strstr(status, name);
    if (at == nullptr) return 0;
    at += std::strlen(name);
    while (*at == ' ' || *at == '\t') ++at;
    long long value = 0;
    while (*at >= '0' && *at <= '9') value = value * 10 + (*at++ - '0');
    return value;
}

const char* SignalName(int number)
{
    switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Only async-signal-safe work, but for backtrace(), whose library was
// loaded at installation: the record, the frames, then the signal's own
// action.
void OnFatalSignal(int number)
{
    // Signal numbers have one or two digits.
    char text[16] = "signal\t";
    std::size_t at = std::strlen(text);
    // For signal 11 this puts '1' and then '1', making "signal\t11\t".
    if (number >= 10) text[at++] = static_cast<char>('0' + number / 10 % 10);
    text[at++] = static_cast<char>('0' + number % 10);
    text[at++] = '\t';
    text[at] = '\0';
    WriteText(STDOUT_FILENO, text);
    WriteText(STDOUT_FILENO, SignalName(number));
    WriteText(STDOUT_FILENO, "\n");
    void* frames[64];
    // backtrace_symbols_fd writes the frames straight to the descriptor, unlike backtrace_symbols,
    // which returns allocated strings.
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, STDOUT_FILENO);
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace

TRecord::TRecord(const char* kind)
{
    // Starting a record discards whatever a record not yet destroyed had put.
    Used = 0;
    PutText(kind);
}

TRecord::~TRecord()
{
    // Used is at most sizeof Line - 1 here, so the newline stays inside the buffer.
    Line[Used] = '\n';
    WriteAll(STDOUT_FILENO, Line, Used + 1);
}

void TRecord::Put(char c)
{
    // The last byte is kept for the line's end.
    if (Used + 1 < sizeof Line) Line[Used++] = c;
}

void TRecord::PutText(const char* text)
{
    while (*text != '\0') PutByte(*text++);
}

void TRecord::PutByte(char c)
{
    switch (c) {
    // Escaping keeps every record on one line, with tabs only between fields: a tab inside a text
    // becomes the two characters backslash and t.
    case '\n': Put('\\'), Put('n'); break;
    case '\r': Put('\\'), Put('r'); break;
    case '\t': Put('\\'), Put('t'); break;
    case '\\': Put('\\'), Put('\\'); break;
    default: Put(c);
    }
}

void TRecord::PutCodePoint(unsigned code)
{
    if (code < 0x80) {
        PutByte(static_cast<char>(code));
    } else if (code < 0x800) {
        // For example, U+00E9 becomes 0xC3 then 0xA9.
        Put(static_cast<char>(0xc0 | (code >> 6)));
        Put(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        Put(static_cast<char>(0xe0 | (code >> 12)));
        Put(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        Put(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
        Put(static_cast<char>(0xf0 | (code >> 18)));
        Put(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
        Put(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        Put(static_cast<char>(0x80 | (code & 0x3f)));
    }
}

TRecord& TRecord::operator<<(const char* text)
{
    Put('\t');
    PutText(text);
    return *this;
}

TRecord& TRecord::operator<<(const QString& text)
{
    Put('\t');
    // UTF-16 to UTF-8 by hand: toUtf8() would allocate.
    const QChar* c = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only a well-formed pair is joined into one code point; a lone surrogate is encoded as a
        // three-byte value as it stands.
        if (c[i].isHighSurrogate() && i + 1 < text.size() && c[i + 1].isLowSurrogate()) {
            PutCodePoint(QChar::surrogateToUcs4(c[i], c[i + 1]));
            ++i;
        } else {
            PutCodePoint(c[i].unicode());
        }
    }
    return *this;
}

TRecord& TRecord::operator<<(long long number)
{
    Put('\t');
    if (number < 0) {
        Put('-');
        number = -number;
    }
    char digits[24];
    int count = 0;
    // The digits come out least significant first and are put in reverse: 305 collects 5, 0, 3.
    // The do-while makes 0 print as "0".
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) Put(digits[--count]);
    return *this;
}

TAddressSpace ReadAddressSpace()
{
    // A static buffer, so nothing is allocated. Any part of the status beyond 8,191 bytes is cut
    // off, and a field not found reads 0.
    static char status[8192];
    TAddressSpace space;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return space;
    std::size_t size = 0;
    while (size + 1 < sizeof status) {
        const ssize_t got = ::read(fd, status + size, sizeof status - 1 - size);
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    status[size] = '\0';
    space.Size = StatusValue(status, "VmSize:");
    space.Peak = StatusValue(status, "VmPeak:");
    space.Resident = StatusValue(status, "VmHWM:");
    return space;
}

void InstallCrashReport()
{
    // The first call loads the unwinder's library, which a call from the
    // handler must not have to do.
    void* frame[1];
    ::backtrace(frame, 1);
    // Its own stack: a fault of a full stack still reports.
    static char stack[1 << 16];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    // The handler runs on the alternate stack set above.
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(number, &action, nullptr);
}
