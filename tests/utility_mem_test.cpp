// Memory and strings: zeroing, resizing and array growth, the string size
// rule, the three out-of-memory policies (driven by the fault-injection
// knob), the heap report and check, and the free-memory query.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fresh_utility.h"
#include "run.h"
#include "utility.h"
using namespace korvan;

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Heap state is shared by the whole process, so FreshUtility runs both before and after each test
// to keep one test's policy, armed failure or counts out of the next. RECORD points the heap
// report at a temporary directory owned by the fixture; Log() reads the file "record" there,
// including what an EXPECT_EXIT child wrote, since the child inherits the environment.
class Mem : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshUtility();
        setenv("RECORD", dir.path().c_str(), 1);
    }
    void TearDown() override
    {
        FreshUtility();
        unsetenv("RECORD");
    }
    std::string Log() { return ReadFile(dir / "record"); }
    TempDir dir;
};

// True for n == 0. The caller must guarantee n readable bytes at p, which is why the tests check
// or know the capacity first.
bool AllBytes(const void* p, size_t n, unsigned char value)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value)
            return false;
    return true;
}

// Leaves dirty memory behind in the allocator's free lists, so that a
// missing zero fill shows up as non-zero bytes in the next allocation.
void Dirty(size_t size)
{
    void* p = allocate(size);
    std::memset(p, 0xAA, size);
    FreeMem(p);
}

TEST_F(Mem, AllocationsAreZeroFilled)
{
    Dirty(10);
    void* a = allocate(10);
    ASSERT_NE(a, nullptr);
    // Capacity may exceed the request because of rounding, hence a lower bound here and a zero
    // check on just the 10 requested bytes.
    EXPECT_GE(MemCapacity(a), 10u);
    EXPECT_TRUE(AllBytes(a, 10, 0));
    FreeMem(a);

    Dirty(10);
    // Resizing null acts as a fresh allocation and owes the same zero fill.
    void* r = reallocate(nullptr, 10);
    EXPECT_TRUE(AllBytes(r, 10, 0));
    FreeMem(r);

    Dirty(15);
    void* c = callocate(3, 5);
    EXPECT_GE(MemCapacity(c), 15u);
    EXPECT_TRUE(AllBytes(c, 15, 0));
    FreeMem(c);
    EXPECT_EQ(MemBlockCount(), 0u);
}

TEST_F(Mem, ReallocateKeepsContents)
{
    auto* p = static_cast<char*>(allocate(8));
    // Eight bytes take in the terminator, so the text can be compared as a string after growing.
    std::memcpy(p, "abcdefg", 8);
    p = static_cast<char*>(reallocate(p, 4000));
    EXPECT_STREQ(p, "abcdefg");
    EXPECT_GE(MemCapacity(p), 4000u);
    p = static_cast<char*>(reallocate(p, 4));
    // Shrinking to 4 cuts off the terminator, so the comparison needs an explicit length.
    EXPECT_EQ(std::string(p, 4), "abcd");
    FreeMem(p);
    FreeMem(nullptr);  // ignored
    EXPECT_EQ(MemBlockCount(), 0u);
}

TEST_F(Mem, RecallocateRoundsElementsAndZeroesNewTail)
{
    Dirty(64);
    auto* b = static_cast<unsigned char*>(recallocate(nullptr, 3, 14));
    // Fatal on mismatch, because the memset below writes all 48 bytes (3 elements of 16).
    ASSERT_EQ(MemCapacity(b), 48u);  // 14 rounds to 16
    EXPECT_TRUE(AllBytes(b, 48, 0));
    std::memset(b, 0x55, 48);
    b = static_cast<unsigned char*>(recallocate(b, 4, 14));
    ASSERT_EQ(MemCapacity(b), 64u);
    EXPECT_TRUE(AllBytes(b, 48, 0x55));
    // Growing from 3 to 4 elements keeps bytes 0-47 and clears 48-63, the added element.
    EXPECT_TRUE(AllBytes(b + 48, 16, 0));
    b = static_cast<unsigned char*>(recallocate(b, 1, 14));
    EXPECT_EQ(MemCapacity(b), 16u);
    EXPECT_TRUE(AllBytes(b, 16, 0x55));
    FreeMem(b);
}

TEST_F(Mem, StringBlocksFollowTheSizeRule)
{
    struct Case {
        size_t n, size;
    };
    // n counts the terminator, and the result is the next number of the form 4k-1: 1 to 3 give 3,
    // 4 to 7 give 7, 8 gives 11.
    for (Case c : {Case{1, 3}, Case{2, 3}, Case{3, 3}, Case{4, 7}, Case{7, 7}, Case{8, 11}})
        EXPECT_EQ(StrBlockSize(c.n), c.size) << "n=" << c.n;

    // The capacity is the request rounded up to even: 3 -> 4, 7 -> 8, 11 -> 12.
    struct Copy {
        const char* s;
        size_t capacity;
    };
    // "abc" needs 4 bytes with its terminator, so the rule asks for 7 and the block holds 8;
    // "abcdefg" needs 8, which gives 11 and then 12.
    for (Copy c : {Copy{"", 4}, Copy{"abc", 8}, Copy{"abcd", 8}, Copy{"abcdefg", 12}}) {
        char* p = StrAssign(c.s);
        EXPECT_STREQ(p, c.s);
        EXPECT_EQ(MemCapacity(p), c.capacity) << '"' << c.s << '"';
        FreeMem(p);
    }

    // Zero arms no failure but restarts the request count, so the count of 0 below proves that a
    // null source asks for no memory.
    MemFailAt(0);
    EXPECT_EQ(StrAssign(nullptr), nullptr);
    EXPECT_EQ(MemRequestCount(), 0);
    EXPECT_EQ(MemBlockCount(), 0u);
}

TEST_F(Mem, StrAssignIntoReusesABlockThatFits)
{
    char* d = StrAssign("abcdefg");  // capacity 12
    // Eleven characters plus the terminator fill the 12 bytes exactly, so the same pointer must
    // come back.
    EXPECT_EQ(StrAssignInto(d, "0123456789a"), d);
    EXPECT_STREQ(d, "0123456789a");

    // Now 13 bytes are needed: 13 -> 15 -> 16. The block count of 1 below shows the old block was
    // not left behind, so d must not be used after this call.
    char* e = StrAssignInto(d, "0123456789ab");  // 12 characters do not fit
    EXPECT_STREQ(e, "0123456789ab");
    EXPECT_EQ(MemCapacity(e), 16u);
    EXPECT_EQ(MemBlockCount(), 1u);

    char* f = StrAssignInto(nullptr, "new");
    EXPECT_STREQ(f, "new");
    EXPECT_EQ(MemBlockCount(), 2u);
    FreeMem(e);
    FreeMem(f);
}

TEST_F(Mem, StrReassignResizesByTheSizeRule)
{
    char* p = StrAssign("short");
    // A null source leaves the block and its text as they were.
    EXPECT_EQ(StrReassign(p, nullptr), p);
    EXPECT_STREQ(p, "short");

    p = StrReassign(p, "a much longer string than before");
    EXPECT_STREQ(p, "a much longer string than before");
    EXPECT_EQ(MemCapacity(p), 36u);  // 33 bytes -> 35 -> 36

    p = StrReassign(p, p);  // its own text: kept, no copy from the old block
    EXPECT_STREQ(p, "a much longer string than before");

    char* q = StrReassign(nullptr, "x");
    EXPECT_STREQ(q, "x");
    FreeMem(p);
    FreeMem(q);
}

TEST_F(Mem, StrnAssignAndStrConcat)
{
    // The request follows the size rule for the copy, not for the source.
    struct Case {
        const char* s;
        short n;
        const char* want;
        size_t capacity;
    };
    // The length is the smaller of n and the source's: "hello" cut to 3 needs 4 bytes, so 7, then
    // 8; "hi" with n = 10 needs just 3, so 4.
    for (Case c : {Case{"hello", 3, "hel", 8}, Case{"hi", 10, "hi", 4}, Case{"hello", 0, "", 4}}) {
        char* p = StrnAssign(c.s, c.n);
        EXPECT_STREQ(p, c.want);
        EXPECT_EQ(MemCapacity(p), c.capacity) << c.want;
        FreeMem(p);
    }
    EXPECT_EQ(StrnAssign(nullptr, 4), nullptr);

    char* a = StrAssign("ab");
    a = StrConcat(a, "cde");
    EXPECT_STREQ(a, "abcde");
    FreeMem(a);
    EXPECT_EQ(MemBlockCount(), 0u);
}

TEST_F(Mem, FaultInjectionFailsExactlyTheNthRequest)
{
    // Requests are numbered from 1 starting at this call, so c is the one that fails. A failed
    // request still counts as a request but adds no live block: 4 requests, 3 blocks.
    MemFailAt(3);
    void* a = allocate(4);
    void* b = allocate(4);
    void* c = allocate(4);
    void* d = allocate(4);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);  // one failure, then back to normal
    EXPECT_EQ(MemRequestCount(), 4);
    EXPECT_EQ(MemBlockCount(), 3u);
    FreeMem(a);
    FreeMem(b);
    FreeMem(d);
}

// Every allocating function under one failing request, with a block to
// resize where the function takes one.
struct Allocation {
    const char* name;
    std::function<void*(char* block)> call;
};

// The sizes matter for the entries that resize: the callers pass a block holding "keep", whose
// capacity is 8, so each new size is too large for it and forces a request that the armed failure
// can hit.
std::vector<Allocation> Allocations()
{
    return {
        {"allocate", [](char*) { return allocate(16); }},
        {"callocate", [](char*) { return callocate(4, 4); }},
        {"reallocate", [](char* b) { return reallocate(b, 4000); }},
        {"recallocate", [](char* b) { return recallocate(b, 100, 40); }},
        {"StrAssign", [](char*) -> void* { return StrAssign("text"); }},
        {"StrReassign", [](char* b) -> void* { return StrReassign(b, "a rather longer text than before"); }},
        {"StrAssignInto", [](char* b) -> void* { return StrAssignInto(b, "a rather longer text than before"); }},
        {"StrnAssign", [](char*) -> void* { return StrnAssign("text", 2); }},
        {"StrConcat", [](char* b) -> void* { return StrConcat(b, "a rather longer text than before"); }},
    };
}

TEST_F(Mem, ReturnNullModeFailsSilentlyAndKeepsTheBlock)
{
    for (const Allocation& a : Allocations()) {
        SCOPED_TRACE(a.name);
        char* block = StrAssign("keep");
        size_t capacity = MemCapacity(block);
        ::testing::internal::CaptureStderr();
        MemFailAt(1);
        // The result goes straight into the comparison; the caller's own pointer stays valid
        // because a failed resize must neither free nor move the block.
        EXPECT_EQ(a.call(block), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_STREQ(block, "keep");
        EXPECT_EQ(MemCapacity(block), capacity);
        EXPECT_EQ(MemBlockCount(), 1u);
        EXPECT_EQ(CheckHeap(), 1);
        FreeMem(block);
    }
    // Requests no system can meet fail the same way without the knob.
    EXPECT_EQ(allocate(SIZE_MAX), nullptr);
    // The element count times the size does not fit in size_t, so this must fail rather than hand
    // back a block for a wrapped product.
    EXPECT_EQ(callocate(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(recallocate(nullptr, SIZE_MAX / 8, 16), nullptr);
    EXPECT_EQ(MemBlockCount(), 0u);
}

TEST_F(Mem, RaisingModeGoesToTheInnermostHandler)
{
    MemInit(2, 1);
    for (const Allocation& a : Allocations()) {
        SCOPED_TRACE(a.name);
        char* block = StrAssign("keep");
        // The push comes before MemFailAt because the first push asks for memory itself and would
        // otherwise take the failure meant for the call under test.
        PushBuf();
        int code = 0;
        try {
            MemFailAt(1);
            a.call(block);
            // Reached only if nothing was raised; a raised error removes the frame itself. In that
            // case code stays 0 and the check below fails.
            PopBuf();
        } catch (const ErrorJump& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(ErrorDepth(), 0);
        EXPECT_EQ(ErrorNumber(), 1);
        EXPECT_STREQ(block, "keep");
        FreeMem(block);
    }
}

TEST_F(Mem, ReportAndExitModeEndsWithTheFailureCode)
{
    // The statement runs in a child process, so its policy and its blocks do not reach this one.
    // The first allocation precedes MemFailAt and succeeds; the second fails.
    EXPECT_EXIT(
        {
            MemInit(1, 7);
            allocate(100);
            MemFailAt(1);
            allocate(10);
        },
        ExitedWithCode(7), Eq("Out of memory\n"));
    // The child wrote the heap report, with the one block it still held.
    std::string log = Log();
    EXPECT_EQ(log.rfind("*** heap report ***\n", 0), 0u) << log;
    // The block's address is known only to the child, so the text on either side of it is matched
    // separately. Size 100 prints as 0064.
    EXPECT_NE(log.find("  USED block at "), std::string::npos) << log;
    EXPECT_NE(log.find(" of size 0064\nend of heap\n"), std::string::npos) << log;
}

// Sizes are in hexadecimal with at least four digits: 10 gives 000A, while 0x12346 keeps all five.
std::string BlockLine(const void* block, size_t size)
{
    char line[100];
    std::snprintf(line, sizeof line, "%6s block at %p of size %4.4zX\n", "USED", block, size);
    return line;
}

TEST_F(Mem, HeapReportListsEveryBlock)
{
    EXPECT_EQ(CheckHeap(), 1);
    EXPECT_EQ(ShowHeap(), 0);
    EXPECT_EQ(Log(), "*** heap report ***\nheap empty\n");

    void* a = allocate(10);
    char* s = StrAssign("abc");
    void* big = allocate(0x12345);
    RecordReset();
    ShowHeap();
    // Blocks appear in allocation order with their capacities, not the requested sizes: "abc"
    // shows 8, and the odd 0x12345 is rounded up to 0x12346.
    EXPECT_EQ(Log(), "*** heap report ***\n" + BlockLine(a, 10) + BlockLine(s, 8) + BlockLine(big, 0x12346) +
                         "end of heap\n");
    EXPECT_EQ(CheckHeap(), 1);
}

TEST_F(Mem, FreeMemPairTakesBothBlocksOffTheListWhereverTheyLie)
{
    // Two blocks freed together, in either order, next to each other or
    // apart, at the list's ends or inside it, or one of them null: both
    // go, and every other block stays listed in its order.
    struct Case {
        int one, other;  // indexes into five blocks; -1 null
    };
    const std::vector<Case> cases = {{0, 1}, {1, 0}, {0, 4}, {4, 0}, {1, 3}, {2, 3}, {3, 4}, {2, -1}, {-1, 4}, {-1, -1}};
    const size_t sizes[] = {10, 20, 30, 40, 50};
    for (const Case& c : cases) {
        void* blocks[5];
        for (int k = 0; k < 5; ++k)
            blocks[k] = allocate(sizes[k]);
        FreeMemPair(c.one < 0 ? nullptr : blocks[c.one], c.other < 0 ? nullptr : blocks[c.other]);
        std::string want = "*** heap report ***\n";
        for (int k = 0; k < 5; ++k)
            if (k != c.one && k != c.other)
                want += BlockLine(blocks[k], sizes[k]);
        want += "end of heap\n";
        RecordReset();
        ShowHeap();
        EXPECT_EQ(Log(), want) << "blocks " << c.one << " and " << c.other;
        EXPECT_EQ(CheckHeap(), 1) << "blocks " << c.one << " and " << c.other;
        for (int k = 0; k < 5; ++k)
            if (k != c.one && k != c.other)
                FreeMem(blocks[k]);
        EXPECT_EQ(MemBlockCount(), 0u) << "blocks " << c.one << " and " << c.other;
    }
}

// Stray writes just below a block (as a negative index makes them) land in
// the header the module keeps there: its list links and its live mark.
TEST_F(Mem, DamagedHeapIsFoundAndNamed)
{
    // Byte offsets from the pointer the caller holds back into the block's header. They mirror the
    // module's header layout and must change with it.
    enum Field { kPrev = -32, kNext = -24, kMark = -8 };
    struct Case {
        int block;  // 0, 1 or 2
        Field field;
        int listed;  // blocks reported before the walk stops
        const char* closing;
    };
    // A bad mark or back link in block 1 stops the walk after block 0 is listed. A bad back link
    // in block 0 stops it before anything is listed. A bad forward link in block 2 shows only
    // after all three.
    const Case cases[] = {
        {1, kMark, 1, "heap bad node\n"},
        {1, kPrev, 1, "heap bad node\n"},
        {0, kPrev, 0, "heap bad begin.\n"},
        {2, kNext, 3, "heap bad pointer. ugh.\n"},  // a misaligned link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        unsigned char* b[3];
        for (auto*& p : b)
            p = static_cast<unsigned char*>(allocate(10));
        unsigned char* field = b[c.block] + c.field;
        unsigned char saved[8];
        std::memcpy(saved, field, 8);
        // Flipping every bit of one byte guarantees a different mark whatever its value; a link is
        // replaced whole, by an odd address.
        if (c.field == kMark)
            field[0] ^= 0xFF;
        else
            std::memcpy(field, "\x01\x10\0\0\0\0\0\0", 8);  // 0x1001

        EXPECT_EQ(CheckHeap(), 0);
        RecordReset();
        ShowHeap();
        std::string want = "*** heap report ***\n";
        for (int k = 0; k < c.listed; ++k)
            want += BlockLine(b[k], 10);
        EXPECT_EQ(Log(), want + c.closing);

        // The header is repaired before the blocks are freed, and the check confirms it, so that
        // each case starts from an intact list.
        std::memcpy(field, saved, 8);
        EXPECT_EQ(CheckHeap(), 1);
        for (auto* p : b)
            FreeMem(p);
    }
}

TEST_F(Mem, FreeParasIsTheSystemsAvailableMemory)
{
    long paras = GetFreeParas();
    // The cast widens the page count before the multiplication, which could overflow where long
    // has 32 bits. Dividing by 16 below turns bytes into the 16-byte units that GetFreeParas
    // returns.
    long long physical = static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_GT(paras, 0);
    EXPECT_LE(paras, physical / 16);
}

}  // namespace
