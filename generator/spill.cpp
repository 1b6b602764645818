// The DFA spill store: one 1 KiB record of 256 state references per processed
// state in work file 3, the pending-state stack, the state list's release and
// the fatal bad-memory report. The file handle and the stack are private.
#include "spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "settings.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

namespace {

constexpr long RecordSize = 1024;

int DfaFile = -1;

DfaNode** dfastack;
int dfastacksize;
int dfastackptr;

// Positions the spill file at record r, reporting a failed seek.
void SeekRecord(long r)
{
    off_t want = static_cast<off_t>(r) * RecordSize;
    if (::lseek(DfaFile, want, SEEK_SET) != want) {
        int err = errno;
        std::string line = "can't seek to " + std::to_string(static_cast<long>(want)) + "\n";
        errno = err;
        ReadFailure(line.c_str());
    }
}

}  // namespace

void OpenSpillFile()
{
    const char* name = workfilename[WF_TEMP];
    DfaFile = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (DfaFile < 0)
        OpenFailure("can't open temp file %s\n", name);
}

void CloseSpillFile()
{
    if (DfaFile >= 0)
        ::close(DfaFile);
    DfaFile = -1;
}

// A record holds, for each character, the target's creation index + 1 as a
// 4-byte little-endian value, 0 where the character has no transition.
short PutDfaTab(DfaNode* const table[256], long r)
{
    unsigned char buffer[RecordSize];
    for (int c = 0; c < 256; ++c) {
        uint32_t ref = table[c] != nullptr ? table[c]->index + 1 : 0;
        for (int b = 0; b < 4; ++b)
            buffer[c * 4 + b] = static_cast<unsigned char>(ref >> (8 * b));
    }
    SeekRecord(r);
    if (::write(DfaFile, buffer, RecordSize) != RecordSize)
        ReadFailure("bad write\n");
    return 0;
}

void GetDfaTab(DfaNode* table[256], long r)
{
    unsigned char buffer[RecordSize];
    SeekRecord(r);
    if (::read(DfaFile, buffer, RecordSize) != RecordSize)
        ReadFailure("bad read\n");
    for (int c = 0; c < 256; ++c) {
        uint32_t ref = 0;
        for (int b = 0; b < 4; ++b)
            ref |= static_cast<uint32_t>(buffer[c * 4 + b]) << (8 * b);
        table[c] = nullptr;
        if (ref != 0 && (table[c] = DfaStateByIndex(ref - 1)) == nullptr)
            BadMemory("spill.cpp", __LINE__);  // a reference to no state of this run
    }
}

void PushDfa(DfaNode* state)
{
    if (dfastackptr == dfastacksize) {
        dfastacksize += 256;
        dfastack = static_cast<DfaNode**>(reallocate(dfastack, sizeof(DfaNode*) * dfastacksize));
    }
    dfastack[dfastackptr++] = state;
}

DfaNode* PopDfa()
{
    if (dfastackptr == 0)
        return nullptr;
    return dfastack[--dfastackptr];
}

void FreeDFAarea()
{
    for (DfaNode* s = DfaList; s != nullptr;) {
        DfaNode* next = s->next;
        if (s->set.capacity != 0)
            FreeMem(s->set.members);
        FreeMem(s);
        s = next;
    }
    DfaList = nullptr;
    DfaTail = nullptr;
    ForgetDfaStates();
}

void BadMemory(const char* file, int line)
{
    std::fprintf(stderr, "Error - bad memory - from file %s line %d\n", file, line);
    record("Error - bad memory - from file %s line %d\n", file, line);
    EndProgram(1);
}

void ResetSpill()
{
    CloseSpillFile();
    FreeMem(dfastack);
    dfastack = nullptr;
    dfastacksize = 0;
    dfastackptr = 0;
}
