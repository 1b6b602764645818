// The engine on tables that scanforge generated in this build: anchors,
// case folding, longest match, look-ahead past a shorter match, and a C
// application that scans a string, nested files and a function stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "KORVAN.H"
#include "SENSdef.h"
#include "SENStab.h"
#include "SMALLdef.h"
#include "SMALLtab.h"
#include "run.h"
#include "tokenlist.h"
#include "utility.h"
using korvan::RecordReset;

namespace {

short Small()
{
    static short handle = LexSetObject(&SMALLObject);
    return handle;
}

std::vector<Tok> PullString(const std::string& input, short object = Small())
{
    short s = LexInputString(object, input.c_str());
    EXPECT_GT(s, 0);
    std::vector<Tok> out = Pull(s, T_NUL);
    LexCloseStream(s);
    return out;
}

struct Case {
    std::string input;
    std::vector<Tok> tokens;
};

}  // namespace

TEST(GeneratedTables, LongestMatchFoldingAnchorsAndLookAhead)
{
    const std::vector<Case> cases = {
        {"step STEPS Ste", {{T_STEP, "step"}, {T_BLANK, " "}, {T_IDENT, "STEPS"}, {T_BLANK, " "}, {T_IDENT, "Ste"}}},
        // Look-ahead: ".." reads past the first dot hoping for "...", then backs up.
        {"..", {{T_DOT, "."}, {T_DOT, "."}}},
        {"....", {{T_DOTS, "..."}, {T_DOT, "."}}},
        {"a..b", {{T_IDENT, "a"}, {T_DOT, "."}, {T_DOT, "."}, {T_IDENT, "b"}}},
        // Left anchors: # and #INCLUDE only at a line start.
        {"#include\n#", {{T_INCLUDE, "#include"}, {T_NEWLINE, "\n"}, {T_HASH, "#"}}},
        {"a#b", {{T_IDENT, "a"}, {0, "#"}, {T_IDENT, "b"}}},
        {"#INCLUDEX", {{T_INCLUDE, "#INCLUDE"}, {T_IDENT, "X"}}},
        // Right anchor: ; only before a newline or the end.
        {"a;\nb;", {{T_IDENT, "a"}, {T_SEMI, ";"}, {T_NEWLINE, "\n"}, {T_IDENT, "b"}, {T_SEMI, ";"}}},
        {"a;b", {{T_IDENT, "a"}, {0, ";"}, {T_IDENT, "b"}}},
        // An unfinished "..." or "==" at the end is no match, and not skipped.
        {"x =", {{T_IDENT, "x"}, {T_BLANK, " "}, {0, "="}}},
        {"\t\f\r ==", {{T_BLANK, "\t\f\r "}, {T_EQEQ, "=="}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PullString(c.input), c.tokens) << '"' << c.input << '"';
}

TEST(GeneratedTables, CaseSensitiveTableKeepsLowerAndUpperApart)
{
    short h = LexSetObject(&SENSObject);
    std::vector<Tok> expected = {{S_LOWER, "abc"}, {S_BLANK, " "}, {S_UPPER, "DEF"}, {S_BLANK, " "},
                                 {S_LOWER, "g"}, {S_UPPER, "H"}};
    EXPECT_EQ(PullString("abc DEF gH", h), expected);
    // The same text through the folding table is all upper case.
    expected = {{T_IDENT, "abc"}, {T_BLANK, " "}, {T_IDENT, "DEF"}, {T_BLANK, " "}, {T_IDENT, "gH"}};
    EXPECT_EQ(PullString("abc DEF gH"), expected);
    LexFreeObject(h);
}

TEST(GeneratedTables, PullAndPushAgree)
{
    const std::vector<std::string> inputs = {
        "",
        "step STEPS 12\n",
        "no final newline",
        "#include x;\n#\n;",
        std::string("\0\xFF a\0\n\xFF", 7),
        "a...b....c.\n",
        "\n\n#;\n",
    };
    // The same input scanned by a function stream and pushed one character
    // at a time.
    auto scanBothWays = [](const std::string& input) {
        Feed::StartBytes(input);
        short pull = LexInputFunction(Small(), Feed::Next);
        std::vector<Tok> pulled = Pull(pull, T_NUL);
        LexCloseStream(pull);
        short push = LexInputByCall(Small());
        std::vector<Tok> pushed = Push(push, input, T_NUL);
        LexCloseStream(push);
        return std::pair{pulled, pushed};
    };
    for (const std::string& input : inputs) {
        auto [pulled, pushed] = scanBothWays(input);
        EXPECT_EQ(pulled, pushed) << '"' << input << '"';
        for (const Tok& t : pulled)
            EXPECT_GT(t.token, 0) << '"' << input << '"';
    }
    for (const std::string input : {"a ;b", "x ==="}) {
        auto [pulled, pushed] = scanBothWays(input);
        ASSERT_GE(pushed.size(), 2u);
        EXPECT_EQ(pushed.back(), (Tok{-3, "-2"})) << input;
        // Up to the failing position both modes agree; pull mode says 0 there.
        pushed.pop_back();
        ASSERT_LT(pushed.size(), pulled.size());
        EXPECT_EQ(std::vector<Tok>(pulled.begin(), pulled.begin() + static_cast<long>(pushed.size())), pushed);
        EXPECT_EQ(pulled[pushed.size()].token, 0) << input;
    }
}

// Push mode scans a token through one rows step per character and reports
// it from the text it stored on the way; whatever is asked between two
// characters must see the stream as the characters left it, and a table
// change must restart the token from its first held character.
TEST(GeneratedTables, PushModeAnswersBetweenCharactersAsItsCharactersLeftIt)
{
    static short other = LexSetObject(&SMALLObject);  // the same table, another object
    const std::vector<std::string> inputs = {
        "step STEPS Ste\n",
        "a...b....c..d.\n",                 // back-up after "." and ".."
        "#include x;\n#\n;\n  #INCLUDEX;",  // both anchors, at line starts and not
        std::string("\0\xFF a\0\n\xFF;", 8),
        std::string(300, 'q') + std::string(200, ' ') + "==" + std::string(129, '9') + "\n",
        "x ===",                            // no token matches the last "="
    };
    enum Between { kNothing, kLineInfoAndPointers, kTableChange };
    TempDir dir;
    setenv("RECORD", dir.path().c_str(), 1);
    for (const std::string& input : inputs) {
        std::vector<Tok> reference;
        for (Between between : {kNothing, kLineInfoAndPointers, kTableChange}) {
            RecordReset();
            short s = LexInputByCall(Small());
            short current = Small();
            size_t pushed = 0;
            std::vector<Tok> got;
            std::string held;        // characters pushed and not yet reported
            std::string pointers;    // the pointer dump each call should leave
            for (unsigned char c : input) {
                short r = BuildToken(s, static_cast<short>(c));
                held += static_cast<char>(c);
                if (r > 0) {
                    got.push_back({r, CurrentText(s, r, T_NUL)});
                    held.erase(0, got.back().text.size());
                }
                if (r < 0) {
                    got.push_back({r, std::to_string(lexerror)});
                    break;
                }
                if (between == kLineInfoAndPointers) {
                    // The line information needs the end of its line held.
                    bool lineHeld = held.find('\n') != std::string::npos;
                    EXPECT_EQ(LexLineInfo(s) != nullptr, lineHeld) << input << " after " << got.size() << " tokens";
                    ReportPointerPositions(s);
                    size_t start = r > 0 ? 0 : held.size();
                    pointers += "lptr->StartPointer=" + std::to_string(start) + "\nlptr->EndPointer=" +
                                std::to_string(held.size()) + "\nlptr->LinePointer=0\n";
                } else if (between == kTableChange && ++pushed % 3 == 0) {
                    // Every third character, so that the characters between
                    // take the common step.
                    short next = current == Small() ? other : Small();
                    EXPECT_EQ(LexChangeTable(s, next), current);
                    current = next;
                }
            }
            for (short r = 1; r > 0 && (got.empty() || got.back().token >= 0);) {
                r = BuildToken(s, -1);
                got.push_back({r, r > 0 ? CurrentText(s, r, T_NUL) : std::to_string(lexerror)});
            }
            if (got.back().token == -1)
                got.pop_back();
            LexCloseStream(s);
            if (between == kNothing)
                reference = got;
            else
                EXPECT_EQ(got, reference) << '"' << input << "\" between " << between;
            if (between == kLineInfoAndPointers) {
                EXPECT_EQ(ReadFile(dir / "record"), pointers) << '"' << input << '"';
            }
        }
        // And the tokens are the pull scan's, up to where none matches.
        Feed::StartBytes(input);
        short pull = LexInputFunction(Small(), Feed::Next);
        std::vector<Tok> pulled = Pull(pull, T_NUL);
        LexCloseStream(pull);
        if (!reference.empty() && reference.back().token == -3) {
            EXPECT_EQ(reference.back(), (Tok{-3, "-2"}));
            reference.pop_back();
            ASSERT_LT(reference.size(), pulled.size());
            EXPECT_EQ(pulled[reference.size()].token, 0);
            pulled.resize(reference.size());
        }
        EXPECT_EQ(reference, pulled) << '"' << input << '"';
    }
    RecordReset();
    unsetenv("RECORD");
    // A code that is no byte is no letter, whatever its low byte: it ends
    // the identifier, and then no token starts with it.
    short s = LexInputByCall(Small());
    EXPECT_EQ(BuildToken(s, 'A'), 0);
    EXPECT_EQ(BuildToken(s, 'B'), 0);
    EXPECT_EQ(BuildToken(s, 'C' + 256), T_IDENT);
    EXPECT_STREQ(ThisTokenText(s), "AB");
    EXPECT_EQ(BuildToken(s, ' '), -3);
    EXPECT_EQ(lexerror, -2);
    LexCloseStream(s);
}

TEST(GeneratedTables, CApplicationScansStringsNestedFilesAndFunctions)
{
    TempDir dir;
    WriteFile(dir / "outer.txt", "A INC\n  B;\n");
    WriteFile(dir / "inner.txt", "X\n#..");
    RunResult r = RunProgram(ENGINE_C_SCAN, {dir / "outer.txt", dir / "inner.txt", "a\n==b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "KORVAN Version 2.0\n\n");
    EXPECT_EQ(r.out, "string\n"
                     "5 [step] line 1 col 0 depth 0 kind 0 file - | step STEPS 12\n"
                     "1 [ ] line 1 col 4 depth 0 kind 0 file - | step STEPS 12\n"
                     "3 [STEPS] line 1 col 5 depth 0 kind 0 file - | step STEPS 12\n"
                     "1 [ ] line 1 col 10 depth 0 kind 0 file - | step STEPS 12\n"
                     "4 [12] line 1 col 11 depth 0 kind 0 file - | step STEPS 12\n"
                     "2 [\\n] line 1 col 13 depth 0 kind 0 file - | step STEPS 12\n"
                     "7 [#] line 2 col 0 depth 0 kind 0 file - | #x;\n"
                     "3 [x] line 2 col 1 depth 0 kind 0 file - | #x;\n"
                     "8 [;] line 2 col 2 depth 0 kind 0 file - | #x;\n"
                     "2 [\\n] line 2 col 3 depth 0 kind 0 file - | #x;\n"
                     "1 [  ] line 3 col 0 depth 0 kind 0 file - |   a...b..\n"
                     "3 [a] line 3 col 2 depth 0 kind 0 file - |   a...b..\n"
                     "12 [...] line 3 col 3 depth 0 kind 0 file - |   a...b..\n"
                     "3 [b] line 3 col 6 depth 0 kind 0 file - |   a...b..\n"
                     "11 [.] line 3 col 7 depth 0 kind 0 file - |   a...b..\n"
                     "11 [.] line 3 col 8 depth 0 kind 0 file - |   a...b..\n"
                     "-1 [EOF] line 3 col 9 depth 0 kind 0 file - |   a...b..\n"
                     "file\n"
                     "3 [A] line 1 col 0 depth 1 kind 1 file outer.txt | A INC\n"
                     "1 [ ] line 1 col 1 depth 1 kind 1 file outer.txt | A INC\n"
                     "3 [INC] line 1 col 2 depth 1 kind 1 file outer.txt | A INC\n"
                     "3 [X] line 1 col 0 depth 2 kind 1 file inner.txt | X\n"
                     "2 [\\n] line 1 col 1 depth 2 kind 1 file inner.txt | X\n"
                     "7 [#] line 2 col 0 depth 2 kind 1 file inner.txt | #..\n"
                     "11 [.] line 2 col 1 depth 2 kind 1 file inner.txt | #..\n"
                     "11 [.] line 2 col 2 depth 2 kind 1 file inner.txt | #..\n"
                     "-1 [EOF] line 2 col 3 depth 2 kind 1 file inner.txt | #..\n"
                     // Back in the outer file the line number and text are the
                     // outer line's again; the column still counts from the start
                     // of the nested file's last line until a newline is left.
                     "2 [\\n] line 1 col 4 depth 1 kind 1 file outer.txt | A INC\n"
                     "1 [  ] line 2 col 0 depth 1 kind 1 file outer.txt |   B;\n"
                     "3 [B] line 2 col 2 depth 1 kind 1 file outer.txt |   B;\n"
                     "8 [;] line 2 col 3 depth 1 kind 1 file outer.txt |   B;\n"
                     "2 [\\n] line 2 col 4 depth 1 kind 1 file outer.txt |   B;\n"
                     "-1 [EOF] line 3 col 0 depth 1 kind 1 file outer.txt | \n"
                     "function\n"
                     "3 [a] line 1 col 0 depth 0 kind 2 file - | \n"
                     "2 [\\n] line 1 col 1 depth 0 kind 2 file - | \n"
                     "6 [==] line 2 col 0 depth 0 kind 2 file - | \n"
                     "3 [b] line 2 col 2 depth 0 kind 2 file - | \n"
                     "-1 [EOF] line 2 col 3 depth 0 kind 2 file - | \n");
}
