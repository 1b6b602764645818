// STUB: replaced by the subset construction.
#include "dfa.h"
DfaNode* DfaList;
DfaNode* DfaTail;
DfaNode* DfaTable[256];
int loopctr;
void LexCollapse() {}
NfaSet CloseNfaSet(NfaSet set) { return set; }
NfaSet AddNfaToSet(NfaSet set, NfaNode*) { return set; }
DfaNode* FindDfaNode(DfaNode*) { return nullptr; }
DfaNode* NewDfaNode() { return nullptr; }
DfaNode* DfaStateByIndex(uint32_t) { return nullptr; }
void ResetDFA() {}
