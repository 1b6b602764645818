// A slow, independent reference for what a generated lexer must answer: its
// own parser of the expression syntax into a tree, a set-of-positions matcher,
// and the scanner's longest-match rules. Used only by the tests.
#ifndef KORVAN_TESTS_REFERENCE_H
#define KORVAN_TESTS_REFERENCE_H

#include <bitset>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

using CharSet = std::bitset<256>;

// Unicode scalar values as sorted, disjoint, non-adjacent closed ranges.
using CodeRanges = std::vector<std::pair<char32_t, char32_t>>;

// One node of an expression tree. Concat and Alt hold any number of kids;
// Star, Plus, Opt and Repeat hold exactly one. CodePoints consumes one whole,
// valid UTF-8 sequence whose value is in `code_points`.
struct Node {
    enum Kind { Empty, Chars, Concat, Alt, Star, Plus, Opt, CodePoints, Repeat } kind = Empty;
    CharSet set;             // Chars only
    CodeRanges code_points;  // CodePoints only
    int min = 0, max = 0;    // Repeat only: max -1 has no upper bound
    std::vector<Node> kids;
};

// The expression language read: the classic one, the extended dialect
// (%OPTION X Y), or the extended dialect over UTF-8 code points (%OPTION U Y).
struct Dialect {
    bool extended = false;
    bool utf8 = false;  // implies extended
    bool fold = false;  // %OPTION I Y: letters match their case variants (any dialect)
};

// The largest n and m of a counted repetition {n}, {n,} or {n,m}.
constexpr int kMaxRepeat = 1000;

// Named definitions (%DEFINE NAME expression) usable as {NAME}.
using Names = std::map<std::string, Node>;

struct Expression {
    Node root;
    bool left_anchor = false;   // the token counts only at a line start
    bool right_anchor = false;  // the token counts only before a newline or the end
};

// The expression as the compiler sees it, or the reason it is refused (the
// generator's message for the fault, without its line end).
struct Parsed {
    bool ok = false;
    std::string error;
    size_t error_at = 0;  // offset in the text of the construct refused
    Expression expr;
};
Parsed Parse(std::string_view text);
Parsed Parse(std::string_view text, const Dialect& dialect, const Names& names = {});
// The expression of a %DEFINE line: as a token's, except that "$" is a
// plain character everywhere (anchors belong to tokens).
Parsed ParseDefinition(std::string_view text, const Dialect& dialect, const Names& names);

// What the definition reader makes of a token line's rest: leading white
// space dropped, trailing white space dropped unless a backslash protects it.
std::string ExpressionOfLine(std::string_view rest);

struct Token {
    int number;
    Expression expr;
};
struct Definition {
    std::vector<Token> tokens;
    bool case_sensitive = false;  // false: input letters are upper-cased first
};

// A one-section definition file without flags or text fields or quoted
// names: comment and blank lines skipped, "%OPTION C", "%OPTION X",
// "%OPTION U", "%OPTION I" and "%TOKENSTART" obeyed, "%DEFINE" obeyed in the extended
// dialect, other directives ignored, every other line a name and an
// expression. Refused expressions and definitions leave `error` set with
// the line number (first one only).
struct ReadResult {
    Definition def;
    std::string error;
    int error_line = 0;
};
ReadResult ReadSimpleDefinition(std::string_view text);

// Numbers of the tokens whose expressions match input[start, start + length),
// anchors not considered, in ascending order.
std::vector<int> MatchingTokens(const Definition& def, std::string_view input,
                                size_t start, size_t length);

// One result of scanning: a token number with its text; 0 with the single
// character stepped over where no token matches; -1 (empty text) at the end.
struct Piece {
    int token;
    std::string text;
    bool operator==(const Piece&) const = default;
};

// The longest prefix at `start` that the scanner accepts (0 = none) and its token.
struct Match {
    size_t length = 0;
    int token = 0;
};
// `starts_line` tells whether position 0 is at a line start (it is for a
// whole input; a nested file's text follows whatever character came before).
Match LongestMatch(const Definition& def, std::string_view input, size_t start,
                   bool starts_line = true);

// Whether the scan from `start` looks at the end of the input: a thread of
// some token is still alive after the last character, or a state accepts on
// the last character (the scanner then looks one further for the right
// anchor). A string stream that has looked at its end stays at its end.
bool ScanReadsEnd(const Definition& def, std::string_view input, size_t start,
                  bool starts_line = true);

// The whole input as pull mode reads it: tokens, 0 for each character where
// no token matches (stepped over one at a time), and the final -1.
std::vector<Piece> Scan(const Definition& def, std::string_view input, bool starts_line = true);

// Printable form of a piece list, for failure messages.
std::string Describe(const std::vector<Piece>& pieces);

}  // namespace reference

#endif
