// The rows BuildToken's common step runs on, one block per object, built at
// the object's first push scan through the table view: LexPushRowsFor, LexPushRowsForget.
#include <algorithm>
#include <cstring>

#include "blocks.h"
#include "internal.h"
#include "table_view.h"

namespace korvan::engine {

namespace {

// A plain accepting state: its token counts whatever comes before and after
// it, and fits the 16-bit result.
bool PlainAccept(const LexNodeView& node)
{
    return node.token != 0 && !node.left && !node.right && node.token <= 32767;
}

// The byte classes of push rows: one entry per 16-bit character code, so
// that the common step needs no range test; codes that are no byte fall in
// a class of their own whose every step goes to the general step.
constexpr size_t kCodes = 65536;

// Builds the rows of a table of `states` states into one block, in *built;
// null there for a table whose bytes leave no class free for the codes that
// are no byte. False when the memory is not there.
bool Build(const LEXOBJECT* object, size_t states, LexPushRows** built)
{
    *built = nullptr;
    // Each byte's column (its target from every state); bytes with the same
    // column share a class. Sorted by column, equal columns stand together.
    Block<LexState> columns(256 * states);
    Block<LexNodeView> nodes(states + 1);
    if (columns.get() == nullptr || nodes.get() == nullptr)
        return false;
    auto column = [&](size_t b) { return columns.get() + b * states; };
    for (size_t b = 0; b < 256; ++b)
        for (size_t s = 1; s <= states; ++s)
            column(b)[s - 1] = LexTargetOf(object, static_cast<LexState>(s), static_cast<short>(b));
    unsigned char order[256];
    for (size_t b = 0; b < 256; ++b)
        order[b] = static_cast<unsigned char>(b);
    std::sort(order, order + 256, [&](unsigned char x, unsigned char y) {
        return std::lexicographical_compare(column(x), column(x) + states, column(y), column(y) + states);
    });
    unsigned char byteClass[256];
    const LexState* representative[256];
    size_t classes = 0;
    for (size_t k = 0; k < 256; ++k) {
        if (k == 0 || !std::equal(column(order[k]), column(order[k]) + states, column(order[k - 1])))
            representative[classes++] = column(order[k]);
        byteClass[order[k]] = static_cast<unsigned char>(classes - 1);
    }
    if (classes > 255)
        return true;
    const size_t noByte = classes;  // the class of the codes that are no byte
    unsigned shift = 0;
    while ((size_t{1} << shift) <= noByte)
        ++shift;
    const size_t width = size_t{1} << shift;
    for (size_t s = 1; s <= states; ++s)
        nodes[s] = LexNodeOf(object, static_cast<LexState>(s));

    const size_t count = states + 1;  // run index 0 is no state
    const size_t bytes = sizeof(LexPushRows) + count * width * sizeof(int32_t) + count * sizeof(int32_t) +
                         count * sizeof(LexState) + count * sizeof(short) + kCodes;
    auto* block = static_cast<unsigned char*>(allocate(bytes));
    if (block == nullptr)
        return false;
    auto* rows = reinterpret_cast<LexPushRows*>(block);
    auto* step = reinterpret_cast<int32_t*>(block + sizeof(LexPushRows));
    auto* offset = step + count * width;
    auto* state = reinterpret_cast<LexState*>(offset + count);
    auto* token = reinterpret_cast<short*>(state + count);
    auto* classes8 = reinterpret_cast<unsigned char*>(token + count);
    std::memcpy(classes8, byteClass, 256);
    std::memset(classes8 + 256, static_cast<int>(noByte), kCodes - 256);

    // Run indices: the states that are not plain accepting ones first, so
    // that a state accepts plainly when its offset is at least acceptFrom.
    size_t next = 1;
    int32_t acceptFrom = 0;
    offset[0] = 0;
    state[0] = 0;
    token[0] = 0;
    for (int accepting = 0; accepting < 2; ++accepting) {
        if (accepting == 1)
            acceptFrom = static_cast<int32_t>(next << shift);
        for (size_t s = 1; s <= states; ++s) {
            if (PlainAccept(nodes[s]) != (accepting == 1))
                continue;
            offset[s] = static_cast<int32_t>(next << shift);
            state[next] = static_cast<LexState>(s);
            token[next] = static_cast<short>(nodes[s].token);
            ++next;
        }
    }
    std::memset(step, 0, width * sizeof(int32_t));
    for (size_t s = 1; s <= states; ++s) {
        int32_t* row = step + offset[s];
        for (size_t c = 0; c < width; ++c) {
            LexState target = c < classes ? representative[c][s - 1] : 0;
            // A code that is no byte, a target whose node decides whether
            // it accepts (anchors, or a token beyond the 16-bit result) and
            // one beyond the rows go to the general step.
            if (c == noByte)
                row[c] = -1;
            else if (target <= 0)
                row[c] = 0;
            else if (static_cast<size_t>(target) > states ||
                     (nodes[target].token != 0 && !PlainAccept(nodes[target])))
                row[c] = -1;
            else
                row[c] = offset[target];
        }
    }
    *rows = LexPushRows{step, classes8, token, state, offset, states, acceptFrom,
                        offset[object->FirstLex], shift};
    *built = rows;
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
    size_t states = LexStatesForRows(object, kMaxRowStates);
    LexPushRows* built = nullptr;
    if (states != 0 && static_cast<size_t>(object->FirstLex) <= states) {
        if (!Build(object, states, &built))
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
