// The driver run in-process: the settings each switch leaves behind, the
// derived and explicit output prefix, the work-file names and their private
// directory, repeated runs in one process, and every out-of-memory point of
// a run (swept with the fault-injection knob).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fresh_utility.h"
#include "run.h"
#include "generator.h"
#include "driver.h"
#include "options.h"
#include "settings.h"
#include "workfiles.h"
#include "utility.h"
using namespace korvan;

// Standard containers get their memory from failing_new.h, so a test can
// make the n-th request of a run throw std::bad_alloc, as an exhausted
// system would.
#include "failing_new.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
    long newRequests = 0;  // requests for container memory during the run
};

// Runs the driver with scratch TMP, RECORD and current directories; each
// definition file named in the arguments exists there with nothing to build.
class DriverRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        std::filesystem::current_path(cwd.path());
        setenv("TMP", tmp.path().c_str(), 1);
        setenv("RECORD", logs.path().c_str(), 1);
        SetEndProgramThrows(true);
    }
    void TearDown() override
    {
        ScanforgeReset();
        FreshUtility();
        unsetenv("TMP");
        unsetenv("RECORD");
        std::filesystem::current_path(old);
    }

    // failNew: which request for container memory during the run throws
    // std::bad_alloc (0: none).
    Outcome Run(std::vector<std::string> args, const std::string& definition = "# nothing to build\n",
                long failNew = 0)
    {
        for (const auto& a : args)
            if (a.find(".lex") != std::string::npos || a.find(".LEX") != std::string::npos) {
                std::filesystem::path p = cwd.path() + "/" + a;
                std::filesystem::create_directories(p.parent_path());
                WriteFile(p.string(), definition);
            }
        args.insert(args.begin(), "scanforge");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        Outcome o;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        newKnob.Arm(failNew);
        try {
            ScanforgeMain(static_cast<int>(args.size()), argv.data());
        } catch (const ProgramExit& e) {
            o.status = e.status;
        }
        newKnob.Disarm();
        o.newRequests = newKnob.requests;
        o.err = ::testing::internal::GetCapturedStderr();
        o.out = ::testing::internal::GetCapturedStdout();
        return o;
    }

    std::filesystem::path old;
    TempDir cwd, tmp, logs;
};

TEST_F(DriverRun, SwitchesSetTheSettings)
{
    struct Case {
        std::vector<std::string> args;
        std::function<bool()> holds;
        const char* what;
    };
    const Case cases[] = {
        {{"-Cy", "in.lex"}, [] { return CaseSensitive == 1; }, "CaseSensitive 1"},
        {{"-C", "Y", "in.lex"}, [] { return CaseSensitive == 1; }, "CaseSensitive 1"},
        {{"/cYES", "in.lex"}, [] { return CaseSensitive == 1; }, "CaseSensitive 1"},
        {{"-Cy", "-cno", "in.lex"}, [] { return CaseSensitive == 0; }, "CaseSensitive 0"},
        {{"in.lex"}, [] { return TokenBase == 1 && CaseSensitive == 0; }, "defaults"},
        {{"-B0", "in.lex"}, [] { return TokenBase == 1; }, "TokenBase 1"},
        {{"-b", "100", "in.lex"}, [] { return TokenBase == 100; }, "TokenBase 100"},
        {{"-B100", "in.lex"}, [] { return TokenBase == 100; }, "TokenBase 100"},
        {{"-B+7z", "in.lex"}, [] { return TokenBase == 7; }, "TokenBase 7"},
        {{"-Bxyz", "in.lex"}, [] { return TokenBase == 1; }, "TokenBase 1"},
        {{"-W", "12", "in.lex"}, [] { return FlagStructWidth == 12; }, "FlagStructWidth 12"},
        {{"-W7x", "in.lex"}, [] { return FlagStructWidth == 7; }, "FlagStructWidth 7"},
        {{"-D", "in.lex"}, [] { return DebuggingMode == 1; }, "DebuggingMode"},
        {{"-f", "in.lex"}, [] { return CreateFlagTab == 1 && CreateTextTab == 0; }, "CreateFlagTab"},
        {{"/T", "in.lex"}, [] { return CreateTextTab == 1 && CreateFlagTab == 0; }, "CreateTextTab"},
        {{"-Lx", "in.lex"}, [] { return CreateLoadable == 1; }, "CreateLoadable"},
        {{"-s", "in.lex"}, [] { return MakeStatic == 1; }, "MakeStatic"},
        {{"-V", "in.lex"}, [] { return Verbose == 1; }, "Verbose"},
        {{"-N", "in.lex"}, [] { return SuppressBanner == 1; }, "SuppressBanner"},
        {{"-I", "in.lex", "second"},
         [] { return std::string(InputFileName) == "in.lex" && std::string(OutputPrefix) == "second"; },
         "input and prefix"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 0) << shown << o.err;
        EXPECT_TRUE(c.holds()) << shown << "should give " << c.what;
        ScanforgeReset();
        MemReleaseAll();
    }
}

TEST_F(DriverRun, OutputPrefix)
{
    struct Case {
        std::vector<std::string> args;
        std::string prefix, base;
    };
    const Case cases[] = {
        {{"BASIC.LEX"}, "BASIC", "BASIC"},
        {{"LONGNAME.LEX"}, "LONGN", "LONGN"},
        {{"A.B.LEX"}, "A", "A"},
        {{"ab.lex"}, "ab", "ab"},
        {{"C:\\LEX\\BASIC.LEX"}, "C:\\LE", "C:\\LE"},  // no directory on this system
        {{"src/BASIC.LEX"}, "src/BASIC", "BASIC"},
        {{"./basic.lex"}, "./basic", "basic"},
        {{"v1.2/sub/LONGNAME.LEX"}, "v1.2/sub/LONGN", "LONGN"},
        {{"in.lex", "out.h"}, "out", "out"},
        {{"in.lex", "-Oabcdefgh"}, "abcdefgh", "abcdefgh"},
        {{"in.lex", "my.pfx"}, "my", "my"},
        {{"in.lex", "gen.d/tables.h"}, "gen.d/tables", "tables"},
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.args);
        ASSERT_EQ(o.status, 0) << c.args[0] << o.err;
        EXPECT_STREQ(OutputPrefix, c.prefix.c_str()) << c.args.back();
        EXPECT_EQ(FreezeOptions().identifier, c.base) << c.args.back();
        ScanforgeReset();
        MemReleaseAll();
    }
}

TEST_F(DriverRun, WorkFilesLiveInAPrivateDirectoryInsideTmp)
{
    ScanforgeInit();
    std::string dir = std::filesystem::path(workfilename[0]).parent_path().string();
    EXPECT_EQ(std::filesystem::path(dir).parent_path(), std::filesystem::path(tmp.path()));
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(std::string(workfilename[n]), dir + "/t_w_f_" + std::to_string(n) + ".dat");

    // LexWrapup takes the files and the directory away.
    WriteFile(workfilename[3], "spilled");
    LexWrapup();
    EXPECT_FALSE(FileExists(dir));
    EXPECT_TRUE(ListDir(tmp.path()).empty());
}

// The second run in the same process starts from program-start settings.
TEST_F(DriverRun, SecondRunStartsAfresh)
{
    Outcome first = Run({"-V", "-T", "-F", "-B100", "-D", "-L", "-S", "-Cy", "-W9", "-N", "first.lex", "pfx"});
    ASSERT_EQ(first.status, 0) << first.err;
    Outcome second = Run({"second.lex"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "KORVAN Version 2.0\n\nsecond.lex: warning: the definition has no token lines: no file is written\n");
    EXPECT_EQ(second.out, "");
    EXPECT_STREQ(InputFileName, "second.lex");
    EXPECT_STREQ(OutputPrefix, "secon");
    EXPECT_EQ(TokenBase, 1);
    EXPECT_EQ(Verbose + CreateTextTab + CreateFlagTab + DebuggingMode + CreateLoadable + MakeStatic + CaseSensitive +
                  FlagStructWidth + SuppressBanner,
              0);
}

// Every allocation of a run that builds a table may fail: each one ends
// the run with status 1, the heap report in the record log, "Out of memory"
// (after the banner once the build phase has begun), and no work directory
// left behind.
TEST_F(DriverRun, EveryAllocationFailureEndsWithCodeOne)
{
    const std::vector<std::string> args = {"-V", "-T", "-I", "src/in.lex", "-O", "out.x"};
    const std::string definition = "ID name [A-Z]+\nNUM number [0-9]+(\\.[0-9]*)?\n";
    MemFailAt(0);
    Outcome clean = Run(args, definition);
    ASSERT_EQ(clean.status, 0) << clean.err;
    long requests = MemRequestCount();
    ASSERT_GT(requests, 8);
    ScanforgeReset();
    MemReleaseAll();

    for (long n = 1; n <= requests; ++n) {
        SCOPED_TRACE("failing request " + std::to_string(n));
        RecordReset();
        std::filesystem::remove(logs / "record");
        MemFailAt(n);
        Outcome o = Run(args, definition);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_TRUE(o.err == "Out of memory\n" || o.err == "KORVAN Version 2.0\n\nOut of memory\n") << o.err;
        EXPECT_EQ(ReadFile(logs / "record").rfind("*** heap report ***\n", 0), 0u);
        EXPECT_TRUE(ListDir(tmp.path()).empty());
        ScanforgeReset();
        MemReleaseAll();
    }
}

// The same for the standard containers: a std::bad_alloc anywhere in the
// build is the out-of-memory code 1, reported like the module's own.
TEST_F(DriverRun, EveryContainerAllocationFailureEndsWithCodeOne)
{
    const std::vector<std::string> args = {"-T", "-F", "-I", "src/in.lex", "-O", "out.x"};
    const std::string definition = "ID 1 name [A-Z]+\nNUM 2 number [0-9]+(\\.[0-9]*)?\n%START two\nOP 3 op [~+]\n";
    // The first run in a process also makes one-time allocations; count the
    // requests of the second.
    long requests = 0;
    for (int run = 0; run < 2; ++run) {
        Outcome clean = Run(args, definition);
        ASSERT_EQ(clean.status, 0) << clean.err;
        requests = clean.newRequests;
        ScanforgeReset();
        MemReleaseAll();
    }
    ASSERT_GT(requests, 0);

    for (long n = 1; n <= requests; ++n) {
        SCOPED_TRACE("failing request " + std::to_string(n));
        RecordReset();
        std::filesystem::remove(logs / "record");
        Outcome o = Run(args, definition, n);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(o.err, "KORVAN Version 2.0\n\nOut of memory\n");
        EXPECT_EQ(ReadFile(logs / "record").rfind("*** heap report ***\n", 0), 0u);
        EXPECT_TRUE(ListDir(tmp.path()).empty());
        ScanforgeReset();
        MemReleaseAll();
    }
}

}  // namespace
