// A C++ application with functions of its own named like the support
// library's: it must link with the engine and get its own functions, while
// the engine keeps using the library's. The banner is turned off, so the
// program prints its one line and nothing else.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "BASICdef.h"
#include "BASICtab.h"
#include "KORVAN.H"

namespace {
int allocations = 0, records = 0, others = 0;
}

void* allocate(unsigned long size)
{
    ++allocations;
    return std::malloc(size);
}

void record(const char*, ...)
{
    ++records;
}

void openfile() { ++others; }
void FreeMem(void* block) { std::free(block); }
void DoError(short) { ++others; }
void EndProgram(int) { ++others; }

int main()
{
    LexSetBanner(0);
    void* mine = allocate(16);
    short h = LexSetObject(&BASICObject);
    short s = LexInputString(h, "PRINT 1\n");
    int tokens = 0;
    for (short t = ThisToken(s); t > 0; t = AdvanceToken(s))
        ++tokens;
    ReportPointerPositions(s);  // into the engine's own record log
    LexCloseStream(s);
    LexFreeObject(h);
    FreeMem(mine);
    std::printf("tokens %d, own allocate %d, own record %d, others %d\n", tokens, allocations, records, others);
    return 0;
}
