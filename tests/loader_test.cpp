// The loadable table loader on files built byte by byte here: a table that
// exercises every group type, the text and flag blocks, and damaged copies
// of it that the loader must refuse without keeping anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KORVAN.H"
#include "internal.h"
#include "run.h"
#include "utility.h"
using namespace korvan;
using namespace korvan::engine;

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

void Append16(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

// The fixture table: three states, one group of each type.
//   state 1: Normal 'a'..'b' -> 2, 3                    (element 1)
//   state 2: Pairs ('0', 2) ('9', 3), token 10, left anchor   (element 7)
//   state 3: Ranges ('A', 3) ('F', 0), end 'E', token 11, right anchor (element 15)
// Tokens 10 and 11 with the texts "abc" and "de" and flag records of 3 bytes.
const std::vector<short> kTransitions = {1,             //
                                         1, 97, 98, 2, 2, 3,      //
                                         2, 48, 57, 4, 48, 2, 57, 3,  //
                                         3, 0, 69, 4, 65, 3, 70, 0};
constexpr uint32_t kElements = 23;
constexpr uint32_t kTransitionAt = 60;
constexpr uint32_t kNodeAt = kTransitionAt + 2 * kElements;  // 106
constexpr uint32_t kBlock = 14 + 2 * kElements + 6 * 4;      // 84
constexpr uint32_t kTextAt = 46 + kBlock;                    // 130
constexpr uint32_t kTextSize = 7;
constexpr uint32_t kFlagAt = kTextAt + kTextSize;            // 137
constexpr uint32_t kFlagSize = 6;
// Byte offsets of single items inside the file.
constexpr size_t kFirstLexAt = 46 + 8;
size_t ElementAt(size_t i) { return kTransitionAt + 2 * i; }
size_t RowAt(size_t m) { return kNodeAt + 6 * m; }

Bytes BuildFile(bool sideBlocks = true)
{
    Bytes b(46, 0);
    Put16(b, 0, 0x1026);
    Put16(b, 2, 0x0095);
    Put16(b, 4, 2);
    Put32(b, 8, kBlock);
    Put16(b, 12, 10);
    Put16(b, 14, 11);
    Put32(b, 18, 46);
    Put32(b, 22, kTransitionAt);
    Put32(b, 26, kNodeAt);
    // Object: empty references, FirstLex 1, StartToken 10, case sensitive.
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 10u, 1u})
        Append16(b, v);
    for (short e : kTransitions)
        Append16(b, static_cast<uint16_t>(e));
    const uint32_t rows[4][3] = {{0, 0, 0}, {0, 0, 1}, {10, 1, 7}, {11, 2, 15}};
    for (const auto& row : rows)
        for (uint32_t v : row)
            Append16(b, v);
    if (sideBlocks) {
        Put16(b, 16, 3);
        Put32(b, 30, kTextAt);
        Put32(b, 34, kTextSize);
        Put32(b, 38, kFlagAt);
        Put32(b, 42, kFlagSize);
        for (char c : std::string("abc\0de\0", 7))
            b.push_back(static_cast<uint8_t>(c));
        for (uint8_t f : {1, 2, 3, 4, 5, 6})
            b.push_back(f);
    }
    return b;
}

size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One load and free first, so the object table has its slots and
        // block counts afterwards show only what a load keeps.
        short h = Load(BuildFile());
        ASSERT_GT(h, 0);
        ASSERT_EQ(LexFreeObject(h), 0);
        blocks_ = MemBlockCount();
        descriptors_ = OpenDescriptors();
    }

    short Load(const Bytes& file)
    {
        std::string path = dir_ / "table.LLT";
        WriteFile(path, std::string(file.begin(), file.end()));
        return LexLoadObject(path.c_str());
    }

    // The file is refused as malformed, closed, and nothing of it is kept.
    void ExpectRefused(const Bytes& file, const std::string& what)
    {
        lexerror = 0;
        EXPECT_EQ(Load(file), -3) << what;
        EXPECT_EQ(lexerror, 6) << what;
        EXPECT_EQ(MemBlockCount(), blocks_) << what;
        EXPECT_EQ(OpenDescriptors(), descriptors_) << what;
    }

    TempDir dir_;
    size_t blocks_ = 0;
    size_t descriptors_ = 0;
};

TEST_F(Loader, DecodesTableTextsAndFlags)
{
    short h = Load(BuildFile());
    ASSERT_GT(h, 0);
    LEXOBJSLOT* slot = LexObjectSlot(h);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->Owned);
    const LEXOBJECT* o = slot->Object;
    EXPECT_EQ(o->FirstLex, 1);
    EXPECT_EQ(o->StartToken, 10);
    EXPECT_EQ(o->CaseSensitive, 1u);
    EXPECT_EQ(o->Node[2].token, 10);
    EXPECT_EQ(o->Node[2].left_anchor, 1u);
    EXPECT_EQ(o->Node[2].right_anchor, 0u);
    EXPECT_EQ(o->Node[3].right_anchor, 1u);
    EXPECT_EQ(o->Node[3].table_item_start, 15);
    for (size_t i = 0; i < kTransitions.size(); ++i)
        EXPECT_EQ(o->TransitionTable[i], kTransitions[i]) << "element " << i;

    struct Step { short state, ch, next; };
    for (Step s : {Step{1, 'a', 2}, Step{1, 'b', 3}, Step{1, 'c', 0}, Step{2, '0', 2},
                   Step{2, '5', 0}, Step{2, '9', 3}, Step{3, 'B', 3}, Step{3, 'F', 0},
                   Step{3, '@', 0}, Step{1, -1, 0}})
        EXPECT_EQ(LexNextState(o, s.state, s.ch), s.next) << s.state << " " << s.ch;

    ASSERT_NE(slot->TextTab, nullptr);
    EXPECT_STREQ(slot->TextTab[0], "abc");
    EXPECT_EQ(slot->TextTab[1], slot->TextTab[0] + 4);
    EXPECT_STREQ(slot->TextTab[1], "de");
    ASSERT_NE(slot->FlagTab, nullptr);
    EXPECT_EQ(slot->FlagTab[1], slot->FlagTab[0] + 3);
    EXPECT_EQ(std::string(slot->FlagTab[0], 6), std::string("\1\2\3\4\5\6", 6));

    EXPECT_EQ(LexFreeObject(h), 0);
    EXPECT_EQ(MemBlockCount(), blocks_);
    EXPECT_EQ(LexFreeObject(h), -3);
    EXPECT_EQ(lexerror, 7);
}

TEST_F(Loader, FileWithoutTextsOrFlagsHasNoSideTables)
{
    short h = Load(BuildFile(false));
    ASSERT_GT(h, 0);
    EXPECT_EQ(LexObjectSlot(h)->TextTab, nullptr);
    EXPECT_EQ(LexObjectSlot(h)->FlagTab, nullptr);
    EXPECT_EQ(LexFreeObject(h), 0);
}

TEST_F(Loader, MissingFileAndMissingName)
{
    EXPECT_EQ(LexLoadObject((dir_ / "absent.LLT").c_str()), -3);
    EXPECT_EQ(lexerror, 5);
    EXPECT_EQ(LexLoadObject(nullptr), -3);
    EXPECT_EQ(lexerror, 7);
    EXPECT_EQ(OpenDescriptors(), descriptors_);
}

TEST_F(Loader, RefusesEveryTruncation)
{
    Bytes whole = BuildFile();
    for (size_t n = 0; n < whole.size(); ++n)
        ExpectRefused(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)),
                      "truncated to " + std::to_string(n));
}

TEST_F(Loader, RefusesInconsistentFiles)
{
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    const Damage cases[] = {
        {"first identification word", [](Bytes& b) { Put16(b, 0, 0x1027); }},
        {"second identification word", [](Bytes& b) { Put16(b, 2, 0x0096); }},
        {"format number", [](Bytes& b) { Put16(b, 4, 1); }},
        {"fourth word", [](Bytes& b) { Put16(b, 6, 1); }},
        {"text-form header", [](Bytes& b) {
             std::string text = "\n/*****************************************\n";
             std::copy(text.begin(), text.end(), b.begin());
         }},
        {"block size past the node array", [](Bytes& b) { Put32(b, 8, kBlock + 6); }},
        {"block size cutting a node row", [](Bytes& b) { Put32(b, 8, kBlock - 2); }},
        {"block size of 64 KiB", [](Bytes& b) { Put32(b, 8, 65536); }},
        {"block size wrapping 32 bits", [](Bytes& b) { Put32(b, 8, 0xFFFFFFF0u); }},
        {"object offset inside the header", [](Bytes& b) { Put32(b, 18, 40); }},
        {"object offset past the file", [](Bytes& b) { Put32(b, 18, 0xFFFFFF00u); }},
        {"transition offset inside the object", [](Bytes& b) { Put32(b, 22, 58); }},
        {"transition offset past the nodes", [](Bytes& b) { Put32(b, 22, kNodeAt + 2); }},
        {"node offset past the block", [](Bytes& b) { Put32(b, 26, 46 + kBlock + 6); }},
        {"node offset splitting an element", [](Bytes& b) { Put32(b, 26, kNodeAt - 1); }},
        {"node array with no state", [](Bytes& b) { Put32(b, 26, kNodeAt + 18); }},
        {"text block past the file", [](Bytes& b) { Put32(b, 34, kTextSize + kFlagSize + 1); }},
        {"text offset past the file", [](Bytes& b) { Put32(b, 30, 0x7FFFFFFFu); }},
        {"text size wrapping 32 bits", [](Bytes& b) { Put32(b, 34, 0xFFFFFFFFu); }},
        {"flag size not width times count", [](Bytes& b) { Put32(b, 42, kFlagSize - 1); }},
        {"flag width 0 with flags", [](Bytes& b) { Put16(b, 16, 0); }},
        {"negative flag width", [](Bytes& b) { Put16(b, 16, 0xFFFD); }},
        {"flag block past the file", [](Bytes& b) { Put32(b, 38, kFlagAt + 1); }},
        {"last token below the first", [](Bytes& b) { Put16(b, 14, 9); }},
        {"FirstLex 0", [](Bytes& b) { Put16(b, kFirstLexAt, 0); }},
        {"FirstLex past the last state", [](Bytes& b) { Put16(b, kFirstLexAt, 4); }},
        {"table_item_start past the array", [](Bytes& b) { Put16(b, RowAt(1) + 4, kElements); }},
        {"group header past the array", [](Bytes& b) { Put16(b, RowAt(3) + 4, kElements - 3); }},
        {"group entries past the array", [](Bytes& b) { Put16(b, ElementAt(18), 6); }},
        {"negative group size", [](Bytes& b) { Put16(b, ElementAt(4), 0xFFFF); }},
        {"group type 0", [](Bytes& b) { Put16(b, ElementAt(7), 0); }},
        {"group type 4", [](Bytes& b) { Put16(b, ElementAt(15), 4); }},
        {"normal group wider than its entries", [](Bytes& b) { Put16(b, ElementAt(3), 99); }},
        {"normal group below character 0", [](Bytes& b) { Put16(b, ElementAt(2), 0xFFFF); }},
        {"odd pairs group", [](Bytes& b) { Put16(b, ElementAt(10), 3); }},
        {"normal target past the last state", [](Bytes& b) { Put16(b, ElementAt(6), 4); }},
        {"pairs target past the last state", [](Bytes& b) { Put16(b, ElementAt(14), 4); }},
        {"ranges target past the last state", [](Bytes& b) { Put16(b, ElementAt(20), 4); }},
        {"negative target", [](Bytes& b) { Put16(b, ElementAt(12), 0xFFFF); }},
        {"text block missing its last terminator", [](Bytes& b) { b[kTextAt + 6] = 'x'; }},
        {"text block with one string too many", [](Bytes& b) { b[kTextAt + 1] = 0; }},
    };
    for (const Damage& d : cases) {
        Bytes file = BuildFile();
        d.apply(file);
        ExpectRefused(file, d.what);
    }
}

// Whatever bytes a file holds, the loader either refuses it as malformed or
// builds a table whose every reachable transition stays inside what it
// loaded (the sanitizer build watches the reads).
TEST_F(Loader, RandomDamageIsRefusedOrSafe)
{
    const Bytes good = BuildFile();
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes file = good;
        for (unsigned k = 1 + next() % 3; k > 0; --k)
            file[next() % file.size()] = static_cast<uint8_t>(next());
        lexerror = 0;
        short h = Load(file);
        if (h < 0) {
            ASSERT_EQ(lexerror, 6) << round;
            continue;
        }
        ++loaded;
        const LEXOBJECT* o = LexObjectSlot(h)->Object;
        std::vector<short> pending = {static_cast<short>(o->FirstLex)};
        std::vector<bool> seen(65536);
        while (!pending.empty()) {
            short state = pending.back();
            pending.pop_back();
            if (seen[static_cast<uint16_t>(state)])
                continue;
            seen[static_cast<uint16_t>(state)] = true;
            for (short c = -1; c < 256; ++c)
                if (short target = LexNextState(o, state, c))
                    pending.push_back(target);
        }
        ASSERT_EQ(LexFreeObject(h), 0);
    }
    EXPECT_GT(loaded, 0);  // some damage (a text byte, a token number) is harmless
    EXPECT_EQ(MemBlockCount(), blocks_);
}

// Every allocation the load makes can fail: each failure is reported as out
// of memory and leaves nothing behind; with no failure the load succeeds.
TEST_F(Loader, AllocationFailuresKeepNothing)
{
    Bytes file = BuildFile();
    for (long n = 1;; ++n) {
        MemFailAt(n);
        lexerror = 0;
        short h = Load(file);
        MemFailAt(0);
        if (h > 0) {
            EXPECT_GT(n, 5);  // the table, its file image and four side blocks
            EXPECT_EQ(LexFreeObject(h), 0);
            break;
        }
        EXPECT_EQ(h, -3) << n;
        EXPECT_EQ(lexerror, 1) << n;
        EXPECT_EQ(MemBlockCount(), blocks_) << n;
        ASSERT_LT(n, 100);
    }
    EXPECT_EQ(MemBlockCount(), blocks_);
}

}  // namespace
