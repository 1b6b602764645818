// The engine on the demo programs' BASIC table: the worked examples of line
// information, push mode, anchors, no-match recovery and the pointer dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "BASICdef.h"
#include "BASICtab.h"
#include "KORVAN.H"
#include "run.h"
#include "utility.h"
using namespace korvan;

namespace {

const char* const kSample =
    "For Something = 1 to 100 step 4\n"
    "\tPrint \"This is \";\t\t\t\tSomething\n"
    "Next Something\n";

short Basic()
{
    static short handle = LexSetObject(&BASICObject);
    return handle;
}

}  // namespace

TEST(BasicTable, LineInformationOnTheSample)
{
    short s = LexInputString(Basic(), kSample);
    LEXLINEINFO* info = LexLineInfo(s);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Line, 1);
    EXPECT_EQ(info->Column, 0);
    EXPECT_STREQ(info->LineText, "For Something = 1 to 100 step 4");
    int somethings = 0;
    for (short t = ThisToken(s); t != -1; t = AdvanceToken(s)) {
        ASSERT_GT(t, 0);
        if (std::strcmp(ThisTokenText(s), "Something") == 0 && ++somethings == 2)
            break;
    }
    info = LexLineInfo(s);
    EXPECT_EQ(info->Line, 2);
    EXPECT_EQ(info->Column, 22);
    EXPECT_STREQ(info->LineText, "\tPrint \"This is \";\t\t\t\tSomething");
    EXPECT_EQ(info->FileName, nullptr);
    EXPECT_EQ(info->Kind, 0);
    EXPECT_EQ(info->Depth, 0);
    LexCloseStream(s);
}

TEST(BasicTable, PushModeAnchorsAndRecovery)
{
    short s = LexInputByCall(Basic());
    EXPECT_EQ(BuildToken(s, '1'), 0);
    EXPECT_EQ(BuildToken(s, '0'), 0);
    EXPECT_EQ(BuildToken(s, ' '), 5);
    EXPECT_STREQ(ThisTokenText(s), "10");
    EXPECT_EQ(BuildToken(s, -1), 1);
    EXPECT_EQ(BuildToken(s, -1), -1);
    LexCloseStream(s);

    // #INCLUDE counts only at the start of a line.
    s = LexInputString(Basic(), "#INCLUDE x #INCLUDE");
    EXPECT_EQ(ThisToken(s), 38);
    EXPECT_EQ(AdvanceToken(s), 1);
    EXPECT_EQ(AdvanceToken(s), 3);
    EXPECT_EQ(AdvanceToken(s), 1);
    EXPECT_EQ(AdvanceToken(s), 10);
    EXPECT_EQ(AdvanceToken(s), 3);
    EXPECT_STREQ(ThisTokenText(s), "INCLUDE");
    LexCloseStream(s);

    // A control character starts no token; AdvanceChar steps over it.
    s = LexInputString(Basic(), "\x01 STEP");
    EXPECT_EQ(ThisToken(s), 0);
    EXPECT_EQ(AdvanceToken(s), 0);
    EXPECT_EQ(AdvanceChar(s), ' ');
    EXPECT_EQ(ThisToken(s), 1);
    EXPECT_EQ(AdvanceToken(s), 47);
    LexCloseStream(s);
}

// What ReportPointerPositions writes for stream s.
std::string PointerDump(short s)
{
    TempDir dir;
    setenv("RECORD", dir.path().c_str(), 1);
    RecordReset();
    ReportPointerPositions(s);
    RecordReset();
    unsetenv("RECORD");
    return ReadFile(dir / "record");
}

TEST(BasicTable, PointerDumpAfterTokensShowsWhatTheyConsumed)
{
    // The source's consumption point stands before the current token, where
    // the tokens stepped past end, however it is kept between the calls.
    short s = LexInputString(Basic(), kSample);
    ThisToken(s);
    for (int k = 0; k < 4; ++k)
        AdvanceToken(s);
    ASSERT_STREQ(ThisTokenText(s), "=");
    const std::string record = PointerDump(s);
    EXPECT_NE(record.find("fptr->StartPointer=14\n"), std::string::npos) << record;
    EXPECT_NE(record.find("fptr->Buffer==   1   t o "), std::string::npos) << record;
    LexCloseStream(s);
}

TEST(BasicTable, PointerDumpOfAFreshStream)
{
    short s = LexInputString(Basic(), kSample);
    const std::string record = PointerDump(s);
    std::string bytes;
    for (int k = 0; k < 60; ++k) {
        unsigned char c = static_cast<unsigned char>(kSample[k]);
        bytes += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) + " " : "<" + std::to_string(c) + "> ";
    }
    EXPECT_EQ(record,
              "lptr->StartPointer=0\nlptr->EndPointer=0\nlptr->LinePointer=0\n"
              "fptr->StartPointer=0\nfptr->EndPointer=79\nfptr->CurPointer=0\nfptr->LinePointer=0\n"
              "fptr->Buffer=" + bytes + "\n");
    LexCloseStream(s);
}
