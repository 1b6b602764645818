// A table written with -L and loaded with LexLoadObject scans every input
// exactly as the same table linked as static data: the BASIC demo table and
// a case-sensitive table with anchors, on the demo sample and on a larger
// input that reaches every character code.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KORVAN.H"

#include "BASICdef.h"
#include "BASICtab.h"
#include "ANCHdef.h"
#include "ANCHtab.h"

namespace {

using Tokens = std::vector<std::pair<short, std::string>>;

// Every token of `text` with its text; a position where no token matches
// is recorded as 0 with the character stepped over.
Tokens Scan(short object, const std::string& text)
{
    Tokens tokens;
    short s = LexInputString(object, text.c_str());
    EXPECT_GT(s, 0);
    for (;;) {
        short t = ThisToken(s);
        if (t == -1)
            break;
        if (t == 0) {
            tokens.emplace_back(0, std::string(1, static_cast<char>(ThisChar(s))));
            AdvanceChar(s);
            continue;
        }
        EXPECT_GT(t, 0) << "lexerror " << lexerror;
        if (t < 0)
            break;
        tokens.emplace_back(t, ThisTokenText(s));
        AdvanceToken(s);
    }
    LexCloseStream(s);
    return tokens;
}

const char* const kSample =
    "For Something = 1 to 100 step 4\n"
    "\tPrint \"This is \";\t\t\t\tSomething\n"
    "Next Something\n";

// Lines built from a fixed pseudo-random sequence over every character
// code but 0 (a string stream ends there), with words of both cases,
// numbers, labels and the keywords of both tables mixed in.
std::string LargeInput()
{
    const char* const words[] = {"Hello", "hello", "end", "END", "LABEL:", "x:", "INCLUDE",
                                 ".INCLUDE", "1.5E-3", "'str'", "\"dq", "<=", "=>", "<>",
                                 "PRINT", "Next", "step"};
    std::string text;
    unsigned state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
    for (int line = 0; line < 3000; ++line) {
        int items = static_cast<int>(next() % 8);
        for (int i = 0; i < items; ++i) {
            unsigned r = next();
            if (r % 3 == 0)
                text += words[next() % (sizeof words / sizeof words[0])];
            else if (r % 3 == 1)
                text += static_cast<char>(1 + next() % 255);
            else
                text += std::to_string(next());
            if (next() % 2)
                text += ' ';
        }
        text += '\n';
    }
    return text;
}

struct Table {
    const char* name;
    LEXOBJECT* linked;
    const char* file;
};

const Table kTables[] = {
    {"BASIC", &BASICObject, LLT_DIR "/BASIC.LLT"},
    {"ANCH", &ANCHObject, LLT_DIR "/ANCH.LLT"},
};

TEST(LoadedTable, ScansLikeTheLinkedTable)
{
    const std::string inputs[] = {kSample, LargeInput(), "", "end", "Hello\nend\nLABEL: end x"};
    for (const Table& table : kTables) {
        short linked = LexSetObject(table.linked);
        short loaded = LexLoadObject(table.file);
        ASSERT_GT(linked, 0);
        ASSERT_GT(loaded, 0) << table.file << ": lexerror " << lexerror;
        for (const std::string& input : inputs) {
            Tokens expected = Scan(linked, input);
            Tokens got = Scan(loaded, input);
            if (!input.empty()) {
                EXPECT_GT(expected.size(), input.size() / 8) << table.name;
            }
            EXPECT_EQ(got, expected) << table.name << " on " << input.size() << " bytes";
        }
        EXPECT_EQ(LexFreeObject(loaded), 0);
        EXPECT_EQ(LexFreeObject(linked), 0);
    }
}

// The demo sample gives the BASIC tokens the demo program prints.
TEST(LoadedTable, DemoSampleTokens)
{
    short loaded = LexLoadObject(LLT_DIR "/BASIC.LLT");
    ASSERT_GT(loaded, 0);
    Tokens tokens = Scan(loaded, kSample);
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], (std::pair<short, std::string>{IDENTIFIER, "For"}));
    EXPECT_EQ(tokens[1], (std::pair<short, std::string>{WHITESPACE, " "}));
    EXPECT_EQ(tokens.back(), (std::pair<short, std::string>{NEWLINE, "\n"}));
    EXPECT_EQ(LexFreeObject(loaded), 0);
}

// The texts and flags of a loaded table reach the application through
// the line information, indexed by token number minus the first.
TEST(LoadedTable, TextsAndFlagsThroughLineInfo)
{
    short loaded = LexLoadObject(LLT_DIR "/ANCH.LLT");
    ASSERT_GT(loaded, 0);
    short s = LexInputString(loaded, "Hello");
    ASSERT_EQ(ThisToken(s), AN_HELLO);
    LEXLINEINFO* info = LexLineInfo(s);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->TextTab, nullptr);
    ASSERT_NE(info->FlagTab, nullptr);
    const int k = AN_HELLO - TK_ANCH_START_TOKEN;
    EXPECT_STREQ(info->TextTab[k], "greeting \"hi\"");
    EXPECT_STREQ(info->TextTab[AN_END - TK_ANCH_START_TOKEN], "end\\of");
    EXPECT_EQ(info->FlagTab[k][0], 2);
    EXPECT_EQ(info->FlagTab[k][1], 1);
    EXPECT_EQ(static_cast<unsigned char>(info->FlagTab[AN_OTHER - TK_ANCH_START_TOKEN][1]), 255);
    LexCloseStream(s);
    EXPECT_EQ(LexFreeObject(loaded), 0);
}

}  // namespace
