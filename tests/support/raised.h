// Test support: runs work under a handler frame of its own and reports the
// error code it raised through DoError, or 0 when it finished.
#ifndef KORVAN_TEST_RAISED_H
#define KORVAN_TEST_RAISED_H

#include "utility.h"
using namespace korvan;

template <typename Work>
int RaisedCode(Work work)
{
    PushBuf();
    try {
        work();
        PopBuf();
        return 0;
    } catch (const ErrorJump& e) {
        return e.code;
    }
}

#endif
