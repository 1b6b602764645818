// The text and flags table writers, run in-process on work files written
// here: the exact text of <prefix>txt.h and <prefix>flg.h, and their
// read and open failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run.h"
#include "options.h"
#include "settings.h"
#include "workfiles.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

namespace {

struct Token {
    std::string name, flags, text;
};

// The boxed comment every generated text file opens with.
const std::string kBox =
    "\n/*****************************************\n"
    " ** KORVAN version 2.0                  **\n"
    " *****************************************\n"
    " *****************************************/\n\n";

class SideTables : public ::testing::Test {
protected:
    // Sets up one section: the prefix, the token numbers from `base`, and
    // work files 0, 1 and 2 holding one line per token.
    void Section(const std::string& prefix, short base, const std::vector<Token>& tokens)
    {
        prefix_ = dir_ / prefix;
        OutputPrefix = prefix_.data();
        TokenBase = base;
        TokenMax = static_cast<short>(base + tokens.size() - 1);
        std::string names, flags, texts;
        for (const Token& t : tokens) {
            names += t.name + "\n";
            flags += t.flags + "\n";
            texts += t.text + "\n";
        }
        for (int i = 0; i < 3; ++i) {
            files_[i] = dir_ / ("t_w_f_" + std::to_string(i) + ".dat");
            workfilename[i] = files_[i].data();
        }
        WriteFile(files_[WF_NAME], names);
        WriteFile(files_[WF_FLAG], flags);
        WriteFile(files_[WF_TEXT], texts);
    }

    // Runs a writer as the generator's handler frame does; returns the
    // error code it raised (0 for none) and keeps what it printed.
    int Run(void (*writer)(const SectionOptions&, const std::string&))
    {
        testing::internal::CaptureStderr();
        int code = 0;
        PushBuf();
        try {
            SectionOptions options = FreezeOptions();
            writer(options, options.prefix + (writer == WriteTextTable ? "txt.h" : "flg.h"));
            PopBuf();
        } catch (const ErrorJump& e) {
            code = e.code;
        }
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    TempDir dir_;
    std::string prefix_;
    std::string files_[3];
    std::string err_;
};

TEST_F(SideTables, TextTableEscapesAndPads)
{
    Section("BASICX", 7,
            {{"PLUS", "", "plus"},
             {"BSL", "", "a\\b"},
             {"QUOTE", "", "say \"hi\""},
             {"EMPTY", "", ""},
             {"THIRTY", "", "abcdefghijklmnopqrstuvwxyz0123"},
             {"LONG", "", "abcdefghijklmnopqrstuvwxyz012345678"}});
    ASSERT_EQ(Run(WriteTextTable), 0) << err_;
    EXPECT_EQ(ReadFile(prefix_ + "txt.h"),
              kBox +
                  "char *BASICTextTab[] = {\n"
                  "\t{\t\"plus\"                          },\t\t/* PLUS \t*/\n"
                  "\t{\t\"a\\\\b\"                          },\t\t/* BSL \t*/\n"
                  "\t{\t\"say \\\"hi\\\"\"                    },\t\t/* QUOTE \t*/\n"
                  "\t{\t\"\"                              },\t\t/* EMPTY \t*/\n"
                  "\t{\t\"abcdefghijklmnopqrstuvwxyz0123\"},\t\t/* THIRTY \t*/\n"
                  "\t{\t\"abcdefghijklmnopqrstuvwxyz012345678\"     }\t\t/* LONG \t*/\n"
                  "};\n"
                  "\n#if !defined(TK_BASICX_START_TOKEN)\n\n"
                  "\t#define TK_BASICX_START_TOKEN\t7\n"
                  "\t#define TK_BASICX_MAX_TOKEN\t12\n"
                  "\n#endif\n\n");
}

TEST_F(SideTables, FlagTableBothHeads)
{
    std::vector<Token> tokens = {{"A", "1,2,3", ""}, {"B", "x y", ""}};
    const std::string body =
        "\t{\t1,2,3\t},\t\t/* A\t */ \n"
        "\t{\tx y\t}\t\t/* B\t */ \n"
        "};\n"
        "\n#if !defined(TK_Lex_START_TOKEN)\n\n"
        "\t#define TK_Lex_START_TOKEN\t1\n"
        "\t#define TK_Lex_MAX_TOKEN\t2\n"
        "\n#endif\n\n";
    Section("Lex", 1, tokens);
    FlagStructWidth = 3;
    ASSERT_EQ(Run(WriteFlagTable), 0) << err_;
    EXPECT_EQ(ReadFile(prefix_ + "flg.h"), kBox + "char LexFlagTab[][3] = {\n" + body);
    FlagStructWidth = 0;
    ASSERT_EQ(Run(WriteFlagTable), 0) << err_;
    EXPECT_EQ(ReadFile(prefix_ + "flg.h"), kBox + "struct Lexstruct LexFlagTab[] = {\n" + body);
}

// A work file that runs out before the last token, or a file that cannot be
// opened, stops the writer with code 3 and names the file that failed.
TEST_F(SideTables, Failures)
{
    struct Case {
        const char* what;
        void (*writer)(const SectionOptions&, const std::string&);
        int shorten;  // work file to cut to one line, or -1
        bool badPrefix;
        std::string message;
    };
    const Case cases[] = {
        {"texts short", WriteTextTable, WF_TEXT, false, "Read error on infile(1)\nErrno="},
        {"names short for texts", WriteTextTable, WF_NAME, false, "Read error on textfile\nErrno="},
        {"flags short", WriteFlagTable, WF_FLAG, false, "Read error on infile(2) at 2 of 2\nErrno="},
        {"names short for flags", WriteFlagTable, WF_NAME, false, "Read error on textfile\nErrno="},
        {"text outfile", WriteTextTable, -1, true, "Can't open outfile "},
        {"flag outfile", WriteFlagTable, -1, true, "Can't open outfile "},
    };
    for (const Case& c : cases) {
        Section("P", 1, {{"A", "1", "a"}, {"B", "2", "b"}});
        FlagStructWidth = 1;
        if (c.shorten >= 0)
            WriteFile(files_[c.shorten], "A\n");
        if (c.badPrefix) {
            prefix_ = dir_ / "missing/P";
            OutputPrefix = prefix_.data();
        }
        EXPECT_EQ(Run(c.writer), 3) << c.what;
        EXPECT_EQ(err_.rfind(c.message, 0), 0u) << c.what << ": " << err_;
    }
}

TEST_F(SideTables, MissingWorkFilesAreNamed)
{
    Section("P", 1, {{"A", "1", "a"}});
    std::remove(files_[WF_TEXT].c_str());
    EXPECT_EQ(Run(WriteTextTable), 3);
    EXPECT_EQ(err_.rfind("Can't open infile " + files_[WF_TEXT] + "\nErrno=", 0), 0u) << err_;
    Section("P", 1, {{"A", "1", "a"}});
    std::remove(files_[WF_NAME].c_str());
    EXPECT_EQ(Run(WriteFlagTable), 3);
    EXPECT_EQ(err_.rfind("Can't open textfile " + files_[WF_NAME] + "\nErrno=", 0), 0u) << err_;
}

}  // namespace
