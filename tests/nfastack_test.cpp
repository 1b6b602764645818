// The NFA stack's order, growth and failure stops, and the exact layout of
// the NFA listing in the record log, run in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "nfa.h"
#include "section_nfa.h"
#include "nfastack.h"
#include "expression.h"
#include "run.h"
#include "utility.h"
using namespace korvan;

namespace {

class NfaStack : public ::testing::Test {
protected:
    // Nothing here may really end the process: with SetEndProgramThrows(true) an ending program
    // arrives as a ProgramExit, which a test can catch. RECORD must name the temporary directory
    // before anything is logged, because Log() reads the file "record" there.
    void SetUp() override
    {
        SetEndProgramThrows(true);
        ResetNfaStack();
        setenv("RECORD", logs.path().c_str(), 1);
        RecordReset();
    }
    void TearDown() override
    {
        ResetNfaStack();
        FreeNFAarea();
        RecordReset();
        unsetenv("RECORD");
    }
    std::string Log() { return ReadFile(logs / "record"); }

    TempDir logs;
    NfaNode nodes[300] = {};
};

TEST_F(NfaStack, PopsInReverseOrderAcrossGrowth)
{
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(nfastackcontents(), i);
        pushnfa(&nodes[i]);
    }
    for (int i = 299; i >= 0; --i) {
        // ASSERT stops at the first wrong pointer, since later pops would all be off too. Popping
        // nodes[i] leaves i entries, so after nodes[299] the count is 299.
        ASSERT_EQ(popnfa(), &nodes[i]);
        EXPECT_EQ(nfastackcontents(), i);
    }
}

TEST_F(NfaStack, PopFromEmptyStackRaisesCode4)
{
    // Opens the error level that popnfa's failure jumps to. There is no PopBuf afterwards:
    // ErrorDepth() being 0 at the end shows that raising the error already removed the level.
    ASSERT_NE(PushBuf(), nullptr);
    testing::internal::CaptureStderr();
    int code = 0;
    try {
        popnfa();
    } catch (const ErrorJump& e) {
        code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Attempt to pop empty nfa stack\n");
    EXPECT_EQ(code, 4);
    EXPECT_EQ(ErrorDepth(), 0);
}

TEST_F(NfaStack, NullEntryAtTheTopEndsTheProgram)
{
    // A null pointer can be pushed; it is popping it that ends the program with status 1. That
    // differs from the empty stack, which raises code 4 and leaves the caller running.
    pushnfa(nullptr);
    try {
        popnfa();
        ADD_FAILURE() << "popnfa returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
}

// No fixed capacity: a closure or a listing may need tens of thousands of
// entries (one token of 4864 "A?", a section of 5000 alternatives).
TEST_F(NfaStack, GrowsPastAnyFixedCapacity)
{
    for (int i = 0; i < 40000; ++i)
        pushnfa(&nodes[i % 300]);
    EXPECT_EQ(nfastackcontents(), 40000);
    // Pushing reuses the 300 nodes in a cycle, so the order is checked by the same remainder: the
    // first pop has i = 39999 and expects nodes[99].
    for (int i = 40000; i-- > 0;)
        ASSERT_EQ(popnfa(), &nodes[i % 300]) << i;
    EXPECT_EQ(nfastackcontents(), 0);
}

TEST_F(NfaStack, AListingEmptiesTheStackAndReleasesItsStorage)
{
    for (NfaNode& n : nodes)
        pushnfa(&n);
    NfaFragment a = CompileExpression("A", 1);
    // Counted after CompileExpression, so the blocks of the NFA are already included and the drop
    // of one is the stack's storage alone.
    size_t blocks = MemBlockCount();
    LexDumpNFA(a.first, a.last);
    EXPECT_EQ(nfastackcontents(), 0);
    EXPECT_EQ(MemBlockCount(), blocks - 1);
    pushnfa(&nodes[0]);  // a fresh storage
    EXPECT_EQ(nfastackcontents(), 1);
    EXPECT_EQ(popnfa(), &nodes[0]);
}

TEST_F(NfaStack, ListingLinesHaveTheExactLayout)
{
    NfaFragment a = CompileExpression("A", 5);
    NfaNode* head = a.first;
    NfaNode* atom = head->next[0];
    NfaNode* accept = a.last;
    EXPECT_EQ(LexDumpNFA(nullptr, nullptr), 0);  // nothing to list, nothing written
    LexDumpNFA(head, accept);
    auto p = [](const void* q) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", q);
        return std::string(buf);
    };
    std::string expected = "\nList= " + p(head) + "," + p(accept) + "\n" +
                           "NFA " + p(head) + "\ttype=CONN\ttoken=0\tnext[0]=" + p(atom) + "\tLA=0\tRA=0\t\n" +
                           "NFA " + p(atom) + "\ttype=CHAR\ttoken=0\tcharset=A\tnext[0]=" + p(accept) +
                           "\tLA=0\tRA=0\t\n" +
                           "NFA " + p(accept) + "\ttype=CHAR\ttoken=5\tcharset=\tLA=0\tRA=0\t\n";
    EXPECT_EQ(Log(), expected);

    // The same NFA listed again comes out the same.
    LexDumpNFA(head, accept);
    // A node still marked as visited by the first listing would be missing from the second.
    EXPECT_EQ(Log(), expected + expected);
}

TEST_F(NfaStack, CharsetPrintsControlAndHighCharactersAsNumbers)
{
    // The set is 16 words of 16 bits: character 33 is bit 1 of word 2, and 127 is bit 15 of word
    // 7. Output goes in character order, so 0 comes first although it is set last. 33 and 127
    // print as themselves, their neighbours 32 and 128 as numbers.
    NfaNode* n = NewNfaNode(CHAR);
    for (unsigned c : {32u, 33u, 127u, 128u, 255u, 0u})
        n->charset[c / 16] |= static_cast<uint16_t>(1u << (c % 16));
    n->anchors = 3;
    PrintNFA(n);
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<void*>(n));
    EXPECT_EQ(Log(), std::string("NFA ") + addr + "\ttype=CHAR\ttoken=0\tcharset=<0><32>!\x7f<128><255>\tLA=1\tRA=1\t\n");
}

}  // namespace
