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
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace korvan {

short recordfile = 0;

namespace {

// Guards recordfile and the path: threads that record at once open the log
// once, and each call's text goes out in one piece.
std::recursive_mutex logLock;
std::string path;  // directory part of the log's path, kept between opens

// Opens the log; the descriptor, or -1 with errno set.
int OpenLog()
{
    // The engine records through here too and lets no exception out of its
    // C functions, so a path that cannot be built counts as a log that
    // cannot be opened.
    int fd = -1;
    try {
        if (const char* dir = std::getenv("RECORD"))
            path = dir;
        std::string full = path;
        if (!full.empty() && full.back() != '\\' && full.back() != '/')
            full += '/';
        full += "record";
        fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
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

}  // namespace

void openfile()
{
    std::lock_guard<std::recursive_mutex> hold(logLock);
    int fd = OpenLog();
    if (fd == -1) {
        std::perror("can't open recordfile");
        EndProgram(1);
    }
    recordfile = static_cast<short>(fd);
}

bool RecordAvailable()
{
    std::lock_guard<std::recursive_mutex> hold(logLock);
    if (recordfile != 0)
        return true;
    int fd = OpenLog();
    if (fd == -1)
        return false;
    recordfile = static_cast<short>(fd);
    return true;
}

void record(const char* format, ...)
{
    std::lock_guard<std::recursive_mutex> hold(logLock);
    if (recordfile == 0)
        openfile();
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Most texts fit the buffer on the stack; a longer one gets a block of
    // its exact size from malloc, whose failure loses just this text (no
    // exception: the engine's C functions call here).
    char small[1024];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::unique_ptr<char, void (*)(void*)> large(nullptr, std::free);
    const char* text = small;
    if (n >= static_cast<int>(sizeof small)) {
        large.reset(static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1)));
        if (large == nullptr) {
            va_end(again);
            errno = ENOMEM;
            std::perror("Couldn't write to file");
            return;
        }
        std::vsnprintf(large.get(), static_cast<size_t>(n) + 1, format, again);
        text = large.get();
    }
    va_end(again);
    if (n <= 0)
        return;
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
        ssize_t w = ::write(recordfile, text + done, static_cast<size_t>(n) - done);
        if (w <= 0) {
            std::perror("Couldn't write to file");
            return;
        }
        done += static_cast<size_t>(w);
    }
}

void RecordReset()
{
    std::lock_guard<std::recursive_mutex> hold(logLock);
    if (recordfile != 0)
        ::close(recordfile);
    recordfile = 0;
    path.clear();
}

}  // namespace korvan
