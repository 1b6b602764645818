// The rows BuildToken's common step runs on, one block per object, built at
// the object's first push scan from its dense rows: LexPushRowsFor,
// LexPushRowsForget.
#include <algorithm>
#include <cstring>

#include "blocks.h"
#include "internal.h"
#include "table_view.h"

namespace korvan::engine {

namespace {

// The byte classes of push rows: one entry per 16-bit character code, so
// that the common step needs no range test; codes that are no byte fall in
// a class of their own whose every step goes to the general step.
constexpr size_t kCodes = 65536;

// Builds the rows of a table from its dense rows (`dense`, which cover
// every state up to dense.states) into one block, in *built; null there for
// a table whose bytes leave no class free for the codes that are no byte.
// False when the memory is not there.
bool Build(const LEXOBJECT* object, const LexDenseView& dense, LexPushRows** built)
{
    *built = nullptr;
    const size_t states = dense.states;
    const short* rows = dense.rows;
    const short* accept = dense.accept;
    // Bytes share a class when their columns (their targets from every
    // state) are equal. The dense rows' classes are exactly those, numbered
    // in the order of their first byte; here they are numbered in the order
    // of their columns, compared state by state.
    const unsigned char* runClass = dense.run.byteClass;
    unsigned char firstByte[256];
    size_t classes = 0;
    for (size_t b = 0; b < 256; ++b)
        if (runClass[b] == classes)
            firstByte[classes++] = static_cast<unsigned char>(b);
    if (classes > 255)
        return true;
    unsigned char order[256];
    for (size_t c = 0; c < classes; ++c)
        order[c] = static_cast<unsigned char>(c);
    std::sort(order, order + classes, [&](unsigned char x, unsigned char y) {
        const short* a = rows + 256 + firstByte[x];
        const short* b = rows + 256 + firstByte[y];
        for (size_t s = 0; s < states; ++s, a += 256, b += 256)
            if (*a != *b)
                return *a < *b;
        return false;
    });
    unsigned char rank[256];
    unsigned char representative[256];  // a byte of each class
    for (size_t k = 0; k < classes; ++k) {
        rank[order[k]] = static_cast<unsigned char>(k);
        representative[k] = firstByte[order[k]];
    }
    const size_t noByte = classes;  // the class of the codes that are no byte
    const size_t width = noByte + 1;
    // Each row is the state's token and table state, then its entries.
    const size_t stride = width + kPushRowHead;

    const size_t count = states;
    const size_t bytes = sizeof(LexPushRows) + count * stride * sizeof(uintptr_t) +
                         (count + 1) * sizeof(const uintptr_t*) + kCodes;
    // Every byte of the block is written below.
    auto* block = static_cast<unsigned char*>(allocateUnfilled(bytes));
    if (block == nullptr)
        return false;
    auto* rowsHead = reinterpret_cast<LexPushRows*>(block);
    std::memset(rowsHead, 0, sizeof(LexPushRows));
    auto* cells = reinterpret_cast<uintptr_t*>(block + sizeof(LexPushRows));
    auto* rowOf = reinterpret_cast<const uintptr_t**>(cells + count * stride);
    auto* classes8 = reinterpret_cast<unsigned char*>(rowOf + count + 1);
    for (size_t b = 0; b < 256; ++b)
        classes8[b] = rank[runClass[b]];
    std::memset(classes8 + 256, static_cast<int>(noByte), kCodes - 256);

    // Rows in order: the states that are not plain accepting ones (accept
    // not above 0) first, so that a state accepts plainly when its row lies
    // at acceptFrom or after.
    uintptr_t* next = cells + kPushRowHead;
    const uintptr_t* acceptFrom = nullptr;
    rowOf[0] = nullptr;
    for (int accepting = 0; accepting < 2; ++accepting) {
        if (accepting == 1)
            acceptFrom = next;
        for (size_t s = 1; s <= states; ++s) {
            if ((accept[s] > 0) != (accepting == 1))
                continue;
            rowOf[s] = next;
            // The node's own token where its anchors (or a token beyond the
            // 16-bit result) leave the decision to it.
            const short token = accept[s] >= 0 ? accept[s]
                                               : static_cast<short>(LexNodeOf(object, static_cast<LexState>(s)).token);
            next[kPushRowToken] = static_cast<uintptr_t>(static_cast<intptr_t>(token));
            next[kPushRowState] = s;
            next += stride;
        }
    }
    // Each target's entry: its row, or the general step for one whose node
    // decides whether it accepts (anchors, or a token beyond the 16-bit
    // result) and (at states + 1) for every one beyond the rows.
    Block<uintptr_t> entryOf(states + 2);
    if (entryOf.get() == nullptr) {
        FreeMem(block);
        return false;
    }
    for (size_t t = 1; t <= states; ++t)
        entryOf[t] = accept[t] < 0 ? kPushToGeneral : reinterpret_cast<uintptr_t>(rowOf[t]);
    entryOf[states + 1] = kPushToGeneral;
    for (size_t s = 1; s <= states; ++s) {
        auto* row = const_cast<uintptr_t*>(rowOf[s]);
        const short* from = rows + s * 256;
        // No transition goes nowhere; a code that is no byte goes to the
        // general step.
        for (size_t c = 0; c < classes; ++c) {
            const short target = from[representative[c]];
            row[c] = target <= 0 ? 0 : entryOf[std::min(static_cast<size_t>(target), states + 1)];
        }
        row[noByte] = kPushToGeneral;
    }
    *rowsHead = LexPushRows{rowOf, classes8, acceptFrom, rowOf[object->FirstLex], states, width};
    *built = rowsHead;
    return true;
}

}  // namespace

bool LexPushRowsFor(size_t index, const LEXOBJECT* object, const LexPushRows** rows)
{
    // Built outside the lock, as the dense rows are; when two streams build
    // them at once, the first to finish keeps its rows.
    {
        LockHold hold(tableLock);
        LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(index + 1));
        if (slot == nullptr)
            return false;
        if (slot->PushBuilt) {
            *rows = slot->PushRows;
            return true;
        }
    }
    // The push rows are derived from the dense rows, which the stream's
    // lookup has built already (without the pull scan's run).
    LexDenseView dense;
    if (!LexDenseFor(index, object, &dense, false))
        return false;
    LexPushRows* built = nullptr;
    if (dense.states != 0 && static_cast<size_t>(object->FirstLex) <= dense.states) {
        if (!Build(object, dense, &built))
            return false;
    }
    LockHold hold(tableLock);
    LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(index + 1));
    if (slot == nullptr) {
        FreeMem(built);
        return false;
    }
    if (slot->PushBuilt) {
        FreeMem(built);
    } else {
        slot->PushRows = built;
        slot->PushBuilt = true;
    }
    *rows = slot->PushRows;
    return true;
}

void LexPushRowsForget(LEXOBJSLOT* slot)
{
    FreeMem(slot->PushRows);
    slot->PushRows = nullptr;
    slot->PushBuilt = false;
}

}  // namespace korvan::engine
