// The scanner's lookup cache: for each object a dense table of one 256-entry
// row per state, built at the object's first scan through the table view,
// so a character costs one index and every result is the lookup's own; beside
// it each state's token in the one form the scanner's loop tests.
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "table_view.h"

namespace {

// Tables with more states than this are scanned through the compressed
// groups: a dense table of them would cost more memory than it saves time.
constexpr size_t kMaxDenseStates = 4096;

struct Dense {
    const LEXOBJECT* object;  // the table the rows were built from
    short* rows;              // (states + 1) rows of 256 next states; null when the table has none
    short* accept;            // (states + 1) entries after the rows, see LexDenseView
    size_t states;
    bool built;
};

Dense* caches = nullptr;  // indexed like the object table
size_t cacheCount = 0;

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
bool Build(Dense& d, const LEXOBJECT* object)
{
    d = Dense{object, nullptr, nullptr, 0, true};
    // Every row up to the highest state gets filled, so that the rows answer
    // for any state number exactly as the lookup would.
    size_t states = LexStatesForRows(object, kMaxDenseStates);
    if (states == SIZE_MAX) {
        d.built = false;
        return false;
    }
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

// The slow part of LexDenseFor, kept out of line so that the lookup that
// every scan makes stays a few instructions: grows the cache table and
// builds the object's rows.
[[gnu::noinline]] bool Refresh(size_t index, const LEXOBJECT* object)
{
    if (index >= cacheCount) {
        size_t count = index + 16;
        auto* grown = static_cast<Dense*>(recallocate(caches, count, sizeof(Dense)));
        if (grown == nullptr)
            return false;
        caches = grown;
        cacheCount = count;
    }
    Dense& d = caches[index];
    if (!d.built || d.object != object) {
        LexDenseForget(index);
        if (!Build(d, object))
            return false;
    }
    return true;
}

}  // namespace

bool LexDenseFor(size_t index, const LEXOBJECT* object, LexDenseView* view)
{
    if ((index >= cacheCount || !caches[index].built || caches[index].object != object) && !Refresh(index, object))
        return false;
    const Dense& d = caches[index];
    view->rows = d.rows;
    view->states = d.states;
    view->accept = d.accept;
    return true;
}

void LexDenseForget(size_t index)
{
    LexForgetStreamTables(index);
    if (index >= cacheCount)
        return;
    FreeMem(caches[index].rows);
    caches[index] = Dense{};
}
