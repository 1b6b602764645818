// The debugging listing of a section's DFA into the record log. Exposes
// DumpDfaList and CharName, the character notation of the listing.
#ifndef SCANFORGE_DFADUMP_H
#define SCANFORGE_DFADUMP_H

short DumpDfaList();
const char* CharName(int c);

#endif
