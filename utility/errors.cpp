// The error-handler stack and the program's one way to end at once.
// Exposes PushBuf, PopBuf, DoError, ErrorNumber, ResetError, EndProgram.
#include "utility.h"
#include "utility_internal.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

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
bool endThrows = false;
void (*abortCleanup)() = nullptr;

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

void ForgetHandlerFrames()
{
    frames = nullptr;
    depth = 0;
    capacity = 0;
}

void SetEndProgramThrows(bool on) { endThrows = on; }

void EndProgram(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (endThrows) {
        // An in-process runner starts every run with an empty stack.
        depth = 0;
        throw ProgramExit{status};
    }
    std::exit(status);
}

void SetAbortCleanup(void (*cleanup)()) { abortCleanup = cleanup; }

void AssertFail(const char* condition, const char* module, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, module, line);
    std::fflush(stderr);
    if (void (*cleanup)() = std::exchange(abortCleanup, nullptr))
        cleanup();
    std::abort();
}

}  // namespace korvan
