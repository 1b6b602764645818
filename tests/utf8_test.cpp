// Code-point range sets and their UTF-8 compilation, checked over every
// scalar value: each member's encoding is accepted by exactly one compiled
// alternative, and the alternatives accept nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "utf8.h"

using namespace utf8;

namespace {

bool Accepts(const ByteSequence& s, const std::string& bytes)
{
    if (bytes.size() != s.length)
        return false;
    for (size_t k = 0; k < s.length; ++k) {
        unsigned char b = static_cast<unsigned char>(bytes[k]);
        if (b < s.bytes[k].first || b > s.bytes[k].last)
            return false;
    }
    return true;
}

// How many byte strings the alternatives accept, counted with repeats.
size_t Accepted(const std::vector<ByteSequence>& seqs)
{
    size_t total = 0;
    for (const ByteSequence& s : seqs) {
        size_t n = 1;
        for (size_t k = 0; k < s.length; ++k)
            n *= s.bytes[k].last - s.bytes[k].first + 1;
        total += n;
    }
    return total;
}

// Ranges written as the user would, with the membership they mean.
struct Spans {
    std::vector<std::pair<char32_t, char32_t>> spans;
    bool Holds(char32_t c) const
    {
        if (!IsScalarValue(c))
            return false;
        for (auto [a, b] : spans)
            if (c >= std::min(a, b) && c <= std::max(a, b))
                return true;
        return false;
    }
    CodePointSet Build() const
    {
        CodePointSet s;
        for (auto [a, b] : spans)
            AddRange(s, a, b);
        return s;
    }
};

Spans RandomSpans(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    Spans s;
    for (int i = 0; i < count; ++i) {
        // Mostly short spans near the length boundaries, some long ones anywhere.
        static const char32_t kNear[] = {0, 0x7F, 0x7FF, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF};
        char32_t a = rng() % 4 ? kNear[rng() % 8] + rng() % 200 - 100 : rng() % 0x110000;
        char32_t b = a + (rng() % 3 ? rng() % 300 : rng() % 0x40000);
        s.spans.push_back({a % 0x110000, b % 0x110000});
    }
    return s;
}

// Whether the automaton accepts exactly the encodings of the members: its
// edges are deterministic, every encoding ends in `accept` just when it is a
// member's, and the strings it accepts are no more than the members.
void CheckAutomaton(const ByteAutomaton& a, const Spans& spans)
{
    ASSERT_LT(a.start, a.states.size());
    ASSERT_TRUE(a.states[a.accept].empty());
    for (const std::vector<ByteEdge>& edges : a.states) {
        for (size_t k = 0; k < edges.size(); ++k) {
            ASSERT_LE(edges[k].first, edges[k].last);
            ASSERT_LT(edges[k].target, a.states.size());
            if (k > 0) {
                ASSERT_LT(edges[k - 1].last, edges[k].first) << "edges overlap or are unsorted";
            }
        }
    }
    size_t members = 0;
    for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
        if (!IsScalarValue(cp))
            continue;
        uint32_t state = a.start;
        bool stuck = false;
        for (unsigned char b : Encode(cp)) {
            const std::vector<ByteEdge>& edges = a.states[state];
            auto e = std::find_if(edges.begin(), edges.end(),
                                  [b](const ByteEdge& x) { return b >= x.first && b <= x.last; });
            if (e == edges.end()) {
                stuck = true;
                break;
            }
            state = e->target;
        }
        bool held = spans.Holds(cp);
        ASSERT_EQ(!stuck && state == a.accept, held) << std::hex << static_cast<uint32_t>(cp);
        members += held;
    }
    // Accepted strings counted over the (acyclic) automaton, from each state.
    std::vector<size_t> paths(a.states.size(), 0);
    std::vector<bool> done(a.states.size(), false);
    auto count = [&](auto& self, uint32_t s) -> size_t {
        if (s == a.accept)
            return 1;
        if (!done[s]) {
            done[s] = true;
            for (const ByteEdge& e : a.states[s])
                paths[s] += size_t{e.last - e.first + 1u} * self(self, e.target);
        }
        return paths[s];
    };
    EXPECT_EQ(count(count, a.start), members);
}

}  // namespace

struct SetCase {
    const char* what;
    Spans spans;
};

TEST(Utf8Set, CompiledSequencesAcceptExactlyTheMembersEncodings)
{
    const std::vector<SetCase> cases = {
        {"empty", {}},
        {"everything", {{{0, 0x10FFFF}}}},
        {"one", {{{'a', 'a'}}}},
        {"across one/two bytes", {{{0x7E, 0x81}}}},
        {"across two/three bytes", {{{0x7FE, 0x801}}}},
        {"around the surrogates", {{{0xD7FE, 0xE001}}}},
        {"across three/four bytes", {{{0xFFFE, 0x10001}}}},
        {"the last", {{{0x10FFFF, 0x10FFFF}}}},
        {"reversed Greek", {{{0x3C9, 0x3B1}}}},
        {"one continuation block", {{{0x1000, 0x103F}, {0x2000, 0x2FFF}}}},
        {"ragged", {{{0x1001, 0x203E}, {0x10005, 0x10FFFE}}}},
        {"random", RandomSpans(1, 40)},
        {"random, touching", RandomSpans(2, 120)},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        CodePointSet set = c.spans.Build();
        for (size_t k = 1; k < set.ranges.size(); ++k)
            ASSERT_GT(set.ranges[k].first, set.ranges[k - 1].last + 1) << "ranges not merged";
        std::vector<ByteSequence> seqs = CompileSet(set);
        // Alternatives indexed by their first byte, so that the sweep stays cheap.
        std::vector<std::vector<const ByteSequence*>> by_lead(256);
        for (const ByteSequence& s : seqs)
            for (unsigned b = s.bytes[0].first; b <= s.bytes[0].last; ++b)
                by_lead[b].push_back(&s);
        size_t members = 0;
        for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
            if (!IsScalarValue(cp))
                continue;
            bool held = c.spans.Holds(cp);
            ASSERT_EQ(Contains(set, cp), held) << std::hex << static_cast<uint32_t>(cp);
            std::string bytes = Encode(cp);
            int accepting = 0;
            for (const ByteSequence* s : by_lead[static_cast<unsigned char>(bytes[0])])
                accepting += Accepts(*s, bytes);
            ASSERT_EQ(accepting, held ? 1 : 0) << std::hex << static_cast<uint32_t>(cp);
            members += held;
        }
        EXPECT_EQ(Size(set), members);
        // Every member's encoding is accepted once; if the alternatives
        // accepted any other string the count would be larger.
        EXPECT_EQ(Accepted(seqs), members);
        CheckAutomaton(CompileAutomaton(set), c.spans);
    }
}

TEST(Utf8Set, ComplementIsOverTheScalarValues)
{
    Spans spans = RandomSpans(3, 60);
    CodePointSet set = spans.Build();
    CodePointSet other = Complement(set);
    EXPECT_EQ(Complement(other), set);
    EXPECT_EQ(Size(set) + Size(other), 0x110000u - 0x800u);
    for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
        if (IsScalarValue(cp)) {
            ASSERT_NE(Contains(set, cp), Contains(other, cp)) << std::hex << static_cast<uint32_t>(cp);
        }
    }
    EXPECT_FALSE(Contains(Complement(CodePointSet{}), 0xD800));
    EXPECT_EQ(Size(Complement(CodePointSet{})), 0x110000u - 0x800u);

    CodePointSet joined = set;
    AddSet(joined, other);
    EXPECT_EQ(joined, Complement(CodePointSet{}));
}

// The table of well-formed byte sequences: one row per lead-byte group.
TEST(Utf8Set, AnySequenceIsTheWellFormedTable)
{
    auto Seq = [](std::vector<ByteRange> r) {
        ByteSequence s;
        s.length = static_cast<uint8_t>(r.size());
        for (size_t k = 0; k < r.size(); ++k)
            s.bytes[k] = r[k];
        return s;
    };
    const ByteRange tail{0x80, 0xBF};
    std::vector<ByteSequence> want = {
        Seq({{0x00, 0x7F}}),
        Seq({{0xC2, 0xDF}, tail}),
        Seq({{0xE0, 0xE0}, {0xA0, 0xBF}, tail}),
        Seq({{0xE1, 0xEC}, tail, tail}),
        Seq({{0xED, 0xED}, {0x80, 0x9F}, tail}),
        Seq({{0xEE, 0xEF}, tail, tail}),
        Seq({{0xF0, 0xF0}, {0x90, 0xBF}, tail, tail}),
        Seq({{0xF1, 0xF3}, tail, tail, tail}),
        Seq({{0xF4, 0xF4}, {0x80, 0x8F}, tail, tail}),
    };
    EXPECT_EQ(AnySequence(), want);
    // As an automaton: the start, the accepting state, three [80-BF] tails
    // and the four restricted second bytes of E0, ED, F0 and F4.
    CodePointSet all;
    AddRange(all, 0, kMaxCodePoint);
    EXPECT_EQ(CompileAutomaton(all).states.size(), 9u);
    std::vector<ByteSequence> no_newline = want;
    no_newline[0] = Seq({{0x00, 0x09}});
    no_newline.insert(no_newline.begin() + 1, Seq({{0x0B, 0x7F}}));
    EXPECT_EQ(AnyButNewline(), no_newline);
}

TEST(Utf8Codec, EveryScalarValueRoundTrips)
{
    for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
        std::string bytes = Encode(cp);
        if (!IsScalarValue(cp)) {
            ASSERT_EQ(bytes, "") << std::hex << static_cast<uint32_t>(cp);
            continue;
        }
        size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(bytes.size(), want) << std::hex << static_cast<uint32_t>(cp);
        Decoded d = Decode("x" + bytes + "y", 1);
        ASSERT_EQ(static_cast<uint32_t>(d.value), static_cast<uint32_t>(cp));
        ASSERT_EQ(d.length, want);
        // Cut short at the end of the text, the sequence is no code point.
        if (want > 1) {
            ASSERT_EQ(Decode(bytes.substr(0, want - 1), 0).length, 0u) << std::hex << static_cast<uint32_t>(cp);
        }
    }
    EXPECT_EQ(Encode(0x110000), "");
    EXPECT_EQ(Encode(0x3B1), "\xCE\xB1");
    EXPECT_EQ(Encode(0x1F600), "\xF0\x9F\x98\x80");
}

// Byte strings that are not one valid sequence: neither the decoder nor the
// compiled "any sequence" accepts them.
TEST(Utf8Codec, MalformedInputIsNoSequence)
{
    const char* cases[] = {
        "\x80", "\xBF", "\xFF", "\xFE", "\xF5\x80\x80\x80",    // no lead byte
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",  // overlong
        "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80", "\xED\xBF\xBF",                          // surrogates
        "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF",                  // above 0x10FFFF
        "\xC3", "\xE2\x82", "\xF0\x9F\x98",                      // truncated
        "\xC3\x41", "\xE2\x28\xA1", "\xF0\x9F\x98\x28",          // continuation missing
    };
    std::vector<ByteSequence> any = AnySequence();
    for (const char* c : cases) {
        std::string bytes = c;
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(Decode(bytes, 0).length, 0u);
        for (const ByteSequence& s : any)
            EXPECT_FALSE(Accepts(s, bytes));
    }
}
