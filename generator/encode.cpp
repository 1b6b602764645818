// The three encodings of one state's transition group (Normal, Pairs, Ranges)
// and DetermineBest, which keeps the shortest. Exposes what encode.h lists,
// the generators' shared output area this* included.
#include "encode.h"

#include <algorithm>

short thistype, thisstart, thisend, thissize;
short thisbuffer[256];

namespace {

// Appends a (character, target) pair; true when the group no longer fits, in
// which case thissize is pushed past 256 so the encoding is never chosen.
bool AppendPair(int c, short target)
{
    thisbuffer[thissize++] = static_cast<short>(c);
    thisbuffer[thissize++] = target;
    if (thissize >= 256) {
        ++thissize;
        return true;
    }
    return false;
}

int Lowest(const short table[256])
{
    for (int c = 0; c < 256; ++c)
        if (table[c] != 0)
            return c;
    return -1;
}

void Take(short* type, short* start, short* end, short* size, short entries[256])
{
    *type = thistype;
    *start = thisstart;
    *end = thisend;
    *size = thissize;
    std::copy(thisbuffer, thisbuffer + 256, entries);
}

}  // namespace

short GenerateNormal(const short table[256])
{
    thistype = 1;
    thisstart = thisend = thissize = 0;
    int low = Lowest(table);
    if (low < 0)
        return 0;
    int high = 255;
    while (table[high] == 0)
        --high;
    thisstart = static_cast<short>(low);
    thisend = static_cast<short>(high);
    for (int c = low; c <= high; ++c)
        thisbuffer[thissize++] = table[c];
    return 0;
}

short GeneratePairs(const short table[256])
{
    thistype = 2;
    thisstart = -1;
    thisend = thissize = 0;
    for (int c = 0; c < 256; ++c) {
        if (table[c] == 0)
            continue;
        if (thisstart == -1)
            thisstart = static_cast<short>(c);
        thisend = static_cast<short>(c);
        if (AppendPair(c, table[c]))
            break;
    }
    return 0;
}

short GenerateRanges(const short table[256])
{
    thistype = 3;
    thisend = 255;
    thisstart = thissize = 0;
    int low = Lowest(table);
    if (low < 0)
        return 0;
    int prev = -1;  // target of the running run; -1 before the first
    int lastChar = 0;
    for (int c = low; c < 256; ++c) {
        int target = table[c];
        if (target == prev)
            continue;  // the run goes on (with or without a transition)
        prev = target;
        lastChar = c;
        if (AppendPair(c, static_cast<short>(target)))
            return 0;
    }
    // A last run without transitions stays among the entries, outside end.
    if (prev == 0)
        thisend = static_cast<short>(lastChar - 1);
    return 0;
}

short DetermineBest(const short table[256], short* type, short* start, short* end, short* size,
                    short entries[256])
{
    GenerateNormal(table);
    Take(type, start, end, size, entries);
    if (*size == 0)
        return 0;
    // Ties keep the earlier encoding: only a strictly shorter group replaces it.
    GeneratePairs(table);
    if (thissize < *size)
        Take(type, start, end, size, entries);
    GenerateRanges(table);
    if (thissize < *size)
        Take(type, start, end, size, entries);
    return 0;
}
