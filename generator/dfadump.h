// The debugging listing of a section's DFA into the record log.
#ifndef SCANFORGE_DFADUMP_H
#define SCANFORGE_DFADUMP_H

#include "dfa.h"

// Writes "DFA list" and every state with its token, anchors, spill record
// and transitions (read back from the spill store); returns 0.
short DumpDfaList(const DfaStates& states);
// A character as the listings show it: "<code>" below 33 and above 127,
// else the character itself. The text lives until the next call.
const char* CharName(int c);

#endif
