// The loadable table file as scanforge -L writes it: its byte layout field
// by field, the edge cases of its regions, and the tables it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run.h"

namespace {

uint32_t U16(const std::string& f, size_t at)
{
    return static_cast<uint8_t>(f.at(at)) | static_cast<uint8_t>(f.at(at + 1)) << 8;
}

uint32_t U32(const std::string& f, size_t at)
{
    return U16(f, at) | U16(f, at + 2) << 16;
}

// CRC-32 bit by bit (reflected polynomial 0xEDB88320), apart from the
// generator's table-driven one.
uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Runs scanforge on a definition in a fresh directory with the prefix T.
struct Generated {
    TempDir dir;
    RunResult run;
    std::string llt;  // T.LLT up to its checksum trailer, empty when it was not written
};

void Generate(Generated& g, const std::string& definition, std::vector<std::string> switches)
{
    WriteFile(g.dir / "t.lex", definition);
    std::vector<std::string> args = {"t.lex", "T", "-L"};
    args.insert(args.end(), switches.begin(), switches.end());
    RunOptions options;
    options.cwd = g.dir.path();
    g.run = RunProgram(SCANFORGE_PATH, args, options);
    if (!std::filesystem::is_regular_file(g.dir / "T.LLT"))
        return;
    // Every file ends with the tag and the CRC-32 of all that precedes the CRC.
    std::string f = ReadFile(g.dir / "T.LLT");
    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(f.substr(f.size() - 8, 4), "\x89" "CRC");
    EXPECT_EQ(U32(f, f.size() - 4), Crc32(f.substr(0, f.size() - 4)));
    g.llt = f.substr(0, f.size() - 8);
}

// A table with every region: A a$ and B $bc, texts holding a double quote
// and a backslash, flags of width 4. The states: 1 start, 2 after "a"
// (token A, right anchor), 3 after "b", 4 after "bc" (token B, left anchor).
// State 3 is processed second, so its group follows the start state's.
TEST(LoadableFile, LayoutFieldByField)
{
    Generated g;
    Generate(g, "A 1,2,3 'x\"y' a$\nB 7 \"p\\q\" $bc\n", {"-T", "-F", "-W4", "-CY"});
    ASSERT_EQ(g.run.status, 0) << g.run.err;
    const std::string& f = g.llt;
    ASSERT_EQ(f.size(), 130u);

    struct Field { size_t at; int width; uint32_t value; const char* what; };
    const Field fields[] = {
        {0, 2, 0x1026, "identification"}, {2, 2, 0x0095, "identification"},
        {4, 2, 2, "format"},              {6, 2, 0, "reserved"},
        {8, 4, 68, "block size"},         {12, 2, 1, "first token"},
        {14, 2, 2, "last token"},         {16, 2, 4, "flag width"},
        {18, 4, 46, "object offset"},     {22, 4, 60, "transition offset"},
        {26, 4, 84, "node offset"},       {30, 4, 114, "text offset"},
        {34, 4, 8, "text size"},          {38, 4, 122, "flag offset"},
        {42, 4, 8, "flag size"},
        // The object: empty references, FirstLex, StartToken, case bit.
        {46, 4, 0, "Node"},               {50, 4, 0, "TransitionTable"},
        {54, 2, 1, "FirstLex"},           {56, 2, 1, "StartToken"},
        {58, 2, 1, "CaseSensitive"},
    };
    for (const Field& x : fields)
        EXPECT_EQ(x.width == 2 ? U16(f, x.at) : U32(f, x.at), x.value) << x.what;

    const std::vector<uint32_t> transitions = {1, 1, 97, 98, 2, 2, 3, 1, 99, 99, 1, 4};
    for (size_t i = 0; i < transitions.size(); ++i)
        EXPECT_EQ(U16(f, 60 + 2 * i), transitions[i]) << "element " << i;
    const uint32_t rows[5][3] = {{0, 0, 0}, {0, 0, 1}, {1, 2, 0}, {0, 0, 7}, {2, 1, 0}};
    for (size_t m = 0; m < 5; ++m)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(U16(f, 84 + 6 * m + 2 * k), rows[m][k]) << "row " << m << " field " << k;
    EXPECT_EQ(f.substr(114, 8), std::string("x\"y\0p\\q\0", 8));
    EXPECT_EQ(f.substr(122, 8), std::string("\1\2\3\0\7\0\0\0", 8));
}

TEST(LoadableFile, WithoutTextsOrFlagsEndsAtTheNodes)
{
    Generated g;
    Generate(g, "%TOKENSTART 100\nA a\nB b\nC c\n", {});
    ASSERT_EQ(g.run.status, 0) << g.run.err;
    // One Normal group of 3 entries: E = 8; four states.
    ASSERT_EQ(g.llt.size(), 60u + 2 * 8 + 6 * 5);
    EXPECT_EQ(U32(g.llt, 8), 14u + 2 * 8 + 6 * 5);
    EXPECT_EQ(U16(g.llt, 12), 100u);
    EXPECT_EQ(U16(g.llt, 14), 102u);
    EXPECT_EQ(U16(g.llt, 56), 100u);  // StartToken
    EXPECT_EQ(U16(g.llt, 58), 0u);    // not case sensitive
    EXPECT_EQ(U16(g.llt, 16), 0u);
    for (size_t at = 30; at < 46; at += 4)
        EXPECT_EQ(U32(g.llt, at), 0u) << at;
}

TEST(LoadableFile, SectionWithoutTransitions)
{
    Generated g;
    Generate(g, "A \"\" ()\n", {"-T"});
    ASSERT_EQ(g.run.status, 0) << g.run.err;
    // Only the start state, with nothing to move on: E = 1.
    EXPECT_EQ(U32(g.llt, 8), 14u + 2 + 6 * 2);
    EXPECT_EQ(U16(g.llt, 60), 1u);
    EXPECT_EQ(g.llt.substr(62, 12), std::string(12, '\0'));
    EXPECT_EQ(U32(g.llt, 30), 74u);
    EXPECT_EQ(U32(g.llt, 34), 1u);  // an empty text is one zero byte
    EXPECT_EQ(g.llt.substr(74), std::string(1, '\0'));
}

// The flags field becomes one byte per comma-separated number; anything
// but a digit run or a comma ends the parse, and a value above 255 stops
// the run with code 2 and leaves no half-written file.
TEST(LoadableFile, FlagFields)
{
    struct Case { const char* width; const char* field; std::string bytes; int status; };
    const Case cases[] = {
        {"-W2", "1,2,3", std::string("\1\2", 2), 0},
        {"-W4", "1,2,3", std::string("\1\2\3\0", 4), 0},
        {"-W3", "'7, 8'", std::string("\7\0\0", 3), 0},
        {"-W3", "x1", std::string(3, '\0'), 0},
        {"-W3", "255,0255", std::string("\xff\xff\0", 3), 0},
        {"-W3", "256", "", 2},
        {"-W3", "65537", "", 2},
    };
    for (const Case& c : cases) {
        Generated g;
        Generate(g, std::string("A ") + c.field + " a\n", {"-F", c.width});
        EXPECT_EQ(g.run.status, c.status) << c.field;
        if (c.status == 0) {
            ASSERT_GE(g.llt.size(), c.bytes.size()) << c.field;
            EXPECT_EQ(g.llt.substr(g.llt.size() - c.bytes.size()), c.bytes) << c.field;
            EXPECT_EQ(U32(g.llt, 42), c.bytes.size()) << c.field;
        } else {
            EXPECT_NE(g.run.err.find("Invalid flags entry for LLT (value > 255)\n"),
                      std::string::npos)
                << g.run.err;
            EXPECT_FALSE(FileExists(g.dir / "T.LLT")) << c.field;
        }
    }
}

TEST(LoadableFile, FlagsWithoutWidthWarnOnly)
{
    Generated g;
    Generate(g, "A 1,2 a\n", {"-F"});
    ASSERT_EQ(g.run.status, 0) << g.run.err;
    EXPECT_NE(g.run.err.find("No flags struct width defined - can't write flags table\n"),
              std::string::npos);
    EXPECT_EQ(U16(g.llt, 16), 0u);
    EXPECT_EQ(U32(g.llt, 38), g.llt.size());
    EXPECT_EQ(U32(g.llt, 42), 0u);
}

// A table whose 16-bit block would pass 64 KiB is written in the wide format
// (3): the object, then the wide table's words, no node array; the static
// header of the same definition keeps the 16-bit format.
TEST(LoadableFile, BeyondTheSixteenBitBlockGoesWide)
{
    std::string chain;
    for (int i = 0; i < 1100; ++i)
        chain += "[acegikmoqsuwy]";
    Generated g;
    Generate(g, "A " + chain + "\n", {});
    ASSERT_EQ(g.run.status, 0) << g.run.err;
    const std::string& f = g.llt;
    EXPECT_EQ(U16(f, 4), 3u);
    EXPECT_EQ(U32(f, 22), 60u);
    EXPECT_EQ(U32(f, 26), 0u);
    uint32_t block = U32(f, 8);
    // Magic "KWT1", 1101 states, two byte classes (the letters, the rest).
    EXPECT_EQ(U32(f, 60), 0x3154574Bu);
    EXPECT_EQ(U32(f, 64), 1101u);
    EXPECT_EQ(U32(f, 68), 2u);
    uint32_t slots = U32(f, 72);
    EXPECT_EQ(block, 14u + 4 * (68 + 2 * 1102 + slots));
    EXPECT_EQ(f.size(), 46u + block);

    TempDir dir;
    WriteFile(dir / "t.lex", "A " + chain + "\n");
    RunOptions options;
    options.cwd = dir.path();
    ASSERT_EQ(RunProgram(SCANFORGE_PATH, {"t.lex", "T"}, options).status, 0);
    EXPECT_NE(ReadFile(dir / "Ttab.h").find("LEXNODE TTable[]"), std::string::npos);
}

// A table the format cannot carry stops the run with code 2 and a message,
// and no half-written file is left behind.
TEST(LoadableFile, TablesBeyondTheFormatAreRefused)
{
    std::string manyTexts;
    for (int i = 0; i < 500; ++i)
        manyTexts += "T" + std::to_string(i) + " " + std::string(70, 'x') + " a\n";
    struct Case {
        const char* what;
        std::string definition;
        std::vector<std::string> switches;
        const char* message;
    };
    const Case cases[] = {
        {"text block", manyTexts, {"-T"}, "Text table too large for LLT ("},
        {"flag block", "A 1 a\nB 2 b\n", {"-F", "-W20000"}, "Flags table too large for LLT ("},
    };
    for (const Case& c : cases) {
        Generated g;
        Generate(g, c.definition, c.switches);
        EXPECT_EQ(g.run.status, 2) << c.what << "\n" << g.run.err;
        EXPECT_NE(g.run.err.find(c.message), std::string::npos) << c.what << "\n" << g.run.err;
        EXPECT_FALSE(FileExists(g.dir / "T.LLT")) << c.what;
        // The def.h the section had completed goes with it.
        EXPECT_FALSE(FileExists(g.dir / "Tdef.h")) << c.what;
    }
}

TEST(LoadableFile, UnwritableOutput)
{
    Generated g;
    std::filesystem::create_directory(g.dir / "T.LLT");
    Generate(g, "A a\n", {});
    EXPECT_EQ(g.run.status, 3);
    EXPECT_NE(g.run.err.find("Can't open outfile T.LLT\nErrno="), std::string::npos)
        << g.run.err;
}

}  // namespace
