// The group-and-node pass shared by both table writers: the transition array
// and the node rows of one section, or its wide table when the 16-bit fields
// cannot hold it. Exposes EncodeTable (compiled_table.h).
#include "compiled_table.h"

#include <cstddef>

#include "encode.h"
#include "llt_format.h"
#include "support.h"
#include "wide_format.h"
#include "wide_table.h"

namespace {

// The 16-bit fields number states, targets and group positions up to this.
constexpr size_t kNarrowLimit = 32767;

// Whether the 16-bit table holds the encoding so far (and, for a loadable
// table, the .LLT block it makes).
bool Fits(const CompiledTable& t, size_t states, bool loadable)
{
    if (t.elements.size() > kNarrowLimit || states > kNarrowLimit)
        return false;
    size_t block = llt::kObjectSize + 2 * t.elements.size() + llt::kNodeSize * (states + 1);
    return !loadable || block <= llt::kTableBlockLimit;
}

}  // namespace

CompiledTable EncodeTable(const DfaStates& states, bool loadable)
{
    CompiledTable t;
    t.states = static_cast<uint32_t>(states.byIndex.size());
    if (states.byIndex.size() > wide::kMaxStates)
        Fatal(2, kNoSystemError, "Table too large: more than %ld states\n", static_cast<long>(wide::kMaxStates));
    t.elements.push_back(1);  // element 0, so that index 0 never starts a group
    // The index at which each spill record's group begins; for a record
    // without transitions, the index the next group takes.
    std::vector<uint32_t> groupAt(static_cast<size_t>(states.records) + 1, 0);
    // Every record's transitions as (byte << 24 | target), for the wide table.
    std::vector<uint32_t> recordFirst(static_cast<size_t>(states.records) + 2, 0);
    std::vector<uint32_t> transitions;
    bool fits = Fits(t, t.states, loadable);
    for (long r = 1; r <= states.records; ++r) {
        DfaTransition moves[256];
        const int count = GetDfaTransitions(states, moves, r);
        recordFirst[static_cast<size_t>(r)] = static_cast<uint32_t>(transitions.size());
        for (int i = 0; i < count; ++i)
            transitions.push_back(static_cast<uint32_t>(moves[i].c) << 24 | static_cast<uint32_t>(moves[i].target->number));
        if (!fits)
            continue;
        groupAt[static_cast<size_t>(r)] = static_cast<uint32_t>(t.elements.size());
        short targets[256] = {};
        for (int i = 0; i < count; ++i)
            targets[moves[i].c] = static_cast<short>(moves[i].target->number);
        TableGroup g{static_cast<uint32_t>(t.elements.size()), 0, 0, 0, 0};
        short entries[256];
        DetermineBest(targets, &g.type, &g.start, &g.end, &g.size, entries);
        if (g.size == 0)
            continue;
        t.elements.insert(t.elements.end(), {g.type, g.start, g.end, g.size});
        t.elements.insert(t.elements.end(), entries, entries + g.size);
        t.groups.push_back(g);
        fits = Fits(t, t.states, loadable);
    }
    recordFirst[static_cast<size_t>(states.records) + 1] = static_cast<uint32_t>(transitions.size());
    if (states.first != nullptr)
        t.firstLex = static_cast<uint16_t>(states.first->number);

    if (fits) {
        for (const DfaNode* s = states.first; s != nullptr; s = s->next)
            t.rows.push_back({s->token, s->left_anchor != 0, s->right_anchor != 0,
                              s->tab != 0 ? groupAt[static_cast<size_t>(s->tab)] : 0});
        return t;
    }
    std::vector<WideState> rows;
    rows.reserve(t.states);
    for (const DfaNode* s = states.first; s != nullptr; s = s->next) {
        WideState w{s->token, s->left_anchor != 0, s->right_anchor != 0, 0, 0};
        if (s->tab != 0) {
            w.first = recordFirst[static_cast<size_t>(s->tab)];
            w.count = recordFirst[static_cast<size_t>(s->tab) + 1] - w.first;
        }
        rows.push_back(w);
    }
    t.isWide = true;
    t.elements.assign(1, 1);
    t.groups.clear();
    t.wide = EncodeWide(rows, transitions);
    return t;
}
