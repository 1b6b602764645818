// The support library shared by scanforge, the engine and the demos:
// the error-handler stack (errors.cpp), memory and strings with one
// out-of-memory policy (mem.cpp) and the diagnostic record log (record.cpp).
#ifndef KORVAN_UTILITY_H
#define KORVAN_UTILITY_H

#include <cstddef>
#include <cstdint>

// Everything of the library lives in namespace korvan, so a program that
// links it keeps its own names (an allocate or record of its own) free; code
// that uses the library says `using namespace korvan;` once.
namespace korvan {

// ---- errors ----------------------------------------------------------------
//
// A stack of handler frames. The code that pushes a frame wraps the guarded
// work in try/catch(const ErrorJump&); DoError removes the top frame and throws
// ErrorJump, so destructors run on the way out. With no frame stacked DoError
// prints the no-handler line and ends the program with status 1.

// Thrown by DoError; `code` is what the save point "returns" (0 arrives as 1).
struct ErrorJump {
    int code;
};

// Pushes a frame and returns its slot (an opaque token; callers keep no copy).
void* PushBuf();
// Removes the top frame; returns the depth before the pop, or 0 on an empty stack.
short PopBuf();
// Abandons the work and jumps to the innermost frame. Never returns.
[[noreturn]] void DoError(short code);
// The last nonzero code given to DoError (0 before the first error).
short ErrorNumber();
// Clears the last error number.
void ResetError();
// Frames now stacked; for tests.
short ErrorDepth();

// Every "end the program at once with status N" goes through EndProgram, so
// in-process runners (tests, fuzzers) can turn it into an exception instead.
struct ProgramExit {
    int status;
};
// Flushes the standard streams and exits with `status`, or throws ProgramExit
// when in-process mode is on.
[[noreturn]] void EndProgram(int status);
void SetEndProgramThrows(bool on);

// Debugging-mode assertion: prints the condition, module and line on the
// standard error stream and aborts the program.
[[noreturn]] void AssertFail(const char* condition, const char* module, int line);
#define LEX_ASSERT(cond, module, line) \
    ((cond) ? (void)0 : ::korvan::AssertFail(#cond, module, line))
// A function AssertFail calls once before it aborts, so that a program can
// remove what an abnormal end would leave behind (the generator's work
// files); null for none.
void SetAbortCleanup(void (*cleanup)());

// ---- mem -------------------------------------------------------------------
//
// Every block handed out here carries a small header of the module's own
// (usable capacity, links to the other live blocks), so capacities can be
// read back and ShowHeap/CheckHeap can walk the module's blocks. Any number
// of threads may allocate and free at once (the engine's do); the failure
// policy and the fault-injection knob are process-wide.

// mode 1: report and exit with `code`; 2: DoError(code); other: return null.
void MemInit(short mode, short code);
void* allocate(size_t size);
// As allocate, without the zero fill: for a block the caller overwrites at
// once (a copy of a large text), where the fill would be a second pass.
void* allocateUnfilled(size_t size);
void* callocate(size_t count, size_t size);
void* reallocate(void* block, size_t size);
void* recallocate(void* block, size_t count, size_t size);
void FreeMem(void* block);
// FreeMem of two blocks (either may be null) at once: for an owner that
// lets go of a second block with its own, both leaving the module's list in
// one step.
void FreeMemPair(void* first, void* second);
char* StrAssign(const char* s);
char* StrAssignInto(char* dst, const char* src);
char* StrReassign(char* p, const char* src);
char* StrConcat(char* a, const char* b);
char* StrnAssign(const char* s, short n);
[[noreturn]] void MemFatal();
short ShowHeap();
short CheckHeap();
long GetFreeParas();

// The size the string functions request for a string of n bytes, terminator
// included: the smallest value >= n that leaves remainder 3 modulo 4.
size_t StrBlockSize(size_t n);
// Usable capacity of a block from this module (0 for null).
size_t MemCapacity(const void* block);
// Number of live blocks handed out by this module.
size_t MemBlockCount();
// Frees every live block of this module; for in-process runners that must
// not leak between runs. Invalidates every pointer the module handed out.
void MemReleaseAll();

// Test-only fault injection: the n-th allocation request from now (1 = the
// next one) fails as if the system had no memory; 0 turns injection off.
void MemFailAt(long n);
// Allocation requests counted since the last MemFailAt (for sweeping n).
long MemRequestCount();

// ---- record ----------------------------------------------------------------
//
// The record log: a file named "record" in the directory named by RECORD
// (else the current directory), opened and truncated on the first call.
// Threads may record at once; each call's text is written whole.

extern short recordfile;
void record(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void openfile();
// Closes the log and forgets it, so the next record() opens it afresh; for
// in-process runners.
void RecordReset();
// Opens the log if it is not open yet, quietly: false (and nothing printed,
// nothing ended) when it cannot be opened. For library callers that must
// never end their host program; they skip what they would have recorded.
bool RecordAvailable();

}  // namespace korvan

#endif
