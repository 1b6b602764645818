// Pieces every output writer shares: the boxed header of generated text
// files, the token-range block, the open- and read-failure reports and the
// pointer file of the two table writers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dfa.h"
#include "settings.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

void WriteGeneratedHeader(FILE* out)
{
    std::fprintf(out, "\n/*****************************************\n");
    std::fprintf(out, " ** %s version %-*s **\n", "KORVAN", 20, "2.0");
    std::fprintf(out, " *****************************************\n");
    std::fprintf(out, " *****************************************/\n\n");
}

void WriteTokenRange(FILE* out)
{
    const char* p = PrefixBaseName();
    std::fprintf(out, "\n");
    std::fprintf(out, "#if !defined(TK_%s_START_TOKEN)\n\n", p);
    std::fprintf(out, "\t#define TK_%s_START_TOKEN\t%d\n", p, TokenBase);
    std::fprintf(out, "\t#define TK_%s_MAX_TOKEN\t%d\n", p, TokenMax);
    std::fprintf(out, "\n#endif\n");
    std::fprintf(out, "\n");
}

namespace {
[[noreturn]] void ReportErrno(int err)
{
    std::fprintf(stderr, "Errno=%d: ", err);
    std::fprintf(stderr, "%s\n", std::strerror(err));
    DoError(3);
}
}  // namespace

void OpenFailure(const char* message, const char* filename)
{
    int err = errno;
    std::fprintf(stderr, message, filename);
    ReportErrno(err);
}

void CheckWritten(FILE* f, const char* message, const char* filename)
{
    int err = std::fflush(f) != 0 ? errno : 0;
    if (err == 0 && std::ferror(f))
        err = EIO;  // failed earlier; the system's reason is gone by now
    if (err != 0) {
        // What reached the file is a truncated table that a later build
        // would take for a finished one.
        std::remove(filename);
        errno = err;
        OpenFailure(message, filename);
    }
}

void ReadFailure(const char* message)
{
    int err = errno;
    std::fputs(message, stderr);
    ReportErrno(err);
}

bool HasTransitions(DfaNode* const table[256])
{
    for (int c = 0; c < 256; ++c)
        if (table[c] != nullptr)
            return true;
    return false;
}

FILE* CreatePointerFile(const char* name)
{
    int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "w+b");
    if (f == nullptr)
        ::close(fd);
    return f;
}

void PutPointerSlot(FILE* f, int32_t value)
{
    unsigned char bytes[4];
    for (int b = 0; b < 4; ++b)
        bytes[b] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * b));
    std::fwrite(bytes, 1, 4, f);
}

int32_t GetPointerSlot(FILE* f, long r)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::fseek(f, 4 * r, SEEK_SET);
    if (std::fread(bytes, 1, 4, f) != 4)
        return 0;
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b)
        v |= static_cast<uint32_t>(bytes[b]) << (8 * b);
    return static_cast<int32_t>(v);
}
