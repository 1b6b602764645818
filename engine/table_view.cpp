// The part of the table view that walks a whole table: how many states the
// runtime rows must cover. Exposes LexStatesForRows (table_view.h).
#include "table_view.h"

namespace korvan::engine {

namespace {

// A 16-bit table does not say how many states it has: the walk from the
// start state finds the highest number a scan can reach. Its marks and
// stack live on the stack: a state number above the limit ends the walk.
size_t WalkNarrow(const LEXOBJECT* object, size_t limit)
{
    unsigned char seen[kMaxRowStates + 1] = {};
    short pending[kMaxRowStates + 1];
    size_t top = 0, highest = 0;
    short start = static_cast<short>(object->FirstLex);
    if (start <= 0 || static_cast<size_t>(start) > limit)
        return 0;
    seen[start] = 1;
    pending[top++] = start;
    while (top != 0) {
        short state = pending[--top];
        if (static_cast<size_t>(state) > highest)
            highest = static_cast<size_t>(state);
        unsigned s0 = object->Node[state].table_item_start;
        if (s0 == 0)
            continue;
        const short* group = object->TransitionTable + s0;
        short type = group[0], size = group[3];
        if (type < 1 || type > 3 || size < 0)
            return 0;
        size_t first = type == 1 ? 0 : 1, step = type == 1 ? 1 : 2;
        for (size_t k = first; k < static_cast<size_t>(size); k += step) {
            short target = group[4 + k];
            if (target > 0 && static_cast<size_t>(target) > limit)
                return 0;
            if (target > 0 && !seen[target]) {
                seen[target] = 1;
                pending[top++] = target;
            }
        }
    }
    // Rows are filled for every state up to the highest, so a state the walk
    // did not reach must not hold a group the lookup would refuse either.
    for (size_t s = 1; s <= highest; ++s) {
        unsigned s0 = object->Node[s].table_item_start;
        if (s0 != 0 && (object->TransitionTable[s0] < 1 || object->TransitionTable[s0] > 3))
            return 0;
    }
    return highest;
}

}  // namespace

size_t LexStatesForRows(const LEXOBJECT* object, size_t limit)
{
    if (limit > kMaxRowStates)
        limit = kMaxRowStates;
    if (LexIsWide(object)) {
        // A wide table was checked when it became an object: its states are
        // all there is, and every target names one of them.
        size_t n = LexWideWords(object)[wide::kStatesAt];
        return n <= limit ? n : 0;
    }
    return WalkNarrow(object, limit);
}

}  // namespace korvan::engine
