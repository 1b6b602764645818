// The expression compiler, seen through the debugging-mode NFA listing of
// the real scanforge: the nodes, links, charsets, anchors and token numbers
// of every construct, and the messages of malformed expressions.
#include <gtest/gtest.h>

#include <set>

#include "frontend_support.h"
#include "nfa.h"
#include "section_nfa.h"
#include "expression.h"

namespace {

using Lines = std::vector<std::string>;

// The listing of a definition with the single token line "T <expression>".
Lines ListingOf(const std::string& expression)
{
    Generation g = Generate("T " + expression + "\n");
    EXPECT_EQ(g.run.status, 0) << expression << "\n" << g.run.err;
    EXPECT_EQ(g.listings.size(), 1u) << expression;
    EXPECT_EQ(g.leftovers, Lines{}) << expression;
    return g.listings.empty() ? Lines{} : g.listings[0];
}

struct ListingCase {
    const char* expression;
    Lines listing;
};

TEST(RegexListing, EveryConstructBuildsItsNodesAndLinks)
{
    const ListingCase cases[] = {
        {"ABC", {"List 0,4", "0 CONN n0=1", "1 CHAR{A} n0=2", "2 CHAR{B} n0=3", "3 CHAR{C} n0=4", "4 CHAR{} tok=1"}},
        {"", {"List 0,1", "0 CONN n0=1", "1 CHAR{} tok=1"}},
        // A split node leads to the atom and past it; the atom returns to the split.
        {"A*", {"List 0,4", "0 CONN n0=1", "1 CONN n0=2 n1=3", "2 CHAR{A} n0=1", "3 CONN n0=4", "4 CHAR{} tok=1"}},
        {"A+", {"List 0,4", "0 CONN n0=1", "1 CONN n0=2", "2 CHAR{A} n0=3", "3 CONN n0=4 n1=2", "4 CHAR{} tok=1"}},
        {"A?", {"List 0,4", "0 CONN n0=1", "1 CONN n0=2 n1=3", "2 CHAR{A} n0=3", "3 CONN n0=4", "4 CHAR{} tok=1"}},
        {"A|B",
         {"List 0,4", "0 CONN n0=1 n1=5", "1 CONN n0=2", "2 CHAR{A} n0=3", "3 CONN n0=4", "4 CHAR{} tok=1",
          "5 CONN n0=6", "6 CHAR{B} n0=3"}},
        // (A|B)|C: the outer split's next[0] is the inner split.
        {"A|B|C",
         {"List 0,6", "0 CONN n0=1 n1=9", "1 CONN n0=2 n1=7", "2 CONN n0=3", "3 CHAR{A} n0=4", "4 CONN n0=5",
          "5 CONN n0=6", "6 CHAR{} tok=1", "7 CONN n0=8", "8 CHAR{B} n0=4", "9 CONN n0=10", "10 CHAR{C} n0=5"}},
        // Only one postfix operator per atom: the second star is a literal.
        {"A**",
         {"List 0,5", "0 CONN n0=1", "1 CONN n0=2 n1=3", "2 CHAR{A} n0=1", "3 CONN n0=4", "4 CHAR{*} n0=5",
          "5 CHAR{} tok=1"}},
        {"*A", {"List 0,3", "0 CONN n0=1", "1 CHAR{*} n0=2", "2 CHAR{A} n0=3", "3 CHAR{} tok=1"}},
        {"A*?",
         {"List 0,5", "0 CONN n0=1", "1 CONN n0=2 n1=3", "2 CHAR{A} n0=1", "3 CONN n0=4", "4 CHAR{?} n0=5",
          "5 CHAR{} tok=1"}},
        // The cycle of empty moves: outer split 1 -> group head 2 -> inner split 3 -> inner join 5 -> 1.
        {"(A*)*",
         {"List 0,7", "0 CONN n0=1", "1 CONN n0=2 n1=6", "2 CONN n0=3", "3 CONN n0=4 n1=5", "4 CHAR{A} n0=3",
          "5 CONN n0=1", "6 CONN n0=7", "7 CHAR{} tok=1"}},
        {"AB)CD", {"List 0,3", "0 CONN n0=1", "1 CHAR{A} n0=2", "2 CHAR{B} n0=3", "3 CHAR{} tok=1"}},
        {"()", {"List 0,2", "0 CONN n0=1", "1 CONN n0=2", "2 CHAR{} tok=1"}},
        {"(A)+",
         {"List 0,5", "0 CONN n0=1", "1 CONN n0=2", "2 CONN n0=3", "3 CHAR{A} n0=4", "4 CONN n0=5 n1=2",
          "5 CHAR{} tok=1"}},
        // The middle alternative is empty: its head leads straight to the join.
        {"A||B",
         {"List 0,6", "0 CONN n0=1 n1=8", "1 CONN n0=2 n1=7", "2 CONN n0=3", "3 CHAR{A} n0=4", "4 CONN n0=5",
          "5 CONN n0=6", "6 CHAR{} tok=1", "7 CONN n0=4", "8 CONN n0=9", "9 CHAR{B} n0=5"}},
        {"$ABC", {"List 0,4", "0 CONN n0=1", "1 CHAR{A} n0=2", "2 CHAR{B} n0=3", "3 CHAR{C} n0=4", "4 CHAR{} tok=1 LA"}},
        {"ABC$", {"List 0,4", "0 CONN n0=1", "1 CHAR{A} n0=2", "2 CHAR{B} n0=3", "3 CHAR{C} n0=4", "4 CHAR{} tok=1 RA"}},
        {"$A$", {"List 0,2", "0 CONN n0=1", "1 CHAR{A} n0=2", "2 CHAR{} tok=1 LA RA"}},
        {"A$B", {"List 0,4", "0 CONN n0=1", "1 CHAR{A} n0=2", "2 CHAR{$} n0=3", "3 CHAR{B} n0=4", "4 CHAR{} tok=1"}},
        // A leading "|" is skipped and every alternative is kept, so the
        // token always ends in its accepting node.
        {"|A", {"List 0,2", "0 CONN n0=1", "1 CHAR{A} n0=2", "2 CHAR{} tok=1"}},
        {"|A|B",
         {"List 0,4", "0 CONN n0=1 n1=5", "1 CONN n0=2", "2 CHAR{A} n0=3", "3 CONN n0=4", "4 CHAR{} tok=1",
          "5 CONN n0=6", "6 CHAR{B} n0=3"}},
        {"(|A|B)",
         {"List 0,5", "0 CONN n0=1", "1 CONN n0=2 n1=6", "2 CONN n0=3", "3 CHAR{A} n0=4", "4 CONN n0=5",
          "5 CHAR{} tok=1", "6 CONN n0=7", "7 CHAR{B} n0=4"}},
    };
    for (const ListingCase& c : cases)
        EXPECT_EQ(ListingOf(c.expression), c.listing) << "expression: " << c.expression;
}

// The accepting node of the single token's listing.
std::string AcceptingNode(const std::string& expression)
{
    for (const std::string& line : ListingOf(expression))
        if (line.find(" tok=") != std::string::npos)
            return line.substr(line.find(' ') + 1);
    return "none";
}

TEST(RegexListing, AnchorsBelongToTheWholeToken)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ABC|DEF$", "CHAR{} tok=1"},     // the "$" ends the alternative, not the token
        {"(ABC|DEF)$", "CHAR{} tok=1 RA"},
        {"$AB|C", "CHAR{} tok=1 LA"},     // a left anchor covers every alternative
        {"$", "CHAR{} tok=1 LA"},
        {"A\\$", "CHAR{} tok=1"},
    };
    for (const auto& [expression, node] : cases)
        EXPECT_EQ(AcceptingNode(expression), node) << "expression: " << expression;
}

// How the listing prints a set, for the expected values below.
std::string Rendered(const std::set<int>& chars)
{
    std::string s;
    for (int c : chars)
        s += (c < 33 || c > 127) ? "<" + std::to_string(c) + ">" : std::string(1, static_cast<char>(c));
    return s;
}

std::set<int> Range(int lo, int hi)
{
    std::set<int> s;
    for (int c = lo; c <= hi; ++c)
        s.insert(c);
    return s;
}

std::set<int> AllBut(std::initializer_list<int> missing)
{
    std::set<int> s = Range(0, 255);
    for (int c : missing)
        s.erase(c);
    return s;
}

TEST(RegexListing, AtomsAndSetsMatchTheirCharacters)
{
    const std::pair<const char*, std::set<int>> cases[] = {
        {"\\65", {'A'}},
        {"\\0", {0}},
        {"\\255", {255}},
        {"\\n", {10}},
        {"\\N", {10}},
        {"\\b", {8}},
        {"\\E", {27}},
        {"\\s", {32}},
        {"\\t", {9}},
        {"\\r", {'r'}},
        {"\\*", {'*'}},
        {"^@", {0}},
        {"^A", {1}},
        {"^z", {26}},
        {"]", {']'}},
        {"-", {'-'}},
        {".", AllBut({10})},
        {"~x", AllBut({'x'})},
        {"~\\", AllBut({'\\'})},
        {"[]", {' ', '\t', '\f', '\r'}},
        {"[~]", AllBut({10})},
        {"[a-z]", Range('a', 'z')},
        {"[z-a]", Range('a', 'z')},
        {"[a-]]", Range(']', 'a')},
        {"[\\t-\\n]", Range(9, 10)},
        {"[\\t-\\r]", Range(9, 'r')},  // \\r is the letter r in a set too
        {"[\\65-\\67]", {'A', 'B', 'C'}},
        {"[^A-^C]", {1, 2, 3}},
        {"[^A]", {1}},
        {"[~A]", AllBut({'A', 10})},
        {"[~a-c]", AllBut({'a', 'b', 'c', 10})},
        {"[~\\n]", AllBut({10})},
        {"[\\n]", {10}},
        {"[a.]", AllBut({10})},
        {"[\\n.]", AllBut({})},  // "." adds to the newline already there
        {"[.\\n]", AllBut({})},
        {"[\\]]", {']'}},
        {"[-a]", {'-', 'a'}},
        {"[ab]", {'a', 'b'}},
        {"[*+?|()$]", {'*', '+', '?', '|', '(', ')', '$'}},
    };
    for (const auto& [expression, chars] : cases) {
        Lines listing = ListingOf(expression);
        ASSERT_EQ(listing.size(), 4u) << expression;
        EXPECT_EQ(listing[2], "1 CHAR{" + Rendered(chars) + "} n0=2") << "expression: " << expression;
    }
}

TEST(RegexListing, NodePoolSpansChunks)
{
    // 700 atoms need more than one chunk of nodes; every link must still
    // lead to the next node.
    Lines listing = ListingOf(std::string(700, 'A'));
    ASSERT_EQ(listing.size(), 703u);
    EXPECT_EQ(listing[0], "List 0,701");
    for (int i = 1; i <= 700; ++i)
        ASSERT_EQ(listing[i + 1], std::to_string(i) + " CHAR{A} n0=" + std::to_string(i + 1));
    EXPECT_EQ(listing[702], "701 CHAR{} tok=1");
}

TEST(RegexErrors, MalformedExpressionsAreReportedWithCode2)
{
    // Each error is shown at the construct it leaves unfinished: the "(" of
    // the unclosed group, the "[" of the set, the backslash, "~" or "^".
    struct Case {
        std::string expression;
        const char* message;
        int column;  // in the line "T <expression>"
    };
    const Case cases[] = {
        {"(AB", "unmatched '('\n", 3},
        {"((A)", "unmatched '('\n", 3},
        {"A(B(C)", "unmatched '('\n", 4},
        {"[", "unexpcted EOL\n", 3},
        {"[a", "unexpected EOL\n", 3},
        {"x[a-", "unexpected EOL\n", 4},
        {"[~", "unexpected EOL\n", 3},
        {"[\\", "unexpected EOL\n", 4},
        {"[a-\\", "unexpected EOL\n", 6},
        {"A\\", "unexpected EOL\n", 4},
        {"A~", "unexpected EOL\n", 4},
        {"^[", "Invalid control char value\n", 3},
        {"A^", "Invalid control char value\n", 4},
        {"[^1]", "Invalid control char value\n", 4},
        {"\\300", "decimal escape above 255: no such character\n", 3},
        {"[x\\256]", "decimal escape above 255: no such character\n", 5},
        {"\\99999999999999999999", "decimal escape above 255: no such character\n", 3},
    };
    for (const Case& c : cases) {
        Generation g = Generate("T " + c.expression + "\n");
        EXPECT_EQ(g.run.status, 2) << c.expression;
        EXPECT_TRUE(g.run.err.ends_with(Located(c.message, 1, c.column, "T " + c.expression)))
            << c.expression << "\n" << g.run.err;
        EXPECT_EQ(g.leftovers, Lines{}) << c.expression;
    }
    // The column counts the line as it is in the file: indentation and tabs
    // included, the caret line keeping the tabs.
    Generation g = Generate("A x\n \tB\t\tx(y\n");
    EXPECT_TRUE(g.run.err.ends_with(Located("unmatched '('\n", 2, 7, " \tB\t\tx(y"))) << g.run.err;
    // A UTF-8 character before the column is two bytes of the column and one
    // place of the caret line.
    Generation utf8 = Generate("A \xc3\xa9(y\n");
    EXPECT_TRUE(utf8.run.err.ends_with("in.lex:1:5: error: unmatched '('\nA \xc3\xa9(y\n   ^\n")) << utf8.run.err;
}

TEST(RegexErrors, NestingIsLimitedWithAClearMessage)
{
    int limit = kMaxGroupNesting;
    std::string deepest = std::string(limit, '(') + "A" + std::string(limit, ')');
    Generation ok = Generate("T " + deepest + "\n", {});
    EXPECT_EQ(ok.run.status, 0) << ok.run.err;

    std::string tooDeep = std::string(limit + 1, '(') + "A" + std::string(limit + 1, ')');
    Generation g = Generate("T " + tooDeep + "\n", {});
    EXPECT_EQ(g.run.status, 2);
    EXPECT_TRUE(g.run.err.ends_with(Located("groups nested deeper than 1000 levels\n", 1, 1003, "T " + tooDeep)));

    // A line of the file format that is nothing but opening parentheses.
    std::string parens(100000, '(');
    Generation huge = Generate("T " + parens + "\n", {});
    EXPECT_EQ(huge.run.status, 2);
    EXPECT_TRUE(huge.run.err.ends_with(Located("groups nested deeper than 1000 levels\n", 1, 1003, "T " + parens)));
}

// In-process: the creation serial of each node, which orders the DFA
// builder's member lists.
TEST(RegexCreationOrder, NodesAreCreatedInTheOrderTheParserMeetsThem)
{
    NfaFragment f = CompileExpression("A*B|C", 7);
    // head0 A1 split2 join3 B4 | head5 C6, then split7 join8 of the
    // alternation, then the accepting node 9.
    NfaNode* split = f.first;
    ASSERT_EQ(split->id, 7u);
    NfaNode* head = split->next[0];
    EXPECT_EQ(head->id, 0u);
    EXPECT_EQ(head->next[0]->id, 2u);
    EXPECT_EQ(head->next[0]->next[0]->id, 1u);
    NfaNode* starJoin = head->next[0]->next[1];
    EXPECT_EQ(starJoin->id, 3u);
    EXPECT_EQ(starJoin->next[0]->id, 4u);
    EXPECT_EQ(split->next[1]->id, 5u);
    EXPECT_EQ(split->next[1]->next[0]->id, 6u);
    NfaNode* join = starJoin->next[0]->next[0];
    EXPECT_EQ(join->id, 8u);
    EXPECT_EQ(f.last, join->next[0]);
    EXPECT_EQ(f.last->id, 9u);
    EXPECT_EQ(f.last->token, 7);
    FreeNFAarea();
    // A new section numbers its nodes from 0 again.
    EXPECT_EQ(CompileExpression("A", 1).first->id, 0u);
    FreeNFAarea();
}

}  // namespace
