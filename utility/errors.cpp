// The error-handler stack and what throws: DoError, the in-process end of
// SetEndProgramThrows, and MemInit's mode that raises through DoError.
// Exposes PushBuf, PopBuf, DoError, ErrorNumber, ResetError, MemInit,
// MemReleaseAll. EndProgram itself lives in end.cpp, which a C program of
// the engine links without this module.
#include "utility.h"
#include "utility_internal.h"

#include <cstdio>

namespace korvan {

namespace {

// One slot per stacked frame. A slot holds no saved context (the C++ form of
// the non-local jump is the exception), only the depth it was pushed at, so
// DoError can tell the catcher which frame it reached.
struct Frame {
    short depth;
};

Frame* frames = nullptr;
short depth = 0;
short capacity = 0;
short lastError = 0;

// Drops the handler-frame block without freeing it and empties the stack;
// MemReleaseAll calls it just before it frees every block, that one included.
void ForgetHandlerFrames()
{
    frames = nullptr;
    depth = 0;
    capacity = 0;
}

[[noreturn]] void ThrowProgramExit(int status)
{
    // An in-process runner starts every run with an empty stack.
    depth = 0;
    throw ProgramExit{status};
}

}  // namespace

void* PushBuf()
{
    if (depth >= capacity) {
        // Grown through reallocate so that the allocators' failure policy
        // applies; in the generator a failure raises code 1 to the frame that
        // is on top now (the new frame is not counted yet).
        auto* grown = static_cast<Frame*>(reallocate(frames, sizeof(Frame) * (capacity + 32)));
        if (grown == nullptr)
            return nullptr;
        frames = grown;
        capacity = static_cast<short>(capacity + 32);
    }
    frames[depth].depth = depth;
    return &frames[depth++];
}

short PopBuf()
{
    if (depth == 0)
        return 0;
    return depth--;
}

void DoError(short code)
{
    if (code != 0)
        lastError = code;
    if (depth == 0) {
        std::fprintf(stderr, "ERROR %d occurred with no error handler stacked\n", code);
        EndProgram(1);
    }
    --depth;
    throw ErrorJump{code == 0 ? 1 : code};
}

short ErrorNumber() { return lastError; }
void ResetError() { lastError = 0; }
short ErrorDepth() { return depth; }

void SetEndProgramThrows(bool on) { SetProgramEndHook(on ? ThrowProgramExit : nullptr); }

void MemInit(short mode, short code) { MemSetPolicy(mode, code, mode == 2 ? DoError : nullptr); }

void MemReleaseAll()
{
    // The handler-frame block is one of the memory module's blocks too.
    ForgetHandlerFrames();
    MemFreeEveryBlock();
}

}  // namespace korvan
