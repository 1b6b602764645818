// The NFA stack shared by the NFA listing and the DFA builder's closure, and
// the debugging listing of an NFA into the record log.
#ifndef SCANFORGE_NFASTACK_H
#define SCANFORGE_NFASTACK_H

#include "nfa.h"

short nfastackcontents();
void pushnfa(NfaNode* node);
NfaNode* popnfa();
short LexDumpNFA(NfaNode* first, NfaNode* last);
void PrintNFA(NfaNode* node);

void ResetNfaStack();

#endif
