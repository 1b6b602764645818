// Links between the support library's own modules, not for its users. The
// engine pulls mem.cpp, record.cpp and end.cpp into C programs, which link
// without the C++ run-time library; those three throw nothing themselves,
// and reach what throws (errors.cpp: DoError, the in-process end) only
// through hooks that errors.cpp sets, so linking them never pulls it in.
#ifndef KORVAN_UTILITY_INTERNAL_H
#define KORVAN_UTILITY_INTERNAL_H

namespace korvan {

// The memory module's failure policy (MemInit's mode and code) and, for
// mode 2, the call that raises the code; MemInit sets it.
void MemSetPolicy(short mode, short code, void (*raise)(short));
// Frees every live block of the memory module (MemReleaseAll, after the
// handler-frame block has been forgotten).
void MemFreeEveryBlock();
// Called by EndProgram in place of exit when set (the in-process end, which
// throws ProgramExit); null for a plain exit. SetEndProgramThrows sets it.
void SetProgramEndHook(void (*hook)(int));

}  // namespace korvan

#endif
