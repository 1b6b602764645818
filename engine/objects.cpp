// Engine bookkeeping: initialisation with its banner and the switch that
// turns the banner off, the object table and its handles (a wide table
// checked as it comes in), the per-thread lexerror with its texts, and
// switching a stream's table.
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace korvan::engine {

namespace {

std::atomic<bool> initialised{false};
std::atomic<bool> bannerWanted{true};
LexSlotTable<LEXOBJSLOT> objects{false};

// Each thread has its own error code, so that a failure in one thread never
// shows up as (or hides) another thread's.
thread_local short threadError = 0;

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
    if (!initialised.load(std::memory_order_acquire))
        LexInit(0);
}

short LexFail(short code)
{
    threadError = code;
    return -3;
}

LEXOBJSLOT* LexObjectSlot(short handle)
{
    if (handle < 1 || static_cast<size_t>(handle) > kMaxHandles)
        return nullptr;
    LEXOBJSLOT* slot = objects.At(static_cast<size_t>(handle - 1));
    return slot != nullptr && slot->InUse ? slot : nullptr;
}

const short* LexSharedScanTokens(size_t index, const LexDenseView& dense)
{
    LEXOBJSLOT* slot = objects.Known(index);
    if (const short* list = std::atomic_ref<short*>(slot->ScanTokens).load(std::memory_order_acquire))
        return list;
    LockHold hold(tableLock);
    if (slot->ScanTokens == nullptr) {
        short* list = LexListTokens(dense, nullptr);
        if (list == nullptr)
            return nullptr;
        std::atomic_ref<short*>(slot->ScanTokens).store(list, std::memory_order_release);
    }
    return slot->ScanTokens;
}

const short* LexSharedSkipTokens(size_t index, const LexDenseView& dense, const LEXSTREAM* skipping)
{
    LEXOBJSLOT* slot = objects.Known(index);
    const short* list = std::atomic_ref<short*>(slot->SkipTokens).load(std::memory_order_acquire);
    if (list == nullptr) {
        LockHold hold(tableLock);
        if (slot->SkipTokens == nullptr) {
            auto* map = static_cast<unsigned char*>(allocate(skipping->SkipBytes));
            short* built = map == nullptr ? nullptr : LexListTokens(dense, skipping);
            if (built == nullptr) {
                FreeMem(map);
                return nullptr;
            }
            std::memcpy(map, skipping->Skip, skipping->SkipBytes);
            slot->SkipMap = map;
            slot->SkipBytes = skipping->SkipBytes;
            std::atomic_ref<short*>(slot->SkipTokens).store(built, std::memory_order_release);
        }
        list = slot->SkipTokens;
    }
    // LexSkipTokens sizes a map by its highest token, so equal sets have
    // equal maps.
    const bool same = slot->SkipBytes == skipping->SkipBytes &&
                      std::memcmp(slot->SkipMap, skipping->Skip, skipping->SkipBytes) == 0;
    return same ? list : nullptr;
}

void LexUseObject(size_t index)
{
    ++objects.Known(index)->Streams;
}

void LexReleaseObject(size_t index)
{
    --objects.Known(index)->Streams;
}

const LEXOBJECT* LexStreamObject(const LEXSTREAM* stream)
{
    return objects.Known(stream->ObjectIndex)->Object;
}

extern "C" short* LexErrorLocation(void)
{
    return &threadError;
}

extern "C" void LexSetBanner(short show)
{
    bannerWanted.store(show != 0, std::memory_order_relaxed);
}

extern "C" void LexInit(short)
{
    if (!initialised.load(std::memory_order_acquire)) {
        LockHold hold(tableLock);
        if (!initialised.load(std::memory_order_relaxed)) {
            if (bannerWanted.load(std::memory_order_relaxed))
                std::fputs("KORVAN Version 2.0\n\n", stderr);
            initialised.store(true, std::memory_order_release);
        }
    }
    threadError = 0;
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
    // A 16-bit table built by hand with a group type the lookup does not
    // know is refused here, before any scan could meet it.
    switch (LexCheckGroups(object)) {
    case LexGroupCheck::Known: break;
    case LexGroupCheck::Unknown: return LexFail(7);
    case LexGroupCheck::NoMemory: return LexFail(1);
    }
    return LexEnterObject(object);
}

short LexEnterObject(LEXOBJECT* object)
{
    LockHold hold(tableLock);
    size_t i = objects.Take(kMaxHandles);
    if (i == SIZE_MAX)
        return LexFail(1);
    LEXOBJSLOT* slot = objects.Known(i);
    *slot = LEXOBJSLOT{};
    slot->Object = object;
    slot->InUse = 1;
    return static_cast<short>(i + 1);
}

extern "C" short LexFreeObject(short handle)
{
    LockHold hold(tableLock);
    LEXOBJSLOT* slot = LexObjectSlot(handle);
    // An object that streams still scan with stays: freeing it would leave
    // them scanning freed memory.
    if (slot == nullptr || slot->Streams != 0)
        return LexFail(7);
    if (slot->Owned)
        LexReleaseLoaded(slot);
    FreeMem(slot->ScanTokens);
    FreeMem(slot->SkipTokens);
    FreeMem(slot->SkipMap);
    LexDenseForget(slot);
    LexPushRowsForget(slot);
    *slot = LEXOBJSLOT{};
    objects.Give(static_cast<size_t>(handle - 1));
    return 0;
}

extern "C" short LexChangeTable(short stream, short object)
{
    LEXSTREAM* st = LexStreamOf(stream);
    LockHold hold(tableLock);
    if (st == nullptr || st->Kind == kBusyFunctionStream || LexObjectSlot(object) == nullptr)
        return LexFail(7);
    size_t previous = st->ObjectIndex;
    LexReleaseObject(previous);
    st->ObjectIndex = static_cast<size_t>(object - 1);
    LexUseObject(st->ObjectIndex);
    st->Table = nullptr;
    st->QuickAdvance = kQuickNone;
    LexQuickOff(st);
    st->ScanTokens = nullptr;
    st->Next->Valid = false;
    if (st->Kind == kByCallStream) {
        // A token half built with the old table is built again from its
        // first held character with the new one: the state reached so far
        // names a state of the old table.
        LexSyncPush(st);
        st->StartPointer = 0;
        st->BestToken = 0;
        st->BestEnd = 0;
        st->BuildState = 0;
        st->AnchorPending = 0;
        LexPushIdle(st);  // its offsets are the old table's
    }
    return static_cast<short>(previous + 1);
}

extern "C" char* LexErrorString(short code)
{
    if (code < 1 || code > 7)
        return nullptr;
    return errorTexts[code];
}

}  // namespace korvan::engine
