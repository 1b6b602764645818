// The token definitions header and the static table header, byte for byte, as
// scanforge writes them for definitions worked out by hand; names and prefixes
// of any length; the writers' open failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run.h"

namespace {

RunResult Scanforge(const TempDir& dir, const std::string& definition, const std::vector<std::string>& args)
{
    WriteFile(dir / "def.lex", definition);
    std::vector<std::string> all = {"def.lex"};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options;
    options.cwd = dir.path();
    return RunProgram(SCANFORGE_PATH, all, options);
}

const std::string box =
    "\n/*****************************************\n"
    " ** KORVAN version 2.0                  **\n"
    " *****************************************\n"
    " *****************************************/\n\n";

const std::string tableIntro = box + "\n#ifndef KORVAN_DONE\n\n\t#include \"KORVAN.H\"\n\n#endif\n\n" +
                               "\n/* type,start,end,size */\n\n";

// ID is the identifier, IF the keyword defined after it. States: 1 start;
// 2 reached on every letter but I; 3 on I (an identifier that may become IF);
// 4 on IF. Processing order (last created first): 1, 3, 4, 2, which is the
// order of the groups.
TEST(StaticTable, KeywordBesideIdentifierByteForByte)
{
    TempDir dir;
    RunResult r = Scanforge(dir, "ID [A-Z][A-Z0-9]*\nIF IF\n", {"K"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "Kdef.h"), box +
                                            "#define ID                                       1\n"
                                            "#define IF                                       2\n"
                                            "\n#if !defined(TK_K_START_TOKEN)\n\n"
                                            "\t#define TK_K_START_TOKEN\t1\n"
                                            "\t#define TK_K_MAX_TOKEN\t2\n"
                                            "\n#endif\n\n");
    EXPECT_EQ(ReadFile(dir / "Ktab.h"),
              tableIntro +
                  "short K_tab[]\t= {\t1,"
                  "\n\t/* 1 */\t\t\t    3,     0,    90,     8,"
                  "\n\t\t   65,     2,    73,     3,    74,     2,    91,     0, \n"
                  "\n\t/* 13 */\t\t\t    3,     0,    90,    12,"
                  "\n\t\t   48,     2,    58,     0,    65,     2,    70,     4, "
                  "\n\t\t   71,     2,    91,     0, \n"
                  "\n\t/* 29 */\t\t\t    3,     0,    90,     8,"
                  "\n\t\t   48,     2,    58,     0,    65,     2,    91,     0, \n"
                  "\n\t/* 41 */\t\t\t    3,     0,    90,     8,"
                  "\n\t\t   48,     2,    58,     0,    65,     2,    91,     0, \n"
                  "0 };\n\n"
                  "LEXNODE KTable[] = {\n"
                  "{\t0,0,0,0\t},\t/* zero dfa - invalid */\n"
                  "{\t0                   ,\t0,\t0,\t     1\t},\t/* 1 */\n"
                  "{\tID                  ,\t0,\t0,\t    41\t},\t/* 2 */\n"
                  "{\tID                  ,\t0,\t0,\t    13\t},\t/* 3 */\n"
                  "{\tIF                  ,\t0,\t0,\t    29\t},\t/* 4 */\n"
                  "{\t0,0,0,0\t} };\n\n"
                  "/* 6 nodes, 140 bytes total table size */\n\n"
                  "LEXOBJECT KObject = {\tKTable,K_tab,1,1,0\t};\n\n");
}

// Anchored tokens with token base 100, static objects and a case-sensitive
// table: states 2 and 3 have no transitions; names come from records 1 and 2.
TEST(StaticTable, AnchorsTokenBaseStaticAndStatesWithoutTransitions)
{
    TempDir dir;
    RunResult r = Scanforge(dir, "BOL $A\nEOL B$\n", {"K", "-B100", "-S", "-CY"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "Kdef.h"), box +
                                            "#define BOL                                      100\n"
                                            "#define EOL                                      101\n"
                                            "\n#if !defined(TK_K_START_TOKEN)\n\n"
                                            "\t#define TK_K_START_TOKEN\t100\n"
                                            "\t#define TK_K_MAX_TOKEN\t101\n"
                                            "\n#endif\n\n");
    EXPECT_EQ(ReadFile(dir / "Ktab.h"), tableIntro +
                                            "static short K_tab[]\t= {\t1,"
                                            "\n\t/* 1 */\t\t\t    1,    65,    66,     2,"
                                            "\n\t\t    2,     3, \n"
                                            "0 };\n\n"
                                            "static LEXNODE KTable[] = {\n"
                                            "{\t0,0,0,0\t},\t/* zero dfa - invalid */\n"
                                            "{\t0                   ,\t0,\t0,\t     1\t},\t/* 1 */\n"
                                            "{\tBOL                 ,\t1,\t0,\t     0\t},\t/* 2 */\n"
                                            "{\tEOL                 ,\t0,\t1,\t     0\t},\t/* 3 */\n"
                                            "{\t0,0,0,0\t} };\n\n"
                                            "/* 5 nodes, 42 bytes total table size */\n\n"
                                            "static LEXOBJECT KObject = {\tKTable,K_tab,1,100,1\t};\n\n");
}

// A section where no state has a transition (the only token matches the
// empty string, which the start state never accepts).
TEST(StaticTable, NoTransitionsAtAll)
{
    TempDir dir;
    RunResult r = Scanforge(dir, "NOTHING ()\n", {"K"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "Ktab.h"), tableIntro +
                                            "short K_tab[]\t= {\t1,0 };\n\n"
                                            "LEXNODE KTable[] = {\n"
                                            "{\t0,0,0,0\t},\t/* zero dfa - invalid */\n"
                                            "{\t0                   ,\t0,\t0,\t     0\t},\t/* 1 */\n"
                                            "{\t0,0,0,0\t} };\n\n"
                                            "/* 3 nodes, 18 bytes total table size */\n\n"
                                            "LEXOBJECT KObject = {\tKTable,K_tab,1,1,0\t};\n\n");
}

// A prefix with no name of its own, empty or a directory alone, names the
// files and the identifiers "Lex" (inside that directory).
TEST(StaticTable, EmptyPrefixBecomesLex)
{
    struct Case {
        std::string definition, prefixArg, dir;
    };
    const Case cases[] = {
        {"%OUTPUTPREFIX\nA A\n", "K", ""},
        {"A A\n", "sub/", "sub"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir / "sub");
        RunResult r = Scanforge(dir, c.definition, {c.prefixArg});
        ASSERT_EQ(r.status, 0) << c.prefixArg << r.err;
        std::string out = c.dir.empty() ? dir.path() : dir / c.dir;
        std::vector<std::string> files = ListDir(out);
        std::erase_if(files, [](const std::string& f) { return f == "def.lex" || f == "sub"; });
        EXPECT_EQ(files, (std::vector<std::string>{"Lexdef.h", "Lextab.h"})) << c.prefixArg;
        std::string tab = ReadFile(out + "/Lextab.h");
        EXPECT_NE(tab.find("short Lex_tab[]"), std::string::npos) << c.prefixArg;
        EXPECT_NE(tab.find("LEXOBJECT LexObject = {\tLexTable,Lex_tab,1,1,0\t};"), std::string::npos)
            << c.prefixArg;
        EXPECT_NE(ReadFile(out + "/Lexdef.h").find("\t#define TK_Lex_START_TOKEN\t1\n"), std::string::npos)
            << c.prefixArg;
    }
}

// File names use the whole prefix, directory included; identifiers only its
// last part. The prefix has no length limit; names wider than their columns
// are written whole.
TEST(StaticTable, LongNamesAndPrefixesWithADirectory)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    std::string prefix = "out/" + std::string(90, 'P');
    std::string name = std::string(78, 'N');
    RunResult r = Scanforge(dir, name + " A\nB B\n", {"-O" + prefix});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string def = ReadFile(dir / (prefix + "def.h"));
    std::string tab = ReadFile(dir / (prefix + "tab.h"));
    std::string id(90, 'P');
    EXPECT_NE(def.find("#define " + name + " 1\n#define B                                        2\n"),
              std::string::npos);
    EXPECT_NE(def.find("#if !defined(TK_" + id + "_START_TOKEN)"), std::string::npos);
    EXPECT_NE(tab.find("{\t" + name + ",\t0,\t0,\t     0\t},\t/* 2 */\n"), std::string::npos);
    EXPECT_NE(tab.find("{\tB                   ,\t0,\t0,\t     0\t},\t/* 3 */\n"), std::string::npos);
    EXPECT_NE(tab.find("LEXOBJECT " + id + "Object = {\t" + id + "Table," + id + "_tab,1,1,0\t};"),
              std::string::npos);
}

// Outputs are written under a temporary name first: one whose final name is
// as long as a file name may be (255 bytes) is still written.
TEST(StaticTable, OutputNamesAtTheLengthLimit)
{
    TempDir dir;
    std::string prefix(250, 'P');
    RunResult r = Scanforge(dir, "A A\n", {"-O" + prefix});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{prefix + "def.h", prefix + "tab.h", "def.lex"}));
}

TEST(StaticTable, UnopenableOutputsEndWithCode3)
{
    TempDir dir;
    RunResult r = Scanforge(dir, "A A\n", {"nodir/X"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "KORVAN Version 2.0\n\nCan't open outfile nodir/Xdef.h\nErrno=2: No such file or directory\n");

    std::filesystem::create_directory(dir / "Xtab.h");
    r = Scanforge(dir, "A A\n", {"X"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "KORVAN Version 2.0\n\nCan't open outfile Xtab.h\nErrno=21: Is a directory\n");
    // The section failed: the def.h it had completed goes with it.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"Xtab.h", "def.lex"}));
}

// Runs scanforge in a file system of its own (a tmpfs of `kilobytes`, of
// which `filled` are taken before the run), with its outputs there and its
// work files outside; the status, the messages, and the entries the run left
// in that file system on the standard output. Null when this machine lets
// no unprivileged mount happen.
std::optional<RunResult> ScanforgeOnSmallDisk(const TempDir& dir, const std::string& definition,
                                              const std::vector<std::string>& args, int kilobytes, int filled)
{
    if (RunProgram("/usr/bin/unshare", {"-r", "-m", "true"}).status != 0)
        return std::nullopt;
    WriteFile(dir / "def.lex", definition);
    std::filesystem::create_directory(dir / "out");
    std::string command = "mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k none out || exit 99; " +
                          "head -c " + std::to_string(filled * 1024) + " /dev/zero > out/fill; cd out; TMP=.. '" +
                          SCANFORGE_PATH + "' ../def.lex";
    for (const std::string& a : args)
        command += " " + a;
    command += "; s=$?; ls -A; exit $s";
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = RunProgram("/usr/bin/unshare", {"-r", "-m", "/bin/sh", "-c", command}, options);
    if (r.status == 99)
        return std::nullopt;
    return r;
}

// A write that fails (a full disk, met by each output in turn) ends the run
// with code 3, and the section leaves none of its outputs behind: neither
// the one that failed nor those it had completed, nor a temporary name.
TEST(StaticTable, FullDiskLeavesNoOutputOfTheSection)
{
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int kilobytes, filled;  // each file takes at least one 4 KiB page
    };
    const Case cases[] = {
        {"Xdef.h", {"X"}, 4, 4},
        {"Xtab.h", {"X"}, 4, 0},
        {"Xtxt.h", {"X", "-T"}, 8, 0},
        {"Xflg.h", {"X", "-F"}, 8, 0},
        {"X.LLT", {"X", "-L", "-T"}, 4, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::optional<RunResult> r = ScanforgeOnSmallDisk(dir, "A 1 Z A\n", c.args, c.kilobytes, c.filled);
        if (!r)
            GTEST_SKIP() << "no unprivileged tmpfs mount on this machine";
        EXPECT_EQ(r->status, 3) << c.file;
        EXPECT_EQ(r->err, std::string("KORVAN Version 2.0\n\nCan't write outfile ") + c.file +
                              "\nErrno=28: No space left on device\n")
            << c.file;
        EXPECT_EQ(r->out, "fill\n") << c.file;
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"def.lex", "out"})) << c.file;  // no work directory
    }
}

// Each section writes its own pair of headers; the second section's numbers
// continue after the first's and its names start again at name record 1.
TEST(StaticTable, SecondSectionContinuesTheNumbers)
{
    TempDir dir;
    RunResult r = Scanforge(dir, "A A\nB B\n%START S\nC C\n", {"F"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "Sdef.h").find("#define C                                        3\n"),
              std::string::npos);
    std::string tab = ReadFile(dir / "Stab.h");
    EXPECT_NE(tab.find("{\tC                   ,\t0,\t0,\t     0\t},\t/* 2 */\n"), std::string::npos);
    EXPECT_NE(tab.find("LEXOBJECT SObject = {\tSTable,S_tab,1,3,0\t};"), std::string::npos);
    EXPECT_NE(ReadFile(dir / "Ftab.h").find("{\tB                   ,"), std::string::npos);
}

}  // namespace
