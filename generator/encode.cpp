// STUB: replaced by the transition encodings.
#include "encode.h"
short thistype, thisstart, thisend, thissize;
short thisbuffer[256];
short GenerateNormal(DfaNode* const[256]) { return 0; }
short GeneratePairs(DfaNode* const[256]) { return 0; }
short GenerateRanges(DfaNode* const[256]) { return 0; }
short DetermineBest(DfaNode* const[256], short*, short*, short*, short*, short[256]) { return 0; }
