// The wide compiled table: the word layout that the generator writes (as a
// static array or inside an .LLT) and the engine reads, and its one lookup.
// Not installed; C++ only.
//
// A wide table is one array of 32-bit words:
//   word 0          kWideMagic
//   word 1          n, the number of states (rows 1 .. n; row 0 names none)
//   word 2          k, the number of byte classes (1 .. 256)
//   word 3          L, the number of comb slots
//   words 4 .. 67   the class of every byte, four to a word (byte c in bits
//                   8 * (c % 4) of word 4 + c / 4)
//   2 words a row   for rows 0 .. n: the state's token (bits 0-15) with the
//                   left anchor in bit 16 and the right anchor in bit 17, then
//                   its comb base (0: the state has no transitions)
//   L words         the comb: slot j holds class << 24 | target for the state
//                   whose base + class is j, 0 when no state owns it
// The next state from s on byte c is the target of slot base(s) + class(c)
// when that slot's class is class(c), else 0. Every state with transitions
// has a base of its own, so a slot whose class matches belongs to s.
#ifndef KORVAN_WIDE_FORMAT_H
#define KORVAN_WIDE_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace wide {

inline constexpr uint32_t kWideMagic = 0x3154574Bu;  // "KWT1" read as little-endian bytes
inline constexpr size_t kMagicAt = 0, kStatesAt = 1, kClassesAt = 2, kSlotsAt = 3;
inline constexpr size_t kClassMapAt = 4;
inline constexpr size_t kRowsAt = kClassMapAt + 64;
inline constexpr uint32_t kLeftAnchor = 1u << 16, kRightAnchor = 1u << 17;
inline constexpr uint32_t kTargetMask = 0xFFFFFFu;  // targets and state numbers: 24 bits
inline constexpr uint32_t kMaxStates = kTargetMask;

// Where the comb begins in a table of n states, and the table's word count.
constexpr size_t CombAt(uint32_t states) { return kRowsAt + 2 * (size_t{states} + 1); }
constexpr size_t TableWords(uint32_t states, uint32_t slots) { return CombAt(states) + slots; }

inline uint32_t ClassOf(const uint32_t* w, unsigned byte)
{
    return (w[kClassMapAt + byte / 4] >> (8 * (byte % 4))) & 0xFFu;
}

inline uint32_t RowInfo(const uint32_t* w, uint32_t state) { return w[kRowsAt + 2 * size_t{state}]; }
inline uint32_t RowBase(const uint32_t* w, uint32_t state) { return w[kRowsAt + 2 * size_t{state} + 1]; }

// The next state from `state` on `byte` (0 .. 255), already case-folded.
inline uint32_t Target(const uint32_t* w, uint32_t state, unsigned byte)
{
    uint32_t base = RowBase(w, state);
    if (base == 0)
        return 0;
    uint32_t cls = ClassOf(w, byte);
    uint32_t slot = w[CombAt(w[kStatesAt]) + base + cls];
    return (slot >> 24) == cls ? slot & kTargetMask : 0;
}

// Whether `count` words hold a wide table that every lookup can read
// without leaving it: the header matches the size, every class, base and
// target is in range, row 0 is empty, and every token lies in first .. last.
inline bool Valid(const uint32_t* w, size_t count, uint32_t first, uint32_t last)
{
    if (count < kRowsAt || w[kMagicAt] != kWideMagic)
        return false;
    uint32_t n = w[kStatesAt], k = w[kClassesAt], slots = w[kSlotsAt];
    if (n < 1 || n > kMaxStates || k < 1 || k > 256 || TableWords(n, slots) != count)
        return false;
    for (unsigned c = 0; c < 256; ++c)
        if (ClassOf(w, c) >= k)
            return false;
    if (RowInfo(w, 0) != 0 || RowBase(w, 0) != 0)
        return false;
    for (uint32_t m = 1; m <= n; ++m) {
        uint32_t info = RowInfo(w, m), base = RowBase(w, m), token = info & 0xFFFFu;
        if ((info & ~(0xFFFFu | kLeftAnchor | kRightAnchor)) != 0 ||
            (token != 0 && (token < first || token > last)) || (base != 0 && uint64_t{base} + k > slots))
            return false;
    }
    const uint32_t* comb = w + CombAt(n);
    for (uint32_t j = 0; j < slots; ++j) {
        uint32_t target = comb[j] & kTargetMask;
        if (comb[j] != 0 && ((comb[j] >> 24) >= k || target < 1 || target > n))
            return false;
    }
    return true;
}

}  // namespace wide

#endif
