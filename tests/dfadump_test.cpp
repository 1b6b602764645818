// Debugging mode's DFA counts and listing in the record log, and the
// character names the listing uses.
#include <gtest/gtest.h>

#include <string>

#include "dfadump.h"
#include "run.h"

namespace {

// Runs scanforge in `dir` with the record log there and returns the log.
std::string RecordLog(const TempDir& dir, const std::string& definition)
{
    WriteFile(dir / "def.lex", definition);
    RunOptions options;
    options.cwd = dir.path();
    options.env["RECORD"] = dir.path();
    RunResult r = RunProgram(SCANFORGE_PATH, {"def.lex", "K"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    return FileExists(dir / "record") ? ReadFile(dir / "record") : std::string();
}

// Debugging mode is switched on after the token lines, so only the section
// end sees it. Identities are the states' spill references.
TEST(DumpDfaList, CountsAndListingOfEachState)
{
    TempDir dir;
    std::string log = RecordLog(dir, "BOL $A\nEOL B$\n%OPTION D Y\n");
    EXPECT_NE(log.find("number of dfa's: 3\nloopctr: 4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nDFA list\n"
                       "DFA 0x1: tk=000 L:0 R:0\ttab=1\tA:0x2  B:0x3  \n\n"
                       "DFA 0x2: tk=001 L:1 R:0\ttab=0\t\n\n"
                       "DFA 0x3: tk=002 L:0 R:1\ttab=0\t\n\n"
                       "\n"),
              std::string::npos)
        << log;
}

TEST(DumpDfaList, SixthTransitionStartsAContinuationLine)
{
    TempDir dir;
    std::string log = RecordLog(dir, "T [A-G]\n%OPTION D Y\n");
    EXPECT_NE(log.find("DFA 0x1: tk=000 L:0 R:0\ttab=1\tA:0x2  B:0x2  C:0x2  D:0x2  E:0x2  \n" +
                       std::string(32, ' ') + "F:0x2  G:0x2  \n\n"
                       "DFA 0x2: tk=001 L:0 R:0\ttab=0\t\n\n\n"),
              std::string::npos)
        << log;
}

TEST(DumpDfaList, NothingIsRecordedOutsideDebuggingMode)
{
    TempDir dir;
    EXPECT_EQ(RecordLog(dir, "T [A-G]\n"), "");
    EXPECT_FALSE(FileExists(dir / "record"));
}

TEST(CharName, ControlBlankAndHighCodesInAngleBrackets)
{
    const std::pair<int, std::string> cases[] = {
        {0, "<0>"}, {10, "<10>"}, {32, "<32>"}, {33, "!"}, {65, "A"}, {127, "\x7f"}, {128, "<128>"}, {255, "<255>"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(CharName(code), name) << "code " << code;
}

}  // namespace
