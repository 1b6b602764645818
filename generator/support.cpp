// The generator's failure report: Fatal (support.h) prints the message, and
// the system's reason when there is one, then raises the code.
#include "support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void Fatal(short code, int err, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    if (err != kNoSystemError) {
        std::fprintf(stderr, "Errno=%d: ", err);
        std::fprintf(stderr, "%s\n", std::strerror(err));
    }
    DoError(code);
}
