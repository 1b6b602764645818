// The DFA spill store (one 1 KiB record of 256 state references per processed
// state, in work file 3), the pending-state stack and the state list's release.
#ifndef SCANFORGE_SPILL_H
#define SCANFORGE_SPILL_H

#include "dfa.h"

// Creates (truncates) the spill file; reports and raises code 3 on failure.
void OpenSpillFile();
void CloseSpillFile();
short PutDfaTab(DfaNode* const table[256], long r);
void GetDfaTab(DfaNode* table[256], long r);
void PushDfa(DfaNode* state);
DfaNode* PopDfa();
void FreeDFAarea();
[[noreturn]] void BadMemory(const char* file, int line);

void ResetSpill();

#endif
