// Puts the support library back to its program-start state between tests
// that run in one process: no blocks, no frames, no error, return-null
// policy, no fault injection, real exits, no open record log.
#ifndef KORVAN_TEST_FRESH_UTILITY_H
#define KORVAN_TEST_FRESH_UTILITY_H

#include "utility.h"
using namespace korvan;

inline void FreshUtility()
{
    MemReleaseAll();
    MemInit(0, 0);
    MemFailAt(0);
    ResetError();
    SetEndProgramThrows(false);
    RecordReset();
}

#endif
