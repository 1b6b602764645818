// STUB: replaced by the NFA module.
#include "nfa.h"
const char WhiteSpace[] = " \t\f\r";
void InitNFA() {}
NfaFragment* BuildLexItem(const char*, const char*, const char*, const char*) { return nullptr; }
short FinishThisNFA() { return 0; }
void FreeNFAarea() {}
void ResetNFA() {}
