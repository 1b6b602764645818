// Eight threads at once on the engine, each round opening a stream (string,
// file or by-call) on an object, scanning it to the end with the line
// information of every token, and closing it: once with objects of their
// own (set from the linked BASIC table or loaded from its .LLT, and freed
// every round), once with one object of each kind shared by all. Every
// round must give exactly what one thread alone gets; and LexScan on one
// shared object with a different set of skipped tokens from round to round;
// and push and pull streams that are the first on a new object at once.
// Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BASICdef.h"
#include "BASICtab.h"
#include "KORVAN.H"
#include "run.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3000;

const std::string kText =
    "10 For Something = 1 to 100 step 4\n"
    "20 \tPrint \"This is \";\t\t\t\tSomething\n"
    "30 Next Something : x <> 2.5E3\n"
    "#INCLUDE \"other.bas\"\n"
    "40 End";

enum Kind { kString, kFile, kByCall, kKinds };

// Everything a scan hands out, in one string.
std::string Scan(short object, Kind kind, const std::string& file)
{
    std::string out;
    short s = kind == kString ? LexInputString(object, kText.c_str())
              : kind == kFile ? LexInputFile(object, file.c_str())
                              : LexInputByCall(object);
    if (s < 1)
        return "open failed " + std::to_string(lexerror);
    if (kind == kByCall) {
        // Held characters stay held after a token; -1 brings out the rest.
        short t = 0;
        for (size_t i = 0; i < kText.size() && t >= 0; ++i)
            if ((t = BuildToken(s, static_cast<unsigned char>(kText[i]))) != 0)
                out += std::to_string(t) + ":" + (t > 0 ? ThisTokenText(s) : "") + "\n";
        while (t >= 0 && (t = BuildToken(s, -1)) != 0)
            out += std::to_string(t) + ":" + (t > 0 ? ThisTokenText(s) : "") + "\n";
    } else {
        for (short t = ThisToken(s); t != -1; t = AdvanceToken(s)) {
            if (t <= 0) {
                out += "<" + std::to_string(t) + "> ";
                if (t == -3 || AdvanceChar(s) == -3)
                    break;
                continue;
            }
            const LEXLINEINFO* info = LexLineInfo(s);
            out += std::to_string(t) + ":" + ThisTokenText(s);
            if (info == nullptr) {
                out += " no line information\n";
                continue;
            }
            out += " " + std::to_string(info->Line) + "," + std::to_string(info->Column) + " [" + info->LineText +
                   "] " + (info->FileName ? info->FileName : "-") + " " + std::to_string(info->Depth) +
                   (info->TextTab ? " texts" : "") + "\n";
        }
    }
    if (LexCloseStream(s) != 0)
        out += "close failed";
    return out;
}

struct Tables {
    TempDir dir;
    std::string file = dir / "input.bas";
    Tables() { WriteFile(file, kText); }
};

short Load()
{
    return LexLoadObject(BASIC_LLT);
}

// Runs `round` on kThreads threads kRounds times each; the number of rounds
// whose result differed from `expected`.
template <class Round>
int Race(Round round)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                if (!round(t, r))
                    ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    return wrong.load();
}

TEST(EngineThreads, OwnObjectsAndStreamsGiveWhatOneThreadGets)
{
    Tables tables;
    std::string expected[2][kKinds];
    for (int loaded = 0; loaded < 2; ++loaded) {
        short h = loaded ? Load() : LexSetObject(&BASICObject);
        ASSERT_GE(h, 1);
        for (int k = 0; k < kKinds; ++k)
            expected[loaded][k] = Scan(h, static_cast<Kind>(k), tables.file);
        ASSERT_EQ(LexFreeObject(h), 0);
    }
    // Line information is in every result; the loaded table scans as the linked one.
    ASSERT_NE(expected[0][kFile].find("input.bas 1"), std::string::npos);
    ASSERT_EQ(expected[1][kFile], expected[0][kFile]);

    int wrong = Race([&](int t, int r) {
        int loaded = (t + r) % 2;
        short h = loaded ? Load() : LexSetObject(&BASICObject);
        if (h < 1)
            return false;
        Kind kind = static_cast<Kind>((t + r) % kKinds);
        bool same = Scan(h, kind, tables.file) == expected[loaded][kind];
        return LexFreeObject(h) == 0 && same;
    });
    EXPECT_EQ(wrong, 0);
}

TEST(EngineThreads, OneSharedObjectOfEachKindGivesWhatOneThreadGets)
{
    Tables tables;
    short shared[2] = {LexSetObject(&BASICObject), Load()};
    ASSERT_GE(shared[0], 1);
    ASSERT_GE(shared[1], 1);
    std::string expected[2][kKinds];
    for (int loaded = 0; loaded < 2; ++loaded)
        for (int k = 0; k < kKinds; ++k)
            expected[loaded][k] = Scan(shared[loaded], static_cast<Kind>(k), tables.file);

    int wrong = Race([&](int t, int r) {
        int loaded = (t + r) % 2;
        Kind kind = static_cast<Kind>((t * 7 + r) % kKinds);
        return Scan(shared[loaded], kind, tables.file) == expected[loaded][kind];
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(LexFreeObject(shared[0]), 0);
    EXPECT_EQ(LexFreeObject(shared[1]), 0);
}

// The tokens and texts LexScan returns of the text on the object, skipping
// those of `skip`.
std::string Scanned(short object, const std::vector<short>& skip)
{
    short s = LexInputString(object, kText.c_str());
    if (s < 1)
        return "open failed " + std::to_string(lexerror);
    if (LexSkipTokens(s, skip.data(), static_cast<short>(skip.size())) != 0)
        return "skip failed " + std::to_string(lexerror);
    std::string out;
    LEXSPAN span;
    short t;
    while ((t = LexScan(s, &span)) >= 0)
        out += std::to_string(t) + ":" + std::string(span.Text, span.Length) + "\n";
    if (t != -1)
        out += "failed " + std::to_string(lexerror);
    if (LexCloseStream(s) != 0)
        out += "close failed";
    return out;
}

TEST(EngineThreads, StreamsOfOneObjectSkippingDifferentTokensGiveWhatOneThreadGets)
{
    // The object keeps one list of LexScan's tokens for the first set of
    // skipped tokens, built by whichever thread scans with skipped tokens
    // first; the streams with that set share it and the others list their
    // own.
    const std::vector<std::vector<short>> sets = {
        {WHITESPACE}, {WHITESPACE, NEWLINE}, {}, {IDENTIFIER, WHITESPACE}, {WHITESPACE}};
    std::vector<std::string> expected;
    const short alone = LexSetObject(&BASICObject);
    ASSERT_GE(alone, 1);
    for (const auto& set : sets)
        expected.push_back(Scanned(alone, set));
    ASSERT_EQ(LexFreeObject(alone), 0);
    ASSERT_NE(expected[0], expected[1]);
    ASSERT_EQ(expected[0], expected[4]);

    const short shared = LexSetObject(&BASICObject);
    ASSERT_GE(shared, 1);
    int wrong = Race([&](int t, int r) {
        const size_t k = static_cast<size_t>(t + r) % sets.size();
        return Scanned(shared, sets[k]) == expected[k];
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(LexFreeObject(shared), 0);
}

TEST(EngineThreads, PushAndPullStreamsFirstOnANewObjectGiveWhatOneThreadGets)
{
    // A push stream builds the object's rows without the pull scan's run,
    // which the first pull streams then build at once, while push streams
    // scan on.
    Tables tables;
    std::string expected[kKinds];
    const short alone = LexSetObject(&BASICObject);
    ASSERT_GE(alone, 1);
    for (int k = 0; k < kKinds; ++k)
        expected[k] = Scan(alone, static_cast<Kind>(k), tables.file);
    ASSERT_EQ(LexFreeObject(alone), 0);
    int wrong = 0;
    for (int round = 0; round < 100; ++round) {
        const short object = LexSetObject(&BASICObject);
        ASSERT_GE(object, 1);
        if (Scan(object, kByCall, tables.file) != expected[kByCall])
            ++wrong;
        std::atomic<bool> go{false};
        std::atomic<int> differed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                const Kind kind = t % 2 == 1 ? kByCall : static_cast<Kind>(t / 2 % 2);
                while (!go.load(std::memory_order_acquire)) {
                }
                if (Scan(object, kind, tables.file) != expected[kind])
                    ++differed;
            });
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();
        wrong += differed.load();
        ASSERT_EQ(LexFreeObject(object), 0);
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
