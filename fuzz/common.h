// Shared by the fuzz harnesses: a private scratch directory that the harness
// works in, and small file helpers.
#ifndef KORVAN_FUZZ_COMMON_H
#define KORVAN_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <string>

// Creates a fresh directory (in /dev/shm when it exists, else /tmp), makes it
// the current directory and points TMP and RECORD at it. Returns its path.
std::string EnterScratchDirectory(const char* name);

// Writes the bytes to `path`, replacing the file.
void WriteBytes(const char* path, const uint8_t* data, size_t size);

// Removes every entry of the current directory except `keep` (may be null).
void ClearScratch(const char* keep);

#endif
