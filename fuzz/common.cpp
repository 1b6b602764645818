// Scratch directory and file helpers for the fuzz harnesses.
#include "common.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

std::string EnterScratchDirectory(const char* name)
{
    struct stat st {};
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string templ = base + "/korvan-" + name + "-XXXXXX";
    // mkdtemp replaces the XXXXXX inside templ itself, so chdir and everything below see the
    // finished name; a literal could not be passed here.
    if (!mkdtemp(templ.data()) || chdir(templ.c_str()) != 0) {
        std::perror("scratch directory");
        std::abort();
    }
    setenv("TMP", templ.c_str(), 1);
    setenv("RECORD", templ.c_str(), 1);
    return templ;
}

void WriteBytes(const char* path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        std::abort();
    }
    // With no bytes, data may be null; the "wb" open has already left an empty file.
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void ClearScratch(const char* keep)
{
    // With ec given, a directory that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        std::string n = entry.path().filename().string();
        // Compares the bare entry name, so keep must carry no "./" or directory part.
        if (keep && n == keep)
            continue;
        std::filesystem::remove_all(entry.path(), ec);
    }
}
