// Code-point range sets and UTF-8: set algebra over the scalar values, the
// split of a set into byte-range alternatives, encoding and decoding.
#include "utf8.h"

#include <algorithm>
#include <map>

namespace utf8 {
namespace {

// The last value of each encoded length: 1, 2, 3 and 4 bytes.
constexpr char32_t kLastOfLength[] = {0x7F, 0x7FF, 0xFFFF, kMaxCodePoint};

// The length of c's encoding; 4 for anything above 0xFFFF, so that a value
// decoded from a sequence that runs past 0x10FFFF still has a length.
size_t EncodedLength(char32_t c)
{
    size_t n = 0;
    while (n < 3 && c > kLastOfLength[n])
        ++n;
    return n + 1;
}

// Inserts [a, b] (a <= b, no surrogate inside) and merges what it touches.
void Insert(CodePointSet& set, char32_t a, char32_t b)
{
    std::vector<CodePointRange>& r = set.ranges;
    // The first range that ends at or after a - 1 (it may touch or overlap).
    auto it = std::lower_bound(r.begin(), r.end(), a, [](const CodePointRange& x, char32_t v) {
        return x.last + 1 < v;
    });
    auto end = it;
    while (end != r.end() && end->first <= b + 1) {
        a = std::min(a, end->first);
        b = std::max(b, end->last);
        ++end;
    }
    it = r.erase(it, end);
    r.insert(it, {a, b});
}

// Appends the sequences of [lo, hi], both of one encoded length, splitting
// the span until each piece is a product of byte ranges: a piece may vary in
// a byte only where every byte after it runs over its whole range 80-BF.
void Split(char32_t lo, char32_t hi, std::vector<ByteSequence>& out)
{
    size_t n = EncodedLength(lo);
    for (size_t i = 1; i < n; ++i) {
        char32_t low_bits = (char32_t{1} << (6 * i)) - 1;  // the last i bytes' payload
        if ((lo & ~low_bits) == (hi & ~low_bits))
            continue;
        if ((lo & low_bits) != 0) {
            Split(lo, lo | low_bits, out);
            Split((lo | low_bits) + 1, hi, out);
            return;
        }
        if ((hi & low_bits) != low_bits) {
            Split(lo, (hi & ~low_bits) - 1, out);
            Split(hi & ~low_bits, hi, out);
            return;
        }
    }
    std::string a = Encode(lo), b = Encode(hi);
    ByteSequence s;
    s.length = static_cast<uint8_t>(n);
    for (size_t k = 0; k < n; ++k)
        s.bytes[k] = {static_cast<uint8_t>(a[k]), static_cast<uint8_t>(b[k])};
    out.push_back(s);
}

}  // namespace

void AddRange(CodePointSet& set, char32_t a, char32_t b)
{
    if (a > b)
        std::swap(a, b);
    if (a > kMaxCodePoint)
        return;
    b = std::min(b, kMaxCodePoint);
    if (a < kSurrogateFirst)
        Insert(set, a, std::min<char32_t>(b, kSurrogateFirst - 1));
    if (b > kSurrogateLast)
        Insert(set, std::max<char32_t>(a, kSurrogateLast + 1), b);
}

void AddSet(CodePointSet& set, const CodePointSet& other)
{
    for (const CodePointRange& r : other.ranges)
        Insert(set, r.first, r.last);
}

bool Contains(const CodePointSet& set, char32_t c)
{
    auto it = std::lower_bound(set.ranges.begin(), set.ranges.end(), c,
                               [](const CodePointRange& x, char32_t v) { return x.last < v; });
    return it != set.ranges.end() && it->first <= c;
}

CodePointSet Complement(const CodePointSet& set)
{
    CodePointSet out;
    char32_t next = 0;  // the first value not yet decided
    for (const CodePointRange& r : set.ranges) {
        if (r.first > next)
            AddRange(out, next, r.first - 1);
        next = r.last + 1;
    }
    if (next <= kMaxCodePoint)
        AddRange(out, next, kMaxCodePoint);
    return out;
}

size_t Size(const CodePointSet& set)
{
    size_t n = 0;
    for (const CodePointRange& r : set.ranges)
        n += r.last - r.first + 1;
    return n;
}

std::vector<ByteSequence> CompileSet(const CodePointSet& set)
{
    std::vector<ByteSequence> out;
    for (CodePointRange r : set.ranges) {
        // One piece per encoded length the range spans.
        char32_t lo = r.first;
        while (lo <= r.last) {
            char32_t hi = std::min(r.last, kLastOfLength[EncodedLength(lo) - 1]);
            Split(lo, hi, out);
            lo = hi + 1;
        }
    }
    return out;
}

// note [sharing in the byte automaton]
// The alternatives of CompileSet never overlap, and where two of them first
// differ their byte ranges are disjoint or equal (a range that spans several
// values of a byte has full 80-BF ranges after it). So a trie keyed by exact
// ranges is deterministic. States are then built from the last byte back:
// two states with the same edges (adjacent ranges to one target merged)
// accept the same strings and become one, which shares every common suffix.
ByteAutomaton CompileAutomaton(const CodePointSet& set)
{
    std::vector<ByteSequence> seqs = CompileSet(set);
    ByteAutomaton a;
    a.states.emplace_back();  // the accepting state
    a.accept = 0;
    std::map<std::vector<ByteEdge>, uint32_t> known;
    // The state for the alternatives seqs[begin, end), which agree on their
    // first `depth` ranges and all have more than `depth` of them.
    auto build = [&](auto& self, size_t begin, size_t end, size_t depth) -> uint32_t {
        std::vector<ByteEdge> edges;
        for (size_t i = begin; i < end;) {
            ByteRange r = seqs[i].bytes[depth];
            size_t j = i;
            while (j < end && seqs[j].bytes[depth] == r)
                ++j;
            uint32_t target = seqs[i].length == depth + 1 ? a.accept : self(self, i, j, depth + 1);
            if (!edges.empty() && edges.back().target == target && edges.back().last + 1 == r.first)
                edges.back().last = r.last;
            else
                edges.push_back({r.first, r.last, target});
            i = j;
        }
        auto [it, fresh] = known.try_emplace(edges, static_cast<uint32_t>(a.states.size()));
        if (fresh)
            a.states.push_back(std::move(edges));
        return it->second;
    };
    // In code-point order the alternatives are in byte order too, so those
    // that share a prefix are adjacent.
    a.start = build(build, 0, seqs.size(), 0);
    return a;
}

std::vector<ByteSequence> AnySequence()
{
    CodePointSet all;
    AddRange(all, 0, kMaxCodePoint);
    return CompileSet(all);
}

std::vector<ByteSequence> AnyButNewline()
{
    CodePointSet set;
    AddRange(set, 0, '\n' - 1);
    AddRange(set, '\n' + 1, kMaxCodePoint);
    return CompileSet(set);
}

std::string Encode(char32_t c)
{
    if (!IsScalarValue(c))
        return {};
    size_t n = EncodedLength(c);
    static constexpr unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
    std::string s(n, '\0');
    for (size_t k = n - 1; k > 0; --k) {
        s[k] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    s[0] = static_cast<char>(kLead[n - 1] | c);
    return s;
}

Decoded Decode(std::string_view text, size_t at)
{
    if (at >= text.size())
        return {};
    unsigned char b = static_cast<unsigned char>(text[at]);
    size_t n;
    char32_t value;
    if (b < 0x80)
        return {b, 1};
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        value = b & 0x07;
    } else {
        return {};  // a continuation byte, an overlong two-byte lead, or F5-FF
    }
    if (text.size() - at < n)
        return {};
    for (size_t k = 1; k < n; ++k) {
        unsigned char c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80)
            return {};
        value = (value << 6) | (c & 0x3F);
    }
    if (EncodedLength(value) != n || !IsScalarValue(value))
        return {};
    return {value, n};
}

}  // namespace utf8
