// The extended dialect and UTF-8 mode through the real scanforge: where its
// errors point, what generated tables scan from UTF-8 edge inputs and from
// multilingual text (checked against ICU), and case-insensitive patterns.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "KORVAN.H"
#include "frontend_support.h"

namespace {

// One result of a scan: a token number (0 where no token matches, the
// character stepped over) and its text.
struct Piece {
    int token;
    std::string text;
    bool operator==(const Piece&) const = default;
};

std::string Show(const std::vector<Piece>& pieces)
{
    std::string s;
    for (const Piece& p : pieces) {
        s += std::to_string(p.token) + ":\"";
        for (unsigned char c : p.text) {
            char buf[8];
            std::snprintf(buf, sizeof buf, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
            s += buf;
        }
        s += "\" ";
    }
    return s;
}

// Generates `definition` as a loadable table in `dir` and returns its
// object handle (0 when the generator refused it).
short Load(const TempDir& dir, const std::string& definition)
{
    WriteFile(dir / "in.lex", definition);
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = dir.path();
    RunResult r = RunProgram(SCANFORGE_PATH, {"in.lex", "P", "-L", "-N"}, options);
    EXPECT_EQ(r.status, 0) << definition << r.err;
    return r.status == 0 ? LexLoadObject((dir / "P.LLT").c_str()) : 0;
}

// The whole input as pull mode reads it, the end left out.
std::vector<Piece> Scan(short object, const std::string& input)
{
    std::vector<Piece> pieces;
    short s = LexInputString(object, input.c_str());
    for (short t; (t = ThisToken(s)) != -1;) {
        if (t == 0) {
            pieces.push_back({0, std::string(1, static_cast<char>(ThisChar(s)))});
            AdvanceChar(s);
        } else if (t < 0) {
            pieces.push_back({t, "engine failure"});
            break;
        } else {
            pieces.push_back({t, ThisTokenText(s)});
            AdvanceToken(s);
        }
    }
    LexCloseStream(s);
    return pieces;
}

// ---- located errors -----------------------------------------------------------

struct ErrorCase {
    const char* definition;
    const char* message;
    int line;
    int column;
    const char* text;  // the line as written
};

TEST(DialectErrors, NameTheLineAndColumnOfTheFault)
{
    const ErrorCase cases[] = {
        // Counted repetition: at its "{".
        {"%OPTION X Y\nT a{3,2}\n", "repetition range reversed", 2, 4, "T a{3,2}"},
        {"%OPTION X Y\nT ab{1001}\n", "repetition count above 1000", 2, 5, "T ab{1001}"},
        {"%OPTION X Y\nT a{2,x}\n", "malformed repetition", 2, 4, "T a{2,x}"},
        {"%OPTION X Y\nT a*{2}\n", "nothing to repeat", 2, 5, "T a*{2}"},
        {"%OPTION X Y\nT {3}\n", "nothing to repeat", 2, 3, "T {3}"},
        // Escapes: at their backslash.
        {"%OPTION X Y\nT x\\xG1\n", "\\x needs two hex digits", 2, 4, "T x\\xG1"},
        {"%OPTION X Y\nT \\u{110000}\n", "no such code point", 2, 3, "T \\u{110000}"},
        {"%OPTION X Y\nT \\u{41\n", "malformed \\u{...}", 2, 3, "T \\u{41"},
        {"%OPTION X Y\nT a\\p{L}\n", "\\p needs UTF-8 mode", 2, 4, "T a\\p{L}"},
        {"%OPTION U Y\nT \\p{Nope}\n", "unknown Unicode property", 2, 3, "T \\p{Nope}"},
        {"%OPTION U Y\nT [a-\\p{L}]\n", "class in a range", 2, 4, "T [a-\\p{L}]"},
        {"%OPTION X Y\nT [\\u{e9}]\n", "code point above 127 in a byte set", 2, 4, "T [\\u{e9}]"},
        // Strings, sets and groups: at their opening character.
        {"%OPTION X Y\n\tT\tx\"ab\n", "unterminated string", 2, 5, "\tT\tx\"ab"},
        {"%OPTION U Y\nT \"\\p{L}\"\n", "class in a string", 2, 4, "T \"\\p{L}\""},
        {"%OPTION X Y\nT x[ab\n", "unexpected EOL", 2, 4, "T x[ab"},
        {"%OPTION X Y\nT x(ab\n", "unmatched '('", 2, 4, "T x(ab"},
        // A pattern byte that is no UTF-8 sequence.
        {"%OPTION U Y\nT ab\xce\n", "invalid UTF-8", 2, 5, "T ab\xce"},
        // Names: the name, a use before the definition, an error in a body.
        {"%OPTION X Y\n%DEFINE 9x a\n", "malformed definition name", 2, 9, "%DEFINE 9x a"},
        {"%OPTION X Y\n%DEFINE D a\n%DEFINE D b\n", "name defined twice", 3, 9, "%DEFINE D b"},
        {"%OPTION X Y\n%DEFINE D  a{2\n", "malformed repetition", 2, 13, "%DEFINE D  a{2"},
        {"%OPTION X Y\nT {D}\n%DEFINE D a\n", "undefined name", 2, 3, "T {D}"},
        {"%OPTION X Y\nT x{D\n", "malformed {name}", 2, 4, "T x{D"},
        // Repetitions and names inside each other are bounded by the size
        // they build; inside a body the fault is shown at the name's use.
        {"%OPTION X Y\n%DEFINE A a{1000}\n%DEFINE B {A}{1000}\n", "expression too large: more than 1000000 NFA nodes", 3,
         11, "%DEFINE B {A}{1000}"},
        {"%OPTION X Y\n%DEFINE A a{1000}\nT x{A}{1000}\n", "expression too large: more than 1000000 NFA nodes", 3, 4,
         "T x{A}{1000}"},
        // A section starts in the classic dialect without the names of the last.
        {"%OPTION X Y\n%DEFINE D a\nA {D}\n%START Q\n%OPTION X Y\nT {D}\n", "undefined name", 6, 3, "T {D}"},
        {"%OPTION U Y\nA a\n%START Q\n%OPTION X Y\nT \\p{L}\n", "\\p needs UTF-8 mode", 5, 3, "T \\p{L}"},
        // Leaving the extended dialect leaves UTF-8 mode too.
        {"%OPTION U Y\n%OPTION X N\n%OPTION X Y\nT \\p{L}\n", "\\p needs UTF-8 mode", 4, 3, "T \\p{L}"},
        // The classic dialect has no %DEFINE.
        {"%DEFINE D a\n", "Unanticipated switch() result at LEX03,200", 1, 1, "%DEFINE D a"},
    };
    for (const ErrorCase& c : cases) {
        Generation g = Generate(c.definition, {});
        EXPECT_EQ(g.run.status, 2) << c.definition;
        EXPECT_TRUE(g.run.err.ends_with(Located(std::string(c.message) + "\n", c.line, c.column, c.text)))
            << c.definition << "\n" << g.run.err;
        // A section that ended before the fault keeps its outputs.
        if (std::string(c.definition).find("%START") == std::string::npos) {
            EXPECT_EQ(g.outputs, std::vector<std::string>{}) << c.definition;
        }
    }
}

// The checks that warn where the classic language surprises users of other
// generators stay quiet where the extended dialect means what they expect.
TEST(DialectErrors, NoClassicWarningsForWhatTheDialectReads)
{
    for (const char* definition : {
             "%OPTION X Y\nT A{2}\nQ \"IF\"\n",      // a count and a quoted string
             "%OPTION X Y\n%OPTION I Y\nT ab\n",      // lower case in a folding table, both cases named
         }) {
        Generation g = Generate(definition, {});
        EXPECT_EQ(g.run.status, 0) << definition << g.run.err;
        EXPECT_EQ(g.run.err.find("warning"), std::string::npos) << definition << g.run.err;
    }
    // The letter on the token's own line is still found.
    Generation g = Generate("%OPTION X Y\nT \"Ab\"\n", {});
    EXPECT_TRUE(g.run.err.find("in.lex:2:5: warning: lower-case 'b'") != std::string::npos) << g.run.err;
}

// ---- what the dialect's forms match ------------------------------------------------

struct ScanCase {
    const char* expression;
    const char* input;
    std::vector<Piece> pieces;
};

// Each expression as the only token of a case-sensitive byte-mode table.
TEST(DialectScan, ExtendedFormsMatchWhatTheyName)
{
    const ScanCase cases[] = {
        {"\"\\\\u\"[0-9a-fA-F]{4}", "\\u00e9\\u12", {{1, "\\u00e9"}, {0, "\\"}, {0, "u"}, {0, "1"}, {0, "2"}}},
        {"a{2,3}", "aaaaa", {{1, "aaa"}, {1, "aa"}}},
        {"a{2,}b", "aaaab ab", {{1, "aaaab"}, {0, " "}, {0, "a"}, {0, "b"}}},
        {"(ab){0}c", "abc", {{0, "a"}, {0, "b"}, {1, "c"}}},
        // One postfix per atom: a{2}* is aa and a literal star.
        {"a{2}*", "aa*aa", {{1, "aa*"}, {0, "a"}, {0, "a"}}},
        {"\\{x\\}", "{x}", {{1, "{x}"}}},
        // The full complement holds the newline; [~...] keeps the classic rule.
        {"[^a]", "\nba", {{1, "\n"}, {1, "b"}, {0, "a"}}},
        {"[~a]", "\nb", {{0, "\n"}, {1, "b"}}},
        {"[^]", "\n", {{1, "\n"}}},
        {"\\r\\f\\v\\a\\x41\\cJ", "\r\f\v\aA\n", {{1, "\r\f\v\aA\n"}}},
        {"[\\cJ\\x41]+", "\nA^", {{1, "\nA"}, {0, "^"}}},
        // \u{...} is its UTF-8 bytes, one atom for the postfix.
        {"\\u{e9}+", "\xc3\xa9\xc3\xa9\xc3", {{1, "\xc3\xa9\xc3\xa9"}, {0, "\xc3"}}},
        // Classic escapes keep their meaning: \0 is NUL, \65 is A, \R is R.
        {"\\65\\R", "AR", {{1, "AR"}}},
        {"\"a|b\\n\"", "a|b\n", {{1, "a|b\n"}}},
        {"$\"x\"", "x x", {{1, "x"}, {0, " "}, {0, "x"}}},
    };
    TempDir dir;
    for (const ScanCase& c : cases) {
        short h = Load(dir, std::string("%OPTION C Y\n%OPTION X Y\nT ") + c.expression + "\n");
        EXPECT_EQ(Scan(h, c.input), c.pieces) << c.expression << " on " << c.input << "\n"
                                              << Show(Scan(h, c.input));
        LexFreeObject(h);
    }
}

TEST(DialectScan, NamesStandForTheirBodyInTheModeOfTheirLine)
{
    TempDir dir;
    // HEX is read in byte mode, where [^...] is over bytes; its use in UTF-8
    // mode keeps that meaning. "$" in a body is a plain character.
    short h = Load(dir, "%OPTION C Y\n%OPTION X Y\n%DEFINE HEX [0-9a-f]\n%DEFINE NOTX [^x]\n"
                        "%DEFINE CASH $\n%OPTION U Y\nU \\\\u{HEX}{2}\nB {NOTX}\nC {CASH}{2}\n");
    EXPECT_EQ(Scan(h, "\\u4f$$\xc3\xa9x"),
              (std::vector<Piece>{{1, "\\u4f"}, {3, "$$"}, {2, "\xc3"}, {2, "\xa9"}, {0, "x"}}))
        << Show(Scan(h, "\\u4f$$\xc3\xa9x"));
    LexFreeObject(h);
}

// ---- case-insensitive patterns ----------------------------------------------------------

// %OPTION I: the generator gives each letter its case variants in a
// case-sensitive table, so the token text keeps the case it was written in.
TEST(FoldCase, LettersMatchTheirCaseVariantsAndKeepTheirText)
{
    struct FoldCaseCase {
        const char* lines;  // after %OPTION C Y and %OPTION I Y
        const char* input;
        std::vector<Piece> pieces;
    } cases[] = {
        // The classic language: atoms, sets and ~c.
        {"T if\n", "iF If", {{1, "iF"}, {0, " "}, {1, "If"}}},
        {"T [a-c]+\n", "aBcD", {{1, "aBc"}, {0, "D"}}},
        // Variants join a set before its complement: neither case of the letter.
        {"T [~a]\nU ~b\n", "AaBb", {{2, "A"}, {2, "a"}, {1, "B"}, {1, "b"}}},
        // The extended dialect in byte mode: strings, [^...], \x.
        {"%OPTION X Y\nT \"while\"\nU [^q]\nV \\x41\n", "WhIlE Qqa", {{1, "WhIlE"}, {2, " "}, {0, "Q"}, {0, "q"}, {3, "a"}}},
        // UTF-8 mode: simple case folding, also beyond ASCII (the Kelvin sign
        // folds to k; capital sigma, small sigma and final sigma are one class).
        {"%OPTION U Y\nV [^\u00e9]\nT k\nU \u03c3+\n",
         "K\u212a\u03a3\u03c2\u03c3\u00c9z",
         {{2, "K"}, {2, "\u212a"}, {3, "\u03a3\u03c2\u03c3"}, {0, "\xc3"}, {0, "\x89"}, {1, "z"}}},
    };
    TempDir dir;
    for (const FoldCaseCase& c : cases) {
        short h = Load(dir, std::string("%OPTION C Y\n%OPTION I Y\n") + c.lines);
        EXPECT_EQ(Scan(h, c.input), c.pieces) << c.lines << "\n" << Show(Scan(h, c.input));
        LexFreeObject(h);
    }
}

// ---- UTF-8 edge inputs ----------------------------------------------------------------

// Inputs that are one whole, valid sequence or none. In UTF-8 mode ".",
// "~c", a complemented set and \P{...} take only whole valid sequences: at
// every byte that starts none the scan finds no token and steps one byte.
TEST(Utf8Scan, OnlyWholeValidSequencesMatchOneCharacter)
{
    struct EdgeCase {
        const char* what;
        std::string input;
        std::vector<std::string> pieces;  // "=" before the text of a token, "!" before a byte without one
    } cases[] = {
        {"ASCII", "z", {"=z"}},
        {"two bytes", "\xc3\xa9", {"=\xc3\xa9"}},
        {"four bytes", "\xf0\x9f\x98\x80", {"=\xf0\x9f\x98\x80"}},
        {"last before the surrogates", "\xed\x9f\xbf", {"=\xed\x9f\xbf"}},
        {"first after the surrogates", "\xee\x80\x80", {"=\xee\x80\x80"}},
        {"largest code point", "\xf4\x8f\xbf\xbf", {"=\xf4\x8f\xbf\xbf"}},
        {"truncated two bytes at the end", "\xc3", {"!\xc3"}},
        {"truncated three bytes at the end", "\xe2\x82", {"!\xe2", "!\x82"}},
        {"truncated four bytes at the end", "\xf0\x9f\x98", {"!\xf0", "!\x9f", "!\x98"}},
        {"truncated before ASCII", "\xc3z", {"!\xc3", "=z"}},
        {"overlong two bytes", "\xc0\xaf", {"!\xc0", "!\xaf"}},
        {"overlong three bytes", "\xe0\x80\xaf", {"!\xe0", "!\x80", "!\xaf"}},
        {"overlong four bytes", "\xf0\x80\x80\xaf", {"!\xf0", "!\x80", "!\x80", "!\xaf"}},
        {"surrogate", "\xed\xa0\x80", {"!\xed", "!\xa0", "!\x80"}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {"!\xf4", "!\x90", "!\x80", "!\x80"}},
        {"stray continuation", "\x80\xbf", {"!\x80", "!\xbf"}},
        {"continuation after a sequence", "\xc3\xa9\xa9", {"=\xc3\xa9", "!\xa9"}},
        {"bytes that never start one", "\xf5\xfe\xff", {"!\xf5", "!\xfe", "!\xff"}},
    };
    TempDir dir;
    for (const char* expression : {".", "~a", "[^a]", "\\P{Greek}"}) {
        short h = Load(dir, std::string("%OPTION C Y\n%OPTION U Y\nT ") + expression + "\n");
        for (const EdgeCase& c : cases) {
            std::vector<Piece> want;
            for (const std::string& p : c.pieces)
                want.push_back({p[0] == '=' ? 1 : 0, p.substr(1)});
            EXPECT_EQ(Scan(h, c.input), want) << expression << ": " << c.what << "\n"
                                              << Show(Scan(h, c.input));
        }
        // The newline: "." leaves it out, the complements hold it.
        EXPECT_EQ(Scan(h, "\n"), (std::vector<Piece>{{std::string(expression) == "." ? 0 : 1, "\n"}}))
            << expression;
        LexFreeObject(h);
    }
}

// ---- a Unicode identifier lexer over multilingual text ----------------------------------

// What a JavaScript-like identifier is, from ICU's general categories.
bool IdentifierStart(UChar32 c)
{
    int8_t t = u_charType(c);
    return c == '$' || c == '_' || t == U_UPPERCASE_LETTER || t == U_LOWERCASE_LETTER ||
           t == U_TITLECASE_LETTER || t == U_MODIFIER_LETTER || t == U_OTHER_LETTER || t == U_LETTER_NUMBER;
}

bool IdentifierPart(UChar32 c)
{
    int8_t t = u_charType(c);
    return IdentifierStart(c) || t == U_NON_SPACING_MARK || t == U_COMBINING_SPACING_MARK ||
           t == U_DECIMAL_DIGIT_NUMBER || t == U_CONNECTOR_PUNCTUATION;
}

// The text cut as the lexer must cut it: the longest identifier where one
// starts (token 2), otherwise one code point (token 1).
std::vector<Piece> ExpectedPieces(const std::string& text)
{
    std::vector<Piece> out;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size()), i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (IdentifierStart(c)) {
            for (int32_t next = i; i < length; i = next) {
                U8_NEXT(s, next, length, c);
                if (!IdentifierPart(c))
                    break;
            }
            out.push_back({2, text.substr(start, i - start)});
        } else {
            out.push_back({1, text.substr(start, i - start)});
        }
    }
    return out;
}

TEST(Utf8Scan, IdentifierLexerCutsMultilingualTextAsIcuClassifiesIt)
{
    const std::string text =
        "const π = 3.14; let größe_2 = ñandú + $jq;\n"
        "Ελληνικά: αβγ δέλτα. Русский текст, ёжик_1!\n"
        "中文测试，汉字。日本語のひらがなとカタカナ「テスト」\n"
        "हिन्दी भाषा (देवनागरी), العربية ١٢٣ عربي٣, עברית\n"
        "한국어 문장; ภาษาไทย; Ⅻ_roman ⅷ; 𝒳𝓎 = 𝟘;\n"
        "e\xcc\x81t\xc3\xa9 x\xe2\x80\xbfy 😀 ｈｅｌｌｏ\t٣x snake_case9 _ $\n";
    TempDir dir;
    short h = Load(dir, "%OPTION C Y\n%OPTION U Y\nOTHER [^]\n"
                        "ID [\\p{L}\\p{Nl}$_][\\p{L}\\p{Nl}\\p{Mn}\\p{Mc}\\p{Nd}\\p{Pc}$_]*\n");
    std::vector<Piece> want = ExpectedPieces(text), got = Scan(h, text);
    // The text must exercise every class of the expression.
    ASSERT_GT(want.size(), 100u);
    EXPECT_EQ(got, want) << "engine:    " << Show(got) << "\nexpected:  " << Show(want);
    LexFreeObject(h);
}

}  // namespace
