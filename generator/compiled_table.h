// The compiled table of one section in memory: the transition array with one
// group per state that has transitions, and the node rows. Built once from
// the state list and the spill store; both table writers only format it.
#ifndef SCANFORGE_COMPILED_TABLE_H
#define SCANFORGE_COMPILED_TABLE_H

#include <cstdint>
#include <vector>

#include "dfa.h"

// One group of the transition array: its header sits at elements[at] to
// elements[at + 3], its `size` entries follow.
struct TableGroup {
    uint32_t at;
    short type, start, end, size;
};

// One DFA state's row of the node array.
struct TableRow {
    uint16_t token;
    bool left, right;
    uint32_t start;  // index of the state's group; 0 for a state without transitions
};

struct CompiledTable {
    std::vector<short> elements;     // element 0 (the filler 1), then the groups
    std::vector<TableGroup> groups;  // in spill-record (processing) order
    std::vector<TableRow> rows;      // the states in number order: rows[m - 1] is state m
    uint16_t firstLex = 1;           // the start state's number
};

// Encodes every spill record's table with DetermineBest, in record order,
// and builds the node rows. Spill-store failures raise code 3.
CompiledTable EncodeTable(const DfaStates& states);

#endif
