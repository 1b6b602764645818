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
    Definition d;
    d.case_sensitive = case_sensitive;
    for (const std::string& e : expressions) {
        Parsed p = Parse(e);
        EXPECT_TRUE(p.ok) << e << ": " << p.error;
        d.tokens.push_back({base++, p.expr});
    }
    return d;
}

bool Matches(const std::string& expression, const std::string& input)
{
    Definition d = Def({expression}, /*case_sensitive=*/true);
    return !MatchingTokens(d, input, 0, input.size()).empty();
}

}  // namespace

struct SyntaxCase {
    const char* expression;
    std::vector<std::string> match;
    std::vector<std::string> no_match;
};

// The places where the syntax reads a character literally or unusually.
TEST(ReferenceSyntax, ExpressionsMatchExactlyTheirLanguage)
{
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
    EXPECT_TRUE(Parse("\\255").ok);
}

TEST(ReferenceSyntax, TokenLineRestIsTrimmedLikeTheReader)
{
    EXPECT_EQ(ExpressionOfLine("  A B \t "), "A B");
    EXPECT_EQ(ExpressionOfLine("A\\ "), "A\\ ");
    EXPECT_EQ(ExpressionOfLine("A\\   "), "A\\ ");
    EXPECT_EQ(ExpressionOfLine(" \t"), "");
}

struct ScanCase {
    const char* what;
    std::vector<std::string> tokens;
    bool case_sensitive;
    std::string input;
    std::vector<Piece> expected;
    int base = 1;
};

TEST(ReferenceScan, LongestMatchHighestTokenAnchorsAndFolding)
{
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
        EXPECT_EQ(Describe(Scan(d, c.input)), Describe(c.expected)) << c.what;
    }
}

TEST(ReferenceScan, MatchingTokensListsEveryTokenOfAPrefix)
{
    Definition d = Def({"[A-Z]+", "STEP", "$S.*"});
    EXPECT_EQ(MatchingTokens(d, "STEP", 0, 4), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MatchingTokens(d, "STEP", 0, 3), (std::vector<int>{1, 3}));
    EXPECT_EQ(MatchingTokens(d, "STEP", 1, 3), (std::vector<int>{1}));
    // Token 3 wins "STEP" only at a line start; elsewhere the prefix is lost
    // for every length that token 3 matches.
    EXPECT_EQ(LongestMatch(d, "STEP", 0).token, 3);
    EXPECT_EQ(LongestMatch(d, "xSTEP", 1).length, 0u);
}

TEST(ReferenceScan, ReadsASimpleDefinitionFile)
{
    ReadResult r = ReadSimpleDefinition(
        "# comment\n\n%OPTION C Y\n  %TOKENSTART 10\nID   [a-z]+  \nKW if\n%OUTPUTPREFIX X\n");
    EXPECT_TRUE(r.error.empty());
    EXPECT_TRUE(r.def.case_sensitive);
    EXPECT_EQ(Describe(Scan(r.def, "if iff")),
              Describe({{11, "if"}, {0, " "}, {10, "iff"}, {-1, ""}}));
    EXPECT_FALSE(ReadSimpleDefinition("%option cy\n").def.case_sensitive == false);
    EXPECT_EQ(ReadSimpleDefinition("A a\nB (b\nC [\n").error, "unmatched '('");
}

TEST(ReferenceScan, KnowsWhenAScanLooksAtTheEnd)
{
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
