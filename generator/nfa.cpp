// The NFA model's node pool and the union of fragments. Exposes what nfa.h
// lists; the pool is private to this file.
#include "nfa.h"

#include <new>

#include "support.h"

const char WhiteSpace[] = " \t\f\r";

namespace {

// Nodes are carved out of chunks, so building a section costs one allocation
// per chunk and releasing it one free per chunk.
constexpr int kChunkNodes = 625;

struct Chunk {
    Chunk* previous;  // the chunk allocated before this one
    NfaNode nodes[kChunkNodes];
    int used;         // nodes handed out from this chunk
};

Chunk* newest = nullptr;
uint32_t serial = 0;  // creation serial of the section's next node

}  // namespace

NfaNode* NewNfaNode(uint16_t type)
{
    if (newest == nullptr || newest->used == kChunkNodes) {
        // Each node is cleared when it is handed out; the chunk is not.
        auto* chunk = new (allocate(sizeof(Chunk))) Chunk;
        chunk->used = 0;
        chunk->previous = newest;
        newest = chunk;
    }
    NfaNode* n = &newest->nodes[newest->used++];
    *n = NfaNode{};
    n->type = type;
    n->id = serial++;
    return n;
}

uint32_t NfaNodesCreated() { return serial; }

NfaFragment UniteNfa(NfaFragment a, NfaFragment b)
{
    NfaNode* split = NewNfaNode(CONN);
    NfaNode* join = NewNfaNode(CONN);
    split->next[0] = a.first;
    split->next[1] = b.first;
    a.last->next[0] = join;
    b.last->next[0] = join;
    return {split, join};
}

void ReleaseNfaNodes()
{
    while (newest != nullptr) {
        Chunk* previous = newest->previous;
        FreeMem(newest);
        newest = previous;
    }
    serial = 0;
}
