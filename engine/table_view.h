// One way to read a compiled table whatever format the object holds (the
// 16-bit groups and node rows, or a wide table): a state's token and
// anchors, its target for a character, and how many states a runtime row
// table would need. The runtime rows and the scanner read tables only
// through it.
#ifndef KORVAN_ENGINE_TABLE_VIEW_H
#define KORVAN_ENGINE_TABLE_VIEW_H

#include <cstddef>
#include <cstdint>

#include "KORVAN.H"
#include "wide_format.h"

namespace korvan::engine {

// A state number of either format (a wide table numbers more than 32767).
using LexState = int32_t;

// What the scanner needs of a state's row.
struct LexNodeView {
    unsigned token;  // 0: the state accepts nothing
    bool left, right;
};

// A wide object has no node array: its states are rows of the wide table.
inline bool LexIsWide(const LEXOBJECT* object) { return object->Node == nullptr; }

inline const uint32_t* LexWideWords(const LEXOBJECT* object)
{
    return reinterpret_cast<const uint32_t*>(object->TransitionTable);
}

inline LexNodeView LexNodeOf(const LEXOBJECT* object, LexState state)
{
    if (LexIsWide(object)) {
        uint32_t info = wide::RowInfo(LexWideWords(object), static_cast<uint32_t>(state));
        return {info & 0xFFFFu, (info & wide::kLeftAnchor) != 0, (info & wide::kRightAnchor) != 0};
    }
    const LEXNODE& node = object->Node[state];
    return {node.token, node.left_anchor != 0, node.right_anchor != 0};
}

// The next state on `ch` (a byte, or -1 for the end of input), 0 for none:
// the transition lookup's result, with Normal groups and wide tables read in
// place and the other encodings through LexNextState.
inline LexState LexTargetOf(const LEXOBJECT* object, LexState state, short ch)
{
    if (ch >= 0) {
        short c = (!object->CaseSensitive && ch >= 'a' && ch <= 'z') ? static_cast<short>(ch - 'a' + 'A') : ch;
        if (LexIsWide(object))
            return c < 256 ? static_cast<LexState>(wide::Target(LexWideWords(object), static_cast<uint32_t>(state),
                                                                static_cast<unsigned>(c)))
                           : 0;
        unsigned s0 = object->Node[state].table_item_start;
        if (s0 == 0)
            return 0;
        const short* group = object->TransitionTable + s0;
        if (group[0] == 1)
            return (c < group[1] || c > group[2]) ? 0 : group[4 + c - group[1]];
    } else if (LexIsWide(object)) {
        return 0;
    }
    return LexNextState(object, static_cast<short>(state), ch);
}

// The most states a runtime row table may cover.
inline constexpr size_t kMaxRowStates = 4096;

// The highest state number a runtime row table must cover for the object
// (every state reachable from the start state), or 0 when the table is not
// to be read through rows: more states than `limit` (at most kMaxRowStates),
// or a group of a type the lookup refuses (the scan then meets the refusal
// where the lookup does).
size_t LexStatesForRows(const LEXOBJECT* object, size_t limit);

}  // namespace korvan::engine

#endif
