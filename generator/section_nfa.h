// The NFA of the running section: its token numbering, its master list (the
// union of every token built since the section started) and BuildLexItem,
// which records a token's fields in the token files and joins the NFA of its
// expression into the master list.
#ifndef SCANFORGE_SECTION_NFA_H
#define SCANFORGE_SECTION_NFA_H

#include "nfa.h"

// Starts a section: creates the token files (code 5 when one cannot be
// opened) and hands out token numbers from TokenBase on.
void InitNFA();
// Builds one token line: gives it the number TokenMax (and moves TokenMax
// on), writes its fields to the token files, compiles its expression (errors
// raise code 2) and joins it into the master list, which it returns. A 32768th
// token number is refused with code 2.
NfaFragment* BuildLexItem(const char* name, const char* flags, const char* text, const char* expression);
// The master list of the running section; both null while it has no token.
NfaFragment SectionNfa();
// Releases the node pool and empties the master list; the next section
// starts a fresh pool.
void FreeNFAarea();

// Returns the module to its program-start state, releasing what it holds.
void ResetNFA();

#endif
