// The NFA of one table section: the node pool, the master list and the
// token build step. Exposes what nfa.h lists; the pool and the master list
// are private to this file.
#include "nfa.h"

#include <cstdio>
#include <new>

#include "expression.h"
#include "settings.h"
#include "support.h"
#include "workfiles.h"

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

NfaFragment master = {nullptr, nullptr};

const char* Shown(const char* s) { return s != nullptr ? s : "(null)"; }

}  // namespace

NfaNode* NewNfaNode(uint16_t type)
{
    if (newest == nullptr || newest->used == kChunkNodes) {
        auto* chunk = new (allocate(sizeof(Chunk))) Chunk{};
        chunk->previous = newest;
        newest = chunk;
    }
    NfaNode* n = &newest->nodes[newest->used++];
    *n = NfaNode{};
    n->type = type;
    n->id = serial++;
    return n;
}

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

void InitNFA()
{
    OpenTokenFiles();
    TokenMax = TokenBase;
}

NfaFragment* BuildLexItem(const char* name, const char* flags, const char* text, const char* expression)
{
    if (DebuggingMode)
        LEX_ASSERT(CheckHeap(), "LEX04", __LINE__);
    // Token numbers travel as 16-bit signed values (the engine's results, the
    // generated headers): the number after 32767 has wrapped and would reach
    // applications as a negative token.
    if (TokenMax <= 0)
        Fatal(2, kNoSystemError, "Too many tokens: %s would be token 32768\n", Shown(name));
    if (DebuggingMode)
        std::printf("Build: %d: %s\t%s\t%s\t%s\n", TokenMax, Shown(name), Shown(flags), Shown(text),
                    Shown(expression));
    WriteTokenFields(name, flags, text);
    NfaFragment token = CompileExpression(expression, static_cast<uint16_t>(TokenMax));
    master = master.first == nullptr ? token : UniteNfa(master, token);
    ++TokenMax;
    return &master;
}

NfaFragment SectionNfa() { return master; }

void FreeNFAarea()
{
    while (newest != nullptr) {
        Chunk* previous = newest->previous;
        FreeMem(newest);
        newest = previous;
    }
    serial = 0;
    master = {nullptr, nullptr};
}

void ResetNFA() { FreeNFAarea(); }
