// The scanner's lookup cache: for each object a dense table of one 256-entry
// row per state, built at the object's first scan from LexNextState itself,
// so a character costs one index and every result is the lookup's own; beside
// it each state's token in the one form the scanner's loop tests.
#include <cstring>

#include "internal.h"

namespace korvan::engine {

namespace {

// Tables with more states than this are scanned through the compressed
// groups: a dense table of them would cost more memory than it saves time.
constexpr size_t kMaxDenseStates = 4096;

// Finds the highest state number reachable from the start state; 0 when a
// group has a type the lookup would refuse (the scan then raises the error
// where the lookup meets it) or when there are too many states. The walk's
// marks and stack live on the caller's stack: a state number above the
// limit ends the walk, so they need one entry per state up to it.
size_t CountStates(const LEXOBJECT* object)
{
    unsigned char seen[kMaxDenseStates + 1] = {};
    short pending[kMaxDenseStates + 1];
    size_t top = 0, highest = 0;
    short start = static_cast<short>(object->FirstLex);
    if (start <= 0 || static_cast<size_t>(start) > kMaxDenseStates)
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
            if (target > 0 && static_cast<size_t>(target) > kMaxDenseStates)
                return 0;
            if (target > 0 && !seen[target]) {
                seen[target] = 1;
                pending[top++] = target;
            }
        }
    }
    return highest;
}

// What the scanner's loop needs to know of a state: its token when it
// accepts without conditions, 0 when it accepts nothing, -1 when its anchors
// (or a token number beyond the 16-bit signed range) leave the decision to
// the state's node.
short AcceptOf(const LEXNODE& node)
{
    if (node.token == 0)
        return 0;
    if (node.left_anchor || node.right_anchor || node.token > 32767)
        return -1;
    return static_cast<short>(node.token);
}

// Builds the rows for one object; false when the memory is not there.
bool Build(LexDense& d, const LEXOBJECT* object)
{
    d = LexDense{nullptr, nullptr, 0, true};
    size_t states = CountStates(object);
    if (states == 0)
        return true;
    // Every row gets filled, so that the rows answer for any state number up
    // to the highest exactly as the lookup would; a row the lookup would
    // refuse leaves the table to the lookup.
    for (size_t s = 1; s <= states; ++s) {
        unsigned s0 = object->Node[s].table_item_start;
        if (s0 != 0 && (object->TransitionTable[s0] < 1 || object->TransitionTable[s0] > 3))
            return true;
    }
    // One block holds the rows and the accept entries.
    auto* rows = static_cast<short*>(allocate((states + 1) * 257 * sizeof(short)));
    if (rows == nullptr) {
        d.built = false;
        return false;
    }
    short* accept = rows + (states + 1) * 256;
    accept[0] = 0;
    for (size_t s = 1; s <= states; ++s) {
        for (short c = 0; c < 256; ++c)
            rows[s * 256 + static_cast<size_t>(c)] = LexNextState(object, static_cast<short>(s), c);
        accept[s] = AcceptOf(object->Node[s]);
    }
    d.rows = rows;
    d.accept = accept;
    d.states = states;
    return true;
}

}  // namespace

bool LexDenseFor(size_t index, const LEXOBJECT* object, LexDenseView* view)
{
    // Once per stream (and after LexChangeTable). The rows are built outside
    // the lock, so other threads open and close streams meanwhile; when two
    // streams of one object build them at once, the first to finish keeps
    // its rows and the other frees its own.
    auto publish = [&](const LexDense& d) {
        view->rows = d.rows;
        view->states = d.states;
        view->accept = d.accept;
    };
    {
        std::lock_guard<std::mutex> hold(tableLock);
        LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(index + 1));
        if (slot == nullptr)
            return false;
        if (slot->Dense.built) {
            publish(slot->Dense);
            return true;
        }
    }
    LexDense built{};
    if (!Build(built, object))
        return false;
    std::lock_guard<std::mutex> hold(tableLock);
    LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(index + 1));
    if (slot == nullptr) {
        FreeMem(built.rows);
        return false;
    }
    if (slot->Dense.built)
        FreeMem(built.rows);
    else
        slot->Dense = built;
    publish(slot->Dense);
    return true;
}

void LexDenseForget(LEXOBJSLOT* slot)
{
    FreeMem(slot->Dense.rows);
    slot->Dense = LexDense{};
}

}  // namespace korvan::engine
