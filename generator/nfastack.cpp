// The NFA stack shared by the NFA listing and the DFA builder's closure, and
// the debugging listing of an NFA into the record log.
#include "nfastack.h"

#include <cstdio>
#include <string>

#include "utility.h"
using namespace korvan;

namespace {

constexpr short kGrowth = 256;
// Growing beyond this capacity is refused: the last growth allowed takes the
// stack from 4864 to 5120 entries, so 4865 pushes succeed.
constexpr short kCapacityLimit = 5000;

short count = 0;
short capacity = 0;
NfaNode** storage = nullptr;
uint16_t generation = 0;  // visit mark of the listing in progress

void ReleaseStorage()
{
    FreeMem(storage);
    storage = nullptr;
    capacity = 0;
}

}  // namespace

short nfastackcontents() { return count; }

void pushnfa(NfaNode* node)
{
    if (capacity > kCapacityLimit)
        EndProgram(1);
    if (count == capacity) {
        storage = static_cast<NfaNode**>(reallocate(storage, sizeof(NfaNode*) * (capacity + kGrowth)));
        capacity = static_cast<short>(capacity + kGrowth);
    }
    storage[count++] = node;
}

NfaNode* popnfa()
{
    if (count == 0) {
        std::fputs("Attempt to pop empty nfa stack\n", stderr);
        DoError(4);
    }
    if (storage[count - 1] == nullptr)
        EndProgram(1);
    return storage[--count];
}

short LexDumpNFA(NfaNode* first, NfaNode* last)
{
    if (first == nullptr)
        return 0;
    count = 0;
    ++generation;
    pushnfa(first);
    record("\nList= %p,%p\n", static_cast<void*>(first), static_cast<void*>(last));
    // Depth first, next[0] before next[1]: next[1] goes onto the stack first.
    // A node reached twice before it is listed sits on the stack twice but is
    // listed once.
    while (count > 0) {
        NfaNode* node = popnfa();
        if (node->mark == generation)
            continue;
        node->mark = generation;
        PrintNFA(node);
        for (int i = 1; i >= 0; --i) {
            if (node->next[i] != nullptr && node->next[i]->mark != generation)
                pushnfa(node->next[i]);
        }
    }
    ReleaseStorage();
    return 0;
}

void PrintNFA(NfaNode* node)
{
    // The line is assembled first and written with one record call: a set
    // of 255 members would otherwise cost 255 writes.
    std::string line;
    char piece[64];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(piece, sizeof piece, format, values...);
        line += piece;
    };
    add("NFA %p\t", static_cast<void*>(node));
    add("type=%s\t", node->type == CONN ? "CONN" : "CHAR");
    add("token=%d\t", node->token);
    if (node->type == CHAR) {
        line += "charset=";
        for (unsigned c = 0; c < 256; ++c) {
            if (!InCharset(node, c))
                continue;
            if (c < 33 || c > 127)
                add("<%u>", c);
            else
                line += static_cast<char>(c);
        }
        line += '\t';
    }
    for (int i = 0; i < 2; ++i) {
        if (node->next[i] != nullptr)
            add("next[%d]=%p\t", i, static_cast<void*>(node->next[i]));
    }
    add("LA=%d\t", node->anchors & 1);
    add("RA=%d\t", (node->anchors >> 1) & 1);
    line += '\n';
    record("%s", line.c_str());
}

void ResetNfaStack()
{
    ReleaseStorage();
    count = 0;
    generation = 0;
}
