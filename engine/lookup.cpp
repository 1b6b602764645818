// The transition lookup: the one reader of a compiled table's groups that the
// scanner, the tests and every tool share.
#include "KORVAN.H"

#include "blocks.h"
#include "internal.h"
#include "table_view.h"

extern "C" short LexNextState(const LEXOBJECT* object, short state, short ch)
{
    if (ch == -1)
        return 0;
    if (!object->CaseSensitive && ch >= 'a' && ch <= 'z')
        ch = static_cast<short>(ch - 'a' + 'A');
    if (korvan::engine::LexIsWide(object)) {
        // State numbers of a wide table beyond the short range do not fit.
        const uint32_t* words = korvan::engine::LexWideWords(object);
        if (state < 0 || static_cast<uint32_t>(state) > words[wide::kStatesAt] || ch > 255)
            return 0;
        return static_cast<short>(wide::Target(words, static_cast<uint32_t>(state), static_cast<unsigned>(ch)));
    }
    unsigned s0 = object->Node[state].table_item_start;
    if (s0 == 0)
        return 0;
    const short* group = object->TransitionTable + s0;
    short type = group[0], start = group[1], end = group[2], size = group[3];
    const short* entries = group + 4;
    if (ch < start || ch > end)
        return 0;
    switch (type) {
    case 1:
        return entries[ch - start];
    case 2:
        for (short i = 0; i + 1 < size; i += 2)
            if (entries[i] == ch)
                return entries[i + 1];
        return 0;
    case 3: {
        if (size < 2 || ch < entries[0])
            return 0;
        short i = 0;
        while (i + 2 < size && entries[i + 2] <= ch)
            i += 2;
        return entries[i + 1];
    }
    default:
        // A table built by hand with a group the engine does not know: no
        // transition, and the reason where the caller can see it.
        lexerror = 4;
        return 0;
    }
}

namespace korvan::engine {

LexGroupCheck LexCheckGroups(const LEXOBJECT* object)
{
    if (LexIsWide(object))
        return LexGroupCheck::Known;
    // Every state the start reaches, each visited once; the targets are
    // read from the groups themselves, so nothing but the table is walked.
    // A state number is a short: one bit for each of them marks the
    // states met (4 KiB).
    uint64_t seen[32768 / 64] = {};
    GrowArray<short> pending;
    if (!pending.push_back(static_cast<short>(object->FirstLex)))
        return LexGroupCheck::NoMemory;
    auto reach = [&](short target) {
        if (target <= 0)
            return true;
        const auto t = static_cast<unsigned>(target);
        const uint64_t bit = uint64_t{1} << (t % 64);
        if ((seen[t / 64] & bit) != 0)
            return true;
        seen[t / 64] |= bit;
        return pending.push_back(target);
    };
    while (!pending.empty()) {
        short state = pending.back();
        pending.pop_back();
        unsigned s0 = object->Node[state].table_item_start;
        if (s0 == 0)
            continue;
        const short* group = object->TransitionTable + s0;
        short type = group[0], start = group[1], end = group[2], size = group[3];
        const short* entries = group + 4;
        bool room = true;
        switch (type) {
        case 1:
            for (int i = 0; i <= end - start && room; ++i)
                room = reach(entries[i]);
            break;
        case 2:
        case 3:
            for (short i = 1; i < size && room; i += 2)
                room = reach(entries[i]);
            break;
        default:
            return LexGroupCheck::Unknown;
        }
        if (!room)
            return LexGroupCheck::NoMemory;
    }
    return LexGroupCheck::Known;
}

}  // namespace korvan::engine
