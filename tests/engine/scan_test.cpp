// LexScan, LexSkipTokens, the token-length calls and the two sources over
// the application's memory and reader: the same tokens, texts, lines and
// columns as the classic calls, mixing both on one stream, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KORVAN.H"
#include "SMALLdef.h"
#include "SMALLtab.h"
#include "run.h"

namespace {

short Small()
{
    static short handle = LexSetObject(&SMALLObject);
    return handle;
}

struct Span {
    short token;
    std::string text;
    size_t line, column;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Span& s)
{
    os << s.token << ":";
    for (unsigned char c : s.text)
        os << (c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">");
    return os << "@" << s.line << ":" << s.column;
}

// Every token of a stream through the classic calls, with ThisTokenLength
// for the text and LexLineInfo for the position; a 0 is stepped over with
// AdvanceChar. The tokens in `skip` are left out, as LexScan leaves them.
// With lookAhead, NextToken scans the token after each one before
// AdvanceToken steps to it.
std::vector<Span> Classic(short s, const std::vector<short>& skip = {}, bool lookAhead = false)
{
    std::vector<Span> out;
    for (short t = ThisToken(s); t != -1;) {
        EXPECT_GE(t, 0) << "lexerror " << lexerror;
        if (t < 0)
            break;
        const LEXLINEINFO* info = LexLineInfo(s);
        size_t line = static_cast<size_t>(info->Line), column = static_cast<size_t>(info->Column);
        if (t == 0) {
            out.push_back({0, std::string(1, static_cast<char>(ThisChar(s))), line, column});
            AdvanceChar(s);
            t = ThisToken(s);
            continue;
        }
        if (std::find(skip.begin(), skip.end(), t) == skip.end())
            out.push_back({t, std::string(ThisTokenText(s), ThisTokenLength(s)), line, column});
        if (lookAhead)
            NextToken(s);
        t = AdvanceToken(s);
    }
    return out;
}

std::vector<Span> Scanned(short s)
{
    std::vector<Span> out;
    LEXSPAN span;
    for (short t; (t = LexScan(s, &span)) != -1;) {
        EXPECT_GE(t, 0) << "lexerror " << lexerror;
        if (t < 0)
            break;
        out.push_back({t, std::string(span.Text, span.Length), span.Line, span.Column});
    }
    EXPECT_EQ(span.Length, 0u);
    return out;
}

// A reader over a text that hands out at most `block` bytes a call.
struct Pieces {
    std::string text;
    size_t at = 0, block = 3, calls = 0;
    static long Read(void* context, char* buffer, size_t size)
    {
        auto* p = static_cast<Pieces*>(context);
        ++p->calls;
        size_t n = std::min({size, p->block, p->text.size() - p->at});
        std::memcpy(buffer, p->text.data() + p->at, n);
        p->at += n;
        return static_cast<long>(n);
    }
};

// A character function (it has no context: its state is static) that calls
// LexScan on its own stream when asked for its sixth character, after "a b c".
struct Chars {
    static inline short stream = 0;
    static inline size_t at = 0;
    static inline short seen = 0;
    static short Next()
    {
        static const char text[] = "a b c d\n";
        if (at == 5) {
            LEXSPAN inner;
            seen = LexScan(stream, &inner);
        }
        return at < sizeof text - 1 ? static_cast<short>(text[at++]) : short{-1};
    }
};

const std::vector<std::string> kInputs = {
    "",
    "step STEPS 12\n#include x;\n  a...b..\n",
    std::string("\0\xFF a\0\n\xFF\0", 8),  // NUL bytes are text of their own tokens
    "a#b ;c\n\n#;\n=",                      // characters no token starts with, anchors
    std::string(300, 'x') + " " + std::string(5000, 'y') + "\n\n" + std::string(70, ' ') + "z",
};

// A file stream on dir/outer.txt (which starts with an identifier) with
// dir/inner.txt pushed after AdvanceToken has given each of `steps`.
short OpenAndPush(const TempDir& dir, const std::vector<short>& steps)
{
    short s = LexInputFile(Small(), (dir / "outer.txt").c_str());
    EXPECT_EQ(ThisToken(s), T_IDENT);
    for (short expected : steps)
        EXPECT_EQ(AdvanceToken(s), expected);
    EXPECT_EQ(LexPushFile(s, (dir / "inner.txt").c_str()), 0);
    return s;
}

}  // namespace

TEST(LexScan, SameTokensTextsAndPositionsAsTheClassicCallsOnEverySource)
{
    for (const std::string& input : kInputs) {
        short s = LexInputBuffer(Small(), input.data(), input.size());
        ASSERT_GT(s, 0);
        const std::vector<Span> expected = Classic(s);
        LexCloseStream(s);
        s = LexInputBuffer(Small(), input.data(), input.size());
        EXPECT_EQ(Scanned(s), expected) << "buffer: " << input.substr(0, 40);
        LexCloseStream(s);

        Pieces reader{input};
        s = LexInputReader(Small(), Pieces::Read, &reader);
        ASSERT_GT(s, 0);
        EXPECT_EQ(Scanned(s), expected) << "reader: " << input.substr(0, 40);
        EXPECT_EQ(reader.at, input.size());
        LexCloseStream(s);

        TempDir dir;
        WriteFile(dir / "in.txt", input);
        s = LexInputFile(Small(), (dir / "in.txt").c_str());
        EXPECT_EQ(Scanned(s), expected) << "file: " << input.substr(0, 40);
        LexCloseStream(s);

        // Skipped blanks are consumed with their lines counted.
        const std::vector<short> skip = {T_BLANK, T_NEWLINE};
        s = LexInputBuffer(Small(), input.data(), input.size());
        const std::vector<Span> classicSkipped = Classic(s, skip);
        LexCloseStream(s);
        s = LexInputBuffer(Small(), input.data(), input.size());
        ASSERT_EQ(LexSkipTokens(s, skip.data(), 2), 0);
        EXPECT_EQ(Scanned(s), classicSkipped) << "skipped: " << input.substr(0, 40);
        LexCloseStream(s);
    }
}

TEST(ClassicCalls, StepWithoutLookAheadAgreesWithTheStepToALookedAheadToken)
{
    // AdvanceToken takes a quick way when nothing is looked ahead and falls
    // back to the general one at buffer ends, refills, end markers, anchors
    // and characters no token starts with; a look-ahead always takes the
    // general way. Both give the same tokens, texts and positions on every
    // source, many refills included.
    std::vector<std::string> inputs = kInputs;
    std::string many;
    for (int k = 0; k < 3000; ++k)
        many += k % 7 == 0 ? "#include ab;\n" : "ab 12 ...=\t";
    inputs.push_back(many);
    // Tokens of every length from one to six after each other token, and
    // blank runs of every length, on lines short enough for the inline step
    // to run: it walks its plain steps two at a time, so each token ends on
    // either step of a round, and runs of kept bytes start on either.
    const std::vector<std::string> words = {"S",  "ST", "STE", "STEP",   "STEPS", "STEPSX", ".",  "..",
                                            "...", "....", "==", "a", "abcdef", "1",     "12",     "123456"};
    std::string mixed;
    for (size_t round = 0; mixed.size() < 100000; ++round) {
        for (size_t w = 0; w < words.size(); ++w)
            mixed += words[w] + std::string(1 + (w + round) % 6, round % 2 == 0 ? ' ' : '\t') + words[(w * 7 + round) % words.size()];
        mixed += '\n';
    }
    inputs.push_back(mixed);
    TempDir dir;
    for (const std::string& input : inputs) {
        WriteFile(dir / "in.txt", input);
        Pieces reader{input}, lookedAhead{input};
        const std::vector<std::function<short(Pieces&)>> opens = {
            [&](Pieces&) { return LexInputBuffer(Small(), input.data(), input.size()); },
            // A string stream too (its text ends at the first NUL byte).
            [&](Pieces&) { return LexInputString(Small(), input.c_str()); },
            [&](Pieces&) { return LexInputFile(Small(), (dir / "in.txt").c_str()); },
            [&](Pieces& r) { return LexInputReader(Small(), Pieces::Read, &r); },
        };
        for (size_t k = 0; k < opens.size(); ++k) {
            reader = lookedAhead = Pieces{input};
            short s = opens[k](reader);
            const std::vector<Span> quick = Classic(s);
            LexCloseStream(s);
            s = opens[k](lookedAhead);
            EXPECT_EQ(Classic(s, {}, true), quick) << "source " << k << ": " << input.substr(0, 40);
            LexCloseStream(s);
        }
    }
}

TEST(ClassicCalls, CallsBetweenStepsLeaveTheInlineStepNothingStale)
{
    // AdvanceToken's inline step runs from the record the step before left,
    // over an input long enough that no end marker is buffered for most of
    // it; any other call that moves the stream, its bytes or its records
    // must leave the next step to the general tests. Each call below, made
    // between steps, gives the same results as with a token looked ahead
    // after every step (a step to it never takes the inline way); a
    // character no token starts with is stepped over with AdvanceChar.
    std::string input;
    for (int k = 0; k < 4000; ++k)
        input += k % 5 == 0 ? "ab =12\n" : "step ...cd ";
    TempDir dir;
    const std::string inner = dir / "inner.txt";
    using Call = std::function<std::string(short)>;
    const std::vector<std::pair<const char*, Call>> calls = {
        {"AdvanceChar", [](short s) { return std::to_string(AdvanceChar(s)); }},
        {"LexScan",
         [](short s) {
             LEXSPAN span;
             short t = LexScan(s, &span);
             // The token after it current, as a look-ahead would make it.
             return std::to_string(t) + std::string(span.Text, span.Length) + std::to_string(ThisToken(s));
         }},
        {"NextTokenText",
         [](short s) {
             const char* text = NextTokenText(s);
             return std::string(text != nullptr ? text : "none");
         }},
        {"LexChangeTable", [](short s) { return std::to_string(LexChangeTable(s, Small())); }},
        {"LexLineInfo", [](short s) { return std::to_string(LexLineInfo(s)->Line); }},
        {"LexSubmitString", [](short s) { return std::to_string(LexSubmitString(s, "x.. y\n", 1)); }},
        // Gives the bytes after the current token back: the bytes held end
        // earlier.
        {"LexPushFile", [&](short s) { return std::to_string(LexPushFile(s, inner.c_str())); }},
    };
    WriteFile(dir / "in.txt", input);
    WriteFile(dir / "inner.txt", "cd 12\n...");
    Pieces reader{input};
    reader.block = 5000;
    const std::vector<std::function<short()>> opens = {
        [&] { return LexInputString(Small(), input.c_str()); },
        [&] { return LexInputFile(Small(), (dir / "in.txt").c_str()); },
        [&] {
            reader.at = 0;
            return LexInputReader(Small(), Pieces::Read, &reader);
        },
    };
    auto run = [&](short s, const Call& call, bool lookAhead) {
        std::string out;
        short t = ThisToken(s);
        for (size_t k = 1; t >= 0 && k < 100000; ++k) {
            if (lookAhead)
                NextToken(s);
            if (k % 97 == 0)
                out += "|" + call(s);
            t = AdvanceToken(s);
            out += " " + std::to_string(t);
            if (t == 0) {
                AdvanceChar(s);
                t = ThisToken(s);
                out += "/" + std::to_string(t);
            }
            if (t > 0)
                out += std::string(ThisTokenText(s), ThisTokenLength(s));
            if (k % 89 == 0)
                out += "@" + std::to_string(LexLineInfo(s)->Line) + ":" + std::to_string(LexLineInfo(s)->Column);
        }
        LexCloseStream(s);
        return out;
    };
    for (const auto& [name, call] : calls) {
        for (size_t k = 0; k < opens.size(); ++k) {
            if ((std::string(name) == "LexSubmitString" && k != 0) || (std::string(name) == "LexPushFile" && k != 1))
                continue;  // string streams and file streams only
            const std::string stepped = run(opens[k](), call, false);
            EXPECT_EQ(stepped, run(opens[k](), call, true)) << name << ", source " << k;
            EXPECT_NE(stepped.find(" -1"), std::string::npos) << name << ", source " << k;
        }
    }
}

TEST(ClassicCalls, AStreamClosedMidwayLeavesTheInlineStepNothingOfIt)
{
    // AdvanceToken finds a stream its inline step may take by the handle
    // alone: once that stream is closed, its handle is refused, and a stream
    // that takes the same handle then steps through its own input from its
    // start, as a stream on a handle never used before does.
    std::string first, second;
    for (int k = 0; k < 4000; ++k) {
        first += "step ...cd ab 12\n";
        second += k % 3 == 0 ? "== 7 xy\n" : "..  q\t";
    }
    auto tokens = [](short s, size_t count) {
        std::string out;
        for (short t = ThisToken(s); t > 0 && count-- > 0; t = AdvanceToken(s))
            out += std::to_string(t) + std::string(ThisTokenText(s), ThisTokenLength(s)) + " ";
        return out;
    };
    const short other = LexInputString(Small(), "keeps the handle below taken");
    short s = LexInputString(Small(), second.c_str());
    const std::string expected = tokens(s, 5000);
    EXPECT_EQ(LexCloseStream(s), 0);
    for (size_t steps : {1u, 2u, 700u, 3001u}) {
        s = LexInputString(Small(), first.c_str());
        ASSERT_GT(s, 0);
        EXPECT_NE(tokens(s, steps), "");
        EXPECT_EQ(LexCloseStream(s), 0);
        lexerror = 0;
        EXPECT_EQ(AdvanceToken(s), -3) << steps;
        EXPECT_EQ(lexerror, 7) << steps;
        const short again = LexInputString(Small(), second.c_str());
        EXPECT_EQ(again, s) << "the lowest free handle is taken again";
        EXPECT_EQ(tokens(again, 5000), expected) << steps;
        EXPECT_EQ(LexCloseStream(again), 0);
    }
    LexCloseStream(other);
}

TEST(LexScan, TokenLengthCountsNulBytesAndIsZeroWithoutAToken)
{
    const std::string input("a\0b", 3);
    short s = LexInputBuffer(Small(), input.data(), input.size());
    EXPECT_EQ(ThisToken(s), T_IDENT);
    EXPECT_EQ(NextToken(s), T_NUL);
    EXPECT_EQ(NextTokenLength(s), 1u);
    EXPECT_EQ(AdvanceToken(s), T_NUL);
    EXPECT_EQ(ThisTokenLength(s), 1u);
    EXPECT_STREQ(ThisTokenText(s), "");
    EXPECT_EQ(AdvanceToken(s), T_IDENT);
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(ThisTokenLength(s), 1u);  // the end's one-character text
    LexCloseStream(s);
    s = LexInputString(Small(), "=");
    EXPECT_EQ(ThisToken(s), 0);
    EXPECT_EQ(ThisTokenLength(s), 0u);
    LexCloseStream(s);
    EXPECT_EQ(ThisTokenLength(-5), 0u);
    EXPECT_EQ(lexerror, 7);
}

TEST(LexScan, MixesWithTheClassicCallsOnOneStream)
{
    const std::string input = "a b\nc = d";
    short s = LexInputBuffer(Small(), input.data(), input.size());
    LEXSPAN span;
    // A current and a look-ahead token scanned by the classic calls: LexScan
    // returns the current one, and ThisToken then gives the look-ahead.
    EXPECT_EQ(ThisToken(s), T_IDENT);
    EXPECT_EQ(NextToken(s), T_BLANK);
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(std::string(span.Text, span.Length), "a");
    EXPECT_EQ(ThisToken(s), T_BLANK);
    EXPECT_EQ(AdvanceToken(s), T_IDENT);  // b
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(std::string(span.Text, span.Length), "b");
    EXPECT_EQ(LexScan(s, &span), T_NEWLINE);
    EXPECT_EQ(std::string(ThisTokenText(s)), "c");
    EXPECT_EQ(LexLineInfo(s)->Line, 2);
    EXPECT_EQ(LexLineInfo(s)->Column, 0);
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(LexScan(s, &span), T_BLANK);
    // "=" starts no token: LexScan gives it as 0 and steps over it.
    EXPECT_EQ(LexScan(s, &span), 0);
    EXPECT_EQ(std::string(span.Text, span.Length), "=");
    EXPECT_EQ(span.Line, 2u);
    EXPECT_EQ(span.Column, 2u);
    EXPECT_EQ(ThisChar(s), ' ');
    EXPECT_EQ(AdvanceChar(s), 'd');
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(span.Column, 4u);
    EXPECT_EQ(LexScan(s, &span), -1);
    EXPECT_EQ(LexScan(s, &span), -1);
    EXPECT_EQ(ThisToken(s), -1);
    LexCloseStream(s);
}

TEST(LexScan, NestedFileEndsOnceThenTheOuterFileGoesOn)
{
    TempDir dir;
    WriteFile(dir / "outer.txt", "A B\nC");
    WriteFile(dir / "inner.txt", "X\nY");
    // Both ways push the inner file after the first token and read on to
    // the outer file's end: the classic calls, then LexScan.
    auto open = [&] { return OpenAndPush(dir, {}); };
    std::vector<Span> classic, scanned;
    short s = open();
    for (short t = ThisToken(s);; t = AdvanceToken(s)) {
        const LEXLINEINFO* info = LexLineInfo(s);
        short depth = info->Depth;
        classic.push_back({t, t == -1 ? "" : std::string(ThisTokenText(s), ThisTokenLength(s)),
                           static_cast<size_t>(info->Line), static_cast<size_t>(info->Column)});
        if (t == -1 && depth == 1)
            break;
    }
    LexCloseStream(s);
    s = open();
    LEXSPAN span;
    for (short t;;) {
        t = LexScan(s, &span);
        scanned.push_back({t, std::string(span.Text, span.Length), span.Line, span.Column});
        if (t == -1 && LexLineInfo(s)->Depth == 0)
            break;
    }
    LexCloseStream(s);
    ASSERT_EQ(scanned.size(), 10u);  // A X \n Y, the inner end, " " B \n C, the outer end
    EXPECT_EQ(scanned[4].token, -1);
    // The token the push came after stands before the nested file's line
    // start: LexLineInfo gives it column -1, LexScan column 0.
    EXPECT_EQ(scanned[0], (Span{T_IDENT, "A", 1, 0}));
    EXPECT_EQ(std::vector<Span>(scanned.begin() + 1, scanned.end()), std::vector<Span>(classic.begin() + 1, classic.end()));
}

TEST(LexScan, AFilePushedBetweenTwoCallsStartsItsOwnLines)
{
    // LexScan has stood in the outer file's first line; the nested file's
    // tokens take their lines and columns from its own start.
    TempDir dir;
    WriteFile(dir / "outer.txt", "A B C D E F\nG");
    WriteFile(dir / "inner.txt", "X Y\nZ");
    short s = LexInputFile(Small(), (dir / "outer.txt").c_str());
    const short blank = T_BLANK;
    ASSERT_EQ(LexSkipTokens(s, &blank, 1), 0);
    LEXSPAN span;
    ASSERT_EQ(LexScan(s, &span), T_IDENT);
    ASSERT_EQ(LexScan(s, &span), T_IDENT);
    ASSERT_EQ(LexPushFile(s, (dir / "inner.txt").c_str()), 0);
    std::vector<Span> scanned;
    for (int k = 0; k < 4; ++k) {
        short t = LexScan(s, &span);
        scanned.push_back({t, std::string(span.Text, span.Length), span.Line, span.Column});
    }
    const std::vector<Span> expected = {{T_IDENT, "X", 1, 0}, {T_IDENT, "Y", 1, 2}, {T_NEWLINE, "\n", 1, 3}, {T_IDENT, "Z", 2, 0}};
    EXPECT_EQ(scanned, expected);
    LexCloseStream(s);
}

TEST(LexScan, FilePushedWhereNoTokenMatchesComesBeforeThatCharacter)
{
    // The character no token starts with goes back to the outer file with
    // the rest: the nested file's tokens come first, then that character,
    // for LexScan and for the classic calls alike.
    TempDir dir;
    WriteFile(dir / "outer.txt", "a,b");
    WriteFile(dir / "inner.txt", "X");
    auto open = [&] { return OpenAndPush(dir, {0}); };
    short s = open();
    std::vector<std::pair<short, std::string>> scanned;
    LEXSPAN span;
    for (int k = 0; k < 5; ++k) {
        short t = LexScan(s, &span);
        scanned.emplace_back(t, std::string(span.Text, span.Length));
    }
    const std::vector<std::pair<short, std::string>> expected = {
        {T_IDENT, "X"}, {-1, ""}, {0, ","}, {T_IDENT, "b"}, {-1, ""}};
    EXPECT_EQ(scanned, expected);
    LexCloseStream(s);

    s = open();
    EXPECT_EQ(ThisToken(s), T_IDENT);
    EXPECT_STREQ(ThisTokenText(s), "X");
    EXPECT_EQ(AdvanceToken(s), -1);
    EXPECT_EQ(AdvanceToken(s), 0);
    EXPECT_EQ(ThisChar(s), ',');
    LexCloseStream(s);
}

TEST(LexScan, APushWhereAdvanceTokenFoundNoMatchScansTheNestedFileFirst)
{
    TempDir dir;
    WriteFile(dir / "outer.txt", "A =");
    WriteFile(dir / "inner.txt", "X");
    short s = LexInputFile(Small(), (dir / "outer.txt").c_str());
    LEXSPAN span;
    // AdvanceToken comes to "=", where no token starts; the push gives the
    // "=" back to the outer file, and the nested file's text stands there.
    EXPECT_EQ(ThisToken(s), T_IDENT);
    EXPECT_EQ(AdvanceToken(s), T_BLANK);
    EXPECT_EQ(AdvanceToken(s), 0);
    ASSERT_EQ(LexPushFile(s, (dir / "inner.txt").c_str()), 0);
    std::vector<Span> scanned;
    for (short t = 0; t != -1 || LexLineInfo(s)->Depth != 0;) {
        t = LexScan(s, &span);
        ASSERT_GE(t, -1) << "lexerror " << lexerror;
        scanned.push_back({t, std::string(span.Text, span.Length), span.Line, span.Column});
    }
    LexCloseStream(s);
    const std::vector<Span> expected = {{T_IDENT, "X", 1, 0}, {-1, "", 1, 1}, {0, "=", 1, 2}, {-1, "", 1, 3}};
    EXPECT_EQ(scanned, expected);
}

TEST(LexScan, ReaderErrorsFailTheCallAndLeaveTheStreamToRetry)
{
    struct Flaky {
        int calls = 0;
        static long Read(void* context, char* buffer, size_t size)
        {
            auto* f = static_cast<Flaky*>(context);
            ++f->calls;
            if (f->calls == 2)
                return -1;  // the second read fails once
            if (f->calls == 3 && size >= 4) {
                std::memcpy(buffer, "b c", 3);
                return 3;
            }
            if (f->calls == 1 && size >= 2) {
                std::memcpy(buffer, "a ", 2);
                return 2;
            }
            return 0;
        }
    } flaky;
    short s = LexInputReader(Small(), Flaky::Read, &flaky);
    LEXSPAN span;
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    // The blank is followed by a failing read: -3 with 3, nothing consumed.
    EXPECT_EQ(LexScan(s, &span), -3);
    EXPECT_EQ(lexerror, 3);
    EXPECT_EQ(LexScan(s, &span), T_BLANK);
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(std::string(span.Text, span.Length), "b");
    EXPECT_EQ(LexLineInfo(s)->Kind, 1);
    EXPECT_EQ(LexLineInfo(s)->FileName, nullptr);
    EXPECT_EQ(LexScan(s, &span), T_BLANK);
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(LexScan(s, &span), -1);
    LexCloseStream(s);

    // A reader that calls the engine on its own stream is refused there.
    struct Meddler {
        short stream = 0;
        short seen = 0;
        static long Read(void* context, char*, size_t)
        {
            auto* m = static_cast<Meddler*>(context);
            LEXSPAN inner;
            m->seen = LexScan(m->stream, &inner);
            return 0;
        }
    } meddler;
    meddler.stream = LexInputReader(Small(), Meddler::Read, &meddler);
    EXPECT_EQ(LexScan(meddler.stream, &span), -1);
    EXPECT_EQ(meddler.seen, -3);
    LexCloseStream(meddler.stream);

    // The same once LexScan has run: LexLineInfo reads on to the line's end
    // while whole tokens are buffered, and the reader's call is refused all
    // the same, the stream left as it was.
    struct Late {
        short stream = 0;
        int calls = 0;
        short seen = 0;
        static long Read(void* context, char* buffer, size_t size)
        {
            auto* l = static_cast<Late*>(context);
            if (++l->calls == 3) {
                LEXSPAN inner;
                l->seen = LexScan(l->stream, &inner);
            }
            const char* blocks[] = {"a ", "b ", "c ", "d\n"};
            if (l->calls > 4 || size < 2)
                return 0;
            std::memcpy(buffer, blocks[l->calls - 1], 2);
            return 2;
        }
    } late;
    late.stream = LexInputReader(Small(), Late::Read, &late);
    EXPECT_EQ(LexScan(late.stream, &span), T_IDENT);
    EXPECT_EQ(LexLineInfo(late.stream)->Line, 1);
    EXPECT_GE(late.calls, 3);
    EXPECT_EQ(late.seen, -3);
    EXPECT_EQ(LexScan(late.stream, &span), T_BLANK);
    EXPECT_EQ(span.Column, 1u);
    EXPECT_EQ(LexScan(late.stream, &span), T_IDENT);
    EXPECT_EQ(std::string(span.Text, span.Length), "b");
    LexCloseStream(late.stream);

    // A character function likewise.
    Chars::stream = LexInputFunction(Small(), Chars::Next);
    EXPECT_EQ(LexScan(Chars::stream, &span), T_IDENT);
    EXPECT_EQ(LexLineInfo(Chars::stream)->Line, 1);
    EXPECT_GE(Chars::at, 6u);
    EXPECT_EQ(Chars::seen, -3);
    EXPECT_EQ(LexScan(Chars::stream, &span), T_BLANK);
    EXPECT_EQ(LexScan(Chars::stream, &span), T_IDENT);
    EXPECT_EQ(std::string(span.Text, span.Length), "b");
    LexCloseStream(Chars::stream);
}

TEST(LexScan, BufferIsReadInPlaceAndSubmittedTextGoesToACopy)
{
    std::string text = "ab cd";
    short s = LexInputBuffer(Small(), text.data(), text.size());
    EXPECT_EQ(LexSubmitString(s, " ef", 0), 8);
    EXPECT_EQ(text, "ab cd");  // the application's memory is not written
    std::vector<std::string> words;
    LEXSPAN span;
    const short blank = T_BLANK;
    LexSkipTokens(s, &blank, 1);
    while (LexScan(s, &span) > 0)
        words.emplace_back(span.Text, span.Length);
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "cd", "ef"}));
    LexCloseStream(s);
}

TEST(LexScan, SubmittedTextGoesAfterTheSkippedAndReturnedTokens)
{
    // A string's submitted text goes where the consumption stands: after the
    // blanks LexScan skipped and the token it returned, the long run of
    // blanks included, and after the blanks it skipped up to the end.
    struct Case {
        const char* what;
        std::string input;
        short mode;
        std::vector<std::string> after;  // the tokens after the submission
        short unconsumed;                // LexSubmitString's result
    };
    const std::string longBlank(10000, ' ');
    const Case cases[] = {
        {"insert after a returned token", "ab  cd  ef", 1, {"XY", "ef"}, 7},
        {"replace after a returned token", "ab  cd  ef", 2, {"XY"}, 3},
        {"insert after a long skipped run", "ab" + longBlank + "cd ef", 1, {"XY", "ef"}, 6},
        // The stream has met its end: the appended text is held, not scanned.
        {"append after blanks up to the end", "ab  cd  ", 0, {}, 3},
    };
    const short blank = T_BLANK;
    for (const Case& c : cases) {
        short s = LexInputString(Small(), c.input.c_str());
        LexSkipTokens(s, &blank, 1);
        LEXSPAN span;
        EXPECT_EQ(LexScan(s, &span), T_IDENT) << c.what;
        EXPECT_EQ(LexScan(s, &span), T_IDENT) << c.what;
        EXPECT_EQ(std::string(span.Text, span.Length), "cd") << c.what;
        if (c.mode == 0) {
            EXPECT_EQ(LexScan(s, &span), -1) << c.what;
        }
        EXPECT_EQ(LexSubmitString(s, "XY ", c.mode), c.unconsumed) << c.what;
        std::vector<std::string> words;
        while (LexScan(s, &span) > 0)
            words.emplace_back(span.Text, span.Length);
        EXPECT_EQ(words, c.after) << c.what;
        LexCloseStream(s);
    }
}

TEST(LexScan, RefusesBadArguments)
{
    const short bad[] = {T_BLANK, 0};
    const std::string input = "a";
    short buffer = LexInputBuffer(Small(), input.data(), 1);
    short byCall = LexInputByCall(Small());
    LEXSPAN span;
    struct Case {
        const char* what;
        std::function<short()> call;
    };
    const Case cases[] = {
        {"LexScan invalid stream", [&] { return LexScan(0, &span); }},
        {"LexScan null span", [&] { return LexScan(buffer, nullptr); }},
        {"LexScan by-call stream", [&] { return LexScan(byCall, &span); }},
        {"LexSkipTokens by-call stream", [&] { return LexSkipTokens(byCall, bad, 1); }},
        {"LexSkipTokens negative count", [&] { return LexSkipTokens(buffer, bad, -1); }},
        {"LexSkipTokens null tokens", [&] { return LexSkipTokens(buffer, nullptr, 1); }},
        {"LexSkipTokens token 0", [&] { return LexSkipTokens(buffer, bad, 2); }},
        {"LexInputBuffer null data with a length", [&] { return LexInputBuffer(Small(), nullptr, 4); }},
        {"LexInputBuffer invalid object", [&] { return LexInputBuffer(999, "x", 1); }},
        {"LexInputReader null reader", [&] { return LexInputReader(Small(), nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        lexerror = 0;
        EXPECT_EQ(c.call(), -3) << c.what;
        EXPECT_EQ(lexerror, 7) << c.what;
    }
    // The blank skip set survives the refused calls: "a" is still returned
    // (it is no blank), and a blank skipped; a count of 0 clears the set.
    // The refused skip set changed nothing; a count of 0 clears a set.
    EXPECT_EQ(LexSkipTokens(buffer, bad, 1), 0);
    EXPECT_EQ(LexSkipTokens(buffer, nullptr, 0), 0);
    EXPECT_EQ(LexScan(buffer, &span), T_IDENT);
    EXPECT_EQ(LexScan(buffer, &span), -1);
    short empty = LexInputBuffer(Small(), nullptr, 0);
    EXPECT_EQ(LexScan(empty, &span), -1);
    LexCloseStream(empty);
    LexCloseStream(buffer);
    LexCloseStream(byCall);
}

TEST(LineInfo, LineTextFollowsTheLineAsItChanges)
{
    // Asked again on one line, the record's text must still follow a text
    // appended to that line and a new line.
    short s = LexInputString(Small(), "ab");
    EXPECT_STREQ(LexLineInfo(s)->LineText, "ab");
    EXPECT_STREQ(LexLineInfo(s)->LineText, "ab");
    EXPECT_EQ(LexSubmitString(s, "cd\nef", 0), 7);
    EXPECT_STREQ(LexLineInfo(s)->LineText, "abcd");
    // The first call read up to the end of the text, so the stream ends
    // there (text appended after its end is kept but not scanned).
    LEXSPAN span;
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(std::string(span.Text, span.Length), "ab");
    EXPECT_EQ(LexScan(s, &span), -1);
    EXPECT_STREQ(LexLineInfo(s)->LineText, "abcd");
    LexCloseStream(s);
    s = LexInputString(Small(), "ab\ncd\nef");
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_STREQ(LexLineInfo(s)->LineText, "ab");
    EXPECT_EQ(LexScan(s, &span), T_NEWLINE);
    EXPECT_STREQ(LexLineInfo(s)->LineText, "cd");
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(LexScan(s, &span), T_NEWLINE);
    EXPECT_STREQ(LexLineInfo(s)->LineText, "ef");
    // Another stream on the same line number has a text of its own.
    short t = LexInputString(Small(), "xy\nzz");
    EXPECT_EQ(LexScan(t, &span), T_IDENT);
    EXPECT_EQ(LexScan(t, &span), T_NEWLINE);
    EXPECT_STREQ(LexLineInfo(t)->LineText, "zz");
    EXPECT_STREQ(LexLineInfo(s)->LineText, "ef");
    LexCloseStream(s);
    LexCloseStream(t);
}

TEST(LineInfo, AReaderShowsTheHeldPartOfALineTooLongToKeep)
{
    // A reader cannot be read again: of a line longer than a source keeps
    // for LexLineInfo, the text starts where the held bytes do and runs to
    // the line's end; line and column still count from the line's start.
    std::string line;
    while (line.size() < 300000)
        line += "AB ";
    Pieces reader{line + "\nZ", 0, 4096};
    short s = LexInputReader(Small(), Pieces::Read, &reader);
    LEXSPAN span;
    size_t tokens = 0;
    while (ThisToken(s) != T_NEWLINE) {
        ASSERT_EQ(LexScan(s, &span), tokens % 2 == 0 ? T_IDENT : T_BLANK);
        ++tokens;
    }
    EXPECT_EQ(tokens, 200000u);
    const LEXLINEINFO* info = LexLineInfo(s);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Column, 300000);
    std::string text = info->LineText;
    EXPECT_LT(text.size(), line.size());
    EXPECT_GT(text.size(), 0u);
    EXPECT_EQ(line.substr(line.size() - text.size()), text);
    EXPECT_EQ(LexScan(s, &span), T_NEWLINE);
    EXPECT_EQ(span.Column, 300000u);
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_STREQ(LexLineInfo(s)->LineText, "Z");
    EXPECT_EQ(LexLineInfo(s)->Line, 2);
    LexCloseStream(s);
}

namespace {

// What LexLineInfo gives at one token of a walk.
struct Seen {
    size_t index;
    short token;
    long line, column;
    short depth;
    std::string lineText;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "#" << s.index << " " << s.token << "@" << s.line << ":" << s.column << " depth " << s.depth << " \""
              << s.lineText.substr(0, 30) << "\"";
}

// Walks a stream with the classic calls (AdvanceChar over a 0), asking
// LexLineInfo at every `every`-th token and at every end; `act` may act on
// the stream at each token first (what it sees goes into the list with
// depth -1): it returns true when it has stepped past the token itself.
// The walk stops at an end of depth 1 or less unless `act` stepped on.
using WalkAct = std::function<bool(short, size_t, short, std::vector<Seen>&)>;

std::vector<Seen> Walk(short s, size_t every, const WalkAct& act)
{
    std::vector<Seen> seen;
    for (size_t index = 0;; ++index) {
        short t = ThisToken(s);
        EXPECT_GE(t, -1) << "lexerror " << lexerror;
        if (t < -1)
            break;
        short depth = 0;
        if (index % every == 0 || t == -1) {
            const LEXLINEINFO* info = LexLineInfo(s);
            depth = info->Depth;
            seen.push_back({index, t, info->Line, info->Column, depth, info->LineText});
        }
        if (act(s, index, t, seen))
            continue;
        if (t == -1 && depth <= 1)
            break;
        if (t == 0)
            AdvanceChar(s);
        else
            AdvanceToken(s);
    }
    return seen;
}

}  // namespace

TEST(ClassicCalls, LinesCountedLateAgreeWithLinesCountedAtEveryToken)
{
    // The classic calls count a token's lines only when the line state is
    // read: after many tokens, across refills, compaction of long lines,
    // end markers, a nested file, submitted text, characters stepped over
    // by AdvanceChar and LexScan calls in between, the line, column and
    // line text must be those the count at every token gives.
    std::string many;
    for (int k = 0; k < 4000; ++k) {
        many += k % 5 == 0 ? "#include ab;\n" : "ab 12 ...=\t";
        if (k % 997 == 0)
            many += std::string(20000, 'x') + "\n\n";
    }
    TempDir dir;
    WriteFile(dir / "many.txt", many);
    WriteFile(dir / "inner.txt", "X\nY Z\n" + many.substr(0, 30000) + "\nW");
    struct Case {
        const char* what;
        std::function<short()> open;
        WalkAct act;
    };
    auto none = [](short, size_t, short, std::vector<Seen>&) { return false; };
    Pieces reader{many, 0, 777};
    const Case cases[] = {
        {"buffer", [&] { return LexInputBuffer(Small(), many.data(), many.size()); }, none},
        {"file", [&] { return LexInputFile(Small(), (dir / "many.txt").c_str()); }, none},
        {"reader", [&] { reader = Pieces{many, 0, 777}; return LexInputReader(Small(), Pieces::Read, &reader); }, none},
        {"nested file",
         [&] { return LexInputFile(Small(), (dir / "many.txt").c_str()); },
         [&](short s, size_t index, short t, std::vector<Seen>&) {
             if (index == 3001 && t > 0) {
                 EXPECT_EQ(LexPushFile(s, (dir / "inner.txt").c_str()), 0);
             }
             return false;
         }},
        {"submitted text",
         [&] { return LexInputString(Small(), many.c_str()); },
         [&, submitted = false](short s, size_t, short t, std::vector<Seen>&) mutable {
             if (t != -1 || submitted)
                 return false;
             submitted = true;
             EXPECT_GT(LexSubmitString(s, "\nab\n  cd\n", 0), 0);
             return AdvanceToken(s) > 0;
         }},
        // LexScan (blanks and newlines skipped) for a few tokens now and then, and
        // right after each character AdvanceChar steps over.
        {"LexScan between",
         [&] {
             short s = LexInputBuffer(Small(), many.data(), many.size());
             const short skip[] = {T_BLANK, T_NEWLINE};
             LexSkipTokens(s, skip, 2);
             return s;
         },
         [](short s, size_t index, short t, std::vector<Seen>& seen) {
             if (t != 0 && (index % 100 >= 4 || t < 0))
                 return false;
             if (t == 0)
                 AdvanceChar(s);
             LEXSPAN span;
             short got = LexScan(s, &span);
             seen.push_back({index, got, static_cast<long>(span.Line), static_cast<long>(span.Column), -1, ""});
             return got > 0;
         }},
    };
    for (const Case& c : cases) {
        short s = c.open();
        ASSERT_GT(s, 0) << c.what;
        const std::vector<Seen> all = Walk(s, 1, c.act);
        LexCloseStream(s);
        ASSERT_GT(all.size(), 8000u) << c.what;
        for (size_t every : {7u, 1013u, 100000u}) {
            s = c.open();
            const std::vector<Seen> some = Walk(s, every, c.act);
            LexCloseStream(s);
            std::vector<Seen> expected;
            for (const Seen& x : all)
                if (x.index % every == 0 || x.token == -1 || x.depth == -1)
                    expected.push_back(x);
            EXPECT_EQ(some, expected) << c.what << ", every " << every;
        }
    }
    // A newline token the classic calls scanned and LexScan skips is
    // counted before the token LexScan's run returns after it.
    const std::string input = "a\n\nb";
    short s = LexInputBuffer(Small(), input.data(), input.size());
    const short newline = T_NEWLINE;
    LexSkipTokens(s, &newline, 1);
    EXPECT_EQ(ThisToken(s), T_IDENT);
    EXPECT_EQ(AdvanceToken(s), T_NEWLINE);
    LEXSPAN span;
    EXPECT_EQ(LexScan(s, &span), T_IDENT);
    EXPECT_EQ(span.Line, 3u);
    EXPECT_EQ(span.Column, 0u);
    LexCloseStream(s);
}
