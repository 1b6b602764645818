// The record log: where RECORD puts it, lazy creation and truncation, whole
// writes of long texts and paths, the open and write failures, and no
// exception when memory runs out (the engine's C functions record too).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "failing_malloc.h"
#include "run.h"
#include "utility.h"
using namespace korvan;

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Runs the test inside a scratch directory with RECORD as given.
class RecordLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        RecordReset();
        unsetenv("RECORD");
    }
    void TearDown() override
    {
        RecordReset();
        unsetenv("RECORD");
        std::filesystem::current_path(old);
    }
    std::filesystem::path old;
    TempDir dir;
};

TEST_F(RecordLog, RecordNamesTheDirectory)
{
    std::filesystem::create_directory(dir / "logs");
    struct Case {
        std::optional<std::string> record;  // nullopt: unset
        std::string file;                   // where the log lands, relative to the directory
    };
    const Case cases[] = {
        {std::nullopt, "record"},
        {"", "record"},
        {"logs", "logs/record"},
        {"logs/", "logs/record"},
        {dir.path(), "record"},
        // A trailing backslash counts as a separator: no "/" is added, so on
        // this system the name is one file in the current directory.
        {"logs\\", "logs\\record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.value_or("(unset)"));
        RecordReset();
        if (c.record)
            setenv("RECORD", c.record->c_str(), 1);
        else
            unsetenv("RECORD");
        record("line %d\n", 1);
        record("%s", "two\n");
        EXPECT_EQ(ReadFile(dir / c.file), "line 1\ntwo\n");
        std::filesystem::remove(dir / c.file);
    }
}

TEST_F(RecordLog, OpenedOnFirstUseAndTruncated)
{
    WriteFile(dir / "record", "left over from the last run\n");
    record("fresh\n");
    EXPECT_EQ(ReadFile(dir / "record"), "fresh\n");

    // An empty text opens (and so truncates) the log but writes nothing.
    RecordReset();
    record("%s", "");
    EXPECT_NE(recordfile, 0);
    EXPECT_TRUE(FileExists(dir / "record"));
    EXPECT_EQ(ReadFile(dir / "record"), "");
}

// With standard input closed the log is opened on descriptor 0, the value
// that means "not opened yet"; every text must still reach the same file.
TEST_F(RecordLog, ClosedStandardInputLosesNothing)
{
    EXPECT_EXIT(
        {
            ::close(0);
            record("first\n");
            record("second\n");
            std::exit(ReadFile(dir / "record") == "first\nsecond\n" && recordfile != 0 ? 0 : 3);
        },
        ExitedWithCode(0), "");
}

TEST_F(RecordLog, LongTextsAndPathsAreWrittenWhole)
{
    std::string deep = dir.path();
    for (int i = 0; i < 4; ++i) {
        deep += "/" + std::string(60, static_cast<char>('a' + i));
        std::filesystem::create_directory(deep);
    }
    setenv("RECORD", deep.c_str(), 1);
    std::string text(5000, 'x');
    text += "\n";
    record("%s%s", text.c_str(), "end\n");
    EXPECT_EQ(ReadFile(deep + "/record"), text + "end\n");
}

TEST_F(RecordLog, UnopenableLogEndsTheProgram)
{
    setenv("RECORD", (dir / "missing").c_str(), 1);
    EXPECT_EXIT(record("x"), ExitedWithCode(1), Eq("can't open recordfile: No such file or directory\n"));
}

// The in-process end (an exception) of a log that cannot be opened leaves
// the log usable: the next record opens it. Run in a child with an alarm, so
// a lock left held fails the test instead of hanging it.
TEST_F(RecordLog, InProcessEndOfAnUnopenableLogLeavesItUsable)
{
    EXPECT_EXIT(
        {
            alarm(10);
            setenv("RECORD", (dir / "missing").c_str(), 1);
            SetEndProgramThrows(true);
            int ends = 0;
            for (void (*open)() : {+[] { record("x"); }, +[] { openfile(); }}) {
                try {
                    open();
                } catch (const ProgramExit& e) {
                    ends += e.status == 1 ? 1 : 0;
                }
            }
            SetEndProgramThrows(false);
            RecordReset();
            unsetenv("RECORD");
            record("after\n");
            std::_Exit(ends == 2 && ReadFile("record") == "after\n" ? 0 : 3);
        },
        ExitedWithCode(0), "can't open recordfile");
}

TEST_F(RecordLog, FailedWriteIsReportedAndTheRunGoesOn)
{
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    recordfile = static_cast<short>(full);
    ::testing::internal::CaptureStderr();
    record("lost\n");
    record("also lost\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Couldn't write to file: No space left on device\n"
              "Couldn't write to file: No space left on device\n");
}

// A short text needs no heap memory at all, and a log path that cannot be
// built for want of memory is a log that cannot be opened (the engine's C
// functions record too, and must not crash for it).
TEST_F(RecordLog, WhenMemoryRunsOut)
{
    record("%s\n", "opened");
    MallocFailAt(1);
    record("kept %d\n", 7);
    MallocFailAt(0);
    EXPECT_EQ(ReadFile(dir / "record"), "opened\nkept 7\n");

    RecordReset();
    setenv("RECORD", dir.path().c_str(), 1);
    EXPECT_EXIT(
        {
            MallocFailAt(1);
            record("x");
        },
        ExitedWithCode(1), Eq("can't open recordfile: Cannot allocate memory\n"));
    // Once memory is there again, the same path opens.
    record("y");
    EXPECT_EQ(ReadFile(dir / "record"), "y");
}

}  // namespace
