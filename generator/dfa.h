// Subset construction of one table section: turns the section's NFA into the
// DFA state list (every state numbered, with its token and anchors) and keeps
// each processed state's transition table in the spill store.
#ifndef SCANFORGE_DFA_H
#define SCANFORGE_DFA_H

#include <cstddef>
#include <cstdint>
#include <vector>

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
    int32_t tab;        // spill record of the state's transitions; 0 when it has none
    DfaNode* next;      // next state in the state list
    int number;         // state number 1..n: creation order, the row in the node array
    uint32_t index;     // creation index (number - 1); a spill entry stores index + 1
};

// The states of one section, owned by the value until FreeDFAarea.
struct DfaStates {
    DfaNode* first = nullptr;       // the start state, number 1
    DfaNode* last = nullptr;
    std::vector<DfaNode*> byIndex;  // every state by creation index
    int records = 0;                // spill records 1..records, in processing order
};

// Builds the DFA of the NFA that begins at `start`, writing one spill record
// per processed state into the open spill file (spill.h); out of memory
// raises code 1. How large a table may be is the encoder's matter.
DfaStates LexCollapse(NfaNode* start);
// A cap on the states one construction may make (0, the default: none but
// the table format's, which the encoder checks). Past it the run ends as
// for a table too large, with code 2, before the construction has spent the
// time and memory of the whole table; for callers that must bound the work
// a definition can ask for, such as a fuzzing harness.
void SetDfaStateLimit(std::size_t limit);
// Releases every state with its member array and empties the value.
void FreeDFAarea(DfaStates& states);

// One transition of a state: character `c` leads to `target`.
struct DfaTransition {
    int c;
    DfaNode* target;
};

// Reads spill record r into `out` (room for 256) as its transitions in
// ascending character order and returns how many there are. A reference to
// no state of `states` means the spill store was corrupted: BadMemory.
int GetDfaTransitions(const DfaStates& states, DfaTransition out[256], long r);
// The same as a whole table: references to the states, null for no transition.
void GetDfaTab(const DfaStates& states, DfaNode* table[256], long r);
// Writes `table` as spill record r.
void PutDfaTab(DfaNode* const table[256], long r);

// The closure of a member list: every CHAR node reachable from its members
// through CONN nodes alone (a CHAR member's own successor first), in identity
// order. The member array is reused for the result.
NfaSet CloseNfaSet(NfaSet set);
// Inserts a node in identity order; the set comes back unchanged if the node
// is already a member. Grows the array in steps of 8 slots.
NfaSet AddNfaToSet(NfaSet set, NfaNode* node);
// The state already built during the running construction with the same
// token and member list as `state` (not `state` itself), or null.
DfaNode* FindDfaNode(DfaNode* state);
// A new state with every field zero.
DfaNode* NewDfaNode();

// The pending-state stack of the construction: last pushed, first popped;
// PopDfa returns null when it is empty. The storage grows by 256 slots.
void PushDfa(DfaNode* state);
DfaNode* PopDfa();

// Reports corrupted memory on the standard error stream and in the record
// log, and ends the program with status 1.
[[noreturn]] void BadMemory(const char* file, int line);

// Returns the module to its program-start state (in-process runs).
void ResetDFA();

#endif
