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

// The header of either fixture (tokens 10 and 11, the object at 46, the
// table at 60) and the object: empty references, FirstLex 1, StartToken 10,
// case sensitive.
Bytes HeaderAndObject(uint32_t format, uint32_t block)
{
    Bytes b(46, 0);
    Put16(b, 0, 0x1026);
    Put16(b, 2, 0x0095);
    Put16(b, 4, format);
    Put32(b, 8, block);
    Put16(b, 12, 10);
    Put16(b, 14, 11);
    Put32(b, 18, 46);
    Put32(b, 22, kTransitionAt);
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 10u, 1u})
        Append16(b, v);
    return b;
}

Bytes BuildFile(bool sideBlocks = true)
{
    Bytes b = HeaderAndObject(2, kBlock);
    Put32(b, 26, kNodeAt);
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

// CRC-32 bit by bit (reflected polynomial 0xEDB88320), apart from the
// engine's table-driven one.
uint32_t Crc32(const Bytes& bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The file with its checksum trailer: the tag, then the CRC-32 of the file
// and the tag.
Bytes WithTrailer(Bytes b)
{
    for (uint8_t t : {0x89, 0x43, 0x52, 0x43})  // 0x89 "CRC"
        b.push_back(t);
    uint32_t crc = Crc32(b, b.size());
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, crc);
    return b;
}

// A wide fixture table (format 3): three states over three byte classes
// (0 the rest, 1 'a', 2 'b'), 1 -a-> 2 -b-> 3; state 2 accepts token 10
// with a left anchor, state 3 token 11 with a right anchor; bases 1 and 2,
// five comb slots. Tokens 10 and 11 with the texts "abc" and "de".
constexpr uint32_t kWideStates = 3, kWideSlots = 5;
constexpr uint32_t kWideWords = 68 + 2 * (kWideStates + 1) + kWideSlots;  // 81
size_t WordAt(size_t i) { return kTransitionAt + 4 * i; }
size_t WideRowAt(size_t m) { return WordAt(68 + 2 * m); }
size_t SlotAt(size_t j) { return WordAt(68 + 2 * (kWideStates + 1) + j); }

Bytes BuildWide(bool trailer = true)
{
    const uint32_t block = 14 + 4 * kWideWords;
    Bytes b = HeaderAndObject(3, block);
    Put32(b, 30, 46 + block);
    Put32(b, 34, 7);
    std::vector<uint32_t> w(kWideWords, 0);
    w[0] = 0x3154574Bu;
    w[1] = kWideStates;
    w[2] = 3;
    w[3] = kWideSlots;
    w[4 + 'a' / 4] |= 1u << (8 * ('a' % 4));
    w[4 + 'b' / 4] |= 2u << (8 * ('b' % 4));
    const uint32_t rows[4][2] = {{0, 0}, {0, 1}, {10 | 1u << 16, 2}, {11 | 1u << 17, 0}};
    for (size_t m = 0; m < 4; ++m) {
        w[68 + 2 * m] = rows[m][0];
        w[68 + 2 * m + 1] = rows[m][1];
    }
    w[76 + 2] = 1u << 24 | 2;  // base 1 + class 1
    w[76 + 4] = 2u << 24 | 3;  // base 2 + class 2
    for (uint32_t v : w) {
        Append16(b, v);
        Append16(b, v >> 16);
    }
    for (char c : std::string("abc\0de\0", 7))
        b.push_back(static_cast<uint8_t>(c));
    return trailer ? WithTrailer(b) : b;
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

    void RandomDamage(const Bytes& good, bool trailer);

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
    // A checksummed 16-bit file cut right before its trailer is a file from
    // before the trailer existed, and loads: that length is left out.
    const Bytes old = BuildFile(), checksummed = WithTrailer(old), wide = BuildWide();
    for (const Bytes* whole : {&old, &checksummed, &wide})
        for (size_t n = 0; n < whole->size(); ++n)
            if (whole != &checksummed || n != old.size())
                ExpectRefused(Bytes(whole->begin(), whole->begin() + static_cast<long>(n)),
                              "truncated to " + std::to_string(n) + " of " + std::to_string(whole->size()));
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

TEST_F(Loader, DecodesAWideTable)
{
    short h = Load(BuildWide());
    ASSERT_GT(h, 0);
    LEXOBJSLOT* slot = LexObjectSlot(h);
    const LEXOBJECT* o = slot->Object;
    EXPECT_EQ(o->Node, nullptr);
    EXPECT_EQ(o->FirstLex, 1);
    EXPECT_EQ(o->StartToken, 10);
    struct Step { short state, ch, next; };
    for (Step s : {Step{1, 'a', 2}, Step{1, 'b', 0}, Step{1, 'c', 0}, Step{1, 0, 0}, Step{2, 'b', 3},
                   Step{2, 'a', 0}, Step{3, 'a', 0}, Step{3, 'b', 0}, Step{1, -1, 0}, Step{4, 'a', 0}})
        EXPECT_EQ(LexNextState(o, s.state, s.ch), s.next) << s.state << " " << s.ch;
    ASSERT_NE(slot->TextTab, nullptr);
    EXPECT_STREQ(slot->TextTab[1], "de");
    // The anchors hold: "a" counts only at a line start, "ab" only before a
    // newline or the end.
    short st = LexInputString(h, "ab\nxab");
    EXPECT_EQ(ThisToken(st), 11);
    AdvanceToken(st);
    EXPECT_EQ(ThisToken(st), 0);  // the newline is no token of this table
    AdvanceChar(st);
    EXPECT_EQ(ThisToken(st), 0);  // "x" is none either, and "a" is not at a line start
    AdvanceChar(st);
    EXPECT_EQ(ThisToken(st), 11);  // "ab" at the end of the input
    LexCloseStream(st);
    st = LexInputString(h, "abb");
    EXPECT_EQ(ThisToken(st), 10);
    EXPECT_STREQ(ThisTokenText(st), "a");
    LexCloseStream(st);
    EXPECT_EQ(LexFreeObject(h), 0);
}

// A file with the trailer loads; every change of a single byte, and any
// bytes after the trailer, are refused. A file without one (written before
// the trailer existed) loads, but not with bytes after its last region, and
// a wide file must have one.
TEST_F(Loader, ChecksumTrailer)
{
    for (const Bytes& good : {WithTrailer(BuildFile()), BuildWide()}) {
        short h = Load(good);
        ASSERT_GT(h, 0);
        ASSERT_EQ(LexFreeObject(h), 0);
        // Each bit on its own, all of them, and one more value per byte.
        for (size_t at = 0; at < good.size(); ++at)
            for (unsigned change : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 255u, static_cast<unsigned>(1 + at * 37 % 254)}) {
                Bytes file = good;
                file[at] = static_cast<uint8_t>(file[at] ^ change);
                lexerror = 0;
                ASSERT_EQ(Load(file), -3) << "byte " << at << " ^ " << change << " of " << good.size();
                ASSERT_EQ(lexerror, 6);
            }
        for (const Bytes& tail : {Bytes{0}, Bytes(7, 'x'), Bytes(good.end() - 8, good.end())}) {
            Bytes file = good;
            file.insert(file.end(), tail.begin(), tail.end());
            ExpectRefused(file, "a checksummed file with " + std::to_string(tail.size()) + " bytes appended");
        }
    }
    short h = Load(BuildFile());
    EXPECT_GT(h, 0);
    EXPECT_EQ(LexFreeObject(h), 0);
    Bytes old = BuildFile();
    old.push_back(0);
    ExpectRefused(old, "a file without the trailer, with a byte appended");
    ExpectRefused(BuildWide(false), "a wide file without the trailer");
    EXPECT_EQ(MemBlockCount(), blocks_);
}

// Damage behind a valid checksum: every field of the wide header, the class
// map, the rows and the comb is checked.
TEST_F(Loader, RefusesInconsistentWideFiles)
{
    auto word = [](Bytes& b, size_t at, uint32_t v) { Put32(b, at, v); };
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    const Damage cases[] = {
        {"format 4", [](Bytes& b) { Put16(b, 4, 4); }},
        {"node offset", [](Bytes& b) { Put32(b, 26, 100); }},
        {"words not right after the object", [](Bytes& b) { Put32(b, 22, 64); }},
        {"block cutting a word", [&](Bytes& b) { Put32(b, 8, 14 + 4 * kWideWords - 2); }},
        {"magic", [&](Bytes& b) { word(b, WordAt(0), 0x3154574Cu); }},
        {"no states", [&](Bytes& b) { word(b, WordAt(1), 0); }},
        {"more states than words", [&](Bytes& b) { word(b, WordAt(1), 4); }},
        {"no classes", [&](Bytes& b) { word(b, WordAt(2), 0); }},
        {"257 classes", [&](Bytes& b) { word(b, WordAt(2), 257); }},
        {"slot count past the block", [&](Bytes& b) { word(b, WordAt(3), kWideSlots + 1); }},
        {"byte of class 3", [&](Bytes& b) { b[WordAt(4) + 3] = 3; }},
        {"row 0 with a token", [&](Bytes& b) { word(b, WideRowAt(0), 10); }},
        {"row 0 with a base", [&](Bytes& b) { word(b, WideRowAt(0) + 4, 1); }},
        {"token below the first", [&](Bytes& b) { word(b, WideRowAt(2), 9); }},
        {"token past the last", [&](Bytes& b) { word(b, WideRowAt(2), 12); }},
        {"unknown row bit", [&](Bytes& b) { word(b, WideRowAt(2), 10 | 1u << 18); }},
        {"base reaching past the comb", [&](Bytes& b) { word(b, WideRowAt(2) + 4, 3); }},
        {"comb target past the last state", [&](Bytes& b) { word(b, SlotAt(2), 1u << 24 | 4); }},
        {"comb target 0 with a class", [&](Bytes& b) { word(b, SlotAt(2), 1u << 24); }},
        {"comb class past the classes", [&](Bytes& b) { word(b, SlotAt(2), 3u << 24 | 2); }},
        {"FirstLex past the states", [](Bytes& b) { Put16(b, kFirstLexAt, 4); }},
        {"text block missing its last terminator", [&](Bytes& b) { b[46 + 14 + 4 * kWideWords + 6] = 'x'; }},
    };
    for (const Damage& d : cases) {
        Bytes file = BuildWide(false);
        d.apply(file);
        ExpectRefused(WithTrailer(file), d.what);
    }
}

// Whatever bytes a file holds, the loader either refuses it as malformed or
// builds a table whose every reachable transition stays inside what it
// loaded (the sanitizer build watches the reads). The wide fixture's damage
// comes with a matching checksum, so that it reaches the table checks.
TEST_F(Loader, RandomDamageIsRefusedOrSafe)
{
    for (bool wide : {false, true})
        RandomDamage(wide ? BuildWide(false) : BuildFile(), wide);
}

void Loader::RandomDamage(const Bytes& good, bool trailer)
{
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes file = good;
        for (unsigned k = 1 + next() % 3; k > 0; --k)
            file[next() % file.size()] = static_cast<uint8_t>(next());
        if (trailer)
            file = WithTrailer(file);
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

// A wide table linked as static data is checked whole when it becomes an
// object: a damaged one is refused as a bad argument.
TEST_F(Loader, StaticWideObjectsAreChecked)
{
    Bytes file = BuildWide(false);
    std::vector<uint32_t> words(kWideWords);
    for (size_t i = 0; i < kWideWords; ++i)
        words[i] = file[WordAt(i)] | file[WordAt(i) + 1] << 8 | file[WordAt(i) + 2] << 16 |
                   static_cast<uint32_t>(file[WordAt(i) + 3]) << 24;
    LEXOBJECT object{nullptr, reinterpret_cast<short*>(words.data()), 1, 10, 1};
    short h = LexSetObject(&object);
    ASSERT_GT(h, 0);
    short st = LexInputString(h, "ab");
    EXPECT_EQ(ThisToken(st), 11);
    LexCloseStream(st);
    EXPECT_EQ(LexFreeObject(h), 0);
    const std::function<void(std::vector<uint32_t>&, LEXOBJECT&)> damages[] = {
        [](std::vector<uint32_t>& w, LEXOBJECT&) { w[0] = 0; },
        [](std::vector<uint32_t>& w, LEXOBJECT&) { w[76 + 4] = 2u << 24 | 4; },
        [](std::vector<uint32_t>& w, LEXOBJECT&) { w[68 + 4] = 9; },
        [](std::vector<uint32_t>&, LEXOBJECT& o) { o.FirstLex = 4; },
        [](std::vector<uint32_t>&, LEXOBJECT& o) { o.TransitionTable = nullptr; },
    };
    for (size_t k = 0; k < std::size(damages); ++k) {
        std::vector<uint32_t> w = words;
        LEXOBJECT o{nullptr, reinterpret_cast<short*>(w.data()), 1, 10, 1};
        damages[k](w, o);
        lexerror = 0;
        EXPECT_EQ(LexSetObject(&o), -3) << k;
        EXPECT_EQ(lexerror, 7) << k;
    }
}

// Every allocation the load makes can fail: each failure is reported as out
// of memory and leaves nothing behind; with no failure the load succeeds.
TEST_F(Loader, AllocationFailuresKeepNothing)
{
    for (const Bytes& file : {BuildFile(), BuildWide()})
        for (long n = 1;; ++n) {
            MemFailAt(n);
            lexerror = 0;
            short h = Load(file);
            MemFailAt(0);
            if (h > 0) {
                EXPECT_GT(n, 4);  // the file image, the table, a side block and its pointers at least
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
