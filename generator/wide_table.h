// The wide encoding of one section's table: byte classes and a comb of the
// states' rows (layout in wide_format.h), for tables the 16-bit format
// cannot hold. Exposes WideState and EncodeWide.
#ifndef SCANFORGE_WIDE_TABLE_H
#define SCANFORGE_WIDE_TABLE_H

#include <cstdint>
#include <vector>

// One state in number order: its token and anchors, and its transitions as
// (byte << 24 | target) in ascending byte order, at transitions[first ..
// first + count) of the shared list.
struct WideState {
    uint16_t token;
    bool left, right;
    uint32_t first, count;
};

// The table's words. `states[m - 1]` is state m; targets are state numbers.
std::vector<uint32_t> EncodeWide(const std::vector<WideState>& states, const std::vector<uint32_t>& transitions);

#endif
