// The error-handler stack: frames, depth, codes, the no-handler exit and the
// one way to end the program (EndProgram), in-process and in a child.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "fresh_utility.h"
#include "utility.h"
using namespace korvan;

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

class ErrorStack : public ::testing::Test {
protected:
    void SetUp() override { FreshUtility(); }
    void TearDown() override { FreshUtility(); }
};

// Pushes a frame, runs body, and returns the code that reached this frame
// (0 when the body finished and the frame was popped).
template <typename Body>
int Frame(Body body)
{
    PushBuf();
    try {
        body();
        PopBuf();
        return 0;
    } catch (const ErrorJump& e) {
        return e.code;
    }
}

TEST_F(ErrorStack, ErrorReachesTheFrameAndRemovesIt)
{
    EXPECT_EQ(ErrorNumber(), 0);
    int code = Frame([] {
        EXPECT_EQ(ErrorDepth(), 1);
        DoError(3);
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(ErrorDepth(), 0);
    EXPECT_EQ(ErrorNumber(), 3);
    ResetError();
    EXPECT_EQ(ErrorNumber(), 0);
}

TEST_F(ErrorStack, ZeroCodeArrivesAsOneAndKeepsTheLastNumber)
{
    EXPECT_EQ(Frame([] { DoError(0); }), 1);
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_EQ(Frame([] { DoError(5); }), 5);
    EXPECT_EQ(Frame([] { DoError(0); }), 1);
    EXPECT_EQ(ErrorNumber(), 5);
}

TEST_F(ErrorStack, PopReportsTheDepthBeforeThePop)
{
    EXPECT_EQ(PopBuf(), 0);
    EXPECT_EQ(ErrorDepth(), 0);
    PushBuf();
    PushBuf();
    PushBuf();
    EXPECT_EQ(PopBuf(), 3);
    EXPECT_EQ(PopBuf(), 2);
    EXPECT_EQ(PopBuf(), 1);
    EXPECT_EQ(PopBuf(), 0);
    EXPECT_EQ(ErrorDepth(), 0);
}

TEST_F(ErrorStack, NestedFramesCatchInnermostFirst)
{
    std::vector<int> seen;
    int outer = Frame([&] {
        int inner = Frame([&] {
            EXPECT_EQ(ErrorDepth(), 2);
            DoError(4);
        });
        seen.push_back(inner);
        // The inner frame is gone; the next error goes to the outer one.
        EXPECT_EQ(ErrorDepth(), 1);
        DoError(2);
    });
    seen.push_back(outer);
    EXPECT_EQ(seen, (std::vector<int>{4, 2}));
    EXPECT_EQ(ErrorDepth(), 0);
    EXPECT_EQ(ErrorNumber(), 2);
}

// The frame block grows by 32 slots at a time: only the 1st, 33rd and 65th
// push ask for memory.
TEST_F(ErrorStack, FrameBlockGrowsInStepsOf32)
{
    std::vector<int> growingPushes;
    for (int k = 1; k <= 70; ++k) {
        MemFailAt(0);
        PushBuf();
        if (MemRequestCount() != 0)
            growingPushes.push_back(k);
    }
    EXPECT_EQ(growingPushes, (std::vector<int>{1, 33, 65}));
    EXPECT_EQ(ErrorDepth(), 70);
}

// A growth failure under the raising policy goes to the frame on top at
// that moment; the new frame was never counted.
TEST_F(ErrorStack, GrowthFailureGoesToTheCurrentTopFrame)
{
    MemInit(2, 1);
    for (int k = 1; k < 32; ++k)
        PushBuf();
    int code = Frame([] {
        EXPECT_EQ(ErrorDepth(), 32);
        MemFailAt(1);
        PushBuf();
        ADD_FAILURE() << "the 33rd push should have failed";
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ErrorDepth(), 31);
    EXPECT_EQ(ErrorNumber(), 1);
}

TEST_F(ErrorStack, NoHandlerPrintsOneLineAndExitsWithOne)
{
    struct Case {
        short code;
        const char* message;
    };
    for (Case c : {Case{2, "ERROR 2 occurred with no error handler stacked\n"},
                   Case{0, "ERROR 0 occurred with no error handler stacked\n"},
                   Case{7, "ERROR 7 occurred with no error handler stacked\n"}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EXIT(DoError(c.code), ExitedWithCode(1), Eq(c.message));
    }
}

TEST_F(ErrorStack, EndProgramExitsWithItsStatus)
{
    EXPECT_EXIT(EndProgram(9), ExitedWithCode(9), Eq(""));
    EXPECT_EXIT(EndProgram(0), ExitedWithCode(0), Eq(""));
}

// In-process runners get ProgramExit instead of an exit, with the stack
// emptied for the next run; the no-handler path ends the same way.
TEST_F(ErrorStack, InProcessEndsThrowProgramExit)
{
    SetEndProgramThrows(true);
    PushBuf();
    PushBuf();
    try {
        EndProgram(4);
        ADD_FAILURE() << "EndProgram returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 4);
    }
    EXPECT_EQ(ErrorDepth(), 0);

    ::testing::internal::CaptureStderr();
    try {
        DoError(2);
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR 2 occurred with no error handler stacked\n");
    EXPECT_EQ(ErrorNumber(), 2);
}

TEST_F(ErrorStack, FailedAssertionAborts)
{
    LEX_ASSERT(1 + 1 == 2, "lexyy", 10);  // holds: nothing happens
    EXPECT_EXIT(LEX_ASSERT(1 + 1 == 3, "lexyy", 42), ::testing::KilledBySignal(SIGABRT),
                Eq("Assertion failed: 1 + 1 == 3, file lexyy, line 42\n"));

    // The cleanup runs after the message and before the abort.
    EXPECT_EXIT(
        {
            SetAbortCleanup([] { std::fputs("cleaned up\n", stderr); });
            LEX_ASSERT(false, "lexyy", 7);
        },
        ::testing::KilledBySignal(SIGABRT), Eq("Assertion failed: false, file lexyy, line 7\ncleaned up\n"));
}

}  // namespace
