// The run's work files: the private directory, the six names, the token
// files 0-2 and the work-file line reader. Exposes what workfiles.h lists;
// the directory path and the token-file streams are private.
#include "workfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cleanup.h"
#include "support.h"

char* workfilename[6];

namespace {

// Each run keeps its work files in a directory of its own, so parallel runs
// sharing TMP never meet and nobody else can plant a file or a link under the
// names the run writes. The directory and the six names are registered as
// debris, so that a signal, an exit or an abort takes them away too, and
// removing them allocates nothing (out of memory is one way a run ends).
int directorySlot = -1;
int fileSlot[6] = {-1, -1, -1, -1, -1, -1};

std::FILE* tokenFile[3] = {};

}  // namespace

void MakeWorkDirectory()
{
    std::string dir;
    if (const char* tmp = std::getenv("TMP"); tmp != nullptr && tmp[0] != '\0') {
        dir = tmp;
        if (dir.back() != '/' && dir.back() != '\\')
            dir += '/';
    }
    RemoveWorkDirectory();
    std::string pattern = dir + "scanforge-XXXXXX";
    std::string names[6];
    for (int n = 0; n < 6; ++n)
        names[n] = "/t_w_f_" + std::to_string(n) + ".dat";
    {
        SignalsHeld held;  // the directory exists only once it is registered
        if (::mkdtemp(pattern.data()) == nullptr)
            Fatal(5, kNoSystemError, "can't open workfile %d\n", 0);
        directorySlot = RegisterDebris(pattern.c_str(), true);
        for (int n = 0; n < 6; ++n) {
            names[n] = pattern + names[n];
            fileSlot[n] = RegisterDebris(names[n].c_str());
        }
    }
    for (int n = 0; n < 6; ++n)
        workfilename[n] = StrAssign(names[n].c_str());
}

void RemoveWorkFiles()
{
    for (char* name : workfilename)
        if (name != nullptr)
            std::remove(name);
}

void RemoveWorkDirectory()
{
    for (int& slot : fileSlot) {
        RemoveDebris(slot);
        slot = -1;
    }
    RemoveDebris(directorySlot);
    directorySlot = -1;
}

void OpenTokenFiles()
{
    for (int n = WF_NAME; n <= WF_TEXT; ++n) {
        if (tokenFile[n] != nullptr)
            std::fclose(tokenFile[n]);
        tokenFile[n] = workfilename[n] != nullptr ? std::fopen(workfilename[n], "w") : nullptr;
        if (tokenFile[n] == nullptr)
            Fatal(5, kNoSystemError, "can't open workfile %d\n", n);
    }
}

void WriteTokenFields(const char* name, const char* flags, const char* text)
{
    const char* fields[3] = {name, flags, text};
    for (int n : {WF_NAME, WF_TEXT, WF_FLAG}) {
        if (tokenFile[n] == nullptr)
            continue;
        std::fputs(fields[n] != nullptr ? fields[n] : "", tokenFile[n]);
        std::fputc('\n', tokenFile[n]);
    }
}

void CloseTokenFiles()
{
    int failed = -1;
    int failure = 0;
    for (int n = WF_NAME; n <= WF_TEXT; ++n) {
        std::FILE*& f = tokenFile[n];
        if (f == nullptr)
            continue;
        bool lost = std::ferror(f) != 0;
        int err = lost ? EIO : 0;
        if (std::fclose(f) != 0 && !lost) {
            lost = true;
            err = errno;
        }
        if (lost && failed < 0) {
            failed = n;
            failure = err;
        }
        f = nullptr;
    }
    if (failed >= 0)
        Fatal(3, failure, "can't write workfile %d\n", failed);
}

bool ReadWorkLine(std::FILE* f, std::string& line)
{
    char buffer[kWorkLineWidth];
    if (std::fgets(buffer, sizeof buffer, f) == nullptr)
        return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return true;
}

void ResetWorkFiles()
{
    for (std::FILE*& f : tokenFile) {
        if (f != nullptr)
            std::fclose(f);
        f = nullptr;
    }
    RemoveWorkDirectory();
}
