// The reference matcher's UTF-8 classes against the generator's byte
// automaton for the same class: two independent readings (the reference
// decodes by the lead-byte table and asks ICU per code point; the generator
// compiles ICU's range sets) must accept the same byte strings and see the
// same live prefixes, so that either one's fault shows before they meet in
// the differential test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "reference.h"
#include "unicode.h"
#include "utf8.h"

namespace {

// Where the automaton stands after `bytes`: stuck, or in a state.
struct Walk {
    bool stuck = false;
    bool accepted = false;
};

Walk WalkBytes(const utf8::ByteAutomaton& a, const std::string& bytes)
{
    uint32_t state = a.start;
    for (unsigned char b : bytes) {
        const std::vector<utf8::ByteEdge>& edges = a.states[state];
        auto e = std::find_if(edges.begin(), edges.end(),
                              [b](const utf8::ByteEdge& x) { return b >= x.first && b <= x.last; });
        if (e == edges.end())
            return {true, false};
        state = e->target;
    }
    return {false, state == a.accept};
}

struct ClassCase {
    const char* expression;                      // for the reference
    std::function<utf8::CodePointSet()> build;   // for the generator
};

utf8::CodePointSet Property(const char* name) { return *unicode::PropertySet(name); }

}  // namespace

TEST(Utf8Agreement, ReferenceClassesAcceptWhatTheGeneratorsAutomatonAccepts)
{
    const std::vector<ClassCase> cases = {
        {"\\p{L}", [] { return Property("L"); }},
        {"\\P{Greek}", [] { return utf8::Complement(Property("Greek")); }},
        {"[^a-z\\u{10FFFF}]", [] {
             utf8::CodePointSet s;
             utf8::AddRange(s, 'a', 'z');
             utf8::AddRange(s, 0x10FFFF, 0x10FFFF);
             return utf8::Complement(s);
         }},
        {"[\\u{7FF}-\\u{800}\\u{D7FF}\\u{E000}\\u{FFFF}-\\u{10000}]", [] {
             utf8::CodePointSet s;
             for (auto [a, b] : {std::pair<char32_t, char32_t>{0x7FF, 0x800}, {0xD7FF, 0xD7FF}, {0xE000, 0xE000},
                                 {0xFFFF, 0x10000}})
                 utf8::AddRange(s, a, b);
             return s;
         }},
    };
    // Every one- and two-byte string, the three-byte strings that begin a
    // four-byte form, the encoding of every code point below 0x10000 and of
    // the four-byte ones at the ends of continuation blocks and a sample
    // between (the members themselves are checked one by one against ICU in
    // the Unicode test; here the byte-level readings meet).
    std::vector<std::string> inputs;
    for (unsigned a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (unsigned b = 0; b < 256; ++b)
            inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    for (unsigned a = 0xF0; a <= 0xF4; ++a)
        for (unsigned b = 0x80; b <= 0xBF; ++b)
            for (unsigned c = 0x80; c <= 0xBF; ++c)
                inputs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
    for (char32_t cp = 0x800; cp <= utf8::kMaxCodePoint; ++cp)
        if (utf8::IsScalarValue(cp) && (cp < 0x10000 || cp % 61 == 0 || (cp & 0x3F) == 0 || (cp & 0x3F) == 0x3F))
            inputs.push_back(utf8::Encode(cp));

    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.expression);
        reference::Parsed p = reference::Parse(c.expression, reference::Dialect{true, true});
        ASSERT_TRUE(p.ok) << p.error;
        reference::Definition def;
        def.case_sensitive = true;
        def.tokens.push_back({1, p.expr});
        utf8::ByteAutomaton a = utf8::CompileAutomaton(c.build());
        for (const std::string& in : inputs) {
            Walk w = WalkBytes(a, in);
            bool matched = !reference::MatchingTokens(def, in, 0, in.size()).empty();
            ASSERT_EQ(matched, w.accepted) << testing::PrintToString(in);
            // A scan looks at the end just when a thread is still alive
            // there or accepted on the last byte: the automaton is not stuck.
            ASSERT_EQ(reference::ScanReadsEnd(def, in, 0), !w.stuck) << testing::PrintToString(in);
        }
    }
}
