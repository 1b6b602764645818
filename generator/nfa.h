// The NFA of one table section: the node model, the section's node pool and
// its master list (the union of every token built since the section
// started), and BuildLexItem, which numbers a token, records its fields in
// the token files and joins the NFA of its expression into the master list.
#ifndef SCANFORGE_NFA_H
#define SCANFORGE_NFA_H

#include <cstdint>

enum { CONN = 1, CHAR = 2 };

struct NfaNode {
    uint16_t type;         // CONN or CHAR
    uint16_t charset[16];  // character c is bit c%16 of word c/16 (CHAR only)
    NfaNode* next[2];
    uint16_t token;        // nonzero only on a token's accepting node
    uint16_t mark;         // visit generation of the NFA listing
    uint16_t anchors;      // bit 0 left anchor, bit 1 right anchor
    uint32_t id;           // creation order within the section: the identity order of member lists
};

struct NfaFragment {
    NfaNode* first;
    NfaNode* last;
};

inline bool InCharset(const NfaNode* n, unsigned c) { return (n->charset[c / 16] >> (c % 16)) & 1u; }

// The white-space class [] : space, tab, form feed, carriage return.
extern const char WhiteSpace[];

// A fresh node of the given type from the section's pool: every other field
// zero, id the next creation serial of the section. Out of memory raises code 1.
NfaNode* NewNfaNode(uint16_t type);

// Either a or b: a new split node leads to both entries, both exits lead to a
// new join node (created in that order). Alternatives and the joins of tokens
// into the master list are built this way.
NfaFragment UniteNfa(NfaFragment a, NfaFragment b);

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
