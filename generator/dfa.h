// Subset construction of one table section: the DFA state list that the spill
// store, the encodings, the writers and the DFA listing read.
#ifndef SCANFORGE_DFA_H
#define SCANFORGE_DFA_H

#include <cstdint>

#include "nfa.h"

struct NfaSet {
    int count;
    int capacity;
    NfaNode** members;  // ascending NfaNode::id, no duplicates
};

struct DfaNode {
    NfaSet set;
    uint16_t token;
    uint16_t left_anchor : 1;
    uint16_t right_anchor : 1;
    DfaNode* next;      // next state in the state list
    int32_t tab;        // spill record number; 0 once a writer found no transitions
    int number;         // state number 1..n in list order
    uint32_t index;     // creation index; a spill entry stores index + 1
};

extern DfaNode* DfaList;
extern DfaNode* DfaTail;
extern DfaNode* DfaTable[256];
extern int loopctr;

void LexCollapse();
NfaSet CloseNfaSet(NfaSet set);
NfaSet AddNfaToSet(NfaSet set, NfaNode* node);
DfaNode* FindDfaNode(DfaNode* state);
DfaNode* NewDfaNode();

// The state with creation index i (for reading spill entries back); null
// when no state has that index.
DfaNode* DfaStateByIndex(uint32_t index);

// The largest state count and transition-array size the 16-bit table holds.
enum { MaxDfaStates = 32767, MaxTableElements = 32767 };

// Forgets the state index of the released state list (called by FreeDFAarea).
void ForgetDfaStates();

void ResetDFA();

#endif
