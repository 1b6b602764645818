// However a run of scanforge ends (a signal at any moment, an address-space
// limit at any level, a standard output that cannot be written) it leaves no
// work directory, no temporary name and no section with only some of its
// outputs; every status but 0 comes with its message.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

namespace {

// The sanitizers reserve more address space than any limit allows, so the
// address-limit sweep is left to the plain builds; ThreadSanitizer delivers a
// signal only at points of its own choosing, so the signal timing is too.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = kThreadSanitizer;
#endif
#else
constexpr bool kSanitized = kThreadSanitizer;
#endif

const std::string kBanner = "KORVAN Version 2.0\n\n";

// Twelve sections S0 .. S11 of 400 words each: long enough a run that a
// signal can land in any of its stages.
std::string ManySections()
{
    std::string d;
    for (int s = 0; s < 12; ++s) {
        if (s != 0)
            d += "%START S" + std::to_string(s) + "\n";
        for (int i = 0; i < 400; ++i)
            d += "T" + std::to_string(s) + "_" + std::to_string(i) + " W" + std::to_string(i) +
                 std::string(static_cast<size_t>(i % 7), 'Q') + "[A-Z]*\n";
    }
    return d;
}

// Every entry of the run's directory but the definition, with its contents.
std::map<std::string, std::string> Entries(const TempDir& dir)
{
    std::map<std::string, std::string> entries;
    for (const std::string& name : ListDir(dir.path()))
        if (name != "def.lex")
            entries[name] = ReadFile(dir / name);
    return entries;
}

// What an interrupted run may leave: complete outputs of whole sections, each
// as the uninterrupted run wrote it (plus `extra` names such as the record
// log). Returns the number of outputs left.
size_t CheckLeftovers(const std::map<std::string, std::string>& left,
                      const std::map<std::string, std::string>& finished, const std::set<std::string>& extra,
                      const std::string& what)
{
    size_t outputs = 0;
    std::set<std::string> sections;
    for (const auto& [name, content] : left) {
        if (extra.count(name))
            continue;
        auto it = finished.find(name);
        if (it == finished.end()) {
            ADD_FAILURE() << what << ": left " << name;
            continue;
        }
        EXPECT_EQ(content, it->second) << what << ": " << name << " is not complete";
        ++outputs;
        sections.insert(name.substr(0, name.size() - 5));  // Sndef.h / Sntab.h
    }
    for (const std::string& s : sections)
        EXPECT_TRUE(left.count(s + "def.h") && left.count(s + "tab.h")) << what << ": section " << s << " is partial";
    return outputs;
}

// Starts scanforge in `dir` with the default action for every signal (or
// with `sig` ignored, as nohup starts a program), its streams into the bit
// bucket; sends it `sig` after `delay`; returns the wait status.
int RunAndSignal(const TempDir& dir, int sig, std::chrono::microseconds delay, bool ignored = false)
{
    pid_t pid = fork();
    if (pid == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            signal(s, ignored && s == sig ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.path().c_str()) != 0)
            _exit(126);
        execl(SCANFORGE_PATH, SCANFORGE_PATH, "def.lex", "S0", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(delay);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(RunEnd, ASignalAtAnyMomentLeavesOnlyFinishedSections)
{
    if (kThreadSanitizer)
        GTEST_SKIP() << "the signal must land at the moment the test chooses";
    const std::string definition = ManySections();
    TempDir reference;
    WriteFile(reference / "def.lex", definition);
    RunOptions here;
    here.cwd = reference.path();
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram(SCANFORGE_PATH, {"def.lex", "S0"}, here).status, 0);
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::map<std::string, std::string> finished = Entries(reference);
    ASSERT_EQ(finished.size(), 24u);

    int interruptedWithOutputs = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        int killed = 0;
        for (int k = 0; k <= 12; ++k) {
            std::string what = std::string(strsignal(sig)) + " after " + std::to_string(k) + "/10 of a run";
            TempDir dir;
            WriteFile(dir / "def.lex", definition);
            int status = RunAndSignal(dir, sig, took * k / 10);
            std::map<std::string, std::string> left = Entries(dir);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << what;
                EXPECT_EQ(left, finished) << what;
                continue;
            }
            ASSERT_TRUE(WIFSIGNALED(status)) << what;
            EXPECT_EQ(WTERMSIG(status), sig) << what;  // the usual end for that signal
            ++killed;
            if (CheckLeftovers(left, finished, {}, what) != 0)
                ++interruptedWithOutputs;
        }
        EXPECT_GT(killed, 0) << strsignal(sig);
    }
    // Some signals landed while sections were being written.
    EXPECT_GT(interruptedWithOutputs, 0);

    // A signal the run was started with ignored stays ignored.
    TempDir dir;
    WriteFile(dir / "def.lex", definition);
    int status = RunAndSignal(dir, SIGHUP, took / 4, true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Entries(dir), finished);
}

// Runs scanforge with an address-space limit of `kilobytes`.
RunResult RunLimited(const TempDir& dir, long kilobytes)
{
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = std::nullopt;
    options.env["RECORD"] = std::nullopt;
    return RunProgram("/bin/sh",
                      {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec '" SCANFORGE_PATH "' def.lex S0"},
                      options);
}


// Below the limit a run needs, every level ends with code 1 and its
// message, never with an abort, and takes its work directory away.
TEST(RunEnd, OutOfMemoryAtAnyLevelEndsWithCode1AndItsMessage)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
    // A section of words, then one of 1024 states.
    std::string definition = "ID [A-Z][A-Z0-9]*\nNUM [0-9]+\n%START S1\nT [AB]*A";
    for (int i = 0; i < 9; ++i)
        definition += "[AB]";
    definition += "\n";
    TempDir reference;
    WriteFile(reference / "def.lex", definition);
    // The smallest limit (in 16 KiB steps) at which the run succeeds.
    long low = 1024, high = 1 << 22;
    ASSERT_EQ(RunLimited(reference, high).status, 0);
    while (high - low > 16) {
        long mid = (low + high) / 2;
        TempDir probe;
        WriteFile(probe / "def.lex", definition);
        (RunLimited(probe, mid).status == 0 ? high : low) = mid;
    }
    const std::map<std::string, std::string> finished = Entries(reference);

    int outOfMemory = 0;
    for (long limit = high; limit > high - 4096 && limit > 0; limit -= 16) {
        std::string what = "ulimit -v " + std::to_string(limit);
        TempDir dir;
        WriteFile(dir / "def.lex", definition);
        RunResult r = RunLimited(dir, limit);
        if (r.err.rfind(kBanner, 0) != 0 && r.status == 127)
            continue;  // the program could not even be loaded
        std::map<std::string, std::string> left = Entries(dir);
        if (r.status == 0) {
            EXPECT_EQ(left, finished) << what;
            continue;
        }
        ++outOfMemory;
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        // Before the banner (reading the command line) or after it.
        EXPECT_TRUE(r.err == "Out of memory\n" || r.err == kBanner + "Out of memory\n") << what << "\n" << r.err;
        // The heap report goes into the record log, as on every out-of-memory end.
        CheckLeftovers(left, finished, {"record"}, what);
    }
    EXPECT_GT(outOfMemory, 0);
}

// Standard output that cannot take the trace makes a finished run fail.
TEST(RunEnd, UnwritableStandardOutputIsReported)
{
    TempDir dir;
    WriteFile(dir / "def.lex", "A A\n");
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = RunProgram("/bin/sh", {"-c", "exec '" SCANFORGE_PATH "' -V def.lex K >/dev/full"}, options);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, kBanner + "Can't write standard output\nErrno=28: No space left on device\n");
    r = RunProgram("/bin/sh", {"-c", "exec '" SCANFORGE_PATH "' >/dev/full"}, options);
    EXPECT_EQ(r.status, 2);  // the usage text goes to the standard error stream
}

}  // namespace
