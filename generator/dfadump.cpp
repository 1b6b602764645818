// STUB: replaced by the DFA listing.
#include "dfadump.h"
short DumpDfaList() { return 0; }
const char* CharName(int) { return ""; }
