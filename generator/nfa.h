// The NFA model: the node and the fragment, the node pool that the section's
// nodes come from, and the union of two fragments.
#ifndef SCANFORGE_NFA_H
#define SCANFORGE_NFA_H

#include <cstdint>

enum { CONN = 1, CHAR = 2 };

// 64 bytes, one cache line in the pool: the subset construction visits
// nodes in no order that memory would favour.
struct NfaNode {
    uint16_t type;         // CONN or CHAR
    uint16_t charset[16];  // character c is bit c%16 of word c/16 (CHAR only)
    uint16_t token;        // nonzero only on a token's accepting node
    uint16_t mark;         // visit generation of the NFA listing
    uint16_t anchors;      // bit 0 left anchor, bit 1 right anchor
    NfaNode* next[2];
    uint32_t id;           // creation order within the section: the identity order of member lists
    uint32_t closure;      // visit generation of the subset construction's closure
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

// How many nodes the section's pool has handed out.
uint32_t NfaNodesCreated();

// Sets the closure generation of every node of the pool to 0.
void ClearClosureMarks();

// Either a or b: a new split node leads to both entries, both exits lead to a
// new join node (created in that order). Alternatives and the joins of tokens
// into the master list are built this way.
NfaFragment UniteNfa(NfaFragment a, NfaFragment b);

// Releases every node of the pool; the next node starts a fresh pool whose
// creation serials start again at 0.
void ReleaseNfaNodes();

#endif
