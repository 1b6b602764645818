// The scanforge command line as a user meets it: the real program with its
// banner, usage text, error messages, exit statuses, Verbose trace and the
// private work-file directory inside TMP.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "run.h"

namespace {

// The Unicode version of the ICU data the generator links, as "15.1".
std::string UnicodeData()
{
    UVersionInfo v;
    u_getUnicodeVersion(v);
    return std::to_string(v[0]) + "." + std::to_string(v[1]);
}

const std::string kBanner = "KORVAN Version 2.0\n\n";
// What a run of the fixture's in.lex, which holds no token line, warns.
const std::string kNothingToBuild = "in.lex: warning: the definition has no token lines: no file is written\n";
const std::string kUsage =
    "\nUsage: scanforge INPUTFILENAME OUTPUTPREFIX [options]\n\n"
    "Options:\n"
    "\t\tV\tVerbose\n"
    "\t\tI\tInput file name (another way to specify it)\n"
    "\t\tO\tOutput Prefix (another way to specify it)\n"
    "\t\tC [Y|N]\tGenerated engine is case sensitive (y/n)\n"
    "\t\tB nnn\tSet token start value (optional. Default=1)\n"
    "\t\tF\tCreate flags table\n"
    "\t\tT\tCreate text table\n"
    "\t\tL\tCreate Loadable Lex table\n"
    "\t\tW\tFlag Table width (chars) for LLT\n"
    "\t\tD\tDebugging On\n"
    "\t\tS\tMake LEX objects static\n"
    "\t\tN\tSuppress banner\n"
    "\n";

// Each test runs scanforge in a scratch directory holding a definition
// file with nothing to build, with TMP and RECORD pointing into it.
class Scanforge : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir / "in.lex", "# nothing to build\n"); }

    RunResult Run(const std::vector<std::string>& args, RunOptions options = {})
    {
        if (options.cwd.empty())
            options.cwd = dir.path();
        options.env.emplace("TMP", dir.path());
        options.env.emplace("RECORD", dir.path());
        return RunProgram(SCANFORGE_PATH, args, options);
    }
    TempDir dir;
};

std::string Show(const std::vector<std::string>& args)
{
    std::string s;
    for (const auto& a : args)
        s += "[" + a + "] ";
    return s;
}

TEST_F(Scanforge, NoArgumentsPrintsBannerAndUsageOnce)
{
    RunResult r = Run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, kBanner + kUsage);
    EXPECT_EQ(r.out, "");
}

TEST_F(Scanforge, CommandLineErrorsPrintBannerAndUsage)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-X", "in.lex"},                 // unknown switch letter
        {"-", "in.lex"},                  // lone dash
        {"in.lex", "/"},                  // lone slash
        {"in.lex", "out", "third"},       // third positional
        {"-I", "in.lex", "second", "x"},  // third name after -I
        {"in.lex", "-Iother.lex"},        // input named twice
        {"-Iin.lex", "-I", "b.lex"},
        {"in.lex", "out", "-Oagain"},     // prefix named twice
        {"-Oa", "-O", "b", "in.lex"},
        {"-Cx", "in.lex"},                // C value neither Y nor N
        {"-C", "", "in.lex"},
        {"in.lex", "-B"},                 // value switches with no value
        {"in.lex", "-C"},
        {"in.lex", "-I"},
        {"in.lex", "-O"},
        {"in.lex", "-W"},
        {"in.lex", "-W-1"},               // negative flag width
        {"in.lex", "-W", "-5"},
        {"in.lex", "-B70000"},            // numbers beyond the 16-bit settings
        {"in.lex", "-B", "-40000"},
        {"in.lex", "-W70000"},
        {"-N", "-Q", "in.lex"},           // N does not silence the usage text
        {"--verbose", "in.lex"},          // only --help and --version are words
        {"--helpme", "in.lex"},
    };
    for (const auto& args : cases) {
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 2) << Show(args);
        EXPECT_EQ(r.err, kBanner + kUsage) << Show(args);
        EXPECT_EQ(r.out, "") << Show(args);
    }
}

TEST_F(Scanforge, BuildPhaseErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-B-3", "in.lex"}, kBanner + "Invalid Token Base -3\n"},
        {{"-b", "-40", "in.lex"}, kBanner + "Invalid Token Base -40\n"},
        {{"-V"}, kBanner + "Input file name required\n"},
        {{"-Oprefix", "-B", "5"}, kBanner + "Input file name required\n"},
        {{"-N", "-B-3", "in.lex"}, "Invalid Token Base -3\n"},
    };
    for (const Case& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << Show(c.args);
        EXPECT_EQ(r.err, c.err) << Show(c.args);
        EXPECT_EQ(r.out, "") << Show(c.args);  // the trace starts only with the build
    }
}

TEST_F(Scanforge, AcceptedCommandLines)
{
    const std::vector<std::vector<std::string>> cases = {
        {"in.lex"},
        {"in.lex", "out.h"},
        {"in.lex", "-Oabcdefgh"},
        {"-I", "in.lex", "second"},
        {"-Iin.lex"},
        {"-Cy", "in.lex"},
        {"-C", "Y", "in.lex"},
        {"/cYES", "in.lex"},
        {"-cn", "in.lex"},
        {"-B0", "in.lex"},
        {"-b", "100", "in.lex"},
        {"-B100", "in.lex"},
        {"-W", "0", "in.lex"},
        {"-w8", "in.lex"},
        {"-Dx", "-f", "/S", "-Lfoo", "in.lex"},
    };
    for (const auto& args : cases) {
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0) << Show(args) << r.err;
        EXPECT_EQ(r.err, kBanner + kNothingToBuild) << Show(args);
        EXPECT_EQ(r.out, "") << Show(args);
    }
}

// --help and --version answer on standard output with status 0 wherever they
// stand, before any switch is read and without building anything.
TEST_F(Scanforge, HelpAndVersionAnswerOnStandardOutput)
{
    WriteFile(dir / "calc.lex", "NUM [0-9]+\n");
    // The second line names the Unicode data that UTF-8 patterns use.
    const std::string help = kBanner + kUsage, version = "KORVAN Version 2.0\nUnicode " + UnicodeData() + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--help"}, help},
        {{"--version"}, version},
        {{"-X", "--help"}, help},  // a bad switch before it is never read
        {{"calc.lex", "-V", "--help"}, help},
        {{"-N", "calc.lex", "--version"}, version},
        {{"--version", "--help"}, version},  // the first of them answers
        {{"--help", "--version"}, help},
    };
    for (const Case& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << Show(c.args);
        EXPECT_EQ(r.out, c.out) << Show(c.args);
        EXPECT_EQ(r.err, "") << Show(c.args);
        EXPECT_FALSE(FileExists(dir / "calcdef.h")) << Show(c.args);
    }
}

// An argument beginning with "/" that names an existing file is a file name;
// anything else beginning with "/" is still a switch.
TEST_F(Scanforge, AbsolutePathOfAnExistingFileIsAFileName)
{
    TempDir src;  // its path begins with "/t" or the like, a switch letter
    WriteFile(src / "lexer.lex", "NUM [0-9]+\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;  // fed to standard input
        int status;
        std::string err;
        std::vector<std::string> outputs;  // where the outputs must appear
    };
    const Case cases[] = {
        {{src / "lexer.lex", "out"}, "", 0, kBanner, {dir / "outdef.h", dir / "outtab.h"}},
        {{src / "lexer.lex"}, "", 0, kBanner, {src / "lexerdef.h", src / "lexertab.h"}},
        // With the text table on, [0-9]+ is the text and the expression is empty.
        {{"-T", src / "lexer.lex", "-O", "txt"}, "", 0,
         kBanner + src / "lexer.lex" +
             ":1:1: warning: token NUM can never be returned: it matches no input but the empty string\n"
             "NUM [0-9]+\n^\n",
         {dir / "txttxt.h"}},
        // Not only regular files: a definition can come through a pipe.
        {{"/dev/stdin", "pipe"}, "NUM [0-9]+\n", 0, kBanner, {dir / "pipedef.h"}},
        // A directory is no input file: /dev reads as the switch D.
        {{"/dev"}, "", 2, kBanner + "Input file name required\n", {}},
        // A path to nothing reads as a switch: /n is N.
        {{"/no-such-file.lex"}, "", 2, "Input file name required\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.args));
        RunOptions options;
        options.input = c.input;
        RunResult r = Run(c.args, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        for (const auto& f : c.outputs)
            EXPECT_TRUE(FileExists(f)) << f;
    }
}

TEST_F(Scanforge, SuppressBannerSilencesTheBuild)
{
    for (const char* n : {"-N", "/n", "-Nx"}) {
        RunResult r = Run({n, "in.lex"});
        EXPECT_EQ(r.status, 0) << n;
        EXPECT_EQ(r.err, kNothingToBuild) << n;
    }
}

TEST_F(Scanforge, VerboseTraceOpensAndClosesTheBuild)
{
    for (const char* v : {"-V", "/v", "-Vx"}) {
        RunResult r = Run({"in.lex", v});
        EXPECT_EQ(r.status, 0) << v;
        const std::string first = "LEX:\tinit\n", last = "LEX:\twrapup\n";
        ASSERT_GE(r.out.size(), first.size() + last.size()) << r.out;
        EXPECT_EQ(r.out.substr(0, first.size()), first) << v << ": " << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << v << ": " << r.out;
        EXPECT_EQ(r.err, kBanner + kNothingToBuild) << v;
    }
}

// A run that records nothing leaves no log behind, wherever RECORD points.
TEST_F(Scanforge, RunWithoutRecordingCreatesNoLog)
{
    RunOptions options;
    options.env["RECORD"] = std::nullopt;
    RunResult r = Run({"-V", "in.lex"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(FileExists(dir / "record"));
}

// Watches one directory for entries created and removed in it.
class DirWatch {
public:
    explicit DirWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK))
    {
        if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_CREATE | IN_DELETE) < 0)
            ADD_FAILURE() << "cannot watch " << path;
    }
    ~DirWatch() { close(fd_); }
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // "+name" for each entry created, "-name" for each removed; a trailing
    // "/" marks a directory.
    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                std::string name = e->len ? e->name : "";
                events.push_back(((e->mask & IN_CREATE) ? "+" : "-") + name + ((e->mask & IN_ISDIR) ? "/" : ""));
                p += sizeof(inotify_event) + e->len;
            }
        }
        return events;
    }

private:
    int fd_;
};

// The run makes one private directory where TMP says (the current directory
// when TMP is unset or empty) and removes it again before it ends.
TEST_F(Scanforge, WorkDirectoryLivesInTmpForOneRun)
{
    TempDir tmp;
    TempDir cwd;
    WriteFile(cwd / "in.lex", "# nothing to build\n");
    struct Case {
        std::optional<std::string> tmpValue;
        std::string watched;  // where the directory must appear
        std::string prefix;   // what its name starts with
    };
    const Case cases[] = {
        {tmp.path(), tmp.path(), "scanforge-"},
        {tmp.path() + "/", tmp.path(), "scanforge-"},
        {std::nullopt, cwd.path(), "scanforge-"},
        {"", cwd.path(), "scanforge-"},
        // A trailing backslash counts as a separator, so nothing is added and
        // the directory's name starts with the value itself.
        {"x\\", cwd.path(), "x\\scanforge-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpValue.value_or("(unset)"));
        DirWatch watch(c.watched);
        RunOptions options;
        options.cwd = cwd.path();
        options.env["TMP"] = c.tmpValue;
        options.env["RECORD"] = dir.path();
        RunResult r = RunProgram(SCANFORGE_PATH, {"in.lex"}, options);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> events = watch.Events();
        ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
        EXPECT_EQ(events[0].rfind("+" + c.prefix, 0), 0u) << events[0];
        EXPECT_EQ(events[0].back(), '/') << events[0];
        EXPECT_EQ(events[1], "-" + events[0].substr(1));
        EXPECT_EQ(ListDir(c.watched), c.watched == cwd.path() ? std::vector<std::string>{"in.lex"}
                                                              : std::vector<std::string>{});
    }
}

// Every file below a directory, as paths relative to it, sorted.
std::vector<std::string> Tree(const std::string& root)
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Output files carry the whole prefix, directory included; the C
// identifiers inside carry only its base name.
TEST_F(Scanforge, OutputsAreNamedByThePrefix)
{
    struct Case {
        std::vector<std::string> args;
        std::string input, prefix, base;
    };
    const Case cases[] = {
        {{"BASIC.LEX"}, "BASIC.LEX", "BASIC", "BASIC"},
        {{"LONGNAME.LEX"}, "LONGNAME.LEX", "LONGN", "LONGN"},
        {{"A.B.LEX"}, "A.B.LEX", "A", "A"},
        {{"src/BASIC.LEX"}, "src/BASIC.LEX", "src/BASIC", "BASIC"},
        {{"./calc.lex"}, "calc.lex", "./calc", "calc"},
        {{"v1.2/LONGNAME.LEX"}, "v1.2/LONGNAME.LEX", "v1.2/LONGN", "LONGN"},
        {{"in.lex", "out.h"}, "in.lex", "out", "out"},
        {{"in.lex", "-Oabcdefgh"}, "in.lex", "abcdefgh", "abcdefgh"},
        {{"-I", "in.lex", "gen.d/tables.h"}, "in.lex", "gen.d/tables", "tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.args));
        TempDir work;
        std::filesystem::create_directories(std::filesystem::path(work / c.input).parent_path());
        std::filesystem::create_directories(std::filesystem::path(work / c.prefix).parent_path());
        WriteFile(work / c.input, "NUM [0-9]+\n");
        std::vector<std::string> args = c.args;
        args.push_back("-V");
        RunOptions options;
        options.cwd = work.path();
        RunResult r = Run(args, options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("LEX:\tCreated " + c.prefix + "def.h\n\tCreated " + c.prefix + "tab.h\n"),
                  std::string::npos)
            << r.out;
        std::string def = std::filesystem::path(c.prefix + "def.h").lexically_normal().string();
        std::string tab = std::filesystem::path(c.prefix + "tab.h").lexically_normal().string();
        std::vector<std::string> want = {c.input, def, tab};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Tree(work.path()), want);
        EXPECT_NE(ReadFile(work / tab).find("LEXOBJECT " + c.base + "Object"), std::string::npos);
        EXPECT_NE(ReadFile(work / def).find("TK_" + c.base + "_START_TOKEN"), std::string::npos);
    }
    // A derived prefix whose base name makes no C identifier is refused
    // before anything is written: C:\LEX\BASIC.LEX derives C:\LE.
    TempDir work;
    WriteFile(work / "C:\\LEX\\BASIC.LEX", "NUM [0-9]+\n");
    RunOptions options;
    options.cwd = work.path();
    RunResult r = Run({"C:\\LEX\\BASIC.LEX"}, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, kBanner + "Output prefix C:\\LE does not make C identifiers\n");
    EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"C:\\LEX\\BASIC.LEX"});
}

// However a run ends, its work directory is gone afterwards: after a
// failing open of the input, and after an error in the middle of a section
// whose work files were already written.
TEST_F(Scanforge, ErrorsLeaveNoWorkFiles)
{
    WriteFile(dir / "bad.lex", "A a\nB (b\nC c\n");
    std::filesystem::create_directory(dir / "dir.lex");
    std::filesystem::create_symlink("/proc/self/mem", dir / "mem.lex");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"missing.lex"}, 5, kBanner + "Can't open input file missing.lex\n"},
        {{"dir.lex"}, 5, kBanner + "Can't open input file dir.lex\n"},
        // Reading a process's own memory at offset 0 fails: a read error,
        // not an empty definition.
        {{"mem.lex"}, 5, kBanner + "Can't read input file mem.lex\nErrno=5: Input/output error\n"},
        {{"bad.lex"}, 2, kBanner + "unmatched '('\nbad.lex:2:3: error: unmatched '('\nB (b\n  ^\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.args));
        TempDir tmp;
        RunOptions options;
        options.env["TMP"] = tmp.path();
        RunResult r = Run(c.args, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(ListDir(tmp.path()).empty());
    }
}

TEST_F(Scanforge, UnusableTmpIsAWorkFileError)
{
    RunOptions options;
    options.env["TMP"] = dir / "no-such-dir";
    RunResult r = Run({"in.lex"}, options);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, kBanner + "can't open workfile 0\n");
}

}  // namespace
