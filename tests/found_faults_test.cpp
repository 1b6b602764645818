// Faults that the differential test and the fuzzers found, each cut down to
// the smallest case that showed it, so that they stay fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "KORVAN.H"
#include "run.h"

namespace {

RunResult Scanforge(const TempDir& dir, const std::string& definition,
                    std::vector<std::string> extra = {})
{
    WriteFile(dir / "in.lex", definition);
    std::vector<std::string> args{"in.lex", "P"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunOptions o;
    o.cwd = dir.path();
    return RunProgram(SCANFORGE_PATH, args, o);
}

}  // namespace

// A token numbered past 32767 wrapped to -32768: the headers said so
// (TK_P_MAX_TOKEN -32768) and the engine handed the token out as negative.
TEST(FoundFaults, TokenNumbersEndAt32767)
{
    struct Case {
        const char* definition;
        int status;
        const char* unwritten;  // the failing section's header
    } cases[] = {
        {"%TOKENSTART 32767\nA a\n", 0, ""},
        {"%TOKENSTART 32766\nA a\nB b\nC c\n", 2, "Pdef.h"},
        {"%TOKENSTART 32767\nA a\n%START Q\nB b\n", 2, "Qdef.h"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = Scanforge(dir, c.definition);
        EXPECT_EQ(r.status, c.status) << c.definition << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("would be token 32768\n"), std::string::npos) << r.err;
            EXPECT_FALSE(FileExists(dir / c.unwritten));
        } else {
            EXPECT_NE(ReadFile(dir / "Pdef.h").find("TK_P_MAX_TOKEN\t32767"), std::string::npos);
        }
    }
}

// A loadable table whose state carried a token number outside the table's
// own range was loaded, and the scanner returned it as a negative number
// that is neither a token, 0, -1 nor -3 (found by the loader fuzzer).
TEST(FoundFaults, LoaderRefusesTokensOutsideTheTable)
{
    TempDir dir;
    ASSERT_EQ(Scanforge(dir, "A a\nB b\n", {"-L"}).status, 0);
    std::string good = ReadFile(dir / "P.LLT");
    ASSERT_GE(good.size(), 46u);
    auto get32 = [&](size_t at) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = v << 8 | static_cast<unsigned char>(good[at + k]);
        return v;
    };
    size_t nodes = get32(26);  // offset of the node array, 6-byte rows
    short loaded = LexLoadObject((dir / "P.LLT").c_str());
    ASSERT_GT(loaded, 0);
    EXPECT_EQ(LexFreeObject(loaded), 0);

    for (uint16_t token : {0xF600, 0xFFFF, 0xFFFD, 3}) {
        std::string bad = good;
        for (size_t row = 1; nodes + 6 * row + 1 < bad.size(); ++row) {
            if (bad[nodes + 6 * row] == 0 && bad[nodes + 6 * row + 1] == 0)
                continue;
            bad[nodes + 6 * row] = static_cast<char>(token & 0xFF);
            bad[nodes + 6 * row + 1] = static_cast<char>(token >> 8);
            break;
        }
        ASSERT_NE(bad, good);
        WriteFile(dir / "bad.LLT", bad);
        lexerror = 0;
        EXPECT_EQ(LexLoadObject((dir / "bad.LLT").c_str()), -3) << token;
        EXPECT_EQ(lexerror, 6) << token;
    }
    // The same when the header's last token number is the one out of line:
    // a negative last number must not let every token through.
    std::string bad = good;
    bad[14] = 0;
    bad[15] = static_cast<char>(0xFF);
    WriteFile(dir / "bad.LLT", bad);
    lexerror = 0;
    EXPECT_EQ(LexLoadObject((dir / "bad.LLT").c_str()), -3);
    EXPECT_EQ(lexerror, 6);
}

namespace {

// Scans a file stream with `inner` nested after its first token, through the
// nested end, to the end of the outer file; tokens as "number:text", 0 as
// "0:" with the character stepped over.
std::vector<std::string> ScanNested(const TempDir& dir, const std::string& definition,
                                    const std::string& outer, const std::string& inner)
{
    std::vector<std::string> out;
    if (Scanforge(dir, definition, {"-L"}).status != 0)
        return {"scanforge failed"};
    WriteFile(dir / "outer", outer);
    WriteFile(dir / "inner", inner);
    short h = LexLoadObject((dir / "P.LLT").c_str());
    short s = LexInputFile(h, (dir / "outer").c_str());
    short t = ThisToken(s);
    out.push_back(std::to_string(t) + ":" + ThisTokenText(s));
    if (LexPushFile(s, (dir / "inner").c_str()) != 0)
        return {"LexPushFile failed"};
    t = AdvanceToken(s);
    for (int guard = 0; guard < 1000; ++guard) {
        if (t == 0) {
            out.push_back("0:" + std::string(1, static_cast<char>(ThisChar(s))));
            AdvanceChar(s);
            t = ThisToken(s);
            continue;
        }
        out.push_back(t == -1 ? "-1" : std::to_string(t) + ":" + ThisTokenText(s));
        if (t == -1 && LexLineInfo(s)->Depth <= 1)
            break;
        t = AdvanceToken(s);
    }
    LexCloseStream(s);
    LexFreeObject(h);
    return out;
}

}  // namespace

// The scan of the token before the push had met the end of the outer file
// (looking for ABC in "AB"): the outer file kept its ended mark, so the B
// given back to it never came again (found by the differential test).
TEST(FoundFaults, PushAfterTheScanMetTheOuterEnd)
{
    TempDir dir;
    EXPECT_EQ(ScanNested(dir, "A A\nABC ABC\n", "AB", "A"),
              (std::vector<std::string>{"1:A", "1:A", "-1", "0:B", "-1"}));
}

// The token before the push held a newline: its line accounting ran on the
// nested file, put that file's line start past its read position, and the
// next compaction moved its positions below zero, so the 65th character
// came from outside the buffer (found by the differential test).
TEST(FoundFaults, PushAfterATokenWithANewline)
{
    TempDir dir;
    std::string inner(70, 'X');
    std::vector<std::string> want{"1:\n"};
    for (char c : inner)
        want.push_back(std::string("2:") + c);
    want.push_back("-1");
    want.push_back("-1");
    EXPECT_EQ(ScanNested(dir, "NL \\n\nX [A-Z]\n", "\n", inner), want);
}
