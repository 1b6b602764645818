// examples/cpp_tokens: the tokens of calc.lex's language from a file, from
// the command line and from standard input (through its reader), and the
// engine's text for a failure.
#include <gtest/gtest.h>

#include <string>

#include "run.h"

namespace {

// Runs the CPP_TOKENS program as a separate process and compares its whole output with a fixed
// listing. Each table row goes through the same program by file, by standard input and by -e text,
// so the three routes must agree to the byte. A last test covers a file that can't be opened.
struct Case {
    const char* what;
    std::string input;
    std::string printed;
};

// Positions are line:column, lines from 1 and columns from 0. In "# 3.x" the number stops before
// the dot, so 3, "." and x come out at 13, 14 and 15. The NUL case passes length 3, as a plain C
// string would end after "a".
const Case kCases[] = {
    {"lines, columns, blanks skipped, characters no token starts with",
     "rate = 12.5 * (x - 3)\nt = rate/2 # 3.x\n",
     "1:0 NAME \"rate\"\n"
     "1:5 ASSIGN \"=\"\n"
     "1:7 NUMBER \"12.5\"\n"
     "1:12 TIMES \"*\"\n"
     "1:14 LPAREN \"(\"\n"
     "1:15 NAME \"x\"\n"
     "1:17 MINUS \"-\"\n"
     "1:19 NUMBER \"3\"\n"
     "1:20 RPAREN \")\"\n"
     "1:21 NEWLINE \"\\n\"\n"
     "2:0 NAME \"t\"\n"
     "2:2 ASSIGN \"=\"\n"
     "2:4 NAME \"rate\"\n"
     "2:8 DIVIDE \"/\"\n"
     "2:9 NUMBER \"2\"\n"
     "2:11 ? \"#\"\n"
     "2:13 NUMBER \"3\"\n"
     "2:14 ? \".\"\n"
     "2:15 NAME \"x\"\n"
     "2:16 NEWLINE \"\\n\"\n"},
    {"a NUL byte", std::string("a\0b", 3), "1:0 NAME \"a\"\n1:1 ? \"\\000\"\n1:2 NAME \"b\"\n"},
    {"empty input", "", ""},
};

}  // namespace

TEST(CppTokensExample, FileStandardInputAndTextGiveTheTokens)
{
    TempDir dir;
    for (const Case& c : kCases) {
        WriteFile(dir / "in.calc", c.input);
        RunResult file = RunProgram(CPP_TOKENS, {dir / "in.calc"});
        EXPECT_EQ(file.status, 0) << c.what << "\n" << file.err;
        EXPECT_EQ(file.out, c.printed) << c.what << ", file";
        RunOptions stdinInput;
        stdinInput.input = c.input;
        RunResult piped = RunProgram(CPP_TOKENS, {}, stdinInput);
        EXPECT_EQ(piped.status, 0) << c.what << "\n" << piped.err;
        EXPECT_EQ(piped.out, c.printed) << c.what << ", standard input";
        EXPECT_EQ(piped.err, "");
        // A command-line argument ends at its first NUL, so that case can't be passed with -e.
        if (c.input.find('\0') == std::string::npos) {
            RunResult text = RunProgram(CPP_TOKENS, {"-e", c.input});
            EXPECT_EQ(text.out, c.printed) << c.what << ", -e";
        }
    }
}

TEST(CppTokensExample, MissingFileGivesTheEngineTextAndStatus1)
{
    TempDir dir;
    // The directory is new and nothing writes none.calc, so the open must fail.
    RunResult r = RunProgram(CPP_TOKENS, {dir / "none.calc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cpp_tokens: File not found (code 5)\n");
}
