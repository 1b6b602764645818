// The compiled table of one section in memory, in the one format it fits:
// the 16-bit transition array with one group per state that has transitions
// and the node rows, or the wide table (wide_format.h) when the 16-bit fields
// cannot hold it. Built once from the state list and the spill store; both
// table writers only format it.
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
    // Set for a table that the 16-bit fields cannot hold: `wide` holds its
    // words and elements, groups and rows are empty.
    bool isWide = false;
    std::vector<uint32_t> wide;
    uint32_t states = 0;             // state count (both formats)
};

// Encodes every spill record's table with DetermineBest, in record order,
// and builds the node rows. A table of more than 32767 states or transition
// elements, or (for a loadable table) one whose .LLT block would pass the
// 16-bit format's 64 KiB, is encoded wide instead. More states than the wide
// format numbers is code 2; spill-store failures raise code 3.
CompiledTable EncodeTable(const DfaStates& states, bool loadable);

#endif
