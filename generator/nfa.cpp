// The NFA model's node pool and the union of fragments. Exposes what nfa.h
// lists; the pool is private to this file.
#include "nfa.h"

#include <cstdint>
#include <new>

#include "support.h"

const char WhiteSpace[] = " \t\f\r";

namespace {

// Nodes are carved out of chunks, so building a section costs one allocation
// per chunk and releasing it one free per chunk.
constexpr int kChunkNodes = 625;

// A chunk sits at the first 64-byte boundary of its block, so that every
// node fills one cache line.
constexpr uintptr_t kLine = 64;

struct Chunk {
    NfaNode nodes[kChunkNodes];
    void* block;      // the allocation the chunk sits in
    Chunk* previous;  // the chunk allocated before this one
    int used;         // nodes handed out from this chunk
};

Chunk* newest = nullptr;
uint32_t serial = 0;  // creation serial of the section's next node

}  // namespace

NfaNode* NewNfaNode(uint16_t type)
{
    if (newest == nullptr || newest->used == kChunkNodes) {
        // Each node is cleared when it is handed out; the chunk is not.
        void* block = allocate(sizeof(Chunk) + kLine - 1);
        const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kLine - 1) & ~(kLine - 1);
        auto* chunk = new (reinterpret_cast<void*>(at)) Chunk;
        chunk->block = block;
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
        FreeMem(newest->block);
        newest = previous;
    }
    serial = 0;
}

void ClearClosureMarks()
{
    for (Chunk* c = newest; c != nullptr; c = c->previous)
        for (int i = 0; i < c->used; ++i)
            c->nodes[i].closure = 0;
}
