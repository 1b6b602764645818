// The two BASIC demo programs, run as built: their exact standard output,
// standard error and exit status for the built-in sample.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run.h"

namespace {

// The engine's banner, written once at the first engine call.
const std::string kBanner = "KORVAN Version 2.0\n\n";

// The token lines of the sample: token number and the text after the arrow.
// The newline token's text is shown as backslash and n.
const std::vector<std::pair<int, std::string>> kSampleTokens = {
    {3, "For"},   {1, " "},  {3, "Something"}, {1, " "}, {15, "="},
    {1, " "},     {5, "1"},  {1, " "},         {3, "to"}, {1, " "},
    {5, "100"},   {1, " "},  {47, "step"},     {1, " "}, {5, "4"},
    {2, "\\n"},   {1, "\t"}, {48, "Print"},    {1, " "}, {4, "\"This is \""},
    {9, ";"},     {1, "\t\t\t\t"}, {3, "Something"}, {2, "\\n"},
    {46, "Next"}, {1, " "},  {3, "Something"}, {2, "\\n"},
};

// What basdemo_b scans after the sample: the line it appends.
const std::vector<std::pair<int, std::string>> kAppendedTokens = {
    {49, "END"}, {1, " "}, {50, "PROGRAM"}, {2, "\\n"},
};

std::string Lines(const std::vector<std::pair<int, std::string>>& tokens)
{
    std::string out;
    for (const auto& [token, text] : tokens)
        out += std::to_string(token) + "->" + text + "\n";
    return out;
}

TEST(BasicDemo, APrintsTheSampleTokensAndEof)
{
    ASSERT_EQ(kSampleTokens.size(), 28u);
    RunResult r = RunProgram(BASDEMO_A_PATH, {});
    EXPECT_EQ(r.out, Lines(kSampleTokens) + "EOF\n");
    EXPECT_EQ(r.err, kBanner);
    EXPECT_EQ(r.status, 0);
}

TEST(BasicDemo, BAlsoPrintsTheAppendedLine)
{
    RunResult r = RunProgram(BASDEMO_B_PATH, {});
    EXPECT_EQ(r.out, Lines(kSampleTokens) + Lines(kAppendedTokens) + "EOF\n");
    EXPECT_EQ(r.err, kBanner);
    EXPECT_EQ(r.status, 0);
}

// Token lines that cannot be written are reported, and the status is not 0.
TEST(BasicDemo, UnwritableOutputIsReported)
{
    for (const char* demo : {BASDEMO_A_PATH, BASDEMO_B_PATH}) {
        RunResult r = RunProgram("/bin/sh", {"-c", std::string("exec '") + demo + "' >/dev/full"});
        EXPECT_EQ(r.status, 1) << demo;
        EXPECT_EQ(r.err, kBanner + "Can't write standard output\n") << demo;
    }
}

// The programs read no files: without TMP and RECORD and in a foreign working
// directory they print the same and leave nothing behind there.
TEST(BasicDemo, NeedsNoFilesAndLeavesNone)
{
    TempDir dir;
    RunOptions options;
    options.cwd = dir.path();
    options.env = {{"TMP", std::nullopt}, {"RECORD", std::nullopt}};
    RunResult r = RunProgram(BASDEMO_A_PATH, {}, options);
    EXPECT_EQ(r.out, Lines(kSampleTokens) + "EOF\n");
    EXPECT_EQ(r.err, kBanner);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ListDir(dir.path()).empty());
}

}  // namespace
