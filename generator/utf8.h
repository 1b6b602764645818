// Code-point sets and their UTF-8 form: sorted range sets over the Unicode
// scalar values, their compilation into alternatives of byte ranges, encoding and decoding.
#ifndef SCANFORGE_UTF8_H
#define SCANFORGE_UTF8_H

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utf8 {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;

// Whether c is a Unicode scalar value: at most 0x10FFFF and no surrogate.
inline bool IsScalarValue(char32_t c) { return c <= kMaxCodePoint && (c < kSurrogateFirst || c > kSurrogateLast); }

struct CodePointRange {
    char32_t first;
    char32_t last;
    bool operator==(const CodePointRange&) const = default;
};

// A set of scalar values as ranges that are sorted, disjoint and not adjacent
// (so two equal sets have equal range lists). Surrogates are never members.
struct CodePointSet {
    std::vector<CodePointRange> ranges;
    bool operator==(const CodePointSet&) const = default;
};

// Adds the scalar values from a to b (either order); surrogates and values
// above 0x10FFFF in the span are left out.
void AddRange(CodePointSet& set, char32_t a, char32_t b);
void AddSet(CodePointSet& set, const CodePointSet& other);
bool Contains(const CodePointSet& set, char32_t c);
// Every scalar value that is not in `set`.
CodePointSet Complement(const CodePointSet& set);
// How many scalar values the set holds.
size_t Size(const CodePointSet& set);

struct ByteRange {
    uint8_t first;
    uint8_t last;
    bool operator==(const ByteRange&) const = default;
};

// One alternative of a compiled set: `length` consecutive bytes, the k-th
// in bytes[k]. Every byte string it accepts is the encoding of a member.
struct ByteSequence {
    uint8_t length = 0;
    std::array<ByteRange, 4> bytes{};
    bool operator==(const ByteSequence& o) const
    {
        if (length != o.length)
            return false;
        for (size_t k = 0; k < length; ++k)
            if (!(bytes[k] == o.bytes[k]))
                return false;
        return true;
    }
};

// The UTF-8 encodings of the set's members as alternatives of byte ranges,
// in ascending code-point order; no two alternatives accept the same string
// and no alternative accepts anything but a valid, shortest encoding. An
// empty set gives no alternative.
std::vector<ByteSequence> CompileSet(const CodePointSet& set);

// The same language as a small deterministic byte automaton: the alternatives
// share their common prefixes and suffixes (every [80-BF] tail of a set is one
// chain of states). State `start` begins; `accept` has no edges and accepts.
// A state's edges are sorted and disjoint; an NFA builder can give each state
// a connector node and each edge (or each group of edges with one target) a
// character node. An empty set gives a start state without edges.
struct ByteEdge {
    uint8_t first;
    uint8_t last;
    uint32_t target;
    auto operator<=>(const ByteEdge&) const = default;
};
struct ByteAutomaton {
    std::vector<std::vector<ByteEdge>> states;
    uint32_t start = 0;
    uint32_t accept = 0;
};
ByteAutomaton CompileAutomaton(const CodePointSet& set);

// Every valid UTF-8 sequence of one scalar value, and the same without the
// newline: what "." and complemented sets compile to in UTF-8 mode.
std::vector<ByteSequence> AnySequence();
std::vector<ByteSequence> AnyButNewline();

// The UTF-8 encoding of one scalar value (1 to 4 bytes); empty for a value
// that is not a scalar value.
std::string Encode(char32_t c);

// The scalar value whose encoding begins text[at], and that encoding's
// length; length 0 when the bytes there are not one whole, valid, shortest
// encoding (an overlong form, a surrogate, a value above 0x10FFFF, a stray
// continuation byte, or a sequence the text ends inside).
struct Decoded {
    char32_t value = 0;
    size_t length = 0;
};
Decoded Decode(std::string_view text, size_t at);

}  // namespace utf8

#endif
