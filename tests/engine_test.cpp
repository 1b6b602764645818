// The engine through its public calls, on hand-written tables: objects and
// handles, streams, pull and push scanning, nested files, line information,
// long lines and every allocation failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "KORVAN.H"
#include "handtable.h"
#include "internal.h"
#include "run.h"
#include "tokenlist.h"
#include "utility.h"
using namespace korvan;
using namespace korvan::engine;

namespace {

std::vector<Tok> PullString(const std::string& input, short object = SmallObject())
{
    short s = LexInputString(object, input.c_str());
    EXPECT_GT(s, 0);
    std::vector<Tok> out = Pull(s, kNul);
    LexCloseStream(s);
    return out;
}

}  // namespace

// ---- objects and handles ---------------------------------------------------

TEST(EngineObjects, BannerOnceAndHandlesFromAFreshEngine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each body runs in a new process, so the engine starts uninitialised.
    EXPECT_EXIT(
        {
            LexSetObject(Small().object());
            LexSetObject(Small().object());
            lexerror = 5;
            LexInit(0);
            std::exit(lexerror == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^KORVAN Version 2\\.0\n\n$");
    EXPECT_EXIT(
        {
            bool ok = true;
            for (short k = 1; k <= 17; ++k)
                ok = ok && LexSetObject(Small().object()) == k;
            ok = ok && LexFreeObject(2) == 0 && LexSetObject(Small().object()) == 2;
            ok = ok && LexSetObject(Small().object()) == 18;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A handle is a positive 16-bit number: the table stops at 32767 slots
// instead of handing out a handle that would wrap negative.
TEST(EngineObjects, HandlesEndAt32767)
{
    EXPECT_EXIT(
        {
            bool ok = true;
            for (int k = 1; k <= 32767; ++k)
                ok = ok && LexSetObject(Small().object()) == k;
            ok = ok && LexSetObject(Small().object()) == -3 && lexerror == 1;
            ok = ok && LexFreeObject(32767) == 0 && LexSetObject(Small().object()) == 32767;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(EngineObjects, InvalidHandlesAreRejectedWithCode7)
{
    short freed = LexSetObject(Small().object());
    ASSERT_GT(freed, 0);
    ASSERT_EQ(LexFreeObject(freed), 0);
    for (short h : {short(0), short(-1), short(32000), freed}) {
        lexerror = 0;
        EXPECT_EQ(LexFreeObject(h), -3) << h;
        EXPECT_EQ(lexerror, 7);
        lexerror = 0;
        EXPECT_EQ(LexInputString(h, "A"), -3) << h;
        EXPECT_EQ(lexerror, 7);
    }
    // Stream handles: never opened, closed, and calls of the wrong kind.
    short s = LexInputString(SmallObject(), "A");
    short byCall = LexInputByCall(SmallObject());
    ASSERT_EQ(LexCloseStream(s), 0);
    using Call = std::function<short()>;
    std::vector<std::pair<const char*, Call>> calls = {
        {"ThisToken closed", [&] { return ThisToken(s); }},
        {"AdvanceChar closed", [&] { return AdvanceChar(s); }},
        {"LexCloseStream twice", [&] { return LexCloseStream(s); }},
        {"LexChangeTable closed", [&] { return LexChangeTable(s, SmallObject()); }},
        {"ThisToken by-call", [&] { return ThisToken(byCall); }},
        {"NextToken by-call", [&] { return NextToken(byCall); }},
        {"ThisChar by-call", [&] { return ThisChar(byCall); }},
        {"LexSubmitString by-call", [&] { return LexSubmitString(byCall, "x", 0); }},
        {"LexPushFile by-call", [&] { return LexPushFile(byCall, "x"); }},
        {"LexCloseFile by-call", [&] { return LexCloseFile(byCall); }},
        {"LexInputFunction null", [&] { return LexInputFunction(SmallObject(), nullptr); }},
        {"LexInputFile null", [&] { return LexInputFile(SmallObject(), nullptr); }},
        {"LexInputFile empty", [&] { return LexInputFile(SmallObject(), ""); }},
        {"LexSetObject null", [&] { return LexSetObject(nullptr); }},
    };
    for (auto& [name, call] : calls) {
        lexerror = 0;
        EXPECT_EQ(call(), -3) << name;
        EXPECT_EQ(lexerror, 7) << name;
    }
    lexerror = 0;
    EXPECT_EQ(AdvanceToken(byCall), 0);  // a by-call stream is told off with 0
    EXPECT_EQ(lexerror, 7);
    EXPECT_EQ(ThisTokenText(s), nullptr);
    EXPECT_EQ(LexLineInfo(s), nullptr);
    EXPECT_EQ(BuildToken(SmallObject() + 100, 'A'), -3);
    LexCloseStream(byCall);
}

TEST(EngineObjects, SuccessfulCallsLeaveLexerrorAlone)
{
    SmallObject();
    lexerror = 5;
    short h = LexSetObject(Small().object());
    short s = LexInputString(h, "A");
    short f = LexInputFunction(h, Feed::Next);
    short b = LexInputByCall(h);
    EXPECT_EQ(ThisToken(s), kIdent);
    EXPECT_EQ(lexerror, 5);
    LexCloseStream(s);
    LexCloseStream(f);
    LexCloseStream(b);
    LexFreeObject(h);
    EXPECT_EQ(lexerror, 5);
    LexInit(0);
    EXPECT_EQ(lexerror, 0);
}

TEST(EngineObjects, ErrorStrings)
{
    const char* expected[] = {nullptr, "Out of memory", "Invalid usage", "File i/o error",
                              "Internal logic (a bug!)", "File not found", "Bad file format",
                              "Bad function parameters", nullptr};
    for (short code = 0; code <= 8; ++code) {
        if (expected[code] == nullptr)
            EXPECT_EQ(LexErrorString(code), nullptr) << code;
        else
            EXPECT_STREQ(LexErrorString(code), expected[code]) << code;
    }
    EXPECT_EQ(LexErrorString(-2), nullptr);
}

TEST(EngineObjects, ChangeTableSwitchesTheLookAheadOnly)
{
    HandTable sensitive(SmallLexer(), true);
    short h1 = LexSetObject(Small().object());
    short h2 = LexSetObject(sensitive.object());
    short h3 = LexSetObject(Small().object());
    short s = LexInputString(h1, "STEP step step");
    ASSERT_EQ(ThisToken(s), kStep);
    ASSERT_EQ(NextToken(s), kBlank);
    EXPECT_EQ(LexChangeTable(s, h2), h1);
    EXPECT_EQ(ThisToken(s), kStep);  // the current token stays as scanned
    EXPECT_EQ(AdvanceToken(s), kBlank);
    EXPECT_EQ(AdvanceToken(s), 0);  // lower case matches nothing in the case-sensitive table
    // A freed object is refused and the stream stays on its table.
    ASSERT_EQ(LexFreeObject(h3), 0);
    EXPECT_EQ(LexChangeTable(s, h3), -3);
    EXPECT_EQ(lexerror, 7);
    EXPECT_EQ(LexChangeTable(s, h1), h2);
    EXPECT_EQ(ThisToken(s), 0);  // the current 0 stays until the stream moves
    AdvanceChar(s);
    EXPECT_EQ(ThisToken(s), kIdent);  // "tep" read with folding again
    LexCloseStream(s);
    LexFreeObject(h1);
    LexFreeObject(h2);
}

TEST(EngineObjects, AFreedSlotServesItsNextObjectToAStreamThatSwitchesToIt)
{
    // Freeing an object gives its slot (and rows) to the next object; a
    // stream that switches to that handle scans with the new table, and the
    // object it now uses cannot be freed until the stream is closed.
    HandTable sensitive(SmallLexer(), true);
    short h = LexSetObject(Small().object());
    short other = LexSetObject(Small().object());
    short s = LexInputString(h, "step step");
    ASSERT_EQ(ThisToken(s), kStep);
    EXPECT_EQ(LexChangeTable(s, other), h);
    ASSERT_EQ(LexFreeObject(h), 0);
    ASSERT_EQ(LexSetObject(sensitive.object()), h);
    EXPECT_EQ(LexChangeTable(s, h), other);
    EXPECT_EQ(AdvanceToken(s), kBlank);
    EXPECT_EQ(AdvanceToken(s), 0);  // lower case matches nothing in the case-sensitive table
    EXPECT_EQ(LexFreeObject(h), -3);
    LexCloseStream(s);
    EXPECT_EQ(LexFreeObject(h), 0);
    EXPECT_EQ(LexFreeObject(other), 0);
}

// ---- scanning in pull mode -------------------------------------------------

TEST(EngineScan, LongestMatchKeywordsFoldingAndAnchors)
{
    struct Case {
        std::string input;
        std::vector<Tok> tokens;
    };
    const std::vector<Case> cases = {
        {"step steps STE", {{kStep, "step"}, {kBlank, " "}, {kIdent, "steps"}, {kBlank, " "}, {kIdent, "STE"}}},
        {"StEp 123\t \n", {{kStep, "StEp"}, {kBlank, " "}, {kNumber, "123"}, {kBlank, "\t "}, {kNewline, "\n"}}},
        {"==", {{kEqEq, "=="}}},
        // # only at the start of a line, ; only before a newline or the end.
        {"#A\n#;", {{kHash, "#"}, {kIdent, "A"}, {kNewline, "\n"}, {kHash, "#"}, {kSemi, ";"}}},
        {"A#", {{kIdent, "A"}, {0, "#"}}},
        {"A;B;\n", {{kIdent, "A"}, {0, ";"}, {kIdent, "B"}, {kSemi, ";"}, {kNewline, "\n"}}},
        {"a=b", {{kIdent, "a"}, {0, "="}, {kIdent, "b"}}},
        // An unfinished token at the end is a position where no token matches.
        {"AB =", {{kIdent, "AB"}, {kBlank, " "}, {0, "="}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PullString(c.input), c.tokens) << '"' << c.input << '"';
}

TEST(EngineScan, BytesZeroAndFFAreCharactersNotTheEnd)
{
    Feed::Start({0, 255, 'A', -1});
    short s = LexInputFunction(SmallObject(), Feed::Next);
    std::vector<Tok> expected = {{kNul, std::string(1, '\0')}, {kFF, "\xFF"}, {kIdent, "A"}};
    EXPECT_EQ(Pull(s, kNul), expected);
    LexCloseStream(s);
}

TEST(EngineScan, EndOfInputTokenAndItsText)
{
    short s = LexInputString(SmallObject(), nullptr);
    EXPECT_EQ(ThisTokenText(s), nullptr);  // a fresh scan to the end gives no text
    EXPECT_EQ(ThisToken(s), -1);
    ASSERT_NE(ThisTokenText(s), nullptr);
    EXPECT_STREQ(ThisTokenText(s), "\xFF");
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(ThisChar(s), -1);
    LexCloseStream(s);
}

TEST(EngineScan, LookAheadAndStepsOverUnmatchedCharacters)
{
    short s = LexInputString(SmallObject(), "A B");
    EXPECT_EQ(NextToken(s), kBlank);  // scans the current token first
    EXPECT_STREQ(ThisTokenText(s), "A");
    EXPECT_STREQ(NextTokenText(s), " ");
    EXPECT_EQ(AdvanceToken(s), kBlank);
    EXPECT_EQ(AdvanceToken(s), kIdent);
    EXPECT_EQ(NextToken(s), -1);
    EXPECT_EQ(AdvanceToken(s), -1);
    LexCloseStream(s);

    s = LexInputString(SmallObject(), "\x01 A");
    EXPECT_EQ(ThisToken(s), 0);
    EXPECT_EQ(ThisTokenText(s), nullptr);
    EXPECT_EQ(NextToken(s), 0);
    EXPECT_EQ(AdvanceToken(s), 0);
    EXPECT_EQ(ThisChar(s), 1);
    EXPECT_EQ(AdvanceChar(s), ' ');
    EXPECT_EQ(ThisToken(s), kBlank);
    EXPECT_EQ(AdvanceToken(s), kIdent);
    LexCloseStream(s);

    // A look-ahead that finds no token makes the stream stop there with 0.
    s = LexInputString(SmallObject(), "A\x01");
    EXPECT_EQ(ThisToken(s), kIdent);
    EXPECT_EQ(AdvanceToken(s), 0);
    EXPECT_EQ(ThisToken(s), 0);
    EXPECT_EQ(ThisTokenText(s), nullptr);
    EXPECT_EQ(ThisChar(s), 1);
    EXPECT_EQ(AdvanceChar(s), -1);
    EXPECT_EQ(ThisToken(s), -1);
    LexCloseStream(s);

    // The record the 0 lands in held the blank two tokens back: a position
    // where no token matches has no text, however the 0 was reached.
    s = LexInputString(SmallObject(), "A B\x01");
    EXPECT_EQ(ThisToken(s), kIdent);
    EXPECT_EQ(AdvanceToken(s), kBlank);
    EXPECT_EQ(AdvanceToken(s), kIdent);
    EXPECT_EQ(AdvanceToken(s), 0);
    EXPECT_EQ(ThisTokenText(s), nullptr);
    LexCloseStream(s);
}

TEST(EngineScan, FunctionStreamCallsOncePerCharacterNeededAndResumesAfterItsEnd)
{
    Feed::Start({'a', 'b', -1, 'c', -1});
    short s = LexInputFunction(SmallObject(), Feed::Next);
    EXPECT_EQ(Feed::calls, 0u);
    EXPECT_EQ(ThisToken(s), kIdent);
    EXPECT_EQ(Feed::calls, 3u);  // a, b and the end that closes the identifier
    EXPECT_STREQ(ThisTokenText(s), "ab");
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(Feed::calls, 3u);
    EXPECT_EQ(AdvanceToken(s), kIdent);
    EXPECT_STREQ(ThisTokenText(s), "c");
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(AdvanceToken(s), -1);  // the function keeps saying -1
    LexCloseStream(s);

    // Every end the function reports is one end of input, and whatever it
    // delivers after them comes next.
    Feed::Start({'c', -1, -1, -1, -1, 'd', -1});
    s = LexInputFunction(SmallObject(), Feed::Next);
    std::vector<short> tokens;
    for (short t = ThisToken(s); tokens.size() < 8; t = AdvanceToken(s))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<short>{kIdent, -1, -1, -1, -1, kIdent, -1, -1}));
    LexCloseStream(s);

    // A right-anchored token waits for the character after it.
    Feed::Start({';', '\n'});
    s = LexInputFunction(SmallObject(), Feed::Next);
    EXPECT_EQ(ThisToken(s), kSemi);
    EXPECT_EQ(Feed::calls, 2u);
    LexCloseStream(s);
}

TEST(EngineScan, UnfinishedTailBeforeAResumingEndIsNotSkipped)
{
    // "=" then the end: no token matches there; stepping over it reaches the
    // end marker, after which the function delivers "==".
    Feed::Start({'=', -1, '=', '=', -1});
    short s = LexInputFunction(SmallObject(), Feed::Next);
    EXPECT_EQ(ThisToken(s), 0);
    EXPECT_EQ(ThisChar(s), '=');
    EXPECT_EQ(AdvanceChar(s), -1);
    EXPECT_EQ(ThisToken(s), -1);
    EXPECT_EQ(AdvanceToken(s), kEqEq);
    EXPECT_EQ(AdvanceToken(s), -1);
    LexCloseStream(s);
}

// Runs check(table, handle, dense rows, sensitive) on the small lexer's
// table in every encoding, folding case and not, with its rows built.
template <typename Check>
void WithEverySmallTable(Check check)
{
    for (Encoding e : {Encoding::Normal, Encoding::Pairs, Encoding::Ranges})
        for (bool sensitive : {false, true}) {
            HandTable t(SmallLexer(), sensitive, e);
            short h = LexSetObject(t.object());
            LexDenseView dense;
            ASSERT_TRUE(LexDenseFor(static_cast<size_t>(h - 1), t.object(), &dense));
            check(t, h, dense, sensitive);
            LexFreeObject(h);
        }
}

TEST(EngineScan, FastPathsAgreeWithTheLookupInEveryEncoding)
{
    const LexDenseView none{nullptr, 0, nullptr, {}, {}};
    WithEverySmallTable([&](HandTable& t, short h, const LexDenseView& dense, bool) {
        ASSERT_EQ(dense.states, t.states());
        for (short state = 1; state <= static_cast<short>(t.states()); ++state)
            for (short ch = -5; ch <= 300; ++ch) {
                short expected = LexNextState(t.object(), state, ch);
                ASSERT_EQ(LexStep(t.object(), dense, state, ch), expected) << "state " << state << " ch " << ch;
                ASSERT_EQ(LexStep(t.object(), none, state, ch), expected) << "state " << state << " ch " << ch;
            }
        std::vector<Tok> expected = {{kStep, "STEP"}, {kBlank, " "}, {kNumber, "12"}, {kNewline, "\n"},
                                      {kHash, "#"}, {kIdent, "A"}, {kSemi, ";"}};
        EXPECT_EQ(PullString("STEP 12\n#A;", h), expected);
    });
}

TEST(EngineScan, DenseRowsAgreeWithTheLookupOnIrregularGroups)
{
    // Groups the generator does not write but the lookup reads its own way:
    // a range narrower than the entries, a range past the bytes, a byte
    // listed twice in pairs (the first pair counts), ranges out of order
    // (the lookup's forward scan decides). The rows, built a group at a
    // time, must give what the lookup gives for every state and byte.
    const LexDenseView none{nullptr, 0, nullptr, {}, {}};
    for (Encoding e : {Encoding::Normal, Encoding::Pairs, Encoding::Ranges})
        for (bool sensitive : {false, true})
            for (bool widen : {false, true}) {
                if (widen && e == Encoding::Normal)
                    continue;  // its entries are indexed by the range
                HandTable t(SmallLexer(), sensitive, e);
                LEXOBJECT* o = t.object();
                for (size_t s = 1; s <= t.states(); ++s) {
                    if (o->Node[s].table_item_start == 0)
                        continue;
                    short* g = o->TransitionTable + o->Node[s].table_item_start;
                    if (widen) {
                        g[1] = -5;
                        g[2] = 300;
                    } else if (g[2] > g[1] + 1) {
                        ++g[1];
                        --g[2];
                    }
                    if (e != Encoding::Normal && g[3] >= 4)
                        std::swap(g[4], g[6]);  // pairs: both keys kept; ranges: out of order
                    if (e == Encoding::Pairs && g[3] >= 6)
                        g[8] = g[4];  // a second pair for the first byte
                }
                short h = LexSetObject(o);
                ASSERT_GT(h, 0);
                LexDenseView dense;
                ASSERT_TRUE(LexDenseFor(static_cast<size_t>(h - 1), o, &dense));
                ASSERT_NE(dense.states, 0u);
                for (short state = 1; state <= static_cast<short>(dense.states); ++state)
                    for (short ch = -1; ch <= 256; ++ch) {
                        short expected = LexNextState(o, state, ch);
                        ASSERT_EQ(LexStep(o, dense, state, ch), expected)
                            << "encoding " << static_cast<int>(e) << " widen " << widen << " sensitive " << sensitive
                            << " state " << state << " ch " << ch;
                        ASSERT_EQ(LexStep(o, none, state, ch), expected);
                    }
                LexFreeObject(h);
            }
}

TEST(EngineScan, RunClassesJoinExactlyTheBytesWithEqualColumns)
{
    // The pull scan's byte classes: two bytes share a class exactly when
    // every state steps the same way on them (runs of equal bytes like the
    // letters around STEP's, and bytes far apart like a letter and its
    // lower case), numbered in the order of their first byte; each run
    // entry is the step of the rows it stands for.
    WithEverySmallTable([](HandTable&, short, const LexDenseView& dense, bool sensitive) {
        ASSERT_NE(dense.states, 0u);
        const LexRun& run = dense.run;
        auto column = [&](int b) {
            std::vector<short> targets;
            for (size_t st = 1; st <= dense.states; ++st)
                targets.push_back(dense.rows[st * 256 + b]);
            return targets;
        };
        int highest = -1;
        for (int b = 0; b < 256; ++b) {
            ASSERT_LE(run.byteClass[b], highest + 1) << "byte " << b;
            highest = std::max<int>(highest, run.byteClass[b]);
            for (int other = 0; other < b; ++other)
                ASSERT_EQ(run.byteClass[b] == run.byteClass[other], column(b) == column(other))
                    << "bytes " << other << " and " << b << " sensitive " << sensitive;
        }
        EXPECT_GT(highest, 4);
        for (size_t st = 1; st <= dense.states; ++st)
            for (int b = 0; b < 256; ++b) {
                const short target = dense.rows[st * 256 + b];
                const int32_t entry = run.step[run.offset[st] + run.byteClass[b]];
                if (target > 0 && dense.accept[target] >= 0) {
                    ASSERT_EQ(entry, run.offset[target]) << "state " << st << " byte " << b;
                } else if (target == 0 && dense.accept[st] <= 0) {
                    ASSERT_EQ(entry, 0) << "state " << st << " byte " << b;
                }
            }
    });
}

TEST(EngineScan, TablesTheCacheLeavesAloneScanThroughTheLookup)
{
    // Too many states for dense rows: a chain of 5000 states on A.
    std::vector<HandState> chain(5000);
    for (short k = 0; k < 5000; ++k)
        chain[k] = {kIdent, false, false, {{"A", static_cast<short>(k + 2)}}};
    chain[0].token = 0;
    chain.back().edges.clear();
    HandTable big(chain, true);
    short h = LexSetObject(big.object());
    LexDenseView dense;
    ASSERT_TRUE(LexDenseFor(static_cast<size_t>(h - 1), big.object(), &dense));
    EXPECT_EQ(dense.states, 0u);
    std::string word(4999, 'A');
    std::vector<Tok> expected = {{kIdent, word}, {kIdent, "A"}};
    EXPECT_EQ(PullString(word + "A", h), expected);
    LexFreeObject(h);

    // A group of unknown type, even one reached only through a loop, makes
    // the table refused when it is handed over: no scan can meet it.
    std::vector<HandState> states = SmallLexer();
    HandTable bad(states, false);
    bad.object()->TransitionTable[bad.object()->Node[4].table_item_start] = 9;  // the identifier loop
    lexerror = 0;
    EXPECT_EQ(LexSetObject(bad.object()), -3);
    EXPECT_EQ(lexerror, 7);
}

TEST(EngineScan, KeptBytesSkippedInBlocksStopWhereTheByteLoopStops)
{
    // A looping row's keep map with its set before it, as the walk lays
    // them out, and the bytes a skip reads (with the room a stream's bytes
    // have past the sentinel).
    struct Row {
        korvan::engine::LexKeepSet set;
        unsigned char keep[256];
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> kept;  // ranges of kept bytes, both ends in
        uint32_t form;
    };
    using korvan::engine::kLanesKeepSet, korvan::engine::kNoKeepSet, korvan::engine::kTwoKeepSet;
    const Case cases[] = {
        {"one kept byte", {{'*', '*'}}, kTwoKeepSet},
        {"two kept bytes", {{' ', ' '}, {'\t', '\t'}}, kTwoKeepSet},
        {"four kept bytes, 0 among them", {{0, 0}, {'a', 'a'}, {'z', 'z'}, {254, 254}}, kLanesKeepSet},
        {"stopped by the sentinel alone", {{0, 254}}, kTwoKeepSet},
        {"stopped by the sentinel and '*'", {{0, '*' - 1}, {'*' + 1, 254}}, kTwoKeepSet},
        {"stopped by four bytes", {{1, '"' - 1}, {'"' + 1, '\\' - 1}, {'\\' + 1, 254}}, kLanesKeepSet},
        {"three kept bytes", {{'\n', '\n'}, {'x', 'x'}, {128, 128}}, kLanesKeepSet},
        {"stopped by three bytes", {{0, 9}, {11, 'a' - 1}, {'a' + 1, 254}}, kLanesKeepSet},
        // Too many both ways for a set: the byte loop.
        {"five kept bytes", {{9, 13}}, kNoKeepSet},
        {"stopped by six bytes", {{5, 254}}, kNoKeepSet},
        {"an identifier's bytes", {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}, kNoKeepSet},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        Row row{};
        for (const auto& [from, to] : c.kept)
            for (int b = from; b <= to; ++b)
                row.keep[b] = 1;
        korvan::engine::LexFillKeepSet(row.set, row.keep);
        EXPECT_EQ(row.set.form, c.form) << c.what;
        std::vector<unsigned char> kept, stops;
        for (int b = 0; b < 256; ++b)
            (row.keep[b] != 0 ? kept : stops).push_back(static_cast<unsigned char>(b));
        // Every run length over three blocks, from every offset within a
        // block, ended by each byte that stops the state (the sentinel
        // last, with nothing but the room after it), or by one at random.
        for (size_t length = 0; length <= 48; ++length)
            for (size_t from = 0; from < 16; ++from) {
                const size_t tries = stops.size() <= 4 ? stops.size() : 4;
                for (size_t t = 0; t < tries; ++t) {
                    const unsigned char stop = stops.size() <= 4 ? stops[t] : stops[random() % stops.size()];
                    std::vector<unsigned char> bytes(from + length + 1 + 16);
                    for (size_t k = 0; k < from; ++k)
                        bytes[k] = stops[random() % stops.size()];
                    for (size_t k = 0; k < length; ++k)
                        bytes[from + k] = kept[random() % kept.size()];
                    bytes[from + length] = stop;
                    for (size_t k = from + length + 1; k < bytes.size(); ++k)
                        bytes[k] = stop == 0xFF ? 0 : static_cast<unsigned char>(random());
                    ASSERT_EQ(korvan::engine::LexKeepBlocks(row.keep, bytes.data(), from), from + length)
                        << c.what << ", " << length << " kept bytes from " << from << ", stopped by " << int{stop};
                }
            }
    }
}

// ---- push mode ---------------------------------------------------------------

TEST(EnginePush, ReportsATokenWhenTheCharacterAfterItArrives)
{
    short s = LexInputByCall(SmallObject());
    EXPECT_EQ(BuildToken(s, '1'), 0);
    EXPECT_EQ(BuildToken(s, '0'), 0);
    EXPECT_EQ(BuildToken(s, ' '), kNumber);
    EXPECT_STREQ(ThisTokenText(s), "10");
    EXPECT_EQ(BuildToken(s, -1), kBlank);
    EXPECT_STREQ(ThisTokenText(s), " ");
    EXPECT_EQ(BuildToken(s, -1), -1);
    LexCloseStream(s);

    // A right anchor waits for the next character: a newline confirms it.
    s = LexInputByCall(SmallObject());
    EXPECT_EQ(BuildToken(s, ';'), 0);
    EXPECT_EQ(BuildToken(s, '\n'), kSemi);
    EXPECT_EQ(BuildToken(s, -1), kNewline);
    LexCloseStream(s);
}

TEST(EnginePush, NoMatchIsMinusTwoAndTheCharactersStayHeld)
{
    for (std::string input : {"A=B", "A#", "\x01", "A ="}) {
        short s = LexInputByCall(SmallObject());
        std::vector<Tok> got = Push(s, input);
        ASSERT_FALSE(got.empty()) << input;
        EXPECT_EQ(got.back(), (Tok{-3, "-2"})) << input;
        // Further calls meet the same characters again.
        lexerror = 0;
        EXPECT_EQ(BuildToken(s, 'A'), -3);
        EXPECT_EQ(lexerror, -2);
        LexCloseStream(s);
    }
}

TEST(EnginePush, PullAndPushGiveTheSameTokens)
{
    const std::vector<std::string> inputs = {
        "",
        "STEP steps 12\n",
        "no final newline",
        "#A\n#;\n\n  ;",
        std::string("\0\xFF A\0\n", 6),
        "==\t==\n#==;",
        "a\n#\n#\n",
    };
    for (const std::string& input : inputs) {
        // Function streams carry the bytes 0; pull reads the same bytes.
        Feed::StartBytes(input);
        short pull = LexInputFunction(SmallObject(), Feed::Next);
        std::vector<Tok> pulled = Pull(pull, kNul);
        LexCloseStream(pull);
        short push = LexInputByCall(SmallObject());
        std::vector<Tok> pushed = Push(push, input, kNul);
        LexCloseStream(push);
        EXPECT_EQ(pulled, pushed) << '"' << input << '"';
        for (const Tok& t : pulled)
            EXPECT_GT(t.token, 0) << '"' << input << '"';
    }
    // Where no token matches, pull mode says 0 and push mode -2.
    Feed::StartBytes("A =B");
    short pull = LexInputFunction(SmallObject(), Feed::Next);
    std::vector<Tok> expected = {{kIdent, "A"}, {kBlank, " "}, {0, "="}, {kIdent, "B"}};
    EXPECT_EQ(Pull(pull), expected);
    LexCloseStream(pull);
    short push = LexInputByCall(SmallObject());
    expected = {{kIdent, "A"}, {kBlank, " "}, {-3, "-2"}};
    EXPECT_EQ(Push(push, "A =B"), expected);
    LexCloseStream(push);
}

// ---- string streams and submitted text -----------------------------------

TEST(EngineStrings, SubmitAppendsInsertsAndReplaces)
{
    short s = LexInputString(SmallObject(), "A B");
    EXPECT_EQ(LexSubmitString(s, nullptr, 0), 3);
    EXPECT_EQ(LexSubmitString(s, " C", 0), 5);
    std::vector<Tok> expected = {{kIdent, "A"}, {kBlank, " "}, {kIdent, "B"}, {kBlank, " "}, {kIdent, "C"}};
    EXPECT_EQ(Pull(s), expected);
    EXPECT_EQ(LexSubmitString(s, nullptr, 0), 0);
    // Text that comes after the end was delivered is kept but not scanned.
    EXPECT_EQ(LexSubmitString(s, " D", 0), 2);
    EXPECT_EQ(ThisToken(s), -1);
    LexCloseStream(s);

    s = LexInputString(SmallObject(), "A B");
    ASSERT_EQ(ThisToken(s), kIdent);
    ASSERT_EQ(AdvanceToken(s), kBlank);
    // Inserted at the consumption point, which is still before the current blank.
    EXPECT_EQ(LexSubmitString(s, "12 ", 1), 5);
    expected = {{kNumber, "12"}, {kBlank, "  "}, {kIdent, "B"}};
    EXPECT_EQ(Pull(s), expected);
    LexCloseStream(s);

    s = LexInputString(SmallObject(), "A B");
    ASSERT_EQ(ThisToken(s), kIdent);
    ASSERT_EQ(AdvanceToken(s), kBlank);
    EXPECT_EQ(LexSubmitString(s, "99", 2), 2);  // replaces what was not consumed
    expected = {{kNumber, "99"}};
    EXPECT_EQ(Pull(s), expected);
    LexCloseStream(s);

    short f = LexInputFunction(SmallObject(), Feed::Next);
    EXPECT_EQ(LexSubmitString(f, "x", 0), -3);
    EXPECT_EQ(lexerror, 7);
    LexCloseStream(f);
}

// The unconsumed count is a 16-bit result: a longer text reports the
// largest count it can, never a wrapped negative that reads as failure.
TEST(EngineStrings, SubmitCountStopsAt32767)
{
    std::string text(40000, 'A');
    short s = LexInputString(SmallObject(), text.c_str());
    EXPECT_EQ(LexSubmitString(s, nullptr, 0), 32767);
    EXPECT_EQ(ThisToken(s), kIdent);
    EXPECT_EQ(std::strlen(ThisTokenText(s)), text.size());
    LexCloseStream(s);
}

// ---- files and nesting -----------------------------------------------------

TEST(EngineFiles, NestedFileComesAtTheCurrentTokenAndLinesResume)
{
    TempDir dir;
    WriteFile(dir / "outer", "AA INC\nBB\n");
    WriteFile(dir / "inner", "X\nY");
    short s = LexInputFile(SmallObject(), (dir / "outer").c_str());
    ASSERT_GT(s, 0);
    ASSERT_EQ(ThisToken(s), kIdent);
    ASSERT_EQ(AdvanceToken(s), kBlank);
    ASSERT_EQ(AdvanceToken(s), kIdent);
    EXPECT_STREQ(ThisTokenText(s), "INC");
    ASSERT_EQ(LexPushFile(s, (dir / "inner").c_str()), 0);

    struct Step {
        short token;
        const char* text;
        long line;
        short depth;
        const char* file;
    };
    const std::string inner = dir / "inner", outer = dir / "outer";
    const std::vector<Step> steps = {
        {kIdent, "X", 1, 2, inner.c_str()},   {kNewline, "\n", 1, 2, inner.c_str()},
        {kIdent, "Y", 2, 2, inner.c_str()},   {-1, "\xFF", 2, 2, inner.c_str()},
        {kNewline, "\n", 1, 1, outer.c_str()}, {kIdent, "BB", 2, 1, outer.c_str()},
        {kNewline, "\n", 2, 1, outer.c_str()}, {-1, "\xFF", 3, 1, outer.c_str()},
    };
    for (const Step& step : steps) {
        short t = AdvanceToken(s);
        ASSERT_EQ(t, step.token) << step.text;
        EXPECT_STREQ(ThisTokenText(s), step.text);
        LEXLINEINFO* info = LexLineInfo(s);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Line, step.line) << step.text;
        EXPECT_EQ(info->Depth, step.depth) << step.text;
        EXPECT_STREQ(info->FileName, step.file) << step.text;
        EXPECT_EQ(info->Kind, 1);
    }
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(LexLineInfo(s)->FileName, nullptr);
    EXPECT_EQ(LexLineInfo(s)->Depth, 0);
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(LexCloseFile(s), -3);  // nothing open any more
    EXPECT_EQ(lexerror, 7);
    EXPECT_EQ(LexCloseStream(s), 0);
}

TEST(EngineFiles, ClosedNestedFileDeliversOnlyWhatWasRead)
{
    TempDir dir;
    std::string big;
    for (int k = 0; k < 150000; ++k)
        big += "A ";
    WriteFile(dir / "outer", "B C");
    WriteFile(dir / "inner", big);
    short s = LexInputFile(SmallObject(), (dir / "outer").c_str());
    ASSERT_EQ(ThisToken(s), kIdent);
    ASSERT_EQ(LexPushFile(s, (dir / "inner").c_str()), 0);
    ASSERT_EQ(AdvanceToken(s), kIdent);
    ASSERT_EQ(LexCloseFile(s), 0);
    // The first read took a block of 65,536 bytes, more than the stream
    // holds yet; they all still come, then the file ends.
    int words = 1;
    short t;
    while ((t = AdvanceToken(s)) != -1)
        words += t == kIdent;
    EXPECT_EQ(words, 32768);
    EXPECT_EQ(ThisToken(s), -1);
    EXPECT_EQ(AdvanceToken(s), kBlank);  // the outer file resumes after B
    EXPECT_EQ(AdvanceToken(s), kIdent);
    EXPECT_STREQ(ThisTokenText(s), "C");
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(AdvanceToken(s), -1);
    LexCloseStream(s);
}

TEST(EngineFiles, OpeningFailuresAndBytes)
{
    TempDir dir;
    EXPECT_EQ(LexInputFile(SmallObject(), (dir / "missing").c_str()), -3);
    EXPECT_EQ(lexerror, 5);
    WriteFile(dir / "bytes", std::string("A\xFF\0B", 4));
    short s = LexInputFile(SmallObject(), (dir / "bytes").c_str());
    std::vector<Tok> expected = {{kIdent, "A"}, {kFF, "\xFF"}, {kNul, std::string(1, '\0')}, {kIdent, "B"}};
    EXPECT_EQ(Pull(s, kNul), expected);
    EXPECT_EQ(LexPushFile(s, (dir / "missing").c_str()), -3);
    EXPECT_EQ(lexerror, 5);
    LexCloseStream(s);
    short str = LexInputString(SmallObject(), "A");
    EXPECT_EQ(LexPushFile(str, (dir / "bytes").c_str()), -3);
    EXPECT_EQ(lexerror, 7);
    LexCloseStream(str);
}

// A file whose reads fail (a directory opens, but reads nothing) is a File
// i/o error at the scan, not an empty input.
TEST(EngineFiles, AFailingReadIsAnIoErrorNotTheEnd)
{
    TempDir dir;
    short s = LexInputFile(SmallObject(), dir.path().c_str());
    ASSERT_GT(s, 0);
    lexerror = 0;
    EXPECT_EQ(ThisToken(s), -3);
    EXPECT_EQ(lexerror, 3);
    EXPECT_EQ(ThisToken(s), -3);  // it stays failed, never turning into the end
    EXPECT_EQ(LexCloseStream(s), 0);
}

// A file that cannot be positioned at its end (a pipe) cannot be closed
// early: "File i/o error", and the stream reads on.
TEST(EngineFiles, CloseFileOnAPipeIsAnIoError)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "A B", 3), 3);
    ::close(fds[1]);
    std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    short s = LexInputFile(SmallObject(), path.c_str());
    ASSERT_GE(s, 1);
    EXPECT_EQ(LexCloseFile(s), -3);
    EXPECT_EQ(lexerror, 3);
    std::vector<Tok> expected = {{kIdent, "A"}, {kBlank, " "}, {kIdent, "B"}};
    EXPECT_EQ(Pull(s), expected);
    LexCloseStream(s);
    ::close(fds[0]);
}

// ---- line information ------------------------------------------------------

TEST(EngineLineInfo, LineColumnAndTextOfTheCurrentToken)
{
    short s = LexInputString(SmallObject(), "A B\n\tCC DD\nE");
    while (ThisToken(s) != kIdent || std::strcmp(ThisTokenText(s), "DD") != 0)
        ASSERT_GT(AdvanceToken(s), 0);
    LEXLINEINFO* info = LexLineInfo(s);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Line, 2);
    EXPECT_EQ(info->Column, 4);
    EXPECT_STREQ(info->LineText, "\tCC DD");
    EXPECT_EQ(info->TextTab, nullptr);

    // One record serves every stream.
    short byCall = LexInputByCall(SmallObject());
    BuildToken(byCall, 'A');
    BuildToken(byCall, '\n');
    LEXLINEINFO* other = LexLineInfo(byCall);
    EXPECT_EQ(other, info);
    EXPECT_EQ(other->Kind, 3);
    EXPECT_STREQ(other->LineText, "");
    // A by-call stream cannot bring in the rest of a line.
    short fresh = LexInputByCall(SmallObject());
    BuildToken(fresh, 'A');
    EXPECT_EQ(LexLineInfo(fresh), nullptr);
    EXPECT_EQ(lexerror, 7);
    LexCloseStream(fresh);
    LexCloseStream(byCall);
    LexCloseStream(s);
}

// ---- lines of any length ---------------------------------------------------

TEST(EngineWide, AHundredThousandCharacterLineScans)
{
    std::string line;
    while (line.size() < 100000)
        line += "AB ";
    line.resize(100000);  // ends with "A" after the last blank
    const std::string input = line + "\nZ\n";
    TempDir dir;
    WriteFile(dir / "long", input);
    for (bool fromFile : {false, true}) {
        short s = fromFile ? LexInputFile(SmallObject(), (dir / "long").c_str())
                           : LexInputString(SmallObject(), input.c_str());
        ASSERT_GT(s, 0);
        size_t tokens = 0;
        for (short t = ThisToken(s); t != kNewline; t = AdvanceToken(s)) {
            ASSERT_GT(t, 0);
            ++tokens;
        }
        EXPECT_EQ(tokens, 66667u);
        LEXLINEINFO* info = LexLineInfo(s);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Column, 100000);
        EXPECT_EQ(std::strlen(info->LineText), 100000u);
        EXPECT_EQ(info->LineText, line);
        EXPECT_EQ(AdvanceToken(s), kIdent);
        info = LexLineInfo(s);
        EXPECT_EQ(info->Line, 2);
        EXPECT_EQ(info->Column, 0);
        EXPECT_STREQ(info->LineText, "Z");
        LexCloseStream(s);
    }
    // One token as long as the line.
    std::string word(100000, 'Q');
    short s = LexInputString(SmallObject(), word.c_str());
    ASSERT_EQ(ThisToken(s), kIdent);
    EXPECT_EQ(std::string(ThisTokenText(s)), word);
    LexCloseStream(s);
}

namespace {

// A token of a pull stream and, where LexLineInfo was asked at it, its
// line, column and line text.
struct Seen {
    short token;
    std::string text;
    long line, column;
    std::string lineText;
    bool operator==(const Seen&) const = default;
};

// Every token of a stream up to its end, then closes it. LexLineInfo is
// asked at each newline, every `every` tokens (0: never) and, with
// `atLineStart`, at each line's first token.
std::vector<Seen> Observe(short s, bool atLineStart, size_t every)
{
    std::vector<Seen> seen;
    size_t count = 0;
    bool lineStart = true;
    for (short t = ThisToken(s); t != -1; t = AdvanceToken(s), ++count) {
        EXPECT_GT(t, 0) << "lexerror " << lexerror;
        if (t <= 0)
            break;
        Seen now{t, CurrentText(s, t, kNul), 0, 0, ""};
        if ((lineStart && atLineStart) || t == kNewline || (every != 0 && count % every == every - 1)) {
            const LEXLINEINFO* info = LexLineInfo(s);
            EXPECT_NE(info, nullptr);
            if (info == nullptr)
                break;
            now.line = info->Line;
            now.column = info->Column;
            now.lineText = info->LineText;
        }
        lineStart = t == kNewline;
        seen.push_back(std::move(now));
    }
    LexCloseStream(s);
    return seen;
}

}  // namespace

TEST(EngineWide, LongLinesOfAFileShowTheSameWhateverItsBlockSize)
{
    // Lines around and well past the 64 KiB a file source keeps of a line
    // (one with a byte 0 past that point, where the text stops), between
    // short ones, read through blocks smaller and larger than that: every
    // token, line, column and line text is the one a buffer of the same
    // bytes gives, which holds them all. LexLineInfo is asked at each line's
    // end (a long line's start has gone from the source by then, unless an
    // earlier question read on to the line's end), also every 49,999 tokens,
    // or also at each line's first token and every 4,999: where it is asked
    // it reads on to the line's end, which changes what the source holds.
    std::string text = "X 1\n";
    for (size_t length : {65535u, 65536u, 65537u, 100000u, 200001u}) {
        std::string line;
        while (line.size() < length)
            line += "AB ";
        line.resize(length);
        if (length == 100000u)
            line[80000] = '\0';
        text += line + "\nY\n\n";
    }
    text += std::string(70000, 'Q');  // a long last line with no newline
    TempDir dir;
    WriteFile(dir / "long", text);
    for (const auto& [atLineStart, every] :
         {std::pair{false, size_t{0}}, std::pair{false, size_t{49999}}, std::pair{true, size_t{4999}}}) {
        const std::vector<Seen> expected =
            Observe(LexInputBuffer(SmallObject(), text.data(), text.size()), atLineStart, every);
        ASSERT_GT(expected.size(), 100000u);
        for (size_t block : {1000u, 4096u, 65536u, 300000u}) {
            const size_t before = LexSetFileBlock(block);
            const std::vector<Seen> got = Observe(LexInputFile(SmallObject(), (dir / "long").c_str()), atLineStart, every);
            LexSetFileBlock(before);
            ASSERT_EQ(got.size(), expected.size()) << "block " << block;
            for (size_t k = 0; k < got.size(); ++k)
                if (got[k] != expected[k]) {
                    ADD_FAILURE() << "block " << block << (atLineStart ? ", asked at line starts" : "") << ", every " << every
                                  << ": token " << k << " (" << expected[k].token << " at line " << expected[k].line
                                  << "), line texts " << got[k].lineText.size() << " and " << expected[k].lineText.size()
                                  << " bytes";
                    break;
                }
        }
    }
}

TEST(EngineWide, APipeGivesTheTokensAndLinesOfTheSameFile)
{
    // A pipe is read through stdio's buffer rather than in blocks of its
    // own: the same tokens, lines and columns as the file of the same
    // bytes, and the same line texts, except that of a line longer than a
    // source keeps, whose start a pipe cannot read again: it shows the
    // line's end part.
    std::string text;
    for (int k = 0; k < 20000; ++k)
        text += "STEP " + std::to_string(k) + " AB;\n" + std::string(k % 7, ' ') + "\n";
    std::string longLine;
    while (longLine.size() < 100000)
        longLine += "AB ";
    text += longLine + "\nZ 1\n";
    TempDir dir;
    WriteFile(dir / "text", text);
    for (const auto& [atLineStart, every] : {std::pair{false, size_t{0}}, std::pair{true, size_t{4999}}}) {
        const std::vector<Seen> expected = Observe(LexInputFile(SmallObject(), (dir / "text").c_str()), atLineStart, every);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&text, fd = fds[1]] {
            for (size_t at = 0; at < text.size();) {
                ssize_t put = ::write(fd, text.data() + at, text.size() - at);
                if (put <= 0)
                    break;
                at += static_cast<size_t>(put);
            }
            ::close(fd);
        });
        const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
        const std::vector<Seen> got = Observe(LexInputFile(SmallObject(), path.c_str()), atLineStart, every);
        for (char drain[4096]; ::read(fds[0], drain, sizeof drain) > 0;) {
        }
        writer.join();
        ::close(fds[0]);
        ASSERT_EQ(got.size(), expected.size());
        size_t cutTexts = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            const Seen& e = expected[k];
            const Seen& g = got[k];
            ASSERT_EQ(std::tie(g.token, g.text, g.line, g.column), std::tie(e.token, e.text, e.line, e.column)) << "token " << k;
            if (e.lineText.size() <= 65536) {
                ASSERT_EQ(g.lineText, e.lineText) << "token " << k;
            } else {
                ASSERT_FALSE(g.lineText.empty()) << "token " << k;
                ASSERT_TRUE(e.lineText.ends_with(g.lineText)) << "token " << k;
                cutTexts += g.lineText.size() < e.lineText.size();
            }
        }
        // Asked only at its end, the long line has lost its start.
        if (!atLineStart) {
            EXPECT_GT(cutTexts, 0u);
        }
    }
}

TEST(EngineWide, ALongTextOfShortLinesScansInLinearTime)
{
    // Dropping consumed lines by moving the rest of a 16 MB text takes close
    // to a minute here; moving the buffer's start copies nothing.
    std::string text;
    while (text.size() < (16u << 20))
        text += "STEP 123 abc\n";
    short s = LexInputString(SmallObject(), text.c_str());
    auto started = std::chrono::steady_clock::now();
    size_t lines = 0;
    for (short t = ThisToken(s); t != -1; t = AdvanceToken(s)) {
        ASSERT_GT(t, 0);
        lines += t == kNewline;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(lines, text.size() / 13);
    EXPECT_LT(seconds, 15.0);
    EXPECT_EQ(LexLineInfo(s)->Line, static_cast<long>(lines) + 1);
    LexCloseStream(s);
}
