// Pieces every output writer shares: the output file that leaves nothing
// behind unless finished, the written-file check, the boxed header of
// generated text files and the token-range block (writers.h).
#include <cerrno>
#include <cstdio>

#include "support.h"
#include "writers.h"

void CheckWritten(std::FILE* f, const char* message, const char* name)
{
    int err = std::fflush(f) != 0 ? errno : 0;
    if (err == 0 && std::ferror(f))
        err = EIO;  // failed earlier; the system's reason is gone by now
    if (err != 0) {
        std::remove(name);
        Fatal(3, err, message, name);
    }
}

OutputFile::~OutputFile()
{
    if (file_ && !finished_) {
        file_.reset();
        std::remove(name_.c_str());
    }
}

bool OutputFile::Open(const std::string& name, const char* mode)
{
    name_ = name;
    file_.reset(std::fopen(name.c_str(), mode));
    return file_ != nullptr;
}

void OutputFile::OpenOrFail(const std::string& name, const char* mode)
{
    if (!Open(name, mode))
        Fatal(3, errno, "Can't open outfile %s\n", name.c_str());
}

void OutputFile::Finish()
{
    CheckWritten(file_.get(), "Can't write outfile %s\n", name_.c_str());
    finished_ = true;
    file_.reset();
}

void WriteGeneratedHeader(std::FILE* out)
{
    std::fprintf(out, "\n/*****************************************\n");
    std::fprintf(out, " ** %s version %-*s **\n", "KORVAN", 20, "2.0");
    std::fprintf(out, " *****************************************\n");
    std::fprintf(out, " *****************************************/\n\n");
}

void WriteTokenRange(std::FILE* out, const SectionOptions& options)
{
    const char* p = options.identifier.c_str();
    std::fprintf(out, "\n");
    std::fprintf(out, "#if !defined(TK_%s_START_TOKEN)\n\n", p);
    std::fprintf(out, "\t#define TK_%s_START_TOKEN\t%d\n", p, options.tokenBase);
    std::fprintf(out, "\t#define TK_%s_MAX_TOKEN\t%d\n", p, options.tokenMax);
    std::fprintf(out, "\n#endif\n");
    std::fprintf(out, "\n");
}
