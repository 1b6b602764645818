// The NFA stack, a growable stack of NFA node pointers, and the debugging
// listing of an NFA into the record log, which walks the NFA with it.
#ifndef SCANFORGE_NFASTACK_H
#define SCANFORGE_NFASTACK_H

#include "nfa.h"

// Entries now on the stack.
int nfastackcontents();
// Pushes a node, growing the storage by 256 entries when it is full (out of
// memory raises code 1).
void pushnfa(NfaNode* node);
// Removes and returns the top entry. An empty stack is "Attempt to pop empty
// nfa stack" with code 4; a null entry ends the program with status 1.
NfaNode* popnfa();
// Writes the "List=" line and one line per node reachable from first, depth
// first and next[0] before next[1], each node once; returns 0. Empties the
// stack first and releases its storage at the end. Nothing for a null first.
short LexDumpNFA(NfaNode* first, NfaNode* last);
// Writes one node's listing line.
void PrintNFA(NfaNode* node);

// Empties the stack and releases its storage (in-process runs).
void ResetNfaStack();

#endif
