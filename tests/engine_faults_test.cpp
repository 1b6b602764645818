// Every allocation the engine makes, failed in turn: the failing call reports
// -3 (or null) with lexerror 1, leaves nothing allocated and the stream as it
// was, so that repeating the call carries on exactly as without the failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KORVAN.H"
#include "handtable.h"
#include "internal.h"
#include "run.h"
#include "utility.h"
using namespace korvan;
using namespace korvan::engine;

namespace {

// One run of a scenario with the n-th allocation failing (n = 0: none).
// Every engine call goes through Call/CallText, which spots the injected
// failure and repeats the call; Open does the same for the calls that open
// something, which must give back every block they took. (Other calls may
// keep input they buffered before the failure; the stream holds it and
// frees it when it closes.)
class FaultRun {
public:
    explicit FaultRun(long failAt) : failAt_(failAt) { MemFailAt(failAt); }
    ~FaultRun() { MemFailAt(0); }

    template <class F>
    short Call(F f, bool opening = false)
    {
        size_t blocks = MemBlockCount();
        lexerror = 0;
        short r = f();
        if (r == -3 && lexerror == 1) {
            Failed(opening ? blocks : MemBlockCount());
            r = f();
        }
        return r;
    }

    template <class F>
    short Open(F f)
    {
        return Call(f, true);
    }

    template <class F>
    auto CallText(F f)
    {
        lexerror = 0;
        auto p = f();
        if (p == nullptr && lexerror == 1) {
            Failed(MemBlockCount());
            p = f();
        }
        return p;
    }

    // True when the injected failure happened during the run.
    bool Fired() const { return failAt_ != 0 && MemRequestCount() >= failAt_; }
    int failures = 0;

private:
    void Failed(size_t blocks)
    {
        ++failures;
        EXPECT_TRUE(Fired()) << "lexerror 1 without an injected failure";
        EXPECT_EQ(MemBlockCount(), blocks) << "a failed opening call kept memory (failing allocation " << failAt_ << ")";
    }
    long failAt_;
};

// The transcript of a scenario: what the calls returned, in order.
using Transcript = std::vector<std::string>;

// Runs the scenario fault-free, then once for every allocation it makes
// with that allocation failing; each run must give the fault-free
// transcript and end with the memory it started with.
template <class Scenario>
void SweepAllocations(Scenario scenario)
{
    Transcript reference;
    {
        FaultRun clean(0);
        scenario(clean, reference);
    }
    ASSERT_FALSE(reference.empty());
    for (long n = 1;; ++n) {
        size_t blocks = MemBlockCount();
        Transcript got;
        bool fired;
        {
            FaultRun run(n);
            scenario(run, got);
            fired = run.Fired();
            if (fired) {
                EXPECT_EQ(run.failures, 1) << "allocation " << n << " failed silently";
            }
        }
        EXPECT_EQ(got, reference) << "failing allocation " << n;
        EXPECT_EQ(MemBlockCount(), blocks) << "failing allocation " << n;
        if (!fired || ::testing::Test::HasFailure())
            break;
    }
}

std::string Text(const char* p)
{
    return p == nullptr ? "<null>" : p;
}

// Pulls every token of a stream, with its text and line information.
void PullAll(FaultRun& run, short s, Transcript& out)
{
    for (int guard = 0; guard < 10000; ++guard) {
        short t = run.Call([&] { return ThisToken(s); });
        out.push_back(std::to_string(t));
        if (t == -1 || t == -3)
            return;
        if (t == 0) {
            out.push_back("char " + std::to_string(run.Call([&] { return AdvanceChar(s); })));
            continue;
        }
        out.push_back(Text(run.CallText([&] { return ThisTokenText(s); })));
        out.push_back(Text(run.CallText([&] { return NextTokenText(s); })));
        LEXLINEINFO* info = run.CallText([&] { return LexLineInfo(s); });
        if (info != nullptr)
            out.push_back(std::to_string(info->Line) + ":" + std::to_string(info->Column) + " " + Text(info->LineText) +
                          " " + Text(info->FileName));
        if (t == 1 && s % 2 == 0)
            run.Call([&] { return AdvanceChar(s); });  // also step over single characters now and then
        else
            run.Call([&] { return AdvanceToken(s); });
    }
    ADD_FAILURE() << "stream never ended";
}

std::string LongText()
{
    std::string text;
    for (int k = 0; k < 40; ++k)
        text += "STEP abc 12 ==\t\n";
    text += std::string(300, 'Q') + " =" + "\n#;";
    return text;
}

class EngineFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slot tables exist before the sweeps, so that every block a
        // failed call could keep is one it had to give back.
        short s = LexInputString(SmallObject(), "A");
        short f = LexInputFile(SmallObject(), "/dev/null");
        ASSERT_GT(s, 0);
        ASSERT_GT(f, 0);
        LexCloseStream(s);
        LexCloseStream(f);
    }
};

}  // namespace

TEST_F(EngineFaults, StringStreamWithSubmittedText)
{
    SweepAllocations([](FaultRun& run, Transcript& out) {
        const std::string text = LongText();
        short s = run.Open([&] { return LexInputString(SmallObject(), text.c_str()); });
        out.push_back("open " + std::to_string(s > 0));
        out.push_back(std::to_string(run.Call([&] { return LexSubmitString(s, std::string(200, 'Z').c_str(), 0); })));
        PullAll(run, s, out);
        out.push_back(std::to_string(run.Call([&] { return LexSubmitString(s, "A B\n", 2); })));
        out.push_back(std::to_string(run.Call([&] { return LexSubmitString(s, "CC ", 1); })));
        PullAll(run, s, out);
        out.push_back(std::to_string(LexCloseStream(s)));
    });
}

TEST_F(EngineFaults, FileStreamWithANestedFile)
{
    TempDir dir;
    WriteFile(dir / "outer", "A INC\n" + LongText());
    WriteFile(dir / "inner", LongText());
    SweepAllocations([&](FaultRun& run, Transcript& out) {
        short s = run.Open([&] { return LexInputFile(SmallObject(), (dir / "outer").c_str()); });
        out.push_back("open " + std::to_string(s > 0));
        out.push_back(std::to_string(run.Call([&] { return ThisToken(s); })));
        out.push_back(std::to_string(run.Call([&] { return AdvanceToken(s); })));
        out.push_back(std::to_string(run.Call([&] { return AdvanceToken(s); })));
        out.push_back(std::to_string(run.Open([&] { return LexPushFile(s, (dir / "inner").c_str()); })));
        run.Call([&] { return AdvanceToken(s); });
        PullAll(run, s, out);  // the inner file
        run.Call([&] { return AdvanceToken(s); });
        PullAll(run, s, out);  // the rest of the outer file
        out.push_back(std::to_string(LexCloseStream(s)));
    });
}

TEST_F(EngineFaults, FunctionAndByCallStreams)
{
    static std::string feed;
    static size_t at;
    SweepAllocations([](FaultRun& run, Transcript& out) {
        feed = LongText();
        at = 0;
        // An object of its own, so that its lookup cache is built in this run.
        static short object;
        object = run.Open([] { return LexSetObject(Small().object()); });
        short f = run.Open([] {
            return LexInputFunction(object, [] { return short(at < feed.size() ? (unsigned char)feed[at++] : -1); });
        });
        PullAll(run, f, out);
        LexCloseStream(f);
        short b = run.Open([] { return LexInputByCall(object); });
        for (unsigned char c : feed) {
            short r = run.Call([&] { return BuildToken(b, c); });
            if (r != 0)
                out.push_back(std::to_string(r) + " " + Text(ThisTokenText(b)));
        }
        for (short r = 0; r != -1 && r != -3;) {
            r = run.Call([&] { return BuildToken(b, -1); });
            out.push_back(std::to_string(r));
        }
        LexCloseStream(b);
        LexFreeObject(object);
    });
}

TEST(EngineTableGrowth, AFailedGrowthKeepsTheTables)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh engine in a process of its own: the tables are full after 16.
    EXPECT_EXIT(
        {
            auto check = [](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    std::exit(1);
                }
            };
            LEXOBJECT* object = Small().object();
            for (short k = 1; k <= 16; ++k)
                check(LexSetObject(object) == k, "first sixteen objects");
            MemFailAt(1);
            check(LexSetObject(object) == -3 && lexerror == 1, "object table growth fails");
            for (short k = 1; k <= 16; ++k)
                check(LexObjectSlot(k) != nullptr && LexObjectSlot(k)->Object == object, "objects kept");
            check(LexSetObject(object) == 17, "growth after the failure");
            std::vector<short> streams;
            for (int k = 0; k < 16; ++k)
                streams.push_back(LexInputByCall(1));
            check(streams.back() == 16, "first sixteen streams");
            MemFailAt(1);
            check(LexInputByCall(1) == -3 && lexerror == 1, "stream table growth fails");
            check(BuildToken(16, 'A') == 0 && BuildToken(16, ' ') == kIdent, "streams kept");
            check(LexInputByCall(1) == 17, "growth after the failure");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(EngineOpenFaults, AnObjectNotValidIsReportedBeforeMemoryThatRunsOut)
{
    // Each opening call on a handle that names no object fails with
    // lexerror 7 even where its first allocation would fail too, and keeps
    // nothing: the handle is the caller's mistake whatever the memory.
    const std::vector<std::pair<const char*, short (*)(short)>> openings = {
        {"LexInputBuffer", [](short o) { return LexInputBuffer(o, "a b", 3); }},
        {"LexInputString", [](short o) { return LexInputString(o, "a b"); }},
        // Longer than a text the stream's record holds.
        {"LexInputString of a long text", [](short o) { return LexInputString(o, std::string(5000, 'a').c_str()); }},
        {"LexInputReader",
         [](short o) {
             return LexInputReader(o, [](void*, char*, size_t) { return 0L; }, nullptr);
         }},
        {"LexInputFile", [](short o) { return LexInputFile(o, "/dev/null"); }},
        {"LexInputFunction", [](short o) { return LexInputFunction(o, [] { return short{-1}; }); }},
        {"LexInputByCall", [](short o) { return LexInputByCall(o); }},
    };
    const short freed = LexSetObject(Small().object());
    ASSERT_GT(freed, 0);
    ASSERT_EQ(LexFreeObject(freed), 0);
    for (short object : {short{0}, freed, short{32000}}) {
        for (const auto& [name, open] : openings) {
            const size_t blocks = MemBlockCount();
            lexerror = 0;
            MemFailAt(1);
            EXPECT_EQ(open(object), -3) << name << " on object " << object;
            EXPECT_EQ(lexerror, 7) << name << " on object " << object;
            MemFailAt(0);
            EXPECT_EQ(MemBlockCount(), blocks) << name << " on object " << object;
        }
    }
}
