// Engine bookkeeping: initialisation with its banner, the object table and
// its handles (a wide table checked as it comes in), lexerror with its
// texts, and switching a stream's table.
#include <cstdio>

#include "internal.h"

short lexerror = 0;

namespace {

bool initialised = false;
LEXOBJSLOT* objects = nullptr;
size_t objectCount = 0;

// ORDER ERROR CODES: entry k is the text of error code k.
char errorTexts[][32] = {
    "",
    "Out of memory",
    "Invalid usage",
    "File i/o error",
    "Internal logic (a bug!)",
    "File not found",
    "Bad file format",
    "Bad function parameters",
};

}  // namespace

void LexInitIfNeeded()
{
    if (!initialised)
        LexInit(0);
}

short LexFail(short code)
{
    lexerror = code;
    return -3;
}

LEXOBJSLOT* LexObjectSlot(short handle)
{
    if (handle < 1 || static_cast<size_t>(handle) > objectCount || !objects[handle - 1].InUse)
        return nullptr;
    return &objects[handle - 1];
}

extern "C" void LexInit(short)
{
    if (!initialised)
        std::fputs("KORVAN Version 2.0\n\n", stderr);
    lexerror = 0;
    initialised = true;
}

extern "C" short LexSetObject(LEXOBJECT* object)
{
    LexInitIfNeeded();
    // A missing table would only crash the first scan that reads it.
    if (object == nullptr || object->TransitionTable == nullptr)
        return LexFail(7);
    // A wide table (no node array) is checked whole once, so that no scan
    // can read outside it; its header gives its size.
    if (LexIsWide(object)) {
        const uint32_t* words = LexWideWords(object);
        if (words[wide::kMagicAt] != wide::kWideMagic)
            return LexFail(7);
        uint32_t states = words[wide::kStatesAt];
        uint32_t first = object->StartToken < 1 ? 1 : static_cast<uint32_t>(object->StartToken);
        if (!wide::Valid(words, wide::TableWords(states, words[wide::kSlotsAt]), first, 32767) ||
            object->FirstLex < 1 || object->FirstLex > states)
            return LexFail(7);
    }
    size_t i = LexTakeSlot(objects, objectCount, 0, kMaxHandles, [](const LEXOBJSLOT& s) { return !s.InUse; });
    if (i == SIZE_MAX)
        return LexFail(1);
    LexDenseForget(i);
    objects[i] = LEXOBJSLOT{};
    objects[i].Object = object;
    objects[i].InUse = 1;
    return static_cast<short>(i + 1);
}

extern "C" short LexFreeObject(short handle)
{
    LEXOBJSLOT* slot = LexObjectSlot(handle);
    if (slot == nullptr)
        return LexFail(7);
    if (slot->Owned)
        LexReleaseLoaded(slot);
    LexDenseForget(static_cast<size_t>(handle - 1));
    *slot = LEXOBJSLOT{};
    return 0;
}

extern "C" short LexChangeTable(short stream, short object)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || LexObjectSlot(object) == nullptr)
        return LexFail(7);
    size_t previous = st->ObjectIndex;
    st->ObjectIndex = static_cast<size_t>(object - 1);
    st->Table = nullptr;
    st->Next->Valid = false;
    return static_cast<short>(previous + 1);
}

extern "C" char* LexErrorString(short code)
{
    if (code < 1 || code > 7)
        return nullptr;
    return errorTexts[code];
}

const LEXOBJECT* LexStreamObject(const LEXSTREAM* stream)
{
    return objects[stream->ObjectIndex].Object;
}
