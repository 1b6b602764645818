// BuildTokens against BuildToken: bytes handed over a block at a time must
// give exactly what the same bytes give one call each (every token, its
// text and length, where it was reported and the line information after
// it), wherever the blocks end: inside a token that must give bytes back,
// inside an anchored token, in a token longer than a block or than the
// held room, at a byte no token starts with. Also with the table changed
// between blocks, with the line information asked for after every call
// (which brings the stream's positions up to date), with both calls mixed
// on one stream, and with the positions ReportPointerPositions writes
// after every token compared, on the small
// table (anchors, look-ahead), the benchmarks' C token set and the wide
// keyword table, which has no push rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "CLEXdef.h"
#include "CLEXtab.h"
#include "KORVAN.H"
#include "SMALLdef.h"
#include "SMALLtab.h"
#include "run.h"
#include "tokenlist.h"
#include "utility.h"
#include "words.h"

namespace {

// A reported result as the application sees it: how many bytes it had
// handed over then, the result and its text (lexerror for -3), and what
// LexLineInfo says right after it (nothing until the line's end is held).
struct Seen {
    size_t at;
    short result;
    std::string text;
    bool info;
    long line, column;
    std::string lineText;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    os << "@" << s.at << " " << Tok{s.result, s.text.substr(0, 40)};
    if (s.info)
        os << " line " << s.line << " col " << s.column << " '" << s.lineText.substr(0, 40) << "'";
    return os;
}

enum class Way {
    kByte,         // BuildToken per byte: the reference
    kBlocks,       // BuildTokens
    kTableChange,  // BuildTokens, the table changed (to another object of it) after every call
    kSynced,       // BuildTokens, LexLineInfo after every call (inside tokens too)
    kMixed,        // one byte by BuildToken, then a block by BuildTokens, and so on
};

std::ostream& operator<<(std::ostream& os, Way w)
{
    const char* const names[] = {"per byte", "blocks", "blocks with table changes", "blocks with line information",
                                 "mixed"};
    return os << names[static_cast<int>(w)];
}

// Hands `input` to a by-call stream on `object` in blocks of `block` bytes
// the given way, then the end; `other` is the object a table change goes
// to (and back from).
std::vector<Seen> Hand(short object, short other, const std::string& input, Way way, size_t block)
{
    const short s = LexInputByCall(object);
    EXPECT_GT(s, 0);
    std::vector<Seen> out;
    bool failed = false;
    size_t at = 0;
    auto see = [&](short r) {
        Seen seen{at, r, "", false, 0, 0, ""};
        if (r > 0)
            seen.text.assign(ThisTokenText(s), ThisTokenLength(s));
        else
            seen.text = std::to_string(lexerror);
        if (const LEXLINEINFO* info = LexLineInfo(s)) {
            seen.info = true;
            seen.line = info->Line;
            seen.column = info->Column;
            seen.lineText = info->LineText;
        }
        out.push_back(seen);
        failed = r < 0;
    };
    short current = object;
    for (size_t calls = 0; at < input.size() && !failed; ++calls) {
        short r;
        if (way == Way::kByte || (way == Way::kMixed && calls % 2 == 0)) {
            r = BuildToken(s, static_cast<unsigned char>(input[at]));
            ++at;
        } else {
            const size_t size = std::min(block, input.size() - at);
            size_t taken = 12345;
            r = BuildTokens(s, input.data() + at, size, &taken);
            EXPECT_GE(taken, 1u);
            EXPECT_LE(taken, size);
            if (r == 0) {
                EXPECT_EQ(taken, size) << "all bytes of a block without a token are taken";
            }
            at += std::min(taken, size);
        }
        if (r != 0)
            see(r);
        else if (way == Way::kSynced)
            LexLineInfo(s);  // what it says inside a token is not compared: it may wait for the line's end
        if (way == Way::kTableChange && !failed) {
            const short next = current == object ? other : object;
            EXPECT_EQ(LexChangeTable(s, next), current);
            current = next;
        }
    }
    for (size_t guard = 0; !failed && guard <= input.size(); ++guard) {
        const short r = BuildToken(s, -1);
        if (r == -1)
            break;
        see(r);
    }
    LexCloseStream(s);
    return out;
}

// The tokens and texts of a pull scan of the same bytes, up to `count` of
// them, for checking the reference itself.
std::vector<Tok> Pulled(short object, const std::string& input, size_t count)
{
    Feed::StartBytes(input);
    const short s = LexInputFunction(object, Feed::Next);
    std::vector<Tok> out;
    for (short t = ThisToken(s); t > 0 && out.size() < count; t = AdvanceToken(s))
        out.push_back({t, std::string(ThisTokenText(s), ThisTokenLength(s))});
    LexCloseStream(s);
    return out;
}

struct Table {
    const char* name;
    short object, other;
    std::vector<std::string> inputs;
};

// C fragments that end in each way a scan can: plainly, after giving back
// one or several bytes (a float's exponent without digits, "0x" without a
// digit, ".." short of "...", a comment or string never closed), on bytes
// no other token starts with.
std::string CText()
{
    const std::vector<std::string> fragments = {
        "static const unsigned long table[] = {0x1FUL, 10ul, 017, 1.5e+3f, .5, 1e10, 2.};\n",
        "int main(int argc, char **argv) { return argc <<= 2, argv[0][0] >>= 1 ? -1 : +1; }\n",
        "s = L\"wide\" u8\"utf\\\"8\" U'x' '\\'' \"tab\\t\"; // line comment ** /* \n",
        "/* block * comment ** with / stars */ /***/ /**/ a->b++ --c && d || e ## f # g ... h;\n",
        "x = 1.5e+y 1e- 7E+ 0x 0xg ..a a..b....c  u8 L u8' L\"open\n",
        "\t\v\f\r\n@$` \x80\xff\x01 done\n",
        std::string("nul\0byte;\n", 10),
    };
    std::string text;
    // Each fragment again with one more leading blank, so that the blocks
    // end at every offset of each token.
    for (size_t pad = 0; pad < 9; ++pad)
        for (const std::string& f : fragments)
            text += std::string(pad, ' ') + f;
    return text;
}

}  // namespace

TEST(PushBlock, BlocksGiveWhatSingleBytesGive)
{
    const short small = LexSetObject(&SMALLObject);
    const short smallAgain = LexSetObject(&SMALLObject);
    const short c = LexSetObject(&CLEXObject);
    const short cAgain = LexSetObject(&CLEXObject);
    const short wide = LexLoadObject(WIDE_LLT);
    const short wideAgain = LexLoadObject(WIDE_LLT);
    ASSERT_GT(small, 0);
    ASSERT_GT(c, 0);
    ASSERT_GT(wide, 0);
    std::string words;
    for (size_t k = 0; k < 300; ++k)
        words += std::string(kWords[k]) + "\n";
    const std::string wordCut = std::string(kWords[0]).substr(0, 2);
    const std::vector<Table> tables = {
        {"small", small, smallAgain,
         {
             "",
             "step STEPS Ste\n",
             "a...b....c..d.\n",                 // back-up after "." and ".."
             "#include x;\n#\n;\n  #INCLUDEX;",  // both anchors, at line starts and not
             "\n\n#;\nb;",                       // a right anchor before the end
             std::string("\0\xFF a\0\n\xFF;", 8),
             // Tokens longer than the held room at first, and than a block.
             std::string(300, 'q') + std::string(200, ' ') + "==" + std::string(129, '9') + "\n",
             std::string(5000, 'Z') + " " + std::string(4097, '7') + "\n" + std::string(4500, ' ') + "=",
             "x ===",  // no token matches the last "="
             "a ;b",   // nor the ";" that is not before a newline
         }},
        {"C", c, cAgain,
         {
             CText(),
             "/*" + std::string(6000, '*') + "/" + std::string(5000, 'i') + ";\n",
             "/* never closed" + std::string(5000, '.') + "*",  // gives all but "/" back
             "\"never closed " + std::string(4200, 'x'),
         }},
        {"wide", wide, wideAgain, {words, words + wordCut}},
    };
    for (const Table& table : tables) {
        for (const std::string& input : table.inputs) {
            SCOPED_TRACE(std::string(table.name) + " \"" + input.substr(0, 40) + "\" of " +
                         std::to_string(input.size()) + " bytes");
            const std::vector<Seen> reference = Hand(table.object, table.other, input, Way::kByte, 1);
            // The reference is the pull scan's, up to where no token matches.
            std::vector<Tok> tokens;
            for (const Seen& s : reference)
                if (s.result > 0)
                    tokens.push_back({s.result, s.text});
            EXPECT_EQ(tokens, Pulled(table.object, input, tokens.size()));
            ASSERT_EQ(reference.empty(), input.empty());
            // With a newline held the line information is there to compare.
            if (input.find('\n') != std::string::npos) {
                EXPECT_TRUE(std::any_of(reference.begin(), reference.end(), [](const Seen& s) { return s.info; }));
            }
            for (const size_t block : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, std::max<size_t>(1, input.size())})
                for (const Way way : {Way::kBlocks, Way::kTableChange, Way::kSynced, Way::kMixed})
                    EXPECT_EQ(Hand(table.object, table.other, input, way, block), reference)
                        << "blocks of " << block << ", " << way;
        }
    }
    for (const short h : {small, smallAgain, c, cAgain, wide, wideAgain})
        LexFreeObject(h);
}

// What ReportPointerPositions writes for a by-call stream after each token
// it gives, handed `input` per byte or in blocks of `block` bytes (mixed
// with BuildToken when `mixed`): the stream's positions, which BuildTokens
// keeps without writing them again after a token, must read the same.
std::vector<std::string> PointerDumps(short object, const std::string& input, size_t block, bool mixed)
{
    TempDir dir;
    setenv("RECORD", dir.path().c_str(), 1);
    korvan::RecordReset();
    const short s = LexInputByCall(object);
    std::vector<std::string> dumps;
    size_t done = 0;
    auto dump = [&] {
        ReportPointerPositions(s);
        korvan::RecordReset();
        const std::string all = ReadFile(dir / "record");
        dumps.push_back(all.substr(done));
        done = all.size();
    };
    bool byByte = mixed;
    for (size_t at = 0; at < input.size();) {
        short r;
        if (block == 0 || byByte) {
            r = BuildToken(s, static_cast<unsigned char>(input[at++]));
        } else {
            size_t taken = 0;
            r = BuildTokens(s, input.data() + at, std::min(block, input.size() - at), &taken);
            at += taken;
        }
        byByte = mixed && !byByte;
        if (r < 0)
            break;
        if (r > 0)
            dump();
    }
    LexCloseStream(s);
    unsetenv("RECORD");
    return dumps;
}

TEST(PushBlock, PositionsAfterEachTokenAreThoseOfSingleBytes)
{
    const short small = LexSetObject(&SMALLObject);
    const short c = LexSetObject(&CLEXObject);
    ASSERT_GT(small, 0);
    ASSERT_GT(c, 0);
    const std::vector<std::pair<short, std::string>> cases = {
        {small, "step STEPS Ste\n a...b....c..d.\n#include x;\n"},
        {c, "int main(void) { return a->b[0] <<= 1.5e+3f; } /* x */ \"s\" 0x ..a\n"},
    };
    for (const auto& [object, input] : cases) {
        SCOPED_TRACE(input);
        const std::vector<std::string> reference = PointerDumps(object, input, 0, false);
        ASSERT_GT(reference.size(), 5u);
        EXPECT_NE(reference.front().find("EndPointer="), std::string::npos) << reference.front();
        for (const size_t block : {size_t{1}, size_t{3}, input.size()}) {
            EXPECT_EQ(PointerDumps(object, input, block, false), reference) << "blocks of " << block;
            EXPECT_EQ(PointerDumps(object, input, block, true), reference) << "mixed, blocks of " << block;
        }
    }
    LexFreeObject(small);
    LexFreeObject(c);
}

TEST(PushBlock, StreamsClosedBetweenTokensGiveBackTheirBuffers)
{
    // Closed after each count of tokens, with no other call between them:
    // the two records' text buffers are exchanged at every token's end, and
    // the close must free each once (the sanitizer build sees the rest).
    const short c = LexSetObject(&CLEXObject);
    ASSERT_GT(c, 0);
    const std::string input = "a = b + cc; /* x */ d\n";
    for (size_t count = 1; count <= 6; ++count) {
        SCOPED_TRACE(count);
        for (const bool mixed : {false, true}) {
            const short s = LexInputByCall(c);
            ASSERT_GT(s, 0);
            std::string texts;
            size_t at = 0;
            for (size_t tokens = 0; tokens < count && at < input.size();) {
                short r;
                if (mixed && tokens % 2 == 1) {
                    r = BuildToken(s, static_cast<unsigned char>(input[at++]));
                } else {
                    size_t taken = 0;
                    r = BuildTokens(s, input.data() + at, input.size() - at, &taken);
                    at += taken;
                }
                ASSERT_GE(r, 0);
                if (r > 0) {
                    texts += std::string(ThisTokenText(s), ThisTokenLength(s)) + "|";
                    ++tokens;
                }
            }
            const char* const expected[] = {"a|", "a| |", "a| |=|", "a| |=| |", "a| |=| |b|", "a| |=| |b| |"};
            EXPECT_EQ(texts, expected[count - 1]) << (mixed ? "mixed" : "blocks");
            EXPECT_EQ(LexCloseStream(s), 0);
        }
    }
    LexFreeObject(c);
}
