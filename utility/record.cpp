// The record log: diagnostics kept apart from the standard streams, written
// with one unbuffered write per call. Exposes record, openfile, recordfile,
// and RecordAvailable for callers that must not end the program.
#include "utility.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lock.h"

namespace korvan {

short recordfile = 0;

namespace {

// Guards recordfile and the path: threads that record at once open the log
// once, and each call's text goes out in one piece.
constinit Lock logLock;
// Directory part of the log's path, kept between opens (malloc'd; null for
// the current directory).
char* path = nullptr;

// A block from malloc, freed at the end of its scope.
using MallocText = std::unique_ptr<char, void (*)(void*)>;

// Opens the log; the descriptor, or -1 with errno set.
int OpenLog()
{
    // The engine records through here too and its C functions must not end
    // the program, so a path whose memory is not there counts as a log that
    // cannot be opened.
    if (const char* dir = std::getenv("RECORD")) {
        const size_t n = std::strlen(dir) + 1;
        auto* copy = static_cast<char*>(std::malloc(n));
        if (copy == nullptr) {
            errno = ENOMEM;
            return -1;
        }
        std::memcpy(copy, dir, n);
        std::free(path);
        path = copy;
    }
    const char* dir = path != nullptr ? path : "";
    size_t n = std::strlen(dir);
    const bool slash = n != 0 && dir[n - 1] != '\\' && dir[n - 1] != '/';
    // The full path goes on the stack when it fits, so that the log opens
    // even when memory has run out (the out-of-memory end reports there).
    static constexpr char kName[] = "record";
    const size_t size = n + (slash ? 1 : 0) + sizeof kName;
    char small[256];
    MallocText large(nullptr, std::free);
    char* full = small;
    if (size > sizeof small) {
        large.reset(static_cast<char*>(std::malloc(size)));
        if (large == nullptr) {
            errno = ENOMEM;
            return -1;
        }
        full = large.get();
    }
    std::memcpy(full, dir, n);
    if (slash)
        full[n++] = '/';
    std::memcpy(full + n, kName, sizeof kName);
    int fd = ::open(full, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd == 0) {
        // 0 means "not opened yet", so a log that got the descriptor of a
        // closed standard input would be opened (and truncated) again by the
        // next record: move it to a descriptor that cannot be mistaken.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        fd = moved;
    }
    return fd;
}

// Opens the log with logLock held by the caller; false, with errno set,
// when it cannot be opened.
bool OpenHeld()
{
    int fd = OpenLog();
    if (fd == -1)
        return false;
    recordfile = static_cast<short>(fd);
    return true;
}

// OpenHeld for the calls that end the program when the log cannot be
// opened: the reason goes to stderr first.
bool OpenOrTell()
{
    if (OpenHeld())
        return true;
    std::perror("can't open recordfile");
    return false;
}

// Formats and writes one record under logLock, opening the log first
// where it is not open; false only when it cannot be opened.
bool WriteRecord(const char* format, va_list args)
{
    LockHold hold(logLock);
    if (recordfile == 0 && !OpenOrTell())
        return false;
    va_list again;
    va_copy(again, args);
    // Most texts fit the buffer on the stack; a longer one gets a block of
    // its exact size from malloc, whose failure loses just this text (no
    // exception: the engine's C functions call here).
    char small[1024];
    int n = std::vsnprintf(small, sizeof small, format, args);
    MallocText large(nullptr, std::free);
    const char* text = small;
    if (n >= static_cast<int>(sizeof small)) {
        large.reset(static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1)));
        if (large == nullptr) {
            va_end(again);
            errno = ENOMEM;
            std::perror("Couldn't write to file");
            return true;
        }
        std::vsnprintf(large.get(), static_cast<size_t>(n) + 1, format, again);
        text = large.get();
    }
    va_end(again);
    if (n <= 0)
        return true;
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
        ssize_t w = ::write(recordfile, text + done, static_cast<size_t>(n) - done);
        if (w <= 0) {
            std::perror("Couldn't write to file");
            return true;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

// Where the log cannot be opened the program ends, but only once the lock is
// given back: this module is built without exceptions, so the in-process
// end (which throws) would leave it held, and an exit handler may record.
void openfile()
{
    bool opened;
    {
        LockHold hold(logLock);
        opened = OpenOrTell();
    }
    if (!opened)
        EndProgram(1);
}

bool RecordAvailable()
{
    LockHold hold(logLock);
    return recordfile != 0 || OpenHeld();
}

void record(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool opened = WriteRecord(format, args);
    va_end(args);
    if (!opened)
        EndProgram(1);  // as openfile, with the lock given back
}

void RecordReset()
{
    LockHold hold(logLock);
    if (recordfile != 0)
        ::close(recordfile);
    recordfile = 0;
    std::free(path);
    path = nullptr;
}

}  // namespace korvan
