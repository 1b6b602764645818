// The definition-file reader and the section bookkeeping: word and
// rest-of-line extraction, every directive and its failures, token numbering
// across sections, the token work files and the end-of-file debugging trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "frontend_support.h"
#include "nfa.h"
#include "section_nfa.h"
#include "nfastack.h"
#include "reader.h"
#include "section.h"
#include "settings.h"
#include "workfiles.h"
#include "utility.h"
using namespace korvan;

namespace {

using Lines = std::vector<std::string>;

struct FieldCase {
    std::vector<std::string> args;
    std::string definition;
    // The fields are token number, name, flags, text and expression. "(null)" stands for a field
    // whose table is switched off, while a field that is switched on but has no word left on the
    // line is empty.
    const char* build;  // the debugging trace of the one token line
};

TEST(ReaderFields, WordsQuotesAndRestOfLine)
{
    // -D produces the trace being compared; -F and -T make the reader take a flags word and a text
    // word before the expression. With -T alone, "NUM [0-9]+" therefore gives its second word to
    // the text and leaves the expression empty.
    const Lines d = {"-D"}, dt = {"-D", "-T"}, df = {"-D", "-F"}, dft = {"-D", "-F", "-T"};
    // Quoted and unquoted pieces that touch form one word: "it's" followed by \"q reads as it's"q.
    // Inside quotes a backslash is an ordinary character, and a missing closing quote runs to the
    // end of the line. The expression is the raw rest of the line: quotes and inner blanks stay,
    // trailing blanks go, but a blank after a backslash is kept, so "ab\" with two blanks keeps
    // one of them.
    const FieldCase cases[] = {
        {d, "NUM [0-9]+", "Build: 1: NUM\t(null)\t(null)\t[0-9]+"},
        {dt, "NUM [0-9]+", "Build: 1: NUM\t(null)\t[0-9]+\t"},
        {df, "N 'a b' E", "Build: 1: N\ta b\t(null)\tE"},
        {dft, "N F T E  E2", "Build: 1: N\tF\tT\tE  E2"},
        {dft, "N", "Build: 1: N\t\t\t"},
        {d, "%OPTION T Y\nPLUS 'plus sign' \\+", "Build: 1: PLUS\t(null)\tplus sign\t\\+"},
        // Words that are no C identifier go in the text field.
        {dt, "N \"A B\" x", "Build: 1: N\t(null)\tA B\tx"},
        {dt, "N A\\ B x", "Build: 1: N\t(null)\tA B\tx"},
        {d, "a\\b x", "Build: 1: aB\t(null)\t(null)\tx"},
        {d, "'ab'cd x", "Build: 1: abcd\t(null)\t(null)\tx"},
        {dt, "N \"it's\"\\\"q x", "Build: 1: N\t(null)\tit's\"q\tx"},
        {dt, "N 'a\\b\"c' x", "Build: 1: N\t(null)\ta\\b\"c\tx"},
        {dt, "N \"\" x", "Build: 1: N\t(null)\t\tx"},
        {dt, "N \"unclosed x", "Build: 1: N\t(null)\tunclosed x\t"},
        {d, "  \tID # x", "Build: 1: ID\t(null)\t(null)\t# x"},
        {d, "X 'q' \"q\" \\q", "Build: 1: X\t(null)\t(null)\t'q' \"q\" \\q"},
        {d, "X ab\\  ", "Build: 1: X\t(null)\t(null)\tab\\ "},
        {d, "X  a  b \t ", "Build: 1: X\t(null)\t(null)\ta  b"},
    };
    for (const FieldCase& c : cases) {
        Generation g = Generate(c.definition + "\n", c.args);
        EXPECT_EQ(g.run.status, 0) << c.definition << "\n" << g.run.err;
        // Comparing with a one-element list also proves that there was exactly one token line, so
        // the %OPTION line in one of the cases produced no trace of its own.
        EXPECT_EQ(LinesStarting(g.run.out, "Build: "), Lines{c.build}) << c.definition;
    }
}

TEST(ReaderFields, CommentsBlankLinesAndTheLastLine)
{
    // Called without an argument list, Generate runs with debugging on, as the Build: lines
    // checked further down require. The missing trace and listings here thus mean that no token
    // was read, not that tracing was off.
    Generation empty = Generate("\n   \n# comment\n   # indented comment\n\t\n");
    EXPECT_EQ(empty.run.status, 0) << empty.run.err;
    EXPECT_EQ(LinesStarting(empty.run.out, "Build: "), Lines{});
    EXPECT_TRUE(empty.listings.empty());
    EXPECT_EQ(empty.outputs, Lines{});
    EXPECT_EQ(empty.leftovers, Lines{});

    // A last line without a final newline is still a token line.
    Generation last = Generate("A x\n# B y\nC z");
    // The comment line between the two tokens uses up no number, so C is token 2.
    EXPECT_EQ(LinesStarting(last.run.out, "Build: "),
              (Lines{"Build: 1: A\t(null)\t(null)\tx", "Build: 2: C\t(null)\t(null)\tz"}));
}

TEST(ReaderFields, LongFieldsAreRefused)
{
    // 78 characters is the longest accepted field and 79 the shortest refused one, so the pair
    // pins the limit from both sides.
    std::string fits(78, 'n'), tooLong(79, 'n');
    Generation ok = Generate(fits + " x\n", {"-F", "-T"});
    EXPECT_EQ(ok.run.status, 0) << ok.run.err;

    struct Case {
        std::string definition;
        const char* message;
        int line, column;
    };
    // The column is where the faulty word begins, counted from 1 and including its quote: in "N f
    // '..." the quote stands at column 5. The first case puts a good line in front to show that
    // the line number is counted too.
    const Case cases[] = {
        {"A x\n" + tooLong + " x\n", "Token name longer than 78 characters at line 2\n", 2, 1},
        {"N " + tooLong + " t x\n", "Token flags longer than 78 characters at line 1\n", 1, 3},
        {"N f '" + tooLong + "' x\n", "Token text longer than 78 characters at line 1\n", 1, 5},
    };
    for (const Case& c : cases) {
        Generation g = Generate(c.definition, {"-F", "-T"});
        EXPECT_EQ(g.run.status, 2);
        std::string text = c.definition.substr(0, c.definition.size() - 1);
        // Keeps the last line, which is the one the message quotes. For a one-line definition
        // rfind returns npos, and npos + 1 wraps to 0, so the whole text stays.
        text = text.substr(text.rfind('\n') + 1);
        EXPECT_TRUE(g.run.err.ends_with(Located(c.message, c.line, c.column, text))) << g.run.err;
        EXPECT_EQ(g.leftovers, Lines{});
    }
}

struct FailureCase {
    std::string definition;  // its last line is the one reported
    const char* message;
    int column;
};

// Every directive error names its line and the word at fault, all with
// code 2; an unknown directive keeps its words and gets its line end.
TEST(ReaderDirectives, FailuresReportAndStop)
{
    // The column points at the bad value if there is one, "%TOKENSTART 0" giving 13, and otherwise
    // at the directive. A bare %OPTION is reported at 8, just behind its seven characters. A
    // leading tab counts as one column, so the indented %OPTIONS is at 2. 40000 would not fit a
    // signed 16-bit number and must be refused, not wrapped to a negative one. Text such as "x" is
    // reported as 0.
    const FailureCase cases[] = {
        {"%TOKENSTART 0\n", "Invalid Token Base 0\n", 13},
        {"%TOKENSTART -5\n", "Invalid Token Base -5\n", 13},
        {"%TOKENSTART x\n", "Invalid Token Base 0\n", 13},
        {"%TOKENSTART 40000\n", "Invalid Token Base 40000\n", 13},
        {"%TOKENSTART 99999999\n", "Invalid Token Base 99999999\n", 13},
        {"A x\n  %TOKENSTART 5\n", "%TOKENSTART at line 2 follows a token line of the same section\n", 3},
        {"%FWIDTH 0\n", "%FWIDTH value invalid\n", 9},
        {"%FWIDTH x\n", "%FWIDTH value invalid\n", 9},
        {"%FWIDTH -1\n", "%FWIDTH value invalid\n", 9},
        {"%FWIDTH 40000\n", "%FWIDTH value invalid\n", 9},
        {"%OPTION V maybe\n", "Invalid %Option parameters maybe\n", 11},
        {"%OPTION XQ\n", "Invalid %Option parameters XQ\n", 9},
        {"%OPTION Z\n", "Invalid %Option switch Z\n", 9},
        {"%OPTION Q Y\n", "Invalid %Option switch Q\n", 9},
        {"%OPTION\n", "Invalid %Option switch \n", 8},
        {"%START\n", "%START requires name\n", 1},
        {"%FOO\n", "Unanticipated switch() result at LEX03,200\n", 1},
        {"A x\n\t%OPTIONS C Y\n", "Unanticipated switch() result at LEX03,200\n", 2},
        {"A x\n%\n", "Unanticipated switch() result at LEX03,200\n", 1},
    };
    for (const FailureCase& c : cases) {
        Generation g = Generate(c.definition, {});
        EXPECT_EQ(g.run.status, 2) << c.definition;
        std::string text = c.definition.substr(0, c.definition.size() - 1);
        size_t nl = text.rfind('\n');
        int line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (nl != std::string::npos)
            text = text.substr(nl + 1);
        // Compares the end of the error output, so text written before the message does not
        // matter.
        EXPECT_TRUE(g.run.err.ends_with(Located(c.message, line, c.column, text)))
            << c.definition << "\n" << g.run.err;
        EXPECT_EQ(g.leftovers, Lines{}) << c.definition;
    }
}

TEST(ReaderDirectives, MissingInputFileIsCode5)
{
    TempDir dir;
    RunOptions options;
    options.cwd = dir.path();
    // Working directory and TMP are the same empty directory, so the one listing at the end would
    // show a stray output as well as a forgotten work file.
    options.env["TMP"] = dir.path();
    RunResult r = RunProgram(SCANFORGE_PATH, {"missing.lex", "T"}, options);
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.err.ends_with("Can't open input file missing.lex\n")) << r.err;
    EXPECT_EQ(ListDir(dir.path()), Lines{});
}

TEST(ReaderSections, TokensAreNumberedAcrossSections)
{
    Generation g = Generate("P A\nQ B\n%START two\nR C\n", {"-D", "-V"});
    EXPECT_EQ(g.run.status, 0) << g.run.err;
    EXPECT_EQ(LinesStarting(g.run.out, "Build: "),
              (Lines{"Build: 1: P\t(null)\t(null)\tA", "Build: 2: Q\t(null)\t(null)\tB",
                     "Build: 3: R\t(null)\t(null)\tC"}));
    // The first section takes its prefix from the run's arguments, the second from the name after
    // %START.
    EXPECT_EQ(LinesStarting(g.run.out, "LEX:\tCreated"), (Lines{"LEX:\tCreated Tdef.h", "LEX:\tCreated twodef.h"}));
    ASSERT_EQ(g.listings.size(), 2u);
    // Two tokens joined under one split node; both accepting nodes lead to the join.
    EXPECT_EQ(g.listings[0], (Lines{"List 0,4", "0 CONN n0=1 n1=5", "1 CONN n0=2", "2 CHAR{A} n0=3",
                                    "3 CHAR{} tok=1 n0=4", "4 CONN", "5 CONN n0=6", "6 CHAR{B} n0=7",
                                    "7 CHAR{} tok=2 n0=4"}));
    // The next section's nodes come from a fresh pool.
    EXPECT_EQ(g.listings[1], (Lines{"List 0,2", "0 CONN n0=1", "1 CHAR{C} n0=2", "2 CHAR{} tok=3"}));
    EXPECT_EQ(g.leftovers, Lines{});
}

TEST(ReaderSections, TokenStartAndPrefixesPerSection)
{
    Generation g = Generate(
        "%TOKENSTART 100\nA X\nB Y\n%START abcdefgh\n%TOKENSTART 50\nC Z\n%START two\n%START ab\nD W\n",
        {"-D", "-V"});
    EXPECT_EQ(g.run.status, 0) << g.run.err;
    // %TOKENSTART holds until it is given again. The first section counts 100 and 101, the second
    // restarts at 50, and D in the last section goes on with 51 because the empty section between
    // them used no number.
    EXPECT_EQ(LinesStarting(g.run.out, "Build: "),
              (Lines{"Build: 100: A\t(null)\t(null)\tX", "Build: 101: B\t(null)\t(null)\tY",
                     "Build: 50: C\t(null)\t(null)\tZ", "Build: 51: D\t(null)\t(null)\tW"}));
    // The empty section named "two" writes nothing.
    EXPECT_EQ(LinesStarting(g.run.out, "LEX:\tCreated"),
              (Lines{"LEX:\tCreated Tdef.h", "LEX:\tCreated abcdedef.h", "LEX:\tCreated abdef.h"}));
    EXPECT_EQ(g.leftovers, Lines{});
}

TEST(ReaderSections, StartWithoutNameFailsAfterTheRunningSection)
{
    Generation g = Generate("A x\n%START\nB y\n", {"-V"});
    EXPECT_EQ(g.run.status, 2);
    EXPECT_TRUE(g.run.err.ends_with(Located("%START requires name\n", 2, 1, "%START"))) << g.run.err;
    // %START closes the section before its own name is checked, so the files for A exist although
    // the run fails. Token B after it is not reached.
    EXPECT_EQ(LinesStarting(g.run.out, "LEX:\tCreated"), Lines{"LEX:\tCreated Tdef.h"});
}

TEST(ReaderDirectives, OptionLinesSwitchTheRun)
{
    struct Case {
        const char* options;  // lines before the token line
        Lines args;
        const char* trace;    // the created-files trace, or "" for no trace at all
    };
    // Options add files to the trace: F the flg.h file, T the txt.h file, while L replaces tab.h
    // by a .LLT file. A later line overrides an earlier one and also the command line, so "%OPTION
    // V" without a value turns off the -V given as an argument.
    const Case cases[] = {
        {"%option v y\n", {}, "LEX:\tCreated abcdedef.h\n\tCreated abcdetab.h\n\n"},
        {"%OPTION VY\n%OPTION FY\n%Option t yes\n", {},
         "LEX:\tCreated abcdedef.h\n\tCreated abcdetab.h\n\tCreated abcdeflg.h\n\tCreated abcdetxt.h\n\n"},
        {"%OPTION V Y\n%OPTION L Y\n", {}, "LEX:\tCreated abcdedef.h\n\tCreated abcde.LLT\n\n"},
        {"%OPTION V\n", {"-V"}, ""},
        {"%OPTION T Y\n%OPTION T N\n", {"-V"}, "LEX:\tCreated abcdedef.h\n\tCreated abcdetab.h\n\n"},
    };
    for (const Case& c : cases) {
        Generation g = Generate(std::string(c.options) + "%OUTPUTPREFIX abcdefgh\nA f t x\n", c.args);
        EXPECT_EQ(g.run.status, 0) << c.options << g.run.err;
        if (*c.trace == '\0') {
            // Being verbose covers the progress lines as well as the created-files trace, so both
            // must be absent.
            EXPECT_EQ(g.run.out.find("LEX:\tcollapse nfa\n"), std::string::npos) << g.run.out;
            EXPECT_EQ(g.run.out.find("Created"), std::string::npos) << g.run.out;
        } else {
            EXPECT_NE(g.run.out.find("LEX:\tcollapse nfa\n"), std::string::npos) << g.run.out;
            EXPECT_NE(g.run.out.find(c.trace), std::string::npos) << c.options << g.run.out;
        }
    }

    // The debugging switch works from inside the file too: no -D is passed, yet the token after
    // the option line is traced and its NFA listed.
    Generation debug = Generate("%OPTION D Y\nA x\n", {});
    EXPECT_EQ(LinesStarting(debug.run.out, "Build: "), Lines{"Build: 1: A\t(null)\t(null)\tx"});
    EXPECT_EQ(debug.listings.size(), 1u);
}

TEST(ReaderDebugging, EndOfFileTraceInTheRecordLog)
{
    Generation g = Generate("A x\n", {"-D"});
    EXPECT_EQ(g.run.status, 0) << g.run.err;
    EXPECT_NE(g.run.out.find("LEX:\tdump nfa list\n"), std::string::npos);
    std::smatch m;
    // Must be an ASSERT, since the captures are read below. The pattern is anchored at the end of
    // the log, so the heap report has to be the last thing written. Group 2 is the free memory in
    // paragraphs and group 3 the same in bytes, at 16 bytes each: 10 paragraphs would have to read
    // 160.
    ASSERT_TRUE(std::regex_search(g.record, m,
                                  std::regex("after FreeAllResources\n\\*\\*\\* heap report \\*\\*\\*\n"
                                             "(.*\n)*free mem=([0-9]+) paras, = ([0-9]+)\n$")))
        << g.record;
    EXPECT_EQ(std::stoll(m[3]), 16 * std::stoll(m[2]));

    // Without debugging mode there is no listing and no trace.
    Generation quiet = Generate("A x\n", {});
    EXPECT_EQ(quiet.record.find("List="), std::string::npos);
    EXPECT_EQ(quiet.record.find("after FreeAllResources"), std::string::npos);
}

// In-process: the settings a definition file leaves behind, and the token
// work files as BuildLexItem writes them.
class ReaderInProcess : public ::testing::Test {
protected:
    // The reader keeps its state in globals that outlive a test, so each test starts from explicit
    // values. Work files and output prefix point into the temporary directory, and the names are
    // StrAssign copies because TearDown() and the tests release them with FreeMem.
    void SetUp() override
    {
        SetEndProgramThrows(true);
        setenv("RECORD", dir.path().c_str(), 1);
        ResetReader();
        ResetNFA();
        ResetNfaStack();
        for (int n = 0; n < 6; ++n)
            workfilename[n] = StrAssign(WorkFile(n).c_str());
        OutputPrefix = StrAssign((dir / "T").c_str());
        // Both are set together: TokenBase is the first number of the run and TokenMax the next
        // one to hand out.
        TokenBase = TokenMax = 1;
        DebuggingMode = Verbose = CreateFlagTab = CreateTextTab = 0;
    }
    void TearDown() override
    {
        ResetReader();
        ResetNFA();
        ResetWorkFiles();
        ResetNfaStack();
        // Pointers are cleared after being freed because they are globals: Build() frees
        // InputFileName before assigning it, and a stale value would be freed a second time in the
        // next test.
        for (char*& name : workfilename) {
            FreeMem(name);
            name = nullptr;
        }
        FreeMem(OutputPrefix);
        OutputPrefix = nullptr;
        FreeMem(InputFileName);
        InputFileName = nullptr;
        RecordReset();
        unsetenv("RECORD");
    }
    std::string WorkFile(int n) { return dir / ("t_w_f_" + std::to_string(n) + ".dat"); }
    // Reads the definition as LexBuild does for a run; the error code, or 0.
    int Build(const std::string& definition)
    {
        WriteFile(dir / "in.lex", definition);
        FreeMem(InputFileName);
        InputFileName = StrAssign((dir / "in.lex").c_str());
        // The level must exist before LexBuild can raise an error. It is popped on the success
        // path alone, since raising an error takes it off already.
        PushBuf();
        try {
            LexBuild();
        } catch (const ErrorJump& e) {
            return e.code;
        }
        PopBuf();
        return 0;
    }
    TempDir dir;
};

TEST_F(ReaderInProcess, OptionSwitchesAndValueForms)
{
    struct Case {
        const char* line;
        short* setting;
        short before, after;
    };
    // In each case the value before differs from the one expected after, so a line that does
    // nothing fails. The value may be a separate word or be joined to the switch letter, and
    // leaving it out means off. When both forms are present the separate word wins: "SN Y" ends
    // with 1.
    const Case cases[] = {
        {"%OPTION C Y", &CaseSensitive, 0, 1},   {"%option c n", &CaseSensitive, 1, 0},
        {"%OPTION D yes", &DebuggingMode, 0, 1}, {"%OPTION FY", &CreateFlagTab, 0, 1},
        {"%OPTION F", &CreateFlagTab, 1, 0},     {"%OPTION LN", &CreateLoadable, 1, 0},
        {"%OPTION l y", &CreateLoadable, 0, 1},  {"%OPTION N Y", &SuppressBanner, 0, 1},
        {"%OPTION S Y", &MakeStatic, 0, 1},      {"%OPTION SN Y", &MakeStatic, 0, 1},
        {"%OPTION T Y", &CreateTextTab, 0, 1},   {"%option v y", &Verbose, 0, 1},
        {"%OPTION VY", &Verbose, 0, 1},          {"%OPTION V", &Verbose, 1, 0},
        {"%Option 'v' \"Y\" ignored", &Verbose, 0, 1},
    };
    for (const Case& c : cases) {
        *c.setting = c.before;
        // Captured and thrown away, as it would otherwise clutter the test output; the setting
        // itself is what counts.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Build(std::string(c.line) + "\n"), 0) << c.line;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(*c.setting, c.after) << c.line;
        *c.setting = 0;
    }
}

TEST_F(ReaderInProcess, NumericAndPrefixDirectives)
{
    // TokenMax has to move along with TokenBase, or the next token would still get the old number.
    // The prefix is cut to five characters, "a.b" is short enough to stay whole, and a directive
    // without a word leaves an empty prefix.
    ASSERT_EQ(Build("%TOKENSTART 100\n%FWIDTH 4\n%OUTPUTPREFIX abcdefgh\n"), 0);
    EXPECT_EQ(TokenBase, 100);
    EXPECT_EQ(TokenMax, 100);
    EXPECT_EQ(FlagStructWidth, 4);
    EXPECT_STREQ(OutputPrefix, "abcde");
    ASSERT_EQ(Build("%outputprefix a.b\n"), 0);
    EXPECT_STREQ(OutputPrefix, "a.b");
    ASSERT_EQ(Build("%OUTPUTPREFIX\n"), 0);
    EXPECT_STREQ(OutputPrefix, "");
}

TEST_F(ReaderInProcess, TokenFilesKeepOneLinePerToken)
{
    // BuildLexItem is called directly, so the section has to be started by hand.
    InitNFA();
    BuildLexItem("A", nullptr, nullptr, "a");
    CreateFlagTab = CreateTextTab = 1;
    BuildLexItem("B", "fb", "tb", "b");
    CreateTextTab = 0;
    BuildLexItem("C", "", nullptr, "c");
    CreateFlagTab = 0;
    // The next free number: the count began at 1 and three tokens were added.
    EXPECT_EQ(TokenMax, 4);
    // Closing comes first so that buffered lines are in the files when they are read.
    CloseTokenFiles();
    EXPECT_EQ(ReadFile(WorkFile(0)), "A\nB\nC\n");
    // A token gets a line in all three files even if its table is off or its field is empty. A was
    // added with both tables off and still has a blank line here, so line n belongs to the n-th
    // token in each file.
    EXPECT_EQ(ReadFile(WorkFile(1)), "\nfb\n\n");
    EXPECT_EQ(ReadFile(WorkFile(2)), "\ntb\n\n");

    // A new section starts its files empty.
    InitNFA();
    CloseTokenFiles();
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(ReadFile(WorkFile(n)), "") << n;
}

TEST_F(ReaderInProcess, UnopenableWorkFileIsCode5)
{
    FreeMem(workfilename[1]);
    // The missing directory makes the open fail. Flag tables are off in this fixture, so the test
    // also shows that work file 1 is opened regardless.
    workfilename[1] = StrAssign((dir / "no-such-dir/t_w_f_1.dat").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Build("A x\n"), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open workfile 1\n");
}

// A token work file that cannot take its lines (here the name file is a
// full device) ends the section with code 3, before the writers could leave
// tokens out of the outputs.
TEST_F(ReaderInProcess, UnwritableWorkFileIsCode3)
{
    FreeMem(workfilename[0]);
    // On Linux this device opens normally and refuses writes with ENOSPC, number 28, so the
    // failure is a write error with code 3 and not the open error with code 5.
    workfilename[0] = StrAssign("/dev/full");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Build("A x\n"), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "can't write workfile 0\nErrno=28: No space left on device\n");
}

}  // namespace
