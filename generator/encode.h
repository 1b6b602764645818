// The three transition encodings of a state's group and the choice among them:
// the generators, DetermineBest and the output area they share.
#ifndef SCANFORGE_ENCODE_H
#define SCANFORGE_ENCODE_H

#include "dfa.h"

extern short thistype, thisstart, thisend, thissize;
extern short thisbuffer[256];

short GenerateNormal(DfaNode* const table[256]);
short GeneratePairs(DfaNode* const table[256]);
short GenerateRanges(DfaNode* const table[256]);
short DetermineBest(DfaNode* const table[256], short* type, short* start, short* end, short* size,
                    short entries[256]);

#endif
