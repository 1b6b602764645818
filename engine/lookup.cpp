// The transition lookup: the one reader of a compiled table's groups that the
// scanner, the tests and every tool share.
#include "KORVAN.H"
#include "utility.h"
#include "table_view.h"

using korvan::DoError;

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
        DoError(4);
    }
}
