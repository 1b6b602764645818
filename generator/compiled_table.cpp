// The group-and-node pass shared by both table writers: the transition array
// and the node rows of one section. Exposes EncodeTable (compiled_table.h).
#include "compiled_table.h"

#include <cstddef>

#include "encode.h"

CompiledTable EncodeTable(const DfaStates& states)
{
    CompiledTable t;
    t.elements.push_back(1);  // element 0, so that index 0 never starts a group
    // The index at which each spill record's group begins; for a record
    // without transitions, the index the next group takes.
    std::vector<uint32_t> groupAt(static_cast<size_t>(states.records) + 1, 0);
    for (long r = 1; r <= states.records; ++r) {
        DfaNode* table[256];
        GetDfaTab(states, table, r);
        groupAt[static_cast<size_t>(r)] = static_cast<uint32_t>(t.elements.size());
        short targets[256];
        TargetNumbers(table, targets);
        TableGroup g{static_cast<uint32_t>(t.elements.size()), 0, 0, 0, 0};
        short entries[256];
        DetermineBest(targets, &g.type, &g.start, &g.end, &g.size, entries);
        if (g.size == 0)
            continue;
        t.elements.insert(t.elements.end(), {g.type, g.start, g.end, g.size});
        t.elements.insert(t.elements.end(), entries, entries + g.size);
        t.groups.push_back(g);
    }
    for (const DfaNode* s = states.first; s != nullptr; s = s->next)
        t.rows.push_back({s->token, s->left_anchor != 0, s->right_anchor != 0,
                          s->tab != 0 ? groupAt[static_cast<size_t>(s->tab)] : 0});
    if (states.first != nullptr)
        t.firstLex = static_cast<uint16_t>(states.first->number);
    return t;
}
