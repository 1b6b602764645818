// The korvan command: scan (from a definition through the in-process
// generator, or from a loadable table), dot and stats, run as a user runs
// them on the demo and example definitions, with nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string kRepo = REPO_DIR;
const std::string kCalc = kRepo + "/examples/calc.lex";
const std::string kBasic = kRepo + "/demo/basic.lex";

// Runs korvan in `dir` with TMP and TMPDIR pointing at `scratch`, so that
// anything it leaves shows in one of the two.
RunResult Korvan(const std::vector<std::string>& args, const TempDir& dir, const TempDir& scratch,
                 const std::string& input = "")
{
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = scratch.path();
    options.env["TMPDIR"] = scratch.path();
    options.input = input;
    return RunProgram(KORVAN_CLI_PATH, args, options);
}

struct KorvanCli : ::testing::Test {
    TempDir dir, scratch;
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "")
    {
        return Korvan(args, dir, scratch, input);
    }
    void TearDown() override { EXPECT_EQ(ListDir(scratch.path()), std::vector<std::string>{}); }
};

const char kCalcInput[] = "X1 = (3.25 + y)\t* 2 ?\n\nZ\n";
const char kCalcTokens[] =
    "1:1 NAME \"X1\"\n1:3 WHITE \" \"\n1:4 ASSIGN \"=\"\n1:5 WHITE \" \"\n1:6 LPAREN \"(\"\n"
    "1:7 NUMBER \"3.25\"\n1:11 WHITE \" \"\n1:12 PLUS \"+\"\n1:13 WHITE \" \"\n1:14 NAME \"y\"\n"
    "1:15 RPAREN \")\"\n1:16 WHITE \"\\t\"\n1:17 TIMES \"*\"\n1:18 WHITE \" \"\n1:19 NUMBER \"2\"\n"
    "1:20 WHITE \" \"\n1:21 ? \"?\"\n1:22 NEWLINE \"\\n\"\n2:1 NEWLINE \"\\n\"\n3:1 NAME \"Z\"\n"
    "3:2 NEWLINE \"\\n\"\n";

TEST_F(KorvanCli, ScanPrintsEveryTokenWithItsPlace)
{
    // From a file, and from standard input when no input is named.
    WriteFile(dir / "in.txt", kCalcInput);
    RunResult file = Run({"scan", kCalc, "in.txt"});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, kCalcTokens);
    RunResult piped = Run({"scan", kCalc}, kCalcInput);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, kCalcTokens);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.txt"});

    // A definition that asks for the trace and the debugging listings:
    // neither reaches korvan's output nor leaves a file.
    WriteFile(dir / "loud.lex", "%OPTION V Y\n%OPTION D Y\n" + ReadFile(kCalc));
    RunResult loud = Run({"scan", "loud.lex", "in.txt"});
    EXPECT_EQ(loud.status, 0) << loud.err;
    EXPECT_EQ(loud.out, kCalcTokens);
    std::filesystem::remove(dir / "loud.lex");
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.txt"});

    // Several inputs: each line names its input.
    WriteFile(dir / "b.txt", "7\n");
    RunResult two = Run({"scan", kCalc, "b.txt", "b.txt"});
    EXPECT_EQ(two.out, "b.txt:1:1 NUMBER \"7\"\nb.txt:1:2 NEWLINE \"\\n\"\n"
                       "b.txt:1:1 NUMBER \"7\"\nb.txt:1:2 NEWLINE \"\\n\"\n");
}

// The demo's INCLUDE holds only at a line start; elsewhere its state is
// lost to the identifier, as the generator's warning says.
TEST_F(KorvanCli, ScanShowsTheDemoTableAndItsWarnings)
{
    RunResult r = Run({"scan", kBasic}, "10 PRINT \"HI\":A$=1.5E3\nA $INCLUDE\n$INCLUDE\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1:1 INTEGER \"10\"\n1:3 WHITESPACE \" \"\n1:4 KW_PRINT \"PRINT\"\n1:9 WHITESPACE \" \"\n"
              "1:10 STRING \"\\\"HI\\\"\"\n1:14 COLON \":\"\n1:15 IDENTIFIER \"A$\"\n1:17 EQUAL \"=\"\n"
              "1:18 EXPONENT \"1.5E3\"\n1:23 NEWLINE \"\\n\"\n"
              "2:1 IDENTIFIER \"A\"\n2:2 WHITESPACE \" \"\n2:3 IDENTIFIER \"$INCLUD\"\n2:10 IDENTIFIER \"E\"\n"
              "2:11 NEWLINE \"\\n\"\n3:1 INCLUDE \"$INCLUDE\"\n3:9 NEWLINE \"\\n\"\n");
    EXPECT_NE(r.err.find("basic.lex:54:1: warning: left-anchored token INCLUDE takes the state of "
                         "IDENTIFIER after \"$INCLUDE\""),
              std::string::npos)
        << r.err;
}

// A loadable table scans like its definition; its names come from the
// <prefix>def.h beside it, else the numbers stand.
TEST_F(KorvanCli, ScanReadsALoadableTable)
{
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = scratch.path();
    RunResult gen = RunProgram(SCANFORGE_PATH, {"-N", "-L", kCalc, "calc"}, options);
    ASSERT_EQ(gen.status, 0) << gen.err;
    WriteFile(dir / "in.txt", kCalcInput);
    RunResult r = Run({"scan", "calc.LLT", "in.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCalcTokens);

    std::filesystem::remove(dir / "calcdef.h");
    RunResult bare = Run({"scan", "calc.LLT"}, "12+\n");
    EXPECT_EQ(bare.out, "1:1 1 \"12\"\n1:3 3 \"+\"\n1:4 11 \"\\n\"\n");
}

TEST_F(KorvanCli, FailuresReportAndLeaveNothing)
{
    WriteFile(dir / "bad.lex", "A A\nB (B\n");
    WriteFile(dir / "empty.lex", "# nothing\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the end of standard error
    };
    const Case cases[] = {
        {{"scan", "bad.lex"}, 2, "unmatched '('\nbad.lex:2:3: error: unmatched '('\nB (B\n  ^\n"},
        {{"dot", "bad.lex"}, 2, "bad.lex:2:3: error: unmatched '('\nB (B\n  ^\n"},
        {{"stats", "missing.lex"}, 5, "Can't open input file missing.lex\n"},
        {{"scan", "empty.lex"}, 2, "korvan: empty.lex has no tokens\n"},
        {{"scan", kCalc, "missing.txt"}, 1, "korvan: can't open input missing.txt: File not found\n"},
        {{"scan", "missing.LLT"}, 1, "korvan: can't load missing.LLT: File not found\n"},
        {{"dot", kCalc, "S9"}, 2, "has no section S9\n"},
        {{"frobnicate"}, 2, "       korvan stats DEFINITION\n"},
        {{"scan"}, 2, "       korvan stats DEFINITION\n"},
        {{}, 2, "       korvan stats DEFINITION\n"},
    };
    for (const Case& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.size() << " " << r.err;
        EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"bad.lex", "empty.lex"}));
}

// A token's text is shown whole, NUL bytes included; an answer that cannot
// reach standard output (a full disk) is status 3 with its reason.
TEST_F(KorvanCli, NulBytesAndAnUnwritableAnswer)
{
    WriteFile(dir / "nul.lex", "NUL ^@\nA A+\nAN A^@A\n");
    WriteFile(dir / "nul.in", std::string("A\0AA\0", 5));
    RunResult r = Run({"scan", "nul.lex", "nul.in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1:1 AN \"A\\000A\"\n1:4 A \"A\"\n1:5 NUL \"\\000\"\n");

    WriteFile(dir / "in.txt", "12+\n");
    for (const std::string& command : {"scan " + kCalc + " in.txt", "dot " + kCalc, "stats " + kCalc,
                                       std::string("--version")}) {
        RunOptions options;
        options.cwd = dir.path();
        options.env["TMP"] = scratch.path();
        options.env["TMPDIR"] = scratch.path();
        RunResult full = RunProgram("/bin/sh", {"-c", "exec '" KORVAN_CLI_PATH "' " + command + " >/dev/full"}, options);
        EXPECT_EQ(full.status, 3) << command;
        EXPECT_TRUE(full.err.ends_with("korvan: can't write standard output: No space left on device\n"))
            << command << ": " << full.err;
    }
}

// The figures of stats agree with the static table scanforge writes for the
// same definition: its node count and byte total, and its groups' types.
TEST_F(KorvanCli, StatsAgreeWithTheGeneratedTable)
{
    for (const std::string& definition : {kCalc, kBasic}) {
        SCOPED_TRACE(definition);
        RunOptions options;
        options.cwd = dir.path();
        options.env["TMP"] = scratch.path();
        TempDir out;
        options.cwd = out.path();
        ASSERT_EQ(RunProgram(SCANFORGE_PATH, {"-N", definition, "-O", "T"}, options).status, 0);
        std::string tab;
        for (const std::string& name : ListDir(out.path()))
            if (name.ends_with("tab.h"))
                tab = ReadFile(out / name);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(tab, m, std::regex("/\\* (\\d+) nodes, (\\d+) bytes total")));
        int states = std::stoi(m[1]) - 2;
        std::string bytes = m[2];
        int kinds[4] = {};
        std::regex group("/\\* \\d+ \\*/\\s+(\\d+),");
        for (auto it = std::sregex_iterator(tab.begin(), tab.end(), group); it != std::sregex_iterator(); ++it)
            ++kinds[std::stoi((*it)[1])];

        RunResult r = Run({"stats", definition});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("  states     " + std::to_string(states) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  encodings  normal " + std::to_string(kinds[1]) + ", pairs " +
                             std::to_string(kinds[2]) + ", ranges " + std::to_string(kinds[3]) + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("  table      " + bytes + " bytes\n"), std::string::npos) << r.out;
    }
    // A table beyond the 16-bit format: its states, classes and comb, and the
    // bytes the wide header's comment gives.
    // [AB]*A and 12 more [AB]: 8,192 states of 6 elements each.
    std::string last = "T [AB]*A";
    for (int i = 0; i < 12; ++i)
        last += "[AB]";
    WriteFile(dir / "chain.lex", last + "\n");
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = scratch.path();
    ASSERT_EQ(RunProgram(SCANFORGE_PATH, {"-N", "chain.lex", "-O", "W"}, options).status, 0);
    std::smatch m;
    std::string tab = ReadFile(dir / "Wtab.h");
    ASSERT_TRUE(std::regex_search(tab, m, std::regex("/\\* 8192 states, (\\d+) bytes total")));
    RunResult wide = Run({"stats", "chain.lex"});
    EXPECT_NE(wide.out.find("  states     8192\n  wide       3 byte classes, "), std::string::npos) << wide.out;
    EXPECT_NE(wide.out.find("  table      " + m[1].str() + " bytes\n"), std::string::npos) << wide.out;

    RunResult calc = Run({"stats", kCalc});
    EXPECT_TRUE(calc.out.starts_with("section calc\n  tokens     1-11 (11)\n")) << calc.out;
    // One block per section, the numbers continuing.
    RunResult sections = Run({"stats", kRepo + "/tests/generated/sections.lex"});
    EXPECT_EQ(sections.status, 0) << sections.err;
    EXPECT_NE(sections.out.find("section secti\n  tokens     1-2 (2)\n"), std::string::npos) << sections.out;
    EXPECT_NE(sections.out.find("section S2\n  tokens     3-4 (2)\n"), std::string::npos) << sections.out;
}

TEST_F(KorvanCli, DotDrawsTheAutomaton)
{
    // A whole graph: the start, accepting states with their tokens and
    // anchors, and one edge per target labelled with ranges and escapes.
    WriteFile(dir / "small.lex", "%OPTION C Y\nWORD [d-n]+\nEND end$\nGAP [\\t ]\nODD \\1|-|\\\\\n");
    RunResult small = Run({"dot", "small.lex"});
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(small.out, R"(digraph "small" {
    rankdir=LR;
    node [shape=circle];
    start [shape=point];
    start -> 1;
    1;
    2 [shape=doublecircle, label="2\nODD"];
    3 [shape=doublecircle, label="3\nGAP"];
    4 [shape=doublecircle, label="4\nWORD"];
    5 [shape=doublecircle, label="5\nWORD"];
    6 [shape=doublecircle, label="6\nWORD"];
    7 [shape=doublecircle, label="7\nEND$"];
    1 -> 2 [label="\\1 \\- \\\\"];
    1 -> 3 [label="\\t \\s"];
    1 -> 4 [label="d f-n"];
    1 -> 5 [label="e"];
    4 -> 4 [label="d-n"];
    5 -> 4 [label="d-m"];
    5 -> 6 [label="n"];
    6 -> 4 [label="e-n"];
    6 -> 7 [label="d"];
    7 -> 4 [label="d-n"];
}
)");

    // The demo: every state of stats is drawn, a left anchor shows before
    // the name; a section is chosen by name or number.
    RunResult basic = Run({"dot", kBasic});
    EXPECT_EQ(basic.status, 0) << basic.err;
    EXPECT_TRUE(basic.out.starts_with("digraph \"BASIC\" {\n")) << basic.out;
    EXPECT_NE(basic.out.find("\\n$INCLUDE\"]"), std::string::npos);
    std::smatch m;
    std::string stats = Run({"stats", kBasic}).out;
    ASSERT_TRUE(std::regex_search(stats, m, std::regex("states +(\\d+)")));
    int states = std::stoi(m[1]);
    auto drawn = [&](int state) {
        return std::regex_search(basic.out, std::regex("\n    " + std::to_string(state) + "[ ;]"));
    };
    EXPECT_TRUE(drawn(states));
    EXPECT_FALSE(drawn(states + 1));

    const std::string sections = kRepo + "/tests/generated/sections.lex";
    RunResult byName = Run({"dot", sections, "S2"});
    EXPECT_NE(byName.out.find("\\nSTARRED\"]"), std::string::npos) << byName.out;
    EXPECT_EQ(Run({"dot", sections, "2"}).out, byName.out);
    EXPECT_EQ(byName.out.find("\\nONE\"]"), std::string::npos);
}

// A UTF-8 table shows its texts as characters and counts columns in
// characters; the same input through an extended byte table keeps the
// escapes and byte columns of every classic table. Bytes that form no whole,
// valid sequence (a control character U+0085, a stray 0xFF or continuation
// byte, a sequence cut by the end of input) stay escaped, and an unmatched
// character is shown whole.
TEST_F(KorvanCli, ScanShowsUtf8TextsAsCharacters)
{
    WriteFile(dir / "greek.lex", "%OPTION U Y\nIDENT [α-ωА-я_][α-ωА-я_0-9]*\nWHITE [ \\n]+\nNUM [0-9]{1,3}\n");
    WriteFile(dir / "word.lex", "%OPTION U Y\nWORD [^ \\n]+\nWHITE [ \\n]+\n");
    WriteFile(dir / "bytes.lex", "%OPTION X Y\nWORD [^ \\n]+\nWHITE [ \\n]+\n");
    const std::string odd = "x\"\\\xc2\x85ж\xff\xce\xb1 \x80\n\xce";
    struct Case {
        std::string definition, input, tokens;
    };
    const Case cases[] = {
        {"greek.lex", "αβγ Жук 12 x→ δ\n",
         "1:1 IDENT \"αβγ\"\n1:4 WHITE \" \"\n1:5 IDENT \"Жук\"\n1:8 WHITE \" \"\n1:9 NUM \"12\"\n"
         "1:11 WHITE \" \"\n1:12 ? \"x\"\n1:13 ? \"→\"\n1:14 WHITE \" \"\n1:15 IDENT \"δ\"\n1:16 WHITE \"\\n\"\n"},
        // Unmatched sequences cut short, by the next character and by the end.
        {"greek.lex", "α\xe2\x82α→\xe2\x86",
         "1:1 IDENT \"α\"\n1:2 ? \"\\342\"\n1:3 ? \"\\202\"\n1:4 IDENT \"α\"\n1:5 ? \"→\"\n1:6 ? \"\\342\"\n"
         "1:7 ? \"\\206\"\n"},
        {"word.lex", odd,
         "1:1 WORD \"x\\\"\\\\\\302\\205ж\"\n1:6 ? \"\\377\"\n1:7 WORD \"α\"\n1:8 WHITE \" \"\n1:9 ? \"\\200\"\n"
         "1:10 WHITE \"\\n\"\n2:1 ? \"\\316\"\n"},
        {"bytes.lex", odd,
         "1:1 WORD \"x\\\"\\\\\\302\\205\\320\\266\\377\\316\\261\"\n1:11 WHITE \" \"\n1:12 WORD \"\\200\"\n"
         "1:13 WHITE \"\\n\"\n2:1 WORD \"\\316\"\n"},
    };
    for (const Case& c : cases) {
        RunResult r = Run({"scan", c.definition}, c.input);
        EXPECT_EQ(r.status, 0) << c.definition << " " << r.err;
        EXPECT_EQ(r.out, c.tokens) << c.definition;
    }
}

// dot draws a UTF-8 table's byte automaton as for any table, with dashed
// edges labelled by the code points whole 2-, 3- and 4-byte characters spell;
// stats counts those ranges. A classic section after it has neither.
TEST_F(KorvanCli, DotAndStatsShowCodePointRanges)
{
    WriteFile(dir / "greek.lex", "%OPTION U Y\nIDENT [α-ωА-я_][α-ωА-я_0-9]*\n");
    RunResult greek = Run({"dot", "greek.lex"});
    EXPECT_EQ(greek.status, 0) << greek.err;
    EXPECT_NE(greek.out.find("    1 -> 2 [label=\"U+03B1-U+03C9 U+0410-U+044F\", style=dashed];\n"),
              std::string::npos)
        << greek.out;
    EXPECT_NE(greek.out.find("    2 -> 2 [label=\"U+03B1-U+03C9 U+0410-U+044F\", style=dashed];\n"),
              std::string::npos)
        << greek.out;
    // The byte edges stay: α (CE B1) is a lead byte edge and a continuation.
    const std::regex bytePath("\n    1 -> (\\d+) \\[label=\"\\\\\\\\206\"\\];\n"
                              "(.|\n)*\n    \\1 -> 2 \\[label=\"\\\\\\\\177-\\\\\\\\191\"\\];");
    EXPECT_TRUE(std::regex_search(greek.out, bytePath)) << greek.out;

    WriteFile(dir / "wide.lex", "%OPTION U Y\nHAN [一-龥]+\nEMOJI [😀-🙏]\n%START S2\nA A\n");
    RunResult wide = Run({"dot", "wide.lex"});
    EXPECT_EQ(wide.status, 0) << wide.err;
    for (const char* label : {"U\\+4E00-U\\+9FA5", "U\\+1F600-U\\+1F64F"})
        EXPECT_TRUE(std::regex_search(wide.out, std::regex(std::string("-> \\d+ \\[label=\"") + label +
                                                           "\", style=dashed\\];\n")))
            << label << "\n"
            << wide.out;
    RunResult classic = Run({"dot", "wide.lex", "S2"});
    EXPECT_EQ(classic.status, 0) << classic.err;
    EXPECT_EQ(classic.out.find("dashed"), std::string::npos) << classic.out;

    RunResult stats = Run({"stats", "wide.lex"});
    EXPECT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("  table      274 bytes\n  utf-8      3 code-point ranges on 3 edges\nsection S2\n"),
              std::string::npos)
        << stats.out;
    EXPECT_TRUE(stats.out.ends_with(" bytes\n")) << stats.out;
}

}  // namespace
