// The scanner's lookup cache: for each object a dense table of one 256-entry
// row per state, built at the object's first scan through the table view,
// so a character costs one index and every result is the lookup's own; beside
// it each state's token in the one form the scanner's loop tests.
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "table_view.h"

namespace korvan::engine {

namespace {

// Tables with more states than this are scanned through the compressed
// groups: a dense table of them would cost more memory than it saves time.
constexpr size_t kMaxDenseStates = kMaxRowStates;

// What the scanner's loop needs to know of a state: its token when it
// accepts without conditions, 0 when it accepts nothing, -1 when its anchors
// (or a token number beyond the 16-bit signed range) leave the decision to
// the state's node.
short AcceptOf(const LexNodeView& node)
{
    if (node.token == 0)
        return 0;
    if (node.left || node.right || node.token > 32767)
        return -1;
    return static_cast<short>(node.token);
}

// Builds the rows for one object; false when the memory is not there.
bool Build(LexDense& d, const LEXOBJECT* object)
{
    d = LexDense{nullptr, nullptr, 0, true};
    // Every row up to the highest state gets filled, so that the rows answer
    // for any state number exactly as the lookup would.
    size_t states = LexStatesForRows(object, kMaxDenseStates);
    if (states == 0)
        return true;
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
            rows[s * 256 + static_cast<size_t>(c)] = static_cast<short>(LexTargetOf(object, static_cast<LexState>(s), c));
        accept[s] = AcceptOf(LexNodeOf(object, static_cast<LexState>(s)));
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
