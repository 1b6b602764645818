// STUB: replaced by the spill store.
#include "spill.h"
#include <cstdlib>
void OpenSpillFile() {}
void CloseSpillFile() {}
short PutDfaTab(DfaNode* const[256], long) { return 0; }
void GetDfaTab(DfaNode*[256], long) {}
void PushDfa(DfaNode*) {}
DfaNode* PopDfa() { return nullptr; }
void FreeDFAarea() {}
void BadMemory(const char*, int) { std::exit(1); }
void ResetSpill() {}
