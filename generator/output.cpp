// Pieces every output writer shares: the boxed header of generated text
// files, the token-range block and the open- and read-failure reports.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings.h"
#include "utility.h"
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

void ReadFailure(const char* message)
{
    int err = errno;
    std::fputs(message, stderr);
    ReportErrno(err);
}
