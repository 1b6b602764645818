// The record log: diagnostics kept apart from the standard streams, written
// with one unbuffered write per call. Exposes record, openfile, recordfile.
#include "utility.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

short recordfile = 0;

namespace {
std::string path;  // directory part of the log's path, kept between opens
}

void openfile()
{
    if (const char* dir = std::getenv("RECORD"))
        path = dir;
    std::string full = path;
    if (!full.empty() && full.back() != '\\' && full.back() != '/')
        full += '/';
    full += "record";
    int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd == -1) {
        std::perror("can't open recordfile");
        EndProgram(1);
    }
    recordfile = static_cast<short>(fd);
}

void record(const char* format, ...)
{
    if (recordfile == 0)
        openfile();
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n <= 0) {
        va_end(again);
        return;
    }
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
        ssize_t w = ::write(recordfile, text.data() + done, static_cast<size_t>(n) - done);
        if (w <= 0) {
            std::perror("Couldn't write to file");
            return;
        }
        done += static_cast<size_t>(w);
    }
}

void RecordReset()
{
    if (recordfile != 0)
        ::close(recordfile);
    recordfile = 0;
    path.clear();
}
