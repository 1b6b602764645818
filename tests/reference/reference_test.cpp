// The reference matcher on hand-worked cases: it is the yardstick of the
// differential test, so its reading of the syntax and of the scanning rules
// is checked here first.
#include <gtest/gtest.h>

#include "reference.h"

using namespace reference;

namespace {

// A definition whose tokens are numbered from `base` in the order given.
Definition Def(std::vector<std::string> expressions, bool case_sensitive = false, int base = 1)
{
    // Parses each expression with the one-argument Parse and numbers the tokens by position: base
    // 100 with "A" and "B" gives 100 and 101. The order matters to callers, because the highest
    // number wins between matches of equal length.
    Definition d;
    d.case_sensitive = case_sensitive;
    for (const std::string& e : expressions) {
        // EXPECT rather than ASSERT: a refused expression is reported with its message, yet its
        // token is still pushed, so the numbers of the tokens after it do not shift.
        Parsed p = Parse(e);
        EXPECT_TRUE(p.ok) << e << ": " << p.error;
        d.tokens.push_back({base++, p.expr});
    }
    return d;
}

// Asks whether the expression matches the whole input, since the length handed to MatchingTokens
// is the full input size; a match of a mere prefix does not count. Anchors play no part, which
// lets a test check the characters of an anchored expression separately from its anchor flags.
bool Matches(const std::string& expression, const std::string& input)
{
    // Case sensitivity must be on here. With the default, input letters are upper-cased first, so
    // "abc" would match "ABC" and the negative cases on letter case would fail.
    Definition d = Def({expression}, /*case_sensitive=*/true);
    return !MatchingTokens(d, input, 0, input.size()).empty();
}

}  // namespace

// One expression with strings it must match in full and strings it must not. An empty no_match
// list checks nothing on that side.
struct SyntaxCase {
    const char* expression;
    std::vector<std::string> match;
    std::vector<std::string> no_match;
};

// The places where the syntax reads a character literally or unusually.
TEST(ReferenceSyntax, ExpressionsMatchExactlyTheirLanguage)
{
    // A second postfix operator is literal: in "A**" the first star repeats A and the second is a
    // character, so "AAA*" matches and "AA" does not. A reversed range is read the right way
    // round. Escaped digits are decimal: \13 is carriage return, so "[\t-\13]" spans 9 to 13,
    // while \r is the plain letter r, so "[\t-\r]" spans 9 to 114 and takes in the space. "^A" is
    // control character 1, even inside a set. Strings holding a NUL are built with an explicit
    // length, because conversion from a literal would stop at it.
    const std::vector<SyntaxCase> cases = {
        {"ABC", {"ABC"}, {"AB", "ABCD", "abc"}},
        {"A|B|C", {"A", "B", "C"}, {"AB", ""}},
        {"A||B", {"A", "B"}, {"AB"}},
        {"|A|B", {"A", "B"}, {"|A", "AB"}},
        {"A**", {"*", "A*", "AAA*"}, {"AA", ""}},
        {"A*?", {"?", "AA?"}, {"AA"}},
        {"*A", {"*A"}, {"A"}},
        {"(+)", {"+"}, {""}},
        {"A$B", {"A$B"}, {"AB"}},
        {"AB)CD", {"AB"}, {"ABCD"}},
        {"(A*)*", {"", "A", "AAA"}, {"B"}},
        {"()", {""}, {"A"}},
        {"(AB|C)+D", {"ABD", "CABCD"}, {"D", "ABCD "}},
        {"[z-a]", {"a", "m", "z"}, {"A", "-"}},
        {"[a-]]", {"]", "^", "_", "`", "a"}, {"b", "-"}},
        {"[\\t-\\13]", {"\t", "\n", "\r"}, {" ", "\x08"}},
        {"[\\t-\\r]", {"\t", " ", "r"}, {"s"}},
        {"[^A]", {"\x01"}, {"^", "A"}},
        {"[~A]", {"B", "~"}, {"A", "\n"}},
        {"[~]", {"A", std::string(1, '\0')}, {"\n"}},
        {"[.]", {"x"}, {"\n"}},
        {"[-a]", {"-", "a"}, {"b"}},
        {"[]", {" ", "\t", "\f", "\r"}, {"\n", "a", "]"}},
        {"~A", {"B", "\n"}, {"A"}},
        {"~\\", {"A"}, {"\\"}},
        {".", {"A", "\xff"}, {"\n"}},
        {"\\65\\n\\N\\r", {"A\n\nr"}, {}},
        {"\\b\\E\\s\\T", {"\x08\x1b \t"}, {}},
        {"\\0", {std::string(1, '\0')}, {"0"}},
        {"^@^A^z", {std::string("\0\x01\x1a", 3)}, {}},
        {"\\*\\(\\)\\|\\$", {"*()|$"}, {}},
        {"]-", {"]-"}, {}},
    };
    for (const SyntaxCase& c : cases) {
        for (const std::string& in : c.match)
            EXPECT_TRUE(Matches(c.expression, in)) << c.expression << " on \"" << in << '"';
        for (const std::string& in : c.no_match)
            EXPECT_FALSE(Matches(c.expression, in)) << c.expression << " on \"" << in << '"';
    }
}

// A leading "$" anchors the whole expression even when alternatives follow, as in "$A|B", but a
// trailing one at the end of a single alternative sets no flag. Parentheses around the
// alternatives bring it back to the top level, so "(ABC|DEF)$" is right-anchored. Between
// characters or after a backslash the dollar sets neither flag.
TEST(ReferenceSyntax, AnchorsBelongToTheTopLevel)
{
    struct Case {
        const char* expression;
        bool left, right;
    } cases[] = {
        {"$ABC", true, false},   {"ABC$", false, true}, {"$A$", true, true},
        {"ABC|DEF$", false, false}, {"(ABC|DEF)$", false, true}, {"$A|B", true, false},
        {"A$B", false, false},   {"\\$", false, false},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.expression);
        // ASSERT ends the test here, because the anchor flags of a refused expression say nothing.
        ASSERT_TRUE(p.ok) << c.expression;
        EXPECT_EQ(p.expr.left_anchor, c.left) << c.expression;
        EXPECT_EQ(p.expr.right_anchor, c.right) << c.expression;
    }
    // The alternative keeps its characters; only the anchor is lost.
    EXPECT_TRUE(Matches("ABC|DEF$", "DEF"));
}

TEST(ReferenceSyntax, MalformedExpressionsAreRefused)
{
    struct Case {
        const char* expression;
        // Compared with Parsed::error character for character, so the spelling is part of the
        // expectation. A bare "[" expects a text of its own, different from that of "[a".
        const char* error;
    } cases[] = {
        {"(AB", "unmatched '('"},
        {"(|A|B", "unmatched '('"},
        {"[", "unexpcted EOL"},
        {"[a", "unexpected EOL"},
        {"[a-", "unexpected EOL"},
        {"[~", "unexpected EOL"},
        {"[\\", "unexpected EOL"},
        {"^[", "Invalid control char value"},
        {"A^", "Invalid control char value"},
        {"[^1]", "Invalid control char value"},
        {"A\\", "unexpected EOL"},
        {"A~", "unexpected EOL"},
        {"\\256", "escape value above 255"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.expression);
        EXPECT_FALSE(p.ok) << c.expression;
        EXPECT_EQ(p.error, c.error) << c.expression;
    }
    // Pairs with the refused "\256" above to pin the limit: 255 is the largest value a byte can
    // hold.
    EXPECT_TRUE(Parse("\\255").ok);
}

TEST(ReferenceSyntax, TokenLineRestIsTrimmedLikeTheReader)
{
    // Only the ends are trimmed; the space between A and B is part of the expression.
    EXPECT_EQ(ExpressionOfLine("  A B \t "), "A B");
    EXPECT_EQ(ExpressionOfLine("A\\ "), "A\\ ");
    // The backslash protects just the one space after it. Of the three trailing spaces the first
    // stays and the other two go.
    EXPECT_EQ(ExpressionOfLine("A\\   "), "A\\ ");
    EXPECT_EQ(ExpressionOfLine(" \t"), "");
}

// One scan from start to end. The expected list has to close with the piece {-1, ""}, since Scan
// reports the end of the input as a piece too.
struct ScanCase {
    const char* what;
    std::vector<std::string> tokens;
    bool case_sensitive;
    std::string input;
    std::vector<Piece> expected;
    // Number of the first token, passed on to Def. The default lets a case leave it out, so only
    // the case about absolute numbers sets it.
    int base = 1;
};

TEST(ReferenceScan, LongestMatchHighestTokenAnchorsAndFolding)
{
    // The winner of a length is chosen before its anchor is checked. In "AA\nA" the second A
    // belongs to "$A", the higher token, whose anchor fails, so the result is 0 and not token 1. A
    // failed length does not end the search, though: in "ABA\nAB" the first "AB" is followed by A,
    // so "AB$" fails and the scan falls back to "A". In the folding case the input is compared in
    // upper case, so the expression "a" cannot be reached and the last A is stepped over.
    const std::vector<ScanCase> cases = {
        {"keyword beats identifier on equal length, longer identifier wins",
         {"[A-Z]+", " ", "STEP"}, false, "step steps",
         {{3, "step"}, {2, " "}, {1, "steps"}, {-1, ""}}},
        {"an unsatisfied left anchor of the winner hides a lower token",
         {"A", "$A"}, false, "AA\nA",
         {{2, "A"}, {0, "A"}, {0, "\n"}, {2, "A"}, {-1, ""}}},
        {"a right anchor needs a newline or the end next",
         {"AB$", "A", "B", "\\n"}, false, "ABA\nAB",
         {{2, "A"}, {3, "B"}, {2, "A"}, {4, "\n"}, {1, "AB"}, {-1, ""}}},
        {"the scan backs off to the last accepted prefix",
         {"A", "ABC"}, false, "ABAB",
         {{1, "A"}, {0, "B"}, {1, "A"}, {0, "B"}, {-1, ""}}},
        {"an unfinished tail at the end is no match, not the end",
         {"ABC"}, false, "AB", {{0, "A"}, {0, "B"}, {-1, ""}}},
        {"an empty match never counts", {"A*", "B?"}, false, "CA",
         {{0, "C"}, {1, "A"}, {-1, ""}}},
        {"empty input is the end at once", {"A"}, false, "", {{-1, ""}}},
        {"folding reaches upper-case transitions, text stays as read",
         {"AB", "a"}, false, "abAbA", {{1, "ab"}, {1, "Ab"}, {0, "A"}, {-1, ""}}},
        {"case-sensitive tables match exactly", {"a", "A"}, true, "aAb",
         {{1, "a"}, {2, "A"}, {0, "b"}, {-1, ""}}},
        {"the token number is absolute", {"A", "B"}, false, "BA",
         {{101, "B"}, {100, "A"}, {-1, ""}}, 100},
    };
    for (const ScanCase& c : cases) {
        Definition d = Def(c.tokens, c.case_sensitive, c.base);
        // Comparing the printable forms makes a failure show both piece lists as text.
        EXPECT_EQ(Describe(Scan(d, c.input)), Describe(c.expected)) << c.what;
    }
}

TEST(ReferenceScan, MatchingTokensListsEveryTokenOfAPrefix)
{
    // Token 3 is left-anchored, but MatchingTokens ignores anchors and lists it wherever its
    // characters fit. LongestMatch below does apply the anchor, and that difference is what the
    // two halves of the test show.
    Definition d = Def({"[A-Z]+", "STEP", "$S.*"});
    EXPECT_EQ(MatchingTokens(d, "STEP", 0, 4), (std::vector<int>{1, 2, 3}));
    // The third argument is the start and the fourth a length, so the text here is "STE": too
    // short for token 2, while tokens 1 and 3 accept it.
    EXPECT_EQ(MatchingTokens(d, "STEP", 0, 3), (std::vector<int>{1, 3}));
    EXPECT_EQ(MatchingTokens(d, "STEP", 1, 3), (std::vector<int>{1}));
    // Token 3 wins "STEP" only at a line start; elsewhere the prefix is lost
    // for every length that token 3 matches.
    EXPECT_EQ(LongestMatch(d, "STEP", 0).token, 3);
    // The x before position 1 means the match does not start a line. Token 3 is the highest match
    // for S, ST, STE and STEP alike, so token 1 gets no length at all.
    EXPECT_EQ(LongestMatch(d, "xSTEP", 1).length, 0u);
}

TEST(ReferenceScan, ReadsASimpleDefinitionFile)
{
    // %TOKENSTART 10 makes ID 10 and KW 11, and it is obeyed despite its indentation. "if" fits
    // both tokens and goes to the higher number, 11; "iff" is longer and goes to 10. No token
    // takes the space, so it comes back as 0.
    ReadResult r = ReadSimpleDefinition(
        "# comment\n\n%OPTION C Y\n  %TOKENSTART 10\nID   [a-z]+  \nKW if\n%OUTPUTPREFIX X\n");
    EXPECT_TRUE(r.error.empty());
    EXPECT_TRUE(r.def.case_sensitive);
    EXPECT_EQ(Describe(Scan(r.def, "if iff")),
              Describe({{11, "if"}, {0, " "}, {10, "iff"}, {-1, ""}}));
    // The double negative asks that case_sensitive is true: the directive also counts in lower
    // case and with no space between the option letter and its value.
    EXPECT_FALSE(ReadSimpleDefinition("%option cy\n").def.case_sensitive == false);
    EXPECT_EQ(ReadSimpleDefinition("A a\nB (b\nC [\n").error, "unmatched '('");
}

TEST(ReferenceScan, KnowsWhenAScanLooksAtTheEnd)
{
    // The answer depends on whether a thread is still alive, not on whether a token is found. "AB"
    // with tokens "A" and "ABC" yields the match "A", but the scan had to reach the end to learn
    // that "ABC" would not complete. `start` counts from the beginning of the input, so "BA" from
    // 1 looks at the last A alone.
    struct Case {
        std::vector<std::string> tokens;
        std::string input;
        size_t start;
        bool reads_end;
    } cases[] = {
        {{"ABC"}, "AB", 0, true},      // still inside ABC at the end
        {{"A", "ABC"}, "AB", 0, true},
        {{"AB"}, "AC", 0, false},      // dies at C
        {{"A"}, "AB", 0, false},
        {{"A"}, "BA", 1, true},        // accepts on the last character
        {{"A*B"}, "AAAC", 0, false},
        {{"(A|B)*"}, "ABBA", 2, true},
        {{"[~]C"}, "xC\n", 0, false},  // the newline after C is read, not the end
    };
    for (const Case& c : cases) {
        Definition d = Def(c.tokens);
        EXPECT_EQ(ScanReadsEnd(d, c.input, c.start), c.reads_end)
            << c.tokens[0] << " on " << c.input << " from " << c.start;
    }
}

// The extended dialect (%OPTION X Y) and its UTF-8 mode (%OPTION U Y).

namespace {

// The fields are set by position: extended, then utf8, with fold left false. kUtf8 sets both
// because UTF-8 mode implies the extended dialect. The case tables below hold pointers to these
// two objects.
const Dialect kExtended{true, false};
const Dialect kUtf8{true, true};

// The counterpart of Matches for a chosen dialect, again over the whole input and with case kept.
// No names are passed, so a {NAME} in the expression would be refused as undefined.
bool MatchesIn(const Dialect& d, const std::string& expression, const std::string& input)
{
    Parsed p = Parse(expression, d);
    EXPECT_TRUE(p.ok) << expression << ": " << p.error;
    Definition def;
    def.case_sensitive = true;
    def.tokens.push_back({1, p.expr});
    return !MatchingTokens(def, input, 0, input.size()).empty();
}

}  // namespace

struct DialectCase {
    const Dialect* dialect;
    const char* expression;
    std::vector<std::string> match;
    std::vector<std::string> no_match;
};

TEST(ReferenceExtended, ExpressionsMatchExactlyTheirLanguage)
{
    // A NUL has to be joined on as a std::string; written inside a literal it would cut the
    // expected text short.
    const std::string nul(1, '\0');
    const std::vector<DialectCase> cases = {
        // Counted repetition applies to the atom or group before it.
        {&kExtended, "a{3}", {"aaa"}, {"aa", "aaaa"}},
        {&kExtended, "a{2,}", {"aa", "aaaaa"}, {"a", ""}},
        {&kExtended, "a{1,3}", {"a", "aaa"}, {"", "aaaa"}},
        {&kExtended, "(ab){0,1}c", {"c", "abc"}, {"ababc"}},
        {&kExtended, "a{0}b", {"b"}, {"ab"}},
        {&kExtended, "[0-9A-Fa-f]{4}", {"00fF", "9a9A"}, {"00f", "00fg", "00fff"}},
        {&kExtended, "a{2}*", {"aa*"}, {"aaaa"}},  // one postfix per atom, as in a**
        // Escapes.
        {&kExtended, "\\r\\f\\v\\a\\0", {"\r\f\v\a" + nul}, {"rfva0"}},
        {&kExtended, "\\x41\\x7e\\xFF", {"A~\xff"}, {}},
        {&kExtended, "\\R\\N\\65\\s", {"R\nA "}, {}},  // the classic escapes keep their meaning
        {&kExtended, "\\u{41}\\u{3B1}", {"A\xCE\xB1"}, {"A\xB1"}},
        {&kExtended, "\\u{3B1}+", {"\xCE\xB1\xCE\xB1"}, {"\xCE\xB1\xB1"}},
        {&kExtended, "\\cA\\cz^B", {"\x01\x1a\x02"}, {}},
        // Sets: ^ complements (newline included), ~ complements without newline.
        {&kExtended, "[^a]", {"b", "\n", "\xff", nul}, {"a"}},
        {&kExtended, "[~a]", {"b", "\xff"}, {"a", "\n"}},
        {&kExtended, "[\\cA-\\cC^]", {"\x01", "\x03", "^"}, {"A", "C"}},
        {&kExtended, "[\\x41-\\x43\\u{7A}]", {"B", "z"}, {"D"}},
        {&kExtended, "[]", {" ", "\t"}, {"a"}},  // "]" at once is still the white-space class
        {&kExtended, "[^]", {" ", "a", "\n"}, {""}},
        // Quoted literals: operator characters are plain, escapes work, the
        // whole string is one atom.
        {&kExtended, "\"if\"", {"if"}, {"i", "\"if\""}},
        {&kExtended, "\"a*b|(\"", {"a*b|("}, {"ab"}},
        {&kExtended, "\"ab\"+", {"ab", "abab"}, {"abb"}},
        {&kExtended, "\"\\\"\\n\"", {"\"\n"}, {}},
        {&kExtended, "\"\"x", {"x"}, {}},
        // UTF-8 mode: characters are code points; classes and "." match one
        // whole, valid sequence.
        {&kUtf8, ".", {"a", "\xCE\xB1", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"},
         {"\n", "\x80", "\xFF", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
          "\xCE", "\xCE\xB1\xCE\xB1"}},
        {&kUtf8, "[α-ω]+", {"αβω"}, {"Α", "\xCE"}},
        {&kUtf8, "[ω-α]", {"β"}, {}},
        {&kUtf8, "α*", {"αα"}, {"\xCE\xB1\xB1"}},
        {&kUtf8, "[^a]", {"\xCE\xB1", "\n", "\xF4\x8F\xBF\xBF"}, {"a", "\xFF", "\xCE", "\xED\xA0\x80"}},
        {&kUtf8, "[~a]", {"\xCE\xB1"}, {"a", "\n"}},
        {&kUtf8, "~α", {"a", "\n", "β"}, {"α", "\x80"}},
        {&kUtf8, "\\p{Lu}\\p{Greek}", {"Σσ", "Aα"}, {"σσ", "Aa"}},
        {&kUtf8, "\\P{L}", {"1", "\n", "\xE2\x82\xAC"}, {"a", "\xCE\xB1", "\x80"}},
        {&kUtf8, "[\\p{L}\\p{Nd}_]+", {"añ_9", "日本語", "٣"}, {"a-b", "\xCE"}},
        {&kUtf8, "[^\\p{L}]", {"1"}, {"a", "\xFF"}},
        {&kUtf8, "\\xE9\\233", {"éé"}, {"\xE9\xE9"}},
        {&kUtf8, "[\\u{1F600}-\\u{1F64F}]{2}", {"\xF0\x9F\x98\x80\xF0\x9F\x99\x8F"}, {"\xF0\x9F\x98\x80"}},
        {&kUtf8, "\"αβ\"?γ", {"γ", "αβγ"}, {"αγ"}},
    };
    // The letters written directly in the table, such as α, reach the parser as UTF-8 only if the
    // compiler encodes ordinary string literals that way.
    for (const DialectCase& c : cases) {
        for (const std::string& in : c.match)
            EXPECT_TRUE(MatchesIn(*c.dialect, c.expression, in)) << c.expression << " on \"" << in << '"';
        for (const std::string& in : c.no_match)
            EXPECT_FALSE(MatchesIn(*c.dialect, c.expression, in)) << c.expression << " on \"" << in << '"';
    }
}

TEST(ReferenceExtended, MalformedExpressionsAreRefusedWhereTheyGoWrong)
{
    struct Case {
        const Dialect* dialect;
        std::string expression;
        const char* error;
        // Byte offset where the refused construct begins, not where reading stopped: in "a{2}{3}"
        // it is 4, the second brace, and in "ab\x4" it is 2, the backslash.
        size_t at;
    } cases[] = {
        {&kExtended, "a{", "malformed {name}", 1},
        {&kExtended, "a{2", "malformed repetition", 1},
        {&kExtended, "ab{2,x}", "malformed repetition", 2},
        {&kExtended, "a{1001}", "repetition count above 1000", 1},
        {&kExtended, "a{2,99999999999999999999}", "repetition count above 1000", 1},
        {&kExtended, "a{3,2}", "repetition range reversed", 1},
        {&kExtended, "{2}", "nothing to repeat", 0},
        {&kExtended, "(a|{2})", "nothing to repeat", 3},
        {&kExtended, "a*{2}", "nothing to repeat", 2},
        {&kExtended, "a{2}{3}", "nothing to repeat", 4},
        {&kExtended, "x{}", "malformed {name}", 1},
        {&kExtended, "{A", "malformed {name}", 0},
        {&kExtended, "{A-B}", "malformed {name}", 0},
        {&kExtended, "x{NOPE}", "undefined name", 1},
        {&kExtended, "x\"abc", "unterminated string", 1},
        {&kExtended, "\\xG1", "\\x needs two hex digits", 0},
        {&kExtended, "ab\\x4", "\\x needs two hex digits", 2},
        {&kExtended, "\\u41", "malformed \\u{...}", 0},
        {&kExtended, "\\u{}", "malformed \\u{...}", 0},
        {&kExtended, "\\u{0000041}", "malformed \\u{...}", 0},
        {&kExtended, "\\u{41", "malformed \\u{...}", 0},
        {&kExtended, "a\\u{110000}", "no such code point", 1},
        {&kExtended, "\\u{D800}", "no such code point", 0},
        {&kExtended, "\\p{L}", "\\p needs UTF-8 mode", 0},
        {&kExtended, "[\\u{E9}]", "code point above 127 in a byte set", 1},
        {&kExtended, "\\c1", "Invalid control char value", 0},
        // An unfinished set or group is refused at its opening bracket.
        {&kExtended, "[a", "unexpected EOL", 0},
        {&kExtended, "x(a", "unmatched '('", 1},
        {&kUtf8, "\\p{Foo}", "unknown Unicode property", 0},
        {&kUtf8, "x\\p{L", "malformed \\p{...}", 1},
        {&kUtf8, "\\pL", "malformed \\p{...}", 0},
        {&kUtf8, "[\\p{L}-z]", "class in a range", 1},
        {&kUtf8, "[a-\\P{L}]", "class in a range", 1},
        {&kUtf8, "a\"\\p{L}\"", "class in a string", 2},
        {&kUtf8, "a\xFF", "invalid UTF-8", 1},
        {&kUtf8, "\xCE", "invalid UTF-8", 0},
        {&kUtf8, "[\xED\xA0\x80]", "invalid UTF-8", 1},
        {&kUtf8, "~\xC0\x80", "invalid UTF-8", 1},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.expression, *c.dialect);
        EXPECT_FALSE(p.ok) << c.expression;
        EXPECT_EQ(p.error, c.error) << c.expression;
        EXPECT_EQ(p.error_at, c.at) << c.expression;
    }
    // In the classic dialect the new forms are plain characters.
    EXPECT_TRUE(Matches("a{2}\"\\r", "a{2}\"r"));
}

TEST(ReferenceExtended, DefinitionsAndDialectSwitchesOfAFile)
{
    ReadResult r = ReadSimpleDefinition(
        "%OPTION C Y\n"
        "%OPTION X Y\n"
        "%DEFINE HEX [0-9a-fA-F]\n"
        "%DEFINE ESC \"\\\\u\"{HEX}{4}\n"
        "%DEFINE END $\n"
        "STR \"\\\"\"({ESC}|[^\"\\\\])*\"\\\"\"\n"
        "DOLLAR {END}{2}\n"
        "%OPTION X N\n"
        "LIT a{2}\n");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(Describe(Scan(r.def, "\"x\\u00aF\"$$a{2}")),
              Describe({{1, "\"x\\u00aF\""}, {2, "$$"}, {3, "a{2}"}, {-1, ""}}));
    // Three hex digits are no \u escape of the string token: its quote is stepped over.
    EXPECT_EQ(Scan(r.def, "\"\\u00a\"")[0], (Piece{0, "\""}));

    struct Case {
        const char* text;
        const char* error;
        // Line of the first error, counted from 1 with blank lines included, or 0 when the file is
        // accepted. A name defined twice is reported at its second definition.
        int line;
    } cases[] = {
        {"%OPTION X Y\nA {D}\n%DEFINE D d\n", "undefined name", 2},
        {"%OPTION X Y\n%DEFINE D d\n%DEFINE D e\n", "name defined twice", 3},
        {"%OPTION X Y\n%DEFINE 9D d\n", "malformed definition name", 2},
        {"%OPTION X Y\n\n%DEFINE D (d\n", "unmatched '('", 3},
        {"%OPTION U Y\nA \\p{Nope}\n", "unknown Unicode property", 2},
        {"%OPTION U Y\n%OPTION X N\nA \\p{L}\n", "", 0},  // back to classic: \p is the letter p
        {"%OPTION X N\n%OPTION U Y\nA \\p{L}\n", "", 0},  // UTF-8 mode brings the extended dialect
        {"%DEFINE D d\nA {D}\n", "", 0},                  // classic: no definitions, "{" is plain
    };
    for (const Case& c : cases) {
        ReadResult e = ReadSimpleDefinition(c.text);
        EXPECT_EQ(e.error, c.error) << c.text;
        EXPECT_EQ(e.error_line, c.line) << c.text;
    }
    // Shows that the accepted file really reads \p as the letter p: the token matches the literal
    // text "p{L}". %OPTION C Y is needed because the input's p would otherwise be upper-cased and
    // miss.
    EXPECT_EQ(Describe(Scan(ReadSimpleDefinition("%OPTION C Y\n%OPTION U Y\n%OPTION X N\nA \\p{L}\n").def, "p{L}")),
              Describe({{1, "p{L}"}, {-1, ""}}));
}

TEST(ReferenceExtended, Utf8ScanStepsOverBytesThatAreNoSequence)
{
    // Length decides before the token number: α alone fits both tokens and would go to ANY, but ID
    // reaches "αβ1" and wins. The euro sign is no letter, so only ANY takes its three bytes. FF
    // and the CE with no continuation byte are stepped over one byte at a time, and "." does not
    // take the newline.
    ReadResult r = ReadSimpleDefinition("%OPTION U Y\nID [\\p{L}_][\\p{L}\\p{Nd}_]*\nANY .\n");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(Describe(Scan(r.def, "αβ1\xFF\xCE\n\xE2\x82\xAC")),
              Describe({{1, "αβ1"}, {0, "\xFF"}, {0, "\xCE"}, {0, "\n"}, {2, "\xE2\x82\xAC"}, {-1, ""}}));
}

TEST(ReferenceExtended, ScanLooksAtTheEndInsideASequenceThatCanStillMatch)
{
    // The scan must stop at the first byte that rules out every code point of the set. U+0800 is
    // E0 A0 80, so E0 keeps it alive; U+07FF is DF BF, so E0 ends it. U+D7FF is ED 9F BF, which A0
    // after ED already exceeds, and the last code point is F4 8F BF BF, so F4 90 is dead. In "aba"
    // the optional second round of (ab){1,2} is half done and still waiting for its b.
    struct Case {
        const char* expression;
        std::string input;
        bool reads_end;
    } cases[] = {
        {".", "\xCE", true},
        {"[a-z]", "\xCE", false},
        {"\\p{Greek}", "\xCE", true},
        {"[\\u{800}]", "\xE0", true},
        {"[\\u{7FF}]", "\xE0", false},       // E0 leads three-byte forms of 800 and up only
        {"[\\u{FFFF}]", "\xEF\xBF", true},
        {"[\\u{D7FF}]", "\xED\xA0", false},  // a surrogate's prefix
        {"[\\u{10000}-\\u{10FFFF}]", "\xF4\x8F", true},
        {"[\\u{10000}-\\u{10FFFF}]", "\xF4\x90", false},
        {"a{3}", "aa", true},
        {"a{2}", "ab", false},
        {"(ab){1,2}", "aba", true},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.expression, kUtf8);
        ASSERT_TRUE(p.ok) << c.expression << ": " << p.error;
        Definition d;
        // Without this the input would be upper-cased first, and "aa" would die at once against
        // "a{3}" instead of reaching the end.
        d.case_sensitive = true;
        d.tokens.push_back({1, p.expr});
        EXPECT_EQ(ScanReadsEnd(d, c.input, 0), c.reads_end) << c.expression;
    }
}
