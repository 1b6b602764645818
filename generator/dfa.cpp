// Subset construction of one table section: turns the NFA into the DFA state
// list and spills each state's transitions. Exposes what dfa.h lists; the
// state index, the closure bookkeeping and the member rows are private.
#include "dfa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "nfastack.h"
#include "spill.h"
#include "support.h"

// note [order of states]
// Everything the writers emit follows from three orders, so the construction
// keeps them exactly:
//  - processing order: the pending-state stack, last created first processed;
//  - creation order: within one processed state, new states appear in
//    ascending order of the first character that leads to them; the creation
//    order is the state list order and thus the state numbers (start state 1);
//  - spill record order: records are numbered in processing order.
// The hash index below only finds the state that a walk of the state list
// would find; it never changes which state is created or when.

namespace {

// Hash of (token, members) -> state, an open-addressing table probed
// linearly (a power of two slots, at most half of them used). States in the
// list are unique by token and member list, so a hit compared in full is the
// one state a walk of the list would return. A slot holds the low 32 bits of
// the hash, which also place it, and the state's creation index + 1 in the
// list being built: 8 bytes, so that a probe seldom leaves its cache line.
struct IndexSlot {
    uint32_t hash;
    uint32_t ref;  // 0: an empty slot
};
std::vector<IndexSlot> stateIndex;
size_t indexedStates;
const std::vector<DfaNode*>* indexedList = nullptr;  // the states the refs name
size_t stateLimit = 0;  // SetDfaStateLimit's cap; 0 for none

void ClearIndex()
{
    stateIndex.clear();
    indexedStates = 0;
    indexedList = nullptr;
}

void PlaceInIndex(IndexSlot slot)
{
    const size_t mask = stateIndex.size() - 1;
    size_t i = slot.hash & mask;
    while (stateIndex[i].ref != 0)
        i = (i + 1) & mask;
    stateIndex[i] = slot;
}

void AddToIndex(uint64_t hash, DfaNode* s)
{
    if ((indexedStates + 1) * 2 > stateIndex.size()) {
        std::vector<IndexSlot> old = std::move(stateIndex);
        stateIndex.assign(std::max<size_t>(1024, old.size() * 2), IndexSlot{0, 0});
        for (const IndexSlot& slot : old)
            if (slot.ref != 0)
                PlaceInIndex(slot);
    }
    PlaceInIndex({static_cast<uint32_t>(hash), s->index + 1});
    ++indexedStates;
}

// Closure bookkeeping: a node's `closure` == generation marks it already
// expanded (CONN) or collected (CHAR) in the running CloseNfaSet call; the
// mark lives in the node, whose cache line the closure reads anyway.
uint32_t generation;
std::vector<NfaNode*> reached;

// Member rows of the state being processed, one for each character of the
// union of its members' charsets in ascending order: row i holds one bit per
// member whose charset contains that character, `rowWords` 64-bit words per
// row. Only the characters that lead somewhere cost a row.
std::vector<uint64_t> rows;
size_t rowWords;

// The pending-state stack.
DfaNode** dfastack;
int dfastacksize;
int dfastackptr;

// A state's identity: its token and member list, the list given apart from
// any state so that a target can be looked up before a state is made for it.
struct Members {
    uint16_t token;
    NfaNode* const* members;
    int count;
};

Members MembersOf(const DfaNode* s) { return {s->token, s->set.members, s->set.count}; }

uint64_t StateHash(const Members& m)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ m.token;
    for (int i = 0; i < m.count; ++i) {
        h ^= m.members[i]->id + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    }
    return h ^ (h >> 33);
}

bool SameState(const DfaNode* a, const Members& b)
{
    return a->token == b.token && a->set.count == b.count && std::equal(b.members, b.members + b.count, a->set.members);
}

void MarkVisited(NfaNode* n) { n->closure = generation; }

bool Visited(const NfaNode* n) { return n->closure == generation; }

// Where a run of CONN nodes with one successor each leads: the joins of a
// long alternation form such a chain (every alternative's end passes the
// joins of all later ones), and walking it in every closure would cost the
// alternatives' count squared. skipTo[id] is the first node after the chain
// that starts at node id, computed once per construction; it reaches the
// same CHAR nodes, so the closure stays what it was.
std::vector<NfaNode*> skipTo;
std::vector<NfaNode*> chain;

bool SingleLink(const NfaNode* n) { return n->type == CONN && n->next[0] != nullptr && n->next[1] == nullptr; }

NfaNode* SkipChain(NfaNode* n)
{
    if (!SingleLink(n))
        return n;
    if (n->id < skipTo.size() && skipTo[n->id] != nullptr)
        return skipTo[n->id];
    chain.clear();
    NfaNode* m = n;
    // A cycle of single links reaches no CHAR node; it stops the chain at the
    // node where it closes, which the closure then expands as before.
    while (SingleLink(m) && !Visited(m)) {
        if (m->id < skipTo.size() && skipTo[m->id] != nullptr) {
            m = skipTo[m->id];
            break;
        }
        chain.push_back(m);
        MarkVisited(m);
        m = m->next[0];
    }
    for (NfaNode* c : chain) {
        if (c->id >= skipTo.size())
            skipTo.resize(std::max<size_t>(c->id + 1, skipTo.size() * 2), nullptr);
        skipTo[c->id] = m;
    }
    return m;
}

void NewGeneration()
{
    if (++generation == 0) {
        ClearClosureMarks();
        generation = 1;
    }
}

// Makes room for `count` members, growing the array in steps of 8 slots.
void Reserve(NfaSet& set, int count)
{
    if (count <= set.capacity)
        return;
    int capacity = (count + 7) / 8 * 8;
    set.members = static_cast<NfaNode**>(reallocate(set.members, sizeof(NfaNode*) * capacity));
    set.capacity = capacity;
}

void ReleaseState(DfaNode* s)
{
    if (s->set.capacity != 0)
        FreeMem(s->set.members);
    FreeMem(s);
}

// Appends a new state to the list, numbered in creation order.
void ListState(DfaStates& states, DfaNode* s)
{
    s->index = static_cast<uint32_t>(states.byIndex.size());
    s->number = static_cast<int>(states.byIndex.size()) + 1;
    states.byIndex.push_back(s);
    if (states.last != nullptr)
        states.last->next = s;
    else
        states.first = s;
    states.last = s;
}

// Makes a listed state findable; its member list and token are final.
void IndexState(DfaNode* s, uint64_t hash) { AddToIndex(hash, s); }
void IndexState(DfaNode* s) { IndexState(s, StateHash(MembersOf(s))); }

// The listed state other than `except` with these token and members, if any.
DfaNode* FindState(const Members& m, uint64_t hash, const DfaNode* except)
{
    if (stateIndex.empty())
        return nullptr;
    const size_t mask = stateIndex.size() - 1;
    const auto low = static_cast<uint32_t>(hash);
    for (size_t i = low & mask; stateIndex[i].ref != 0; i = (i + 1) & mask) {
        if (stateIndex[i].hash != low)
            continue;
        DfaNode* s = (*indexedList)[stateIndex[i].ref - 1];
        if (s != except && SameState(s, m))
            return s;
    }
    return nullptr;
}

// A state under construction, released unless it joins the list, so that an
// error raised while it is built leaves nothing behind.
struct PendingState {
    DfaNode* state = NewDfaNode();
    ~PendingState()
    {
        if (state != nullptr)
            ReleaseState(state);
    }
    DfaNode* Keep() { return std::exchange(state, nullptr); }
};

// The token and anchors of a member list: the highest token among its
// members; on equal numbers the first member in list order keeps the state.
struct Accepts {
    uint16_t token = 0;
    uint16_t anchors = 0;
};

Accepts AcceptsOf(NfaNode* const* members, int count)
{
    Accepts a;
    for (int i = 0; i < count; ++i)
        if (members[i]->token > a.token)
            a = {members[i]->token, members[i]->anchors};
    return a;
}

void SetToken(DfaNode* s, const Accepts& a)
{
    s->token = a.token;
    s->left_anchor = a.anchors & 1u;
    s->right_anchor = (a.anchors >> 1) & 1u;
}

// The closure of `count` members into `reached`, in identity order: every
// CHAR node reachable from them through CONN nodes alone (see CloseNfaSet).
void Close(NfaNode* const* members, int count);

// Scratch list of the members of one row.
std::vector<NfaNode*> rowMembers;

// Fills the member rows of state s; returns how many there are, with the
// character of each row in `chars`.
int BuildRows(const DfaNode* s, int chars[256])
{
    uint16_t unionSet[16] = {};
    for (int j = 0; j < s->set.count; ++j)
        for (int w = 0; w < 16; ++w)
            unionSet[w] = static_cast<uint16_t>(unionSet[w] | s->set.members[j]->charset[w]);
    uint8_t rowOf[256];
    int n = 0;
    for (int w = 0; w < 16; ++w)
        for (unsigned bits = unionSet[w]; bits != 0; bits &= bits - 1) {
            int c = w * 16 + __builtin_ctz(bits);
            rowOf[c] = static_cast<uint8_t>(n);
            chars[n++] = c;
        }
    rowWords = (static_cast<size_t>(s->set.count) + 63) / 64;
    rows.assign(static_cast<size_t>(n) * rowWords, 0);
    for (int j = 0; j < s->set.count; ++j) {
        const NfaNode* m = s->set.members[j];
        uint64_t bit = uint64_t{1} << (j % 64);
        size_t word = static_cast<size_t>(j) / 64;
        for (int w = 0; w < 16; ++w)
            for (unsigned bits = m->charset[w]; bits != 0; bits &= bits - 1) {
                int c = w * 16 + __builtin_ctz(bits);
                rows[size_t{rowOf[c]} * rowWords + word] |= bit;
            }
    }
    return n;
}

const uint64_t* Row(int i) { return rows.data() + static_cast<size_t>(i) * rowWords; }

uint64_t RowHash(int i)
{
    const uint64_t* r = Row(i);
    uint64_t h = 0;
    for (size_t w = 0; w < rowWords; ++w)
        h = (h ^ r[w]) * 0x9E3779B97F4A7C15ull + w;
    return h;
}

// The state reached from s through the members of row i, closed. The
// target is looked up before a state is made for it, so a state already
// built costs no allocation.
DfaNode* Target(DfaStates& states, const DfaNode* s, int i)
{
    // The row's members are distinct and in identity order already: the
    // list AddNfaToSet would build one by one.
    const uint64_t* r = Row(i);
    rowMembers.clear();
    for (size_t w = 0; w < rowWords; ++w)
        for (uint64_t bits = r[w]; bits != 0; bits &= bits - 1)
            rowMembers.push_back(s->set.members[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))]);
    Close(rowMembers.data(), static_cast<int>(rowMembers.size()));
    const int count = static_cast<int>(reached.size());
    const Accepts accepts = AcceptsOf(reached.data(), count);
    const Members members{accepts.token, reached.data(), count};
    const uint64_t hash = StateHash(members);
    if (DfaNode* found = FindState(members, hash, nullptr))
        return found;
    PendingState pending;
    DfaNode* t = pending.state;
    // A target's member list never grows: its array holds exactly its members.
    if (count != 0) {
        t->set.members = static_cast<NfaNode**>(allocate(sizeof(NfaNode*) * static_cast<size_t>(count)));
        t->set.capacity = count;
    }
    std::copy(reached.begin(), reached.end(), t->set.members);
    t->set.count = count;
    SetToken(t, accepts);
    ListState(states, t);  // the list owns it from here on
    pending.Keep();
    IndexState(t, hash);
    PushDfa(t);
    return t;
}

// Puts the transitions of state s into `out` in ascending character order
// and returns how many there are (see note [order of states]).
int ProcessState(DfaStates& states, const DfaNode* s, SpillTransition out[256])
{
    int chars[256];
    const int n = BuildRows(s, chars);
    uint64_t hashes[256];
    DfaNode* target[256];
    for (int i = 0; i < n; ++i) {
        hashes[i] = RowHash(i);
        target[i] = nullptr;
    }
    for (int i = 0; i < n; ++i) {
        if (target[i] != nullptr)
            continue;
        DfaNode* t = Target(states, s, i);
        target[i] = t;
        // Every later character with the same member row leads to the same state.
        for (int k = i + 1; k < n; ++k)
            if (hashes[k] == hashes[i] && target[k] == nullptr && std::equal(Row(i), Row(i) + rowWords, Row(k)))
                target[k] = t;
    }
    rows.clear();
    for (int i = 0; i < n; ++i)
        out[i] = {target[i]->index + 1, static_cast<uint8_t>(chars[i])};
    return n;
}

// The state list of the construction in progress, released if it fails.
struct Construction {
    DfaStates states;
    ~Construction()
    {
        FreeDFAarea(states);
        ClearIndex();
        dfastackptr = 0;
    }
    DfaStates Take()
    {
        DfaStates done = std::move(states);
        states = DfaStates{};
        return done;
    }
};

}  // namespace

NfaSet AddNfaToSet(NfaSet set, NfaNode* node)
{
    NfaNode** end = set.members + set.count;
    NfaNode** pos = end;
    // Members arrive in identity order almost always: test the end first.
    if (set.count != 0 && set.members[set.count - 1]->id >= node->id)
        pos = std::lower_bound(set.members, end, node,
                               [](const NfaNode* a, const NfaNode* b) { return a->id < b->id; });
    if (pos != end && *pos == node)
        return set;
    size_t at = static_cast<size_t>(pos - set.members);
    Reserve(set, set.count + 1);
    std::memmove(set.members + at + 1, set.members + at, sizeof(NfaNode*) * (set.count - at));
    set.members[at] = node;
    ++set.count;
    return set;
}

NfaSet CloseNfaSet(NfaSet set)
{
    Close(set.members, set.count);
    Reserve(set, static_cast<int>(reached.size()));
    std::copy(reached.begin(), reached.end(), set.members);
    set.count = static_cast<int>(reached.size());
    return set;
}

namespace {

// The walk starts from one member at a time and drains the NFA stack before
// the next: the union is the same as starting from all members at once, and
// the stack holds only the depth of one walk, so a state may have any number
// of members.
void Close(NfaNode* const* members, int count)
{
    NewGeneration();
    reached.clear();
    for (int i = 0; i < count; ++i) {
        NfaNode* n = members[i];
        if (n->type == CHAR) {
            if (n->next[0] == nullptr)
                EndProgram(1);
            pushnfa(SkipChain(n->next[0]));
        } else {
            pushnfa(SkipChain(n));
        }
        while (nfastackcontents() > 0) {
            NfaNode* m = popnfa();
            if (m == nullptr)
                EndProgram(1);
            if (Visited(m))
                continue;  // a CONN node already expanded, or a CHAR node already collected
            MarkVisited(m);
            if (m->type == CHAR) {
                reached.push_back(m);
            } else {
                if (m->next[0] != nullptr)
                    pushnfa(SkipChain(m->next[0]));
                if (m->next[1] != nullptr)
                    pushnfa(SkipChain(m->next[1]));
            }
        }
    }
    // The collected nodes are distinct; identity order gives the same list as
    // inserting them one by one.
    std::sort(reached.begin(), reached.end(), [](const NfaNode* a, const NfaNode* b) { return a->id < b->id; });
}

}  // namespace

DfaNode* FindDfaNode(DfaNode* state)
{
    const Members m = MembersOf(state);
    return FindState(m, StateHash(m), state);
}

DfaNode* NewDfaNode() { return static_cast<DfaNode*>(callocate(1, sizeof(DfaNode))); }

void PushDfa(DfaNode* state)
{
    if (dfastackptr == dfastacksize) {
        dfastacksize += 256;
        dfastack = static_cast<DfaNode**>(reallocate(dfastack, sizeof(DfaNode*) * dfastacksize));
    }
    dfastack[dfastackptr++] = state;
}

DfaNode* PopDfa()
{
    if (dfastackptr == 0)
        return nullptr;
    return dfastack[--dfastackptr];
}

void PutDfaTab(DfaNode* const table[256], long r)
{
    SpillTransition t[256];
    int count = 0;
    for (int c = 0; c < 256; ++c)
        if (table[c] != nullptr)
            t[count++] = {table[c]->index + 1, static_cast<uint8_t>(c)};
    PutSpillTransitions(t, count, r);
}

int GetDfaTransitions(const DfaStates& states, DfaTransition out[256], long r)
{
    int count = 0;
    const SpillTransition* t = GetSpillTransitions(r, count);
    for (int i = 0; i < count; ++i) {
        if (t[i].ref == 0 || t[i].ref > states.byIndex.size())
            BadMemory("dfa.cpp", __LINE__);  // a reference to no state of this run
        out[i] = {t[i].c, states.byIndex[t[i].ref - 1]};
    }
    return count;
}

void GetDfaTab(const DfaStates& states, DfaNode* table[256], long r)
{
    DfaTransition t[256];
    const int count = GetDfaTransitions(states, t, r);
    std::fill(table, table + 256, nullptr);
    for (int i = 0; i < count; ++i)
        table[t[i].c] = t[i].target;
}

DfaStates LexCollapse(NfaNode* start)
{
    // Node ids start again in every section; the shortcuts are sized for the
    // section's nodes at once.
    skipTo.assign(NfaNodesCreated(), nullptr);
    Construction c;
    DfaStates& states = c.states;
    indexedList = &states.byIndex;

    // The start state: the closure of the NFA's start node. Its token stays 0
    // whatever its members accept, so an empty match is never recognised.
    DfaNode* first = NewDfaNode();
    ListState(states, first);
    Reserve(first->set, 8);
    std::memset(first->set.members, 0, sizeof(NfaNode*) * 8);
    first->set.members[0] = start;
    first->set.count = 1;
    first->set = CloseNfaSet(first->set);
    IndexState(first);
    PushDfa(first);

    HoldSpillWrites(true);
    while (DfaNode* s = PopDfa()) {
        SpillTransition out[256];
        const int count = ProcessState(states, s, out);
        if (stateLimit != 0 && states.byIndex.size() > stateLimit)
            Fatal(2, kNoSystemError, "Table too large: more than %ld states\n", static_cast<long>(stateLimit));
        const long record = ++states.records;
        PutSpillTransitions(out, count, record);
        s->tab = count != 0 ? static_cast<int32_t>(record) : 0;
    }
    HoldSpillWrites(false);
    return c.Take();
}

void SetDfaStateLimit(std::size_t limit)
{
    stateLimit = limit;
}

void FreeDFAarea(DfaStates& states)
{
    for (DfaNode* s = states.first; s != nullptr;) {
        DfaNode* next = s->next;
        ReleaseState(s);
        s = next;
    }
    states = DfaStates{};
}

void BadMemory(const char* file, int line)
{
    std::fprintf(stderr, "Error - bad memory - from file %s line %d\n", file, line);
    record("Error - bad memory - from file %s line %d\n", file, line);
    EndProgram(1);
}

void ResetDFA()
{
    ClearIndex();
    std::vector<IndexSlot>().swap(stateIndex);
    std::vector<NfaNode*>().swap(skipTo);
    std::vector<NfaNode*>().swap(chain);
    generation = 0;
    std::vector<NfaNode*>().swap(reached);
    std::vector<NfaNode*>().swap(rowMembers);
    std::vector<uint64_t>().swap(rows);
    rowWords = 0;
    FreeMem(dfastack);
    dfastack = nullptr;
    dfastacksize = 0;
    dfastackptr = 0;
}
