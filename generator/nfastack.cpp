// STUB: replaced by the NFA stack and listing.
#include "nfastack.h"
short nfastackcontents() { return 0; }
void pushnfa(NfaNode*) {}
NfaNode* popnfa() { return nullptr; }
short LexDumpNFA(NfaNode*, NfaNode*) { return 0; }
void PrintNFA(NfaNode*) {}
void ResetNfaStack() {}
