// The program's one way to end at once, and the debugging-mode assertion.
// Exposes EndProgram, SetAbortCleanup, AssertFail. Throws nothing itself:
// the in-process end that throws ProgramExit is errors.cpp's hook.
#include "utility.h"
#include "utility_internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace korvan {

namespace {

std::atomic<void (*)(int)> endHook{nullptr};
std::atomic<void (*)()> abortCleanup{nullptr};

}  // namespace

void SetProgramEndHook(void (*hook)(int)) { endHook.store(hook, std::memory_order_relaxed); }

void EndProgram(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (void (*hook)(int) = endHook.load(std::memory_order_relaxed))
        hook(status);
    std::exit(status);
}

void SetAbortCleanup(void (*cleanup)()) { abortCleanup.store(cleanup, std::memory_order_relaxed); }

void AssertFail(const char* condition, const char* module, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, module, line);
    std::fflush(stderr);
    if (void (*cleanup)() = abortCleanup.exchange(nullptr, std::memory_order_relaxed))
        cleanup();
    std::abort();
}

}  // namespace korvan
