// Pieces every output writer shares: the output file that is complete or
// absent, the section's completed outputs, the written-file check, the boxed
// header of generated text files and the token-range block (writers.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cleanup.h"
#include "support.h"
#include "writers.h"

namespace {

// Debris slots of the outputs the running section has completed.
constexpr int kMaxSectionOutputs = 8;
int completed[kMaxSectionOutputs];
int completedCount = 0;

// The error a flush, an earlier write or the close of f reports; 0 for none.
int WriteError(std::FILE* f)
{
    int err = std::fflush(f) != 0 ? errno : 0;
    if (err == 0 && std::ferror(f))
        err = EIO;  // failed earlier; the system's reason is gone by now
    return err;
}

}  // namespace

void KeepSectionOutputs()
{
    for (int i = 0; i < completedCount; ++i)
        ForgetDebris(completed[i]);
    completedCount = 0;
}

void DiscardSectionOutputs()
{
    for (int i = 0; i < completedCount; ++i)
        RemoveDebris(completed[i]);
    completedCount = 0;
}

void CheckWritten(std::FILE* f, const char* message, const char* name)
{
    if (int err = WriteError(f); err != 0) {
        std::remove(name);
        Fatal(3, err, message, name);
    }
}

OutputFile::~OutputFile()
{
    file_.reset();
    RemoveDebris(slot_);
}

bool OutputFile::Open(const std::string& name, const char* mode)
{
    name_ = name;
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // A short name of its own in the final name's directory (so the rename
    // stays within one file system, and a final name near the length limit
    // still gets one), created exclusively: nothing planted there is followed.
    std::string directory = name.substr(0, name.rfind('/') + 1);
    for (unsigned n = 0;; ++n) {
        temporary_ = directory + ".scanforge-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        int fd;
        {
            SignalsHeld held;  // the file exists only once it is registered
            slot_ = RegisterDebris(temporary_.c_str());
            fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                int err = errno;
                ForgetDebris(slot_);
                slot_ = -1;
                errno = err;
            }
        }
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        file_.reset(::fdopen(fd, mode));
        if (!file_) {
            int err = errno;
            ::close(fd);
            RemoveDebris(slot_);
            slot_ = -1;
            errno = err;
            return false;
        }
        return true;
    }
}

void OutputFile::OpenOrFail(const std::string& name, const char* mode)
{
    if (!Open(name, mode))
        Fatal(3, errno, "Can't open outfile %s\n", name.c_str());
}

void OutputFile::Finish()
{
    int err = WriteError(file_.get());
    if (std::fclose(file_.release()) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        RemoveDebris(slot_);
        slot_ = -1;
        Fatal(3, err, "Can't write outfile %s\n", name_.c_str());
    }
    // The final name is the section's until the section ends well.
    int final = completedCount < kMaxSectionOutputs ? RegisterDebris(name_.c_str()) : -1;
    if (final >= 0)
        completed[completedCount++] = final;
    if (std::rename(temporary_.c_str(), name_.c_str()) != 0) {
        err = errno;
        RemoveDebris(slot_);
        slot_ = -1;
        Fatal(3, err, "Can't write outfile %s\n", name_.c_str());
    }
    ForgetDebris(slot_);
    slot_ = -1;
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
