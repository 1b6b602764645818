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

// The same for an object whose format the caller knows (Wide: LexIsWide),
// so that a scan loop decides the format once, not at every character.
// `rows` is what LexRowsOf gave for the object, fetched once by a loop.
template <bool Wide>
inline const void* LexRowsOf(const LEXOBJECT* object)
{
    if constexpr (Wide)
        return LexWideWords(object);
    else
        return object->Node;
}

// A state's row read in place, each field only when asked for.
template <bool Wide>
struct LexNodeRef;

template <>
struct LexNodeRef<false> {
    const LEXNODE* node;
    unsigned token() const { return node->token; }
    bool left() const { return node->left_anchor; }
    bool right() const { return node->right_anchor; }
};

template <>
struct LexNodeRef<true> {
    uint32_t info;
    unsigned token() const { return info & 0xFFFFu; }
    bool left() const { return (info & wide::kLeftAnchor) != 0; }
    bool right() const { return (info & wide::kRightAnchor) != 0; }
};

template <bool Wide>
inline LexNodeRef<Wide> LexNodeIn(const void* rows, LexState state)
{
    if constexpr (Wide)
        return {wide::RowInfo(static_cast<const uint32_t*>(rows), static_cast<uint32_t>(state))};
    else
        return {static_cast<const LEXNODE*>(rows) + state};
}

// The next state on `ch` (a byte, or -1 for the end of input), 0 for none:
// the transition lookup's result, with Normal groups and wide tables read in
// place and the other encodings through LexNextState.
template <bool Wide>
inline LexState LexTargetIn(const LEXOBJECT* object, LexState state, short ch)
{
    if (ch < 0)
        return Wide ? 0 : LexNextState(object, static_cast<short>(state), ch);
    short c = (!object->CaseSensitive && ch >= 'a' && ch <= 'z') ? static_cast<short>(ch - 'a' + 'A') : ch;
    if constexpr (Wide) {
        return c < 256 ? static_cast<LexState>(
                             wide::Target(LexWideWords(object), static_cast<uint32_t>(state), static_cast<unsigned>(c)))
                       : 0;
    } else {
        unsigned s0 = object->Node[state].table_item_start;
        if (s0 == 0)
            return 0;
        const short* group = object->TransitionTable + s0;
        if (group[0] == 1)
            return (c < group[1] || c > group[2]) ? 0 : group[4 + c - group[1]];
        return LexNextState(object, static_cast<short>(state), ch);
    }
}

inline LexNodeView LexNodeOf(const LEXOBJECT* object, LexState state)
{
    if (LexIsWide(object)) {
        LexNodeRef<true> n = LexNodeIn<true>(LexRowsOf<true>(object), state);
        return {n.token(), n.left(), n.right()};
    }
    LexNodeRef<false> n = LexNodeIn<false>(LexRowsOf<false>(object), state);
    return {n.token(), n.left(), n.right()};
}

inline LexState LexTargetOf(const LEXOBJECT* object, LexState state, short ch)
{
    return LexIsWide(object) ? LexTargetIn<true>(object, state, ch) : LexTargetIn<false>(object, state, ch);
}

// The most states a runtime row table may cover.
inline constexpr size_t kMaxRowStates = 4096;

// The highest state number a runtime row table must cover for the object
// (every state reachable from the start state), or 0 when the table is not
// to be read through rows: more states than `limit` (at most kMaxRowStates),
// or a group of a type the lookup refuses (the scan then meets the refusal
// where the lookup does).
size_t LexStatesForRows(const LEXOBJECT* object, size_t limit);

// Whether every state the start of a 16-bit table reaches has a group of a
// type the lookup knows (always so for a wide table), or the walk's memory
// was not there.
enum class LexGroupCheck { Known, Unknown, NoMemory };
LexGroupCheck LexCheckGroups(const LEXOBJECT* object);

}  // namespace korvan::engine

#endif
