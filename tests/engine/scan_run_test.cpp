// LexScan's runs over the buffered bytes, on a C token set and on a wide
// table of 10,000 keywords: the tokens, texts, lines, columns and line texts
// they give are those of the classic calls, over every source kind and
// across the places where a run hands a token to the general scan (a
// buffer's end within a token, the end of input, long comments and blanks,
// fall-backs to shorter tokens, characters no token starts with).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CLEXdef.h"
#include "CLEXtab.h"
#include "KORVAN.H"
#include "internal.h"
#include "run.h"
#include "words.h"

namespace {

short C()
{
    static short handle = LexSetObject(&CLEXObject);
    return handle;
}

// A returned token and where the stream stands after it, as LexLineInfo
// tells it (the line text shows the source's line start).
struct Step {
    short token;
    std::string text;
    size_t line, column;
    long afterLine, afterColumn;
    std::string afterText;
    bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Step& s)
{
    return os << s.token << " '" << s.text.substr(0, 30) << "' @" << s.line << ":" << s.column << " then "
              << s.afterLine << ":" << s.afterColumn << " '" << s.afterText.substr(0, 30) << "'";
}

bool In(const std::vector<short>& set, short t)
{
    return std::find(set.begin(), set.end(), t) != set.end();
}

// Every token through the classic calls up to the `ends`-th end of input
// (a nested file's end is one); for each one not in `skip`, its text and
// position, and LexLineInfo once the stream has advanced past it.
std::vector<Step> Classic(short s, const std::vector<short>& skip, int ends = 1)
{
    std::vector<Step> out;
    for (short t = ThisToken(s);;) {
        if (t == -1) {
            if (--ends == 0)
                break;
            t = AdvanceToken(s);
            continue;
        }
        EXPECT_GE(t, 0) << "lexerror " << lexerror;
        if (t < 0)
            break;
        const LEXLINEINFO* info = LexLineInfo(s);
        Step step{t, "", static_cast<size_t>(info->Line), static_cast<size_t>(info->Column), 0, 0, ""};
        if (t == 0) {
            // No token starts here: LexScan gives the one character and steps
            // over it, as AdvanceChar does.
            step.text = std::string(1, static_cast<char>(ThisChar(s)));
            AdvanceChar(s);
            t = ThisToken(s);
        } else {
            step.text = std::string(ThisTokenText(s), ThisTokenLength(s));
            t = AdvanceToken(s);
        }
        if (In(skip, step.token))
            continue;
        info = LexLineInfo(s);
        step.afterLine = info->Line;
        step.afterColumn = info->Column;
        step.afterText = info->LineText;
        out.push_back(step);
    }
    return out;
}

// The same through LexScan, with LexLineInfo after every returned token when
// `withInfo` (it reads ahead to the line's end, so the buffer's ends fall
// elsewhere), else filled from the next token's span.
std::vector<Step> Scanned(short s, const std::vector<short>& skip, bool withInfo, int ends = 1)
{
    std::vector<Step> out;
    if (!skip.empty()) {
        EXPECT_EQ(LexSkipTokens(s, skip.data(), static_cast<short>(skip.size())), 0);
    }
    LEXSPAN span;
    for (short t; (t = LexScan(s, &span)) != -1 || --ends > 0;) {
        if (t == -1)
            continue;
        EXPECT_GE(t, 0) << "lexerror " << lexerror;
        if (t < 0)
            break;
        Step step{t, std::string(span.Text, span.Length), span.Line, span.Column, 0, 0, ""};
        if (withInfo) {
            const LEXLINEINFO* info = LexLineInfo(s);
            step.afterLine = info->Line;
            step.afterColumn = info->Column;
            step.afterText = info->LineText;
        }
        out.push_back(step);
    }
    return out;
}

// A C-like text of about `bytes` bytes, the same every time: every token
// kind, CR LF and tab line ends, blank runs and comments longer than a
// refill moves, tokens that fall back to shorter ones ("1e", ".."),
// characters no token but OTHER takes, and the byte 255 within tokens.
std::string Text(size_t bytes)
{
    const std::vector<std::string> pieces = {
        "int", " ", "\n", "\r\n", "\t", "    ", "x1", "foo_bar", "return", "/* c */", "/* two\nlines */",
        "// to the end\n", "\"s\\n\\\"q\"", "'c'", "u8\"w\"", "1e", "1e+5", "0x1Fu", "3.25f", ".5", "...", "..",
        ".", "@", "`", "\x80\xff", "==", ">>=", "->", "{", "}", ";", "(", ")", "a", "b", "if", "\"open",
        "\n#include <x.h>\n",
        // The byte 255 inside comments and strings, where a state loops on it.
        "/* \xff\xff */", "\"\xff\\\xff\"", "// \xff\n",
    };
    const std::vector<std::string> longPieces = {
        "/*" + std::string(40000, '*') + "x\n*/",  // longer than the window's first blocks
        std::string(20000, ' '),
        std::string(17000, 'q'),  // one identifier across refills
    };
    std::string text;
    uint32_t seed = 12345;
    for (size_t next = 0, k = 0; text.size() < bytes;) {
        if (text.size() >= next) {
            text += longPieces[k++ % longPieces.size()];
            next = text.size() + 100000;
        }
        seed = seed * 1103515245u + 12345u;
        text += pieces[(seed >> 16) % pieces.size()];
    }
    return text;
}

// A reader over a text that hands out at most `block` bytes a call.
struct Pieces {
    const std::string* text;
    size_t at = 0, block = 1;
    static long Read(void* context, char* buffer, size_t size)
    {
        auto* p = static_cast<Pieces*>(context);
        size_t n = std::min({size, p->block, p->text->size() - p->at});
        std::memcpy(buffer, p->text->data() + p->at, n);
        p->at += n;
        return static_cast<long>(n);
    }
};

// The characters of a function stream: `text` in segments of 40000 bytes,
// each followed by an end of input (-1) before the next one starts, for two
// streams open at a time (one function each).
struct Segmented {
    const std::string* text;
    size_t at;
    bool ended;
};
Segmented segmented[2];

template <int Slot>
short SegmentedChar()
{
    Segmented& f = segmented[Slot];
    if (f.at == f.text->size())
        return -1;
    if (f.at % 40000 == 0 && f.at != 0 && !f.ended) {
        f.ended = true;
        return -1;
    }
    f.ended = false;
    return static_cast<unsigned char>((*f.text)[f.at++]);
}

using Sources = std::vector<std::pair<std::string, std::function<short()>>>;

// Every source kind over `text`, with `path` holding it as a file: the
// application's buffer, a copied string, the file, and readers that give
// it 1, 7 and 5000 bytes a call (`readers` keeps each one's place while its
// stream is read).
Sources EverySource(const std::string& text, const std::string& path, std::deque<Pieces>& readers)
{
    return {
        {"buffer", [&text] { return LexInputBuffer(C(), text.data(), text.size()); }},
        {"string", [&text] { return LexInputString(C(), text.c_str()); }},
        {"file", [path] { return LexInputFile(C(), path.c_str()); }},
        {"reader of 1-byte blocks",
         [&text, &readers] {
             readers.push_back({&text, 0, 1});
             return LexInputReader(C(), Pieces::Read, &readers.back());
         }},
        {"reader of 7-byte blocks",
         [&text, &readers] {
             readers.push_back({&text, 0, 7});
             return LexInputReader(C(), Pieces::Read, &readers.back());
         }},
        {"reader of 5000-byte blocks",
         [&text, &readers] {
             readers.push_back({&text, 0, 5000});
             return LexInputReader(C(), Pieces::Read, &readers.back());
         }},
    };
}

// LexScan on a stream that `open` makes against the classic calls on
// another one, with and without LexLineInfo after each returned token, up
// to the `ends`-th end of input.
void ExpectClassicSteps(const std::function<short()>& open, const std::vector<short>& skip, const std::string& what,
                        int ends = 1)
{
    short s = open();
    ASSERT_GT(s, 0) << what;
    const std::vector<Step> expected = Classic(s, skip, ends);
    LexCloseStream(s);
    ASSERT_GT(expected.size(), 10000u) << what;
    for (bool withInfo : {false, true}) {
        // Without LexLineInfo the positions after each token are not asked
        // for; the expected steps then carry none either.
        std::vector<Step> want = expected;
        if (!withInfo)
            for (Step& w : want)
                w.afterLine = w.afterColumn = 0, w.afterText.clear();
        s = open();
        EXPECT_EQ(Scanned(s, skip, withInfo, ends), want)
            << what << (skip.empty() ? ", all tokens" : ", skipped tokens") << (withInfo ? ", LexLineInfo after each" : "");
        LexCloseStream(s);
    }
}

using Tokens = std::vector<std::pair<short, std::string>>;

// Every token and its text up to the end of input, through LexScan or the
// classic calls (a character no token takes is token 0).
Tokens AllTokens(short s, bool scan)
{
    Tokens out;
    EXPECT_GT(s, 0) << "lexerror " << lexerror;
    lexerror = 0;  // successful calls leave it as an earlier failure set it
    if (scan) {
        LEXSPAN span;
        for (short t; (t = LexScan(s, &span)) >= 0;)
            out.emplace_back(t, std::string(span.Text, span.Length));
    } else {
        for (short t = ThisToken(s); t >= 0;) {
            if (t == 0) {
                out.emplace_back(0, std::string(1, static_cast<char>(ThisChar(s))));
                AdvanceChar(s);
                t = ThisToken(s);
            } else {
                out.emplace_back(t, std::string(ThisTokenText(s), ThisTokenLength(s)));
                t = AdvanceToken(s);
            }
        }
    }
    EXPECT_EQ(lexerror, 0);
    LexCloseStream(s);
    return out;
}

}  // namespace

TEST(LexScanRun, GivesTheClassicTokensLinesAndLineTextsOnEverySource)
{
    const std::string text = Text(400000) + "x = 1; /* end */";  // no newline at the end
    TempDir dir;
    WriteFile(dir / "in.c", text);
    // Each source kind against the classic calls on the same kind: the line
    // texts of lines longer than a file keeps differ between kinds.
    std::deque<Pieces> readers;
    const Sources sources = EverySource(text, dir / "in.c", readers);
    const std::vector<std::vector<short>> skipSets = {{}, {WHITESPACE, LINECOMMENT, BLOCKCOMMENT}};
    for (const auto& [name, open] : sources)
        for (const std::vector<short>& skip : skipSets)
            ExpectClassicSteps(open, skip, name);
}

std::string Repeated(const std::string& piece, size_t times)
{
    std::string out;
    while (times-- != 0)
        out += piece;
    return out;
}

TEST(LexScanRun, LinesOfEveryLengthAroundTheNewlineLookAheadKeepTheirPositions)
{
    // LexScan finds a line's end by looking at the 64 bytes after a newline
    // at once: lines of every length up to past twice that, each ended by a
    // blank run or comment with one or more newlines, short or long, so
    // that the next newline and the next token's end fall before, at and
    // after the edge of those bytes.
    const std::vector<std::string> ends = {
        "\n", "\n    ", " \n\t", "\n\n", "\n \n\t\n  ", "\r\n", "/* x\ny */\n", "// c\n  \n",
        "\n" + std::string(70, ' '), "\n\n" + std::string(61, ' '), "/*" + std::string(62, '-') + "\n*/\n",
        // More than 64 bytes of lines at a time; after 127 newlines the next
        // line's first token starts where 128 bytes after the first end.
        std::string(127, '\n'), std::string(150, '\n'), "/*" + Repeated(" ab\n", 40) + "*/\n", Repeated("\n" + std::string(20, ' '), 9),
    };
    std::string text;
    for (const std::string& end : ends)
        for (size_t length = 0; length <= 140; ++length) {
            std::string line;
            while (line.size() < length)
                line += "ab ";
            line.resize(length);
            text += line + end;
        }
    TempDir dir;
    WriteFile(dir / "lines.c", text);
    std::deque<Pieces> readers;
    for (const auto& [name, open] : EverySource(text, dir / "lines.c", readers))
        for (const std::vector<short>& skip : {std::vector<short>{}, {WHITESPACE, LINECOMMENT, BLOCKCOMMENT}})
            ExpectClassicSteps(open, skip, name);
}

TEST(LexScanRun, TheOuterFileGoesOnWithItsOwnLinesAfterANestedFile)
{
    // The outer file resumes with several newlines among skipped bytes
    // before its next token: its line text must move past all of them,
    // after both files' lines are short and long, blank and commented.
    TempDir dir;
    WriteFile(dir / "outer.c", " x\n\n\n  y\n\n// c\n\tz" + Text(100000));
    WriteFile(dir / "inner.c", Text(30000) + "\n\n");
    auto open = [&] {
        short s = LexInputFile(C(), (dir / "outer.c").c_str());
        EXPECT_EQ(ThisToken(s), WHITESPACE);
        EXPECT_EQ(LexPushFile(s, (dir / "inner.c").c_str()), 0);
        return s;
    };
    ExpectClassicSteps(open, {WHITESPACE, LINECOMMENT, BLOCKCOMMENT}, "outer file after a nested one", 2);
}

TEST(LexScanRun, AWideTableGivesTheClassicTokensOverItsComb)
{
    // The keywords with their newlines, prefixes that fall back to a shorter
    // keyword or to no token, and characters no keyword starts with.
    std::string text;
    uint32_t seed = 777;
    const size_t words = sizeof kWords / sizeof kWords[0];
    while (text.size() < 300000) {
        seed = seed * 1103515245u + 12345u;
        const std::string word = kWords[(seed >> 8) % words];
        switch ((seed >> 4) % 8) {
        case 0:
            text += word.substr(0, word.size() - 1) + " ";
            break;
        case 1:
            text += word + "q\n";
            break;
        default:
            text += word + "\n";
        }
    }
    const short object = LexLoadObject(WIDE_LLT);
    ASSERT_GT(object, 0) << "lexerror " << lexerror;
    const short newline = static_cast<short>(words + 1);
    TempDir dir;
    WriteFile(dir / "words.txt", text);
    for (const std::vector<short>& skip : {std::vector<short>{}, std::vector<short>{newline}}) {
        ExpectClassicSteps([&] { return LexInputBuffer(object, text.data(), text.size()); }, skip, "buffer");
        ExpectClassicSteps([&] { return LexInputFile(object, (dir / "words.txt").c_str()); }, skip, "file");
    }
    EXPECT_EQ(LexFreeObject(object), 0);
}

TEST(LexScanRun, ATableWithoutSelfLoopsGivesItsTokensAndFallsBack)
{
    // Fixed words and operators only: no state steps to itself on any byte.
    TempDir dir;
    WriteFile(dir / "in.lex", "%OPTION C Y\nT_IF if\nT_INT int\nT_EQ =\nT_EQEQ ==\nT_ARROW ->->\n"
                              "T_MINUS -\nT_SEMI ;\nT_NEWLINE \\n\n");
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = dir.path();
    ASSERT_EQ(RunProgram(SCANFORGE_PATH, {"in.lex", "P", "-L", "-N"}, options).status, 0);
    struct Case {
        const char* input;
        Tokens pieces;
    } cases[] = {
        {"if==int=;\n", {{1, "if"}, {4, "=="}, {2, "int"}, {3, "="}, {7, ";"}, {8, "\n"}}},
        // Prefixes of longer tokens fall back, or match nothing.
        {"in;iff", {{0, "i"}, {0, "n"}, {7, ";"}, {1, "if"}, {0, "f"}}},
        {"->-;->->=->-", {{6, "-"}, {0, ">"}, {6, "-"}, {7, ";"}, {5, "->->"}, {3, "="}, {6, "-"}, {0, ">"}, {6, "-"}}},
    };
    const short object = LexLoadObject((dir / "P.LLT").c_str());
    ASSERT_GT(object, 0) << "lexerror " << lexerror;
    for (const Case& c : cases) {
        const std::string text = c.input;
        for (bool scan : {true, false})
            EXPECT_EQ(AllTokens(LexInputBuffer(object, text.data(), text.size()), scan), c.pieces)
                << c.input << (scan ? ", LexScan" : ", classic calls");
    }
    EXPECT_EQ(LexFreeObject(object), 0);
}

namespace {

// How a test takes one token from a stream: LexScan; the classic calls
// (ThisToken, its text, AdvanceToken, or ThisChar and AdvanceChar where no
// token matches); or those calls the general way only, the token after
// each one scanned by NextToken before AdvanceToken steps past, so that
// neither LexScan's run nor the classic calls' walk takes any step.
enum class Way { Scan, Classic, General };

// One token taken `way`, with its line and column (the span's, or
// LexLineInfo's before stepping past it) and, when `withInfo`, LexLineInfo
// after it. The end of input is a step of token -1, and the stream stays
// there.
Step Take(short s, Way way, bool withInfo)
{
    Step step{};
    if (way == Way::Scan) {
        LEXSPAN span;
        step.token = LexScan(s, &span);
        if (step.token >= 0 || step.token == -1) {
            step.text.assign(span.Text, span.Length);
            step.line = span.Line;
            step.column = span.Column;
        }
    } else {
        step.token = ThisToken(s);
        const LEXLINEINFO* info = LexLineInfo(s);
        step.line = static_cast<size_t>(info->Line);
        step.column = static_cast<size_t>(info->Column);
        if (step.token == 0) {
            step.text = std::string(1, static_cast<char>(ThisChar(s)));
            AdvanceChar(s);
        } else if (step.token > 0) {
            step.text.assign(ThisTokenText(s), ThisTokenLength(s));
            if (way == Way::General)
                NextToken(s);
            AdvanceToken(s);
        }
    }
    if (withInfo) {
        const LEXLINEINFO* info = LexLineInfo(s);
        step.afterLine = info->Line;
        step.afterColumn = info->Column;
        step.afterText = info->LineText;
    }
    return step;
}

// Steps taken up to the `ends`-th end of input (its step included; a
// nested file's end is one, which the classic calls then advance past),
// token k by ways[k % ways.size()]; a failed call ends them as well. The
// last end's step leaves out what LexLineInfo tells after it: LexScan steps
// past the end (a file stream's file is closed there), the classic calls
// stay on it.
std::vector<Step> TakeAll(short s, const std::vector<Way>& ways, bool withInfo, int ends = 1)
{
    std::vector<Step> out;
    for (size_t k = 0; k < 100000; ++k) {
        const Way way = ways[k % ways.size()];
        out.push_back(Take(s, way, withInfo));
        if (out.back().token == -1 && --ends > 0) {
            if (way != Way::Scan)
                AdvanceToken(s);
            continue;
        }
        if (out.back().token < 0)
            break;
    }
    Step& end = out.back();
    end.afterLine = end.afterColumn = 0;
    end.afterText.clear();
    return out;
}

// The characters of one function stream at a time over a text.
Pieces shortFunction;
short ShortFunctionChar()
{
    char c;
    return Pieces::Read(&shortFunction, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

// The source kinds of a short input: the application's buffer, a copied
// string, the file, a function, and a reader of 1-byte blocks, which
// buffers the end of input only when the scan has come to it.
Sources ShortSources(short object, const std::string& text, const std::string& path, std::deque<Pieces>& readers)
{
    return {
        {"function",
         [object, &text] {
             shortFunction = {&text, 0, 1};
             return LexInputFunction(object, ShortFunctionChar);
         }},
        {"buffer", [object, &text] { return LexInputBuffer(object, text.data(), text.size()); }},
        {"string", [object, &text] { return LexInputString(object, text.c_str()); }},
        {"file", [object, path] { return LexInputFile(object, path.c_str()); }},
        {"reader of 1-byte blocks",
         [object, &text, &readers] {
             readers.push_back({&text, 0, 1});
             return LexInputReader(object, Pieces::Read, &readers.back());
         }},
    };
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c < 32 || c > 126)
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace

TEST(LexScanRun, ClassicStepsNewSkipSetsAndATableChangeBetweenRunsKeepEveryPosition)
{
    // Every token with its position, then one stream scanned by LexScan with
    // a token taken by the classic calls now and then (which count lines on
    // their own), the skipped set cleared and set again, and the table
    // changed to the same one, each between two runs.
    const std::string text = Text(300000);
    TempDir dir;
    WriteFile(dir / "in.c", text);
    std::deque<Pieces> readers;
    const Sources sources = EverySource(text, dir / "in.c", readers);
    const std::vector<short> comments = {WHITESPACE, LINECOMMENT, BLOCKCOMMENT};
    for (const auto& [name, open] : sources) {
        short s = open();
        std::vector<Step> all = Classic(s, {});
        LexCloseStream(s);
        for (Step& step : all)
            step.afterLine = step.afterColumn = 0, step.afterText.clear();
        s = open();
        std::vector<short> skip = comments;
        ASSERT_EQ(LexSkipTokens(s, skip.data(), 3), 0);
        size_t k = 0;
        for (size_t n = 1; k < all.size(); ++n) {
            Step got{};
            if (n % 7 == 0) {
                got = Take(s, Way::Classic, false);
            } else {
                while (k < all.size() && all[k].token != 0 && In(skip, all[k].token))
                    ++k;
                if (k == all.size())
                    break;
                LEXSPAN span;
                got.token = LexScan(s, &span);
                if (got.token >= 0)
                    got = {got.token, std::string(span.Text, span.Length), span.Line, span.Column, 0, 0, ""};
            }
            ASSERT_EQ(got, all[k]) << name << ", call " << n;
            ++k;
            if (n == 3000) {
                skip.clear();
                ASSERT_EQ(LexSkipTokens(s, nullptr, 0), 0);
            } else if (n == 6000) {
                ASSERT_EQ(LexChangeTable(s, C()), C());
            } else if (n == 9000) {
                skip = comments;
                ASSERT_EQ(LexSkipTokens(s, skip.data(), 3), 0);
            }
        }
        LEXSPAN span;
        EXPECT_EQ(LexScan(s, &span), -1) << name;
        LexCloseStream(s);
    }
}

namespace {

// What LexScan gave, and a text call, as text, so that two streams can be
// compared call by call.
std::string Span(short t, const LEXSPAN& span)
{
    std::string out = std::to_string(t);
    if (t >= 0)
        out += " '" + std::string(span.Text, span.Length) + "' @" + std::to_string(span.Line) + ":" +
               std::to_string(span.Column);
    return out;
}

std::string Shown(const char* text, size_t length)
{
    return text == nullptr ? "null" : "'" + std::string(text, length) + "'";
}

}  // namespace

TEST(LexScanRun, EveryCallThatMovesAStreamBetweenScansGivesWhatTheGeneralScanGives)
{
    // One stream scanned by LexScan with one other call after every few
    // tokens, against a second stream given the same calls whose every
    // LexScan is preceded by LexSkipTokens with the set in force, which
    // makes LexScan check everything again and list its tokens anew: both
    // must give the same results call for call, over every source kind,
    // however the call moves the stream (a token or a character taken by
    // the classic calls, a look-ahead, another table or skipped set, the
    // line searched to its end, text submitted, a file nested or closed).
    const std::string text = Text(150000);
    TempDir dir;
    WriteFile(dir / "in.c", text);
    WriteFile(dir / "nested.c", "n1 /* nested */ n2\n\n  n3" + Text(3000));
    std::deque<Pieces> readers;
    Sources sources = EverySource(text, dir / "in.c", readers);
    int opened = 0;  // function streams opened: the slot of the next one
    sources.push_back({"function with ends within", [&] {
                           const int slot = opened++ % 2;
                           segmented[slot] = {&text, 0, false};
                           return LexInputFunction(C(), slot == 0 ? SegmentedChar<0> : SegmentedChar<1>);
                       }});
    const short wide = LexLoadObject(WIDE_LLT);
    ASSERT_GT(wide, 0) << "lexerror " << lexerror;
    // Another table LexScan walks, whose rows give other tokens: a step the
    // run kept from the table before would show.
    const short small = LexLoadObject(SMALL_LLT);
    ASSERT_GT(small, 0) << "lexerror " << lexerror;
    const std::vector<std::vector<short>> skipSets = {
        {WHITESPACE, LINECOMMENT, BLOCKCOMMENT}, {}, {WHITESPACE}, {BLOCKCOMMENT, IDENTIFIER}};
    // The skipped set each stream has now, by handle.
    std::vector<short> skipOf[2];
    auto setSkip = [&](int side, short s, const std::vector<short>& set) {
        skipOf[side] = set;
        return LexSkipTokens(s, set.data(), static_cast<short>(set.size()));
    };
    // Each call takes the stream, which side it is and how many times it ran
    // on that side before, and says what it gave.
    struct Between {
        const char* name;
        std::function<std::string(short, int, size_t)> call;
    };
    const std::vector<Between> calls = {
        {"AdvanceToken", [](short s, int, size_t) { return std::to_string(AdvanceToken(s)); }},
        {"ThisToken and its text",
         [](short s, int, size_t) {
             const short t = ThisToken(s);
             return std::to_string(t) + Shown(ThisTokenText(s), ThisTokenLength(s));
         }},
        {"AdvanceChar", [](short s, int, size_t) { return std::to_string(AdvanceChar(s)); }},
        {"NextToken and its text",
         [](short s, int, size_t) {
             const short t = NextToken(s);
             return std::to_string(t) + Shown(NextTokenText(s), NextTokenLength(s));
         }},
        {"LexChangeTable",
         [&](short s, int, size_t n) {
             // Mostly the same table again; now and then the wide one (which
             // LexScan takes through its comb) or the small one, and back.
             return std::to_string(LexChangeTable(s, n % 5 == 3 ? wide : n % 5 == 1 ? small : C()));
         }},
        {"LexSkipTokens with a new set",
         [&](short s, int side, size_t n) { return std::to_string(setSkip(side, s, skipSets[n % skipSets.size()])); }},
        {"LexLineInfo",
         [](short s, int, size_t) {
             const LEXLINEINFO* info = LexLineInfo(s);
             return info == nullptr ? std::string("null")
                                    : std::to_string(info->Line) + ":" + std::to_string(info->Column) + " '" +
                                          info->LineText + "'";
         }},
        {"LexSubmitString",
         [](short s, int, size_t n) {
             return std::to_string(LexSubmitString(s, n % 2 == 0 ? "y = 2; /* sub\nmitted */ z" : "\n\t@w ",
                                                   static_cast<short>(n % 2)));
         }},
        {"LexPushFile",
         [&](short s, int, size_t n) {
             // A few nested files only: each one's end is one more end of input.
             return n < 6 ? std::to_string(LexPushFile(s, (dir / "nested.c").c_str())) : std::string("-");
         }},
        {"LexCloseFile", [](short s, int, size_t n) { return n % 50 == 7 ? std::to_string(LexCloseFile(s)) : "-"; }},
    };
    for (const Between& between : calls) {
        // Whether the call did something on some source: a table row that
        // only ever fails would test nothing.
        bool moved = false;
        for (const auto& [name, open] : sources) {
            const std::string what = name + ", " + between.name;
            short s[2] = {open(), open()};
            ASSERT_GT(s[0], 0) << what;
            ASSERT_GT(s[1], 0) << what;
            for (int side : {0, 1})
                ASSERT_EQ(setSkip(side, s[side], skipSets[0]), 0);
            size_t runs[2] = {0, 0};
            // Two ends of input in a row end the scan: a single one is a
            // nested file's or a function's segment's.
            bool ended = false;
            size_t n = 0;
            for (; n < 400000; ++n) {
                LEXSPAN span[2];
                short t[2];
                t[0] = LexScan(s[0], &span[0]);
                ASSERT_EQ(setSkip(1, s[1], skipOf[1]), 0);
                t[1] = LexScan(s[1], &span[1]);
                ASSERT_EQ(Span(t[0], span[0]), Span(t[1], span[1])) << what << ", scan " << n;
                ASSERT_NE(t[0], -3) << what << ", scan " << n << ", lexerror " << lexerror;
                if (t[0] == -1 && ended)
                    break;
                ended = t[0] == -1;
                if (n % 4 == 3) {
                    std::string got[2];
                    for (int side : {0, 1})
                        got[side] = between.call(s[side], side, runs[side]++);
                    ASSERT_EQ(got[0], got[1]) << what << ", after scan " << n;
                    moved = moved || (got[0] != "-" && got[0].rfind("-3", 0) != 0);
                }
            }
            EXPECT_LT(n, 400000u) << what << ": no end";
            LexCloseStream(s[0]);
            LexCloseStream(s[1]);
        }
        EXPECT_TRUE(moved) << between.name << " failed on every source";
    }
    EXPECT_EQ(LexFreeObject(wide), 0);
    EXPECT_EQ(LexFreeObject(small), 0);
}

namespace {

// A reader over a text that hands out at most `block` bytes a call and
// fails every call once `failAt` bytes are out, until the failure is lifted
// (failAt set to the text's size).
struct Failing {
    const std::string* text;
    size_t at, block, failAt;
    static long Read(void* context, char* buffer, size_t size)
    {
        auto* f = static_cast<Failing*>(context);
        if (f->at == f->failAt && f->failAt < f->text->size())
            return -1;
        size_t n = std::min({size, f->block, f->failAt - f->at});
        std::memcpy(buffer, f->text->data() + f->at, n);
        f->at += n;
        return static_cast<long>(n);
    }
};

// One call's result as text: a token with its text, and with its line and
// column when `where`; a failure with its lexerror.
std::string Result(short t, const std::string& text, size_t line, size_t column, bool where)
{
    if (t == -3)
        return "-3 lexerror " + std::to_string(lexerror);
    std::string out = std::to_string(t) + " '" + text + "'";
    return where ? out + " @" + std::to_string(line) + ":" + std::to_string(column) : out;
}

// The classic calls' tokens (those not in `skip`) up to the end of input,
// each failed call as its own entry and made again (a failed advance leaves
// the stream on its token); the reader's failure is lifted after two failed
// calls in a row.
std::vector<std::string> ClassicThroughFailure(short s, Failing& reader, const std::vector<short>& skip)
{
    std::vector<std::string> out;
    int failed = 0;
    std::function<short()> call = [s] { return ThisToken(s); };
    for (short t = call(); t != -1; t = call()) {
        if (t == -3) {
            out.push_back(Result(t, "", 0, 0, false));
            if (++failed == 2)
                reader.failAt = reader.text->size();
            if (failed > 2)
                break;
            continue;
        }
        failed = 0;
        std::string text;
        if (t == 0) {
            text = std::string(1, static_cast<char>(ThisChar(s)));
            AdvanceChar(s);
            call = [s] { return ThisToken(s); };
        } else {
            text = std::string(ThisTokenText(s), ThisTokenLength(s));
            call = [s] { return AdvanceToken(s); };
        }
        if (!In(skip, t))
            out.push_back(Result(t, text, 0, 0, false));
    }
    return out;
}

// The same through LexScan, with each token's line and column when `where`.
std::vector<std::string> ScannedThroughFailure(short s, Failing* reader, const std::vector<short>& skip, bool where)
{
    std::vector<std::string> out;
    if (!skip.empty()) {
        EXPECT_EQ(LexSkipTokens(s, skip.data(), static_cast<short>(skip.size())), 0);
    }
    int failed = 0;
    LEXSPAN span;
    for (short t; (t = LexScan(s, &span)) != -1;) {
        if (t == -3) {
            out.push_back(Result(t, "", 0, 0, false));
            if (++failed == 2 && reader != nullptr)
                reader->failAt = reader->text->size();
            if (failed > 2)
                break;
            continue;
        }
        failed = 0;
        out.push_back(Result(t, std::string(span.Text, span.Length), span.Line, span.Column, where));
        if (out.size() > 1000000) {
            ADD_FAILURE() << "no end of input";  // every token takes a byte, and the texts are shorter
            break;
        }
    }
    return out;
}

// The entries of `steps` without their failures.
std::vector<std::string> WithoutFailures(std::vector<std::string> steps)
{
    std::erase_if(steps, [](const std::string& s) { return s.rfind("-3", 0) == 0; });
    return steps;
}

}  // namespace

TEST(LexScanRun, AReaderThatFailsWithinATokenFailsWhereTheClassicCallsFailAndResumes)
{
    // Reads that fail inside a long comment, a long blank run and a long
    // identifier (at their first, a middle and their last byte), with reads
    // of 1, 7 and 5000 bytes: LexScan gives -3 with lexerror 3 after the
    // tokens the classic calls give before they fail, twice, and once the
    // reads succeed again goes on with the tokens, lines and columns of the
    // buffer stream.
    const std::vector<std::string> longPieces = {
        "/*" + std::string(40000, '*') + "x\n*/",
        std::string(20000, ' '),
        std::string(17000, 'q'),
    };
    const std::vector<std::vector<short>> skipSets = {{}, {WHITESPACE, LINECOMMENT, BLOCKCOMMENT}};
    for (const std::string& piece : longPieces) {
        const std::string head = Text(60000) + "\n;";
        const std::string text = head + piece + ";\n" + Text(45000);
        for (const std::vector<short>& skip : skipSets) {
            short s = LexInputBuffer(C(), text.data(), text.size());
            const std::vector<std::string> whole = ScannedThroughFailure(s, nullptr, skip, true);
            LexCloseStream(s);
            ASSERT_GT(whole.size(), 1000u);
            for (size_t failAt : {head.size() + 1, head.size() + piece.size() / 2, head.size() + piece.size() - 1})
                for (size_t block : {1, 7, 5000}) {
                    const std::string what = piece.substr(0, 2) + " failing at " + std::to_string(failAt) +
                                             ", reads of " + std::to_string(block) +
                                             (skip.empty() ? "" : ", comments skipped");
                    Failing reader{&text, 0, block, failAt};
                    s = LexInputReader(C(), Failing::Read, &reader);
                    const std::vector<std::string> classic = ClassicThroughFailure(s, reader, skip);
                    LexCloseStream(s);
                    reader = {&text, 0, block, failAt};
                    s = LexInputReader(C(), Failing::Read, &reader);
                    lexerror = 0;
                    const std::vector<std::string> scanned = ScannedThroughFailure(s, &reader, skip, false);
                    LexCloseStream(s);
                    EXPECT_EQ(scanned, classic) << what;
                    const auto failure = std::find(scanned.begin(), scanned.end(), "-3 lexerror 3");
                    ASSERT_NE(failure, scanned.end()) << what;
                    EXPECT_EQ(failure[1], "-3 lexerror 3") << what;
                    // The token the reads failed in comes after the failure.
                    EXPECT_GT(static_cast<size_t>(failure - scanned.begin()), 100u) << what;
                    reader = {&text, 0, block, failAt};
                    s = LexInputReader(C(), Failing::Read, &reader);
                    EXPECT_EQ(WithoutFailures(ScannedThroughFailure(s, &reader, skip, true)), whole) << what;
                    LexCloseStream(s);
                }
        }
    }
}

namespace {

// The characters of LexInputFunction's stream over `functionText`: one a
// call, so every refill buffers a single byte and no kept run is longer than
// one byte before the buffered end; the bytes are skipped one at a time.
const std::string* functionText;
size_t functionAt;

short FunctionChar()
{
    if (functionAt == functionText->size())
        return -1;
    return static_cast<unsigned char>((*functionText)[functionAt++]);
}

// Where the first mismatch of two token lists lies, for a failure message.
std::string FirstDifference(const Tokens& got, const Tokens& want)
{
    size_t k = 0;
    while (k < got.size() && k < want.size() && got[k] == want[k])
        ++k;
    auto show = [](const Tokens& list, size_t at) {
        if (at >= list.size())
            return std::string("(none)");
        std::string text = list[at].second.substr(0, 60);
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                c = '?';
        return std::to_string(list[at].first) + " '" + text + "' (" + std::to_string(list[at].second.size()) + " bytes)";
    };
    return "token " + std::to_string(k) + " of " + std::to_string(want.size()) + ": got " + show(got, k) +
           ", want " + show(want, k);
}

}  // namespace

TEST(LexScanRun, KeptRunsOfEveryLengthEndOnTheByteThatStopsThem)
{
    // The states with a self-loop skip the bytes that keep them a block at
    // a time after the first few. Runs of every length from 0 to 40 (the
    // blocks' edges fall at 8, 24 and 40 bytes after the run's start), in
    // each looping state, ended by each byte that stops it and by bytes next
    // to the kept ones: a skip one byte too far swallows the stop byte into
    // the token. Each piece is followed by ";", so the tokens it gives are
    // known.
    struct Run {
        const char* what;
        std::string open;
        bool openApart;      // the open is a token of its own (an identifier)
        std::string filler;  // cycled through for the kept bytes
        size_t minimum;      // the shortest run the piece is a token with
        // The stop and what follows it up to the ";", with the piece's
        // tokens from the kept bytes on: the first one's text is what
        // follows the kept bytes (the open, unless apart, and the kept
        // bytes go before it).
        std::vector<std::pair<std::string, Tokens>> ends;
    };
    const std::string ff = "\xff";
    const std::vector<Run> runs = {
        {"block comment", "/*", false, "a \n\t\x01\x80", 0,
         {{"*/", {{BLOCKCOMMENT, "*/"}}},
          {"*/x*/", {{BLOCKCOMMENT, "*/"}, {IDENTIFIER, "x"}, {STAR, "*"}, {SLASH, "/"}}},
          {"**/", {{BLOCKCOMMENT, "**/"}}},
          {ff + "*/", {{BLOCKCOMMENT, ff + "*/"}}},
          {ff + ff + "b*/", {{BLOCKCOMMENT, ff + ff + "b*/"}}}}},
        {"line comment", "//", false, "c */\t\"\x7f", 0,
         {{"\n", {{LINECOMMENT, ""}, {WHITESPACE, "\n"}}},
          {ff + "\n", {{LINECOMMENT, ff}, {WHITESPACE, "\n"}}},
          {ff + "d" + ff + "\n", {{LINECOMMENT, ff + "d" + ff}, {WHITESPACE, "\n"}}}}},
        {"string", "\"", false, "s /*'\t", 0,
         {{"\"", {{STRING, "\""}}},
          {"\"x", {{STRING, "\""}, {IDENTIFIER, "x"}}},
          {"\\\"\"", {{STRING, "\\\"\""}}},
          {"\\\\\"", {{STRING, "\\\\\""}}},
          {ff + "\"", {{STRING, ff + "\""}}}}},
        {"blanks", "x", true, " \t\n\v\f\r", 1,
         {{"y", {{WHITESPACE, ""}, {IDENTIFIER, "y"}}},
          // The bytes next to the kept ones: 8 and 14 around 9 .. 13,
          // 31 and 33 around the space.
          {"\x08", {{WHITESPACE, ""}, {OTHER, "\x08"}}},
          {"\x0e", {{WHITESPACE, ""}, {OTHER, "\x0e"}}},
          {"\x1f", {{WHITESPACE, ""}, {OTHER, "\x1f"}}},
          {"!", {{WHITESPACE, ""}, {BANG, "!"}}},
          {ff, {{WHITESPACE, ""}, {OTHER, ff}}}}},
        // Digits, ten kept bytes, skipped byte by byte; '/' and ':' lie next
        // to them.
        {"digits", "", false, "0123456789", 1,
         {{"/", {{INTEGER, ""}, {SLASH, "/"}}}, {":", {{INTEGER, ""}, {COLON, ":"}}}, {" ", {{INTEGER, ""}, {WHITESPACE, " "}}}}},
        // Identifiers keep too many bytes for a set: byte by byte.
        {"identifier", "q", false, "a_Z9", 0,
         {{"+", {{IDENTIFIER, ""}, {PLUS, "+"}}}, {"@", {{IDENTIFIER, ""}, {OTHER, "@"}}}}},
    };
    std::string text;
    Tokens want;
    for (const Run& run : runs)
        for (const auto& [end, tokens] : run.ends)
            for (size_t length = run.minimum; length <= 40; ++length) {
                std::string kept;
                for (size_t k = 0; k < length; ++k)
                    kept += run.filler[k % run.filler.size()];
                text += run.open + kept + end + ";";
                Tokens piece = tokens;
                piece[0].second = (run.openApart ? "" : run.open) + kept + piece[0].second;
                if (run.openApart)
                    want.emplace_back(IDENTIFIER, run.open);
                want.insert(want.end(), piece.begin(), piece.end());
                want.emplace_back(SEMICOLON, ";");
            }

    // The byte-by-byte skip first: a function stream buffers one byte at a
    // time.
    for (bool scan : {false, true}) {
        functionText = &text;
        functionAt = 0;
        const Tokens got = AllTokens(LexInputFunction(C(), FunctionChar), scan);
        EXPECT_EQ(got, want) << (scan ? "LexScan" : "classic calls") << " on a function stream, "
                             << FirstDifference(got, want);
    }
    // Then the blocks, in the buffer whole, and with the buffered end (and
    // its sentinel) falling inside the runs: a file read in small blocks and
    // readers of a few bytes a call.
    TempDir dir;
    WriteFile(dir / "runs.c", text);
    std::deque<Pieces> readers;
    for (bool scan : {false, true}) {
        const char* how = scan ? "LexScan" : "classic calls";
        Tokens got = AllTokens(LexInputBuffer(C(), text.data(), text.size()), scan);
        EXPECT_EQ(got, want) << how << " on a buffer, " << FirstDifference(got, want);
        got = AllTokens(LexInputString(C(), text.c_str()), scan);
        EXPECT_EQ(got, want) << how << " on a string, " << FirstDifference(got, want);
        for (size_t block : {128u, 131u, 1000u, 4099u}) {
            const size_t before = korvan::engine::LexSetFileBlock(block);
            got = AllTokens(LexInputFile(C(), (dir / "runs.c").c_str()), scan);
            korvan::engine::LexSetFileBlock(before);
            EXPECT_EQ(got, want) << how << " on a file read " << block << " bytes at a time, " << FirstDifference(got, want);
        }
        for (size_t block : {7u, 16u, 17u, 33u}) {
            readers.push_back({&text, 0, block});
            got = AllTokens(LexInputReader(C(), Pieces::Read, &readers.back()), scan);
            EXPECT_EQ(got, want) << how << " on a reader of " << block << "-byte blocks, " << FirstDifference(got, want);
        }
    }
}

TEST(LexScanRun, CommentsStringsAndBlanksLongerThanARefillAreOneToken)
{
    // Kept runs far longer than a refill moves: the skip meets the
    // sentinel at each buffered end inside the run, and the walk goes on
    // after the refill from where it stood.
    const std::string body(100000, 'a');
    const std::string blanks = [] {
        std::string b;
        for (size_t k = 0; k < 70000; ++k)
            b += " \t\n"[k % 3];
        return b;
    }();
    const std::string text = "x/*" + body + "\xff" + body + "*/\"" + body + "\\\"" + body + "\"//" + body + "\n" +
                             blanks + "y";
    const Tokens want = {{IDENTIFIER, "x"},
                         {BLOCKCOMMENT, "/*" + body + "\xff" + body + "*/"},
                         {STRING, "\"" + body + "\\\"" + body + "\""},
                         {LINECOMMENT, "//" + body},
                         {WHITESPACE, "\n" + blanks},
                         {IDENTIFIER, "y"}};
    TempDir dir;
    WriteFile(dir / "long.c", text);
    for (bool scan : {false, true}) {
        const char* how = scan ? "LexScan" : "classic calls";
        Tokens got = AllTokens(LexInputBuffer(C(), text.data(), text.size()), scan);
        EXPECT_EQ(got, want) << how << " on a buffer, " << FirstDifference(got, want);
        for (size_t block : {128u, 4099u, 65536u}) {
            const size_t before = korvan::engine::LexSetFileBlock(block);
            got = AllTokens(LexInputFile(C(), (dir / "long.c").c_str()), scan);
            korvan::engine::LexSetFileBlock(before);
            EXPECT_EQ(got, want) << how << " on a file read " << block << " bytes at a time, " << FirstDifference(got, want);
        }
        Pieces reader{&text, 0, 5000};
        got = AllTokens(LexInputReader(C(), Pieces::Read, &reader), scan);
        EXPECT_EQ(got, want) << how << " on a reader of 5000-byte blocks, " << FirstDifference(got, want);
    }
}

// The run's and the walk's rows of one table against what each entry
// should be, derived from its dense rows alone: every byte of every state,
// the next token's first step where an accepting state has no transition,
// the padding columns, each walk row's token word, group and keep map.
void ExpectRowsFollowTheDenseRows(short handle, const char* name)
{
    using namespace korvan::engine;
    SCOPED_TRACE(name);
    const LEXOBJECT* object = LexObjectSlot(handle)->Object;
    LexDenseView dense;
    ASSERT_TRUE(LexDenseFor(static_cast<size_t>(handle - 1), object, &dense));
    ASSERT_GT(dense.states, 0u);
    const size_t states = dense.states;
    const LexRun& run = dense.run;
    auto target = [&](size_t s, unsigned b) { return dense.rows[s * 256 + b]; };
    // Bytes share a class exactly when their columns are equal, numbered in
    // the order of their first byte.
    std::vector<std::vector<short>> columns(256);
    for (unsigned b = 0; b < 256; ++b)
        for (size_t s = 1; s <= states; ++s)
            columns[b].push_back(target(s, b));
    int classes = 0;
    for (unsigned b = 0; b < 256; ++b) {
        ASSERT_LE(run.byteClass[b], classes) << "byte " << b;
        classes = std::max(classes, run.byteClass[b] + 1);
        for (unsigned other = 0; other < b; ++other)
            ASSERT_EQ(run.byteClass[b] == run.byteClass[other], columns[b] == columns[other]) << other << " " << b;
    }
    const size_t width = size_t{1} << run.shift;
    ASSERT_GE(width, static_cast<size_t>(classes));
    ASSERT_LT(width / 2, static_cast<size_t>(std::max(classes, 1)));
    const size_t first = object->FirstLex;
    const bool startsPlain = first >= 1 && first <= states && dense.accept[first] == 0;
    ASSERT_EQ(run.startOffset, startsPlain ? run.offset[first] : 0);
    // The entry of state s on byte b before the next token's step is joined.
    auto plain = [&](size_t s, unsigned b) -> int32_t {
        const short t = target(s, b);
        if (t <= 0)
            return 0;
        if (static_cast<size_t>(t) > states || dense.accept[t] < 0)
            return kRunGeneral;
        return run.offset[t];
    };
    for (size_t c = 0; c < width; ++c)
        ASSERT_EQ(run.step[c], 0);
    for (size_t s = 1; s <= states; ++s) {
        const int32_t at = run.offset[s];
        ASSERT_EQ(at >= run.acceptFrom, dense.accept[s] > 0) << "state " << s;
        ASSERT_EQ(static_cast<size_t>(run.state[at >> run.shift]), s);
        ASSERT_EQ(run.token[at >> run.shift], std::max<short>(dense.accept[s], 0));
        for (unsigned b = 0; b < 256; ++b) {
            int32_t want = plain(s, b);
            if (want == 0 && dense.accept[s] > 0 && startsPlain && plain(first, b) > 0)
                want = -plain(first, b);
            ASSERT_EQ(run.step[at + run.byteClass[b]], want) << "state " << s << " byte " << b;
        }
        for (size_t c = static_cast<size_t>(classes); c < width; ++c)
            ASSERT_EQ(run.step[at + c], 0) << "state " << s << " padding " << c;
    }
    const LexWalk& walk = run.walk;
    if (!startsPlain || walk.start == nullptr)
        return;
    for (unsigned b = 0; b < 255; ++b)
        ASSERT_EQ(walk.byteClass[b], run.byteClass[b]);
    const size_t limitColumn = walk.byteClass[kWalkSentinel];
    ASSERT_EQ(limitColumn, static_cast<size_t>(classes));
    ASSERT_EQ(walk.sentinelColumn, limitColumn + 1);
    // Each state's row, found from the start's through the entries.
    std::vector<const uintptr_t*> rowOf(states + 1, nullptr);
    rowOf[first] = walk.start;
    std::vector<size_t> pending{first};
    auto plainWalk = [&](size_t s, unsigned b) -> uintptr_t {
        const short t = target(s, b);
        if (t <= 0)
            return kWalkStop;
        if (static_cast<size_t>(t) > states || dense.accept[t] < 0)
            return kWalkGeneral;
        return reinterpret_cast<uintptr_t>(rowOf[t]);
    };
    size_t reached = 0;
    while (!pending.empty()) {
        const size_t s = pending.back();
        pending.pop_back();
        ++reached;
        const uintptr_t* row = rowOf[s];
        ASSERT_EQ(row[-1], dense.accept[s] > 0 ? LexMatchedWord(dense.accept[s]) : 0u) << "state " << s;
        ASSERT_EQ(row[limitColumn], kWalkLimit);
        bool loops = false;
        for (unsigned b = 0; b < 256; ++b) {
            loops |= static_cast<size_t>(target(s, b)) == s;
            const uintptr_t got = row[b == kWalkSentinel ? walk.sentinelColumn : walk.byteClass[b]];
            const short t = target(s, b);
            if (t > 0 && static_cast<size_t>(t) <= states && dense.accept[t] >= 0 && rowOf[t] == nullptr) {
                ASSERT_LT(got, walk.loopEnd) << "state " << s << " byte " << b;
                rowOf[t] = reinterpret_cast<const uintptr_t*>(got);
                pending.push_back(static_cast<size_t>(t));
                continue;
            }
            uintptr_t want = plainWalk(s, b);
            // The start's row is the first one checked, so every row its
            // entries reach is known by now.
            if (want == kWalkStop && dense.accept[s] > 0) {
                const short next = target(first, b);
                if (next > 0 && static_cast<size_t>(next) <= states && dense.accept[next] >= 0)
                    want = reinterpret_cast<uintptr_t>(rowOf[next]) | kWalkNext;
            }
            ASSERT_EQ(got, want) << "state " << s << " byte " << b;
        }
        const auto at = reinterpret_cast<uintptr_t>(row);
        ASSERT_EQ(at >= walk.loopFrom && at < walk.loopEnd, loops) << "state " << s;
        ASSERT_EQ(at >= walk.acceptFrom && at < walk.acceptFrom + walk.acceptSpan, dense.accept[s] > 0) << "state " << s;
        ASSERT_EQ(at < walk.plainEnd, !loops) << "state " << s;
        if (loops) {
            const auto* keep = reinterpret_cast<const unsigned char*>(row - 1) - 256;
            for (unsigned b = 0; b < 256; ++b)
                ASSERT_EQ(keep[b], static_cast<size_t>(target(s, b)) == s && b != kWalkSentinel ? 1 : 0)
                    << "state " << s << " byte " << b;
        }
    }
    EXPECT_GT(reached, 4u);
}

// The push rows of one table against what each entry should be, derived
// from the lookup alone: each byte's class (bytes share one exactly when
// their targets from every state agree, numbered in the order of those
// columns, compared state by state), the class of the codes that are no
// byte, and each state's row with its padding, token and place before or
// after acceptFrom.
void ExpectPushRowsFollowTheLookup(short handle, const char* name)
{
    using namespace korvan::engine;
    SCOPED_TRACE(name);
    const LEXOBJECT* object = LexObjectSlot(handle)->Object;
    const LexPushRows* push = nullptr;
    ASSERT_TRUE(LexPushRowsFor(static_cast<size_t>(handle - 1), object, &push));
    ASSERT_NE(push, nullptr);
    const size_t states = push->states;
    ASSERT_EQ(states, LexStatesForRows(object, kMaxRowStates));
    auto target = [&](size_t s, unsigned b) {
        return LexTargetOf(object, static_cast<LexState>(s), static_cast<short>(b));
    };
    auto plain = [&](size_t s) {
        const LexNodeView node = LexNodeOf(object, static_cast<LexState>(s));
        return node.token != 0 && !node.left && !node.right && node.token <= 32767;
    };
    std::vector<std::vector<LexState>> columns(256);
    for (unsigned b = 0; b < 256; ++b)
        for (size_t s = 1; s <= states; ++s)
            columns[b].push_back(target(s, b));
    const unsigned char* byteClass = push->byteClass;
    size_t classes = 0;
    for (unsigned b = 0; b < 256; ++b) {
        classes = std::max<size_t>(classes, byteClass[b] + 1u);
        for (unsigned other = 0; other < b; ++other) {
            ASSERT_EQ(byteClass[b] == byteClass[other], columns[b] == columns[other]) << other << " " << b;
            if (columns[b] != columns[other]) {
                ASSERT_EQ(byteClass[b] < byteClass[other], columns[b] < columns[other]) << other << " " << b;
            }
        }
    }
    const size_t noByte = classes;
    for (size_t code = 256; code < 65536; ++code)
        ASSERT_EQ(byteClass[code], noByte) << "code " << code;
    ASSERT_EQ(push->width, noByte + 1);
    // Every state has a row of its own, the plain accepting ones from
    // acceptFrom on, each holding its token and table state before it.
    std::set<const uintptr_t*> rows;
    for (size_t s = 1; s <= states; ++s) {
        const uintptr_t* row = push->rowOf[s];
        ASSERT_TRUE(rows.insert(row).second) << "state " << s;
        ASSERT_EQ(row >= push->acceptFrom, plain(s)) << "state " << s;
        ASSERT_EQ(row[kPushRowState], s);
        ASSERT_EQ(LexPushRowToken(row), static_cast<short>(LexNodeOf(object, static_cast<LexState>(s)).token));
        for (unsigned b = 0; b < 256; ++b) {
            const LexState t = target(s, b);
            uintptr_t want = 0;
            if (t > 0 && (static_cast<size_t>(t) > states || (LexNodeOf(object, t).token != 0 && !plain(t))))
                want = kPushToGeneral;
            else if (t > 0)
                want = reinterpret_cast<uintptr_t>(push->rowOf[t]);
            ASSERT_EQ(row[byteClass[b]], want) << "state " << s << " byte " << b;
        }
        ASSERT_EQ(row[noByte], kPushToGeneral) << "state " << s;
    }
    ASSERT_EQ(push->first, push->rowOf[object->FirstLex]);
}

TEST(LexScanRun, RunWalkAndPushRowsFollowTheirTableForEachTable)
{
    ExpectRowsFollowTheDenseRows(C(), "C token set");
    ExpectPushRowsFollowTheLookup(C(), "C token set");
    const short small = LexLoadObject(SMALL_LLT);
    ASSERT_GT(small, 0);
    ExpectRowsFollowTheDenseRows(small, "small table");
    ExpectPushRowsFollowTheLookup(small, "small table");
    LexFreeObject(small);
}

TEST(LexScanRun, AWideTableWithFewStatesHasRowsReadFromItsComb)
{
    // Identifiers beside 800 keywords of three characters: more groups than
    // the 16-bit format holds, few enough states for rows. Its rows give
    // the lookup's targets, folding case and not, and the run, walk and
    // push rows follow them.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string keywords;
    std::vector<std::string> seen;
    for (uint32_t seed = 12345; seen.size() < 800;) {
        seed = seed * 1103515245u + 12345u;
        const std::string word{letters[seed % 52], letters[(seed >> 8) % 62], letters[(seed >> 16) % 62]};
        if (std::find(seen.begin(), seen.end(), word) != seen.end())
            continue;
        seen.push_back(word);
        keywords += "K" + std::to_string(seen.size()) + " " + word + "\n";
    }
    for (const char* option : {"%OPTION C Y\n", "%OPTION C N\n"}) {
        SCOPED_TRACE(option);
        TempDir dir;
        WriteFile(dir / "in.lex", std::string(option) + "T_ID [A-Za-z][A-Za-z0-9]*\n" + keywords);
        RunOptions options;
        options.cwd = dir.path();
        options.env["TMP"] = dir.path();
        ASSERT_EQ(RunProgram(SCANFORGE_PATH, {"in.lex", "P", "-L", "-N"}, options).status, 0);
        const short object = LexLoadObject((dir / "P.LLT").c_str());
        ASSERT_GT(object, 0) << "lexerror " << lexerror;
        const LEXOBJECT* o = korvan::engine::LexObjectSlot(object)->Object;
        ASSERT_TRUE(korvan::engine::LexIsWide(o));
        korvan::engine::LexDenseView dense;
        ASSERT_TRUE(korvan::engine::LexDenseFor(static_cast<size_t>(object - 1), o, &dense));
        ASSERT_GT(dense.states, 1000u);
        for (size_t s = 1; s <= dense.states; ++s)
            for (short b = 0; b < 256; ++b)
                ASSERT_EQ(dense.rows[s * 256 + static_cast<size_t>(b)],
                          korvan::engine::LexTargetOf(o, static_cast<korvan::engine::LexState>(s), b))
                    << "state " << s << " byte " << b;
        ExpectRowsFollowTheDenseRows(object, "wide table");
        ExpectPushRowsFollowTheLookup(object, "wide table");
        EXPECT_EQ(LexFreeObject(object), 0);
    }
}

TEST(LexScanRun, RowsThatRunOutOfMemoryAtAnyStepAreBuiltWholeLater)
{
    // Each allocation of the set-up fails in turn: the build says so and
    // keeps nothing, and the next build gives the whole rows. The push rows
    // are derived from the dense rows, which they build first (without the
    // pull scan's run) when no pull scan has; the pull scan's run and walk
    // are then built at the first pull scan.
    using BuildFn = bool (*)(short handle, const LEXOBJECT* object);
    const BuildFn pullRows = [](short handle, const LEXOBJECT* object) {
        korvan::engine::LexDenseView dense;
        return korvan::engine::LexDenseFor(static_cast<size_t>(handle - 1), object, &dense);
    };
    const BuildFn pushRows = [](short handle, const LEXOBJECT* object) {
        const korvan::engine::LexPushRows* push = nullptr;
        return korvan::engine::LexPushRowsFor(static_cast<size_t>(handle - 1), object, &push);
    };
    struct Build {
        const char* name;
        BuildFn before;  // built with no failures first, or null
        BuildFn build;
        long atLeast;    // the allocations whose failure it reports at least
    };
    const Build builds[] = {
        // The rows, the run, the walk and their working tables.
        {"dense rows", nullptr, pullRows, 4},
        // The rows, the push rows' block and its working table.
        {"push rows", nullptr, pushRows, 3},
        // The run, the walk and their working tables.
        {"pull run after the push rows", pushRows, pullRows, 4},
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(b.name);
        bool built = false;
        long failed = 0;
        for (long n = 1; !built; ++n) {
            ASSERT_LT(n, 100);
            const short small = LexLoadObject(SMALL_LLT);
            ASSERT_GT(small, 0);
            const LEXOBJECT* object = korvan::engine::LexObjectSlot(small)->Object;
            if (b.before != nullptr) {
                ASSERT_TRUE(b.before(small, object));
            }
            korvan::MemFailAt(n);
            built = b.build(small, object);
            const long requests = korvan::MemRequestCount();
            korvan::MemFailAt(0);
            EXPECT_EQ(built, requests < n) << "allocation " << n;
            failed += built ? 0 : 1;
            ExpectRowsFollowTheDenseRows(small, "small table after a failed build");
            ExpectPushRowsFollowTheLookup(small, "small table after a failed build");
            LexFreeObject(small);
        }
        EXPECT_GE(failed, b.atLeast);
    }
}

TEST(LexScanRun, APullStreamAfterPushStreamsScansWhenItsRunFailsAtFirst)
{
    // An object that only a by-call stream has scanned gets the pull scan's
    // run and walk at its first pull scan: when an allocation there fails,
    // the scan fails with lexerror 1 and the next one gives every token.
    const std::string text = Repeated("int f(void) { return x->y[2] >= 0x1Fu; } /* c */\n", 10);
    const Tokens expected = AllTokens(LexInputString(C(), text.c_str()), false);
    for (bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "LexScan" : "the classic calls");
        bool scanned = false;
        long failed = 0;
        for (long n = 1; !scanned; ++n) {
            ASSERT_LT(n, 100);
            const short object = LexSetObject(&CLEXObject);
            ASSERT_GT(object, 0);
            const short push = LexInputByCall(object);
            ASSERT_GT(push, 0);
            for (const char c : std::string("int x;"))
                ASSERT_GE(BuildToken(push, static_cast<unsigned char>(c)), 0);
            const short s = LexInputString(object, text.c_str());
            ASSERT_GT(s, 0);
            LEXSPAN span;
            korvan::MemFailAt(n);
            const short first = scan ? LexScan(s, &span) : ThisToken(s);
            korvan::MemFailAt(0);
            scanned = first != -3;
            Tokens got;
            if (!scanned) {
                ++failed;
                EXPECT_EQ(lexerror, 1) << "allocation " << n;
            } else if (scan) {
                got.emplace_back(first, std::string(span.Text, span.Length));
            }
            const Tokens rest = AllTokens(s, scan);
            got.insert(got.end(), rest.begin(), rest.end());
            EXPECT_EQ(got, expected) << "allocation " << n;
            EXPECT_EQ(LexCloseStream(push), 0);
            EXPECT_EQ(LexFreeObject(object), 0);
        }
        // The first pull scan builds the run, so some allocation of it fails.
        EXPECT_GT(failed, 0);
    }
}

TEST(LexScanRun, ShortInputsBufferedWithTheirEndGiveWhatTheGeneralScanGives)
{
    // An input shorter than a refill moves is buffered at once, and its end
    // as soon as the scan comes to it (at once where LexLineInfo first looks
    // for the end of a line that has none): LexScan, the classic calls and
    // both taken in turn must give every token, text, line, column and line
    // text the general way gives on a reader of 1-byte blocks. Tokens that
    // end right at the end, unfinished ones that fall back to a shorter
    // match, a byte no token takes as the last one, the byte 255 before the
    // end, a right anchor met by the end, empty input and inputs with and
    // without a last newline.
    const short small = LexLoadObject(SMALL_LLT);
    ASSERT_GT(small, 0);
    const std::string piece = "#ifndef X_H\n#define X_H 1\n\n/*\n** Copyright 2013\n*/\nint f(void) { return x->y; }\n";
    const std::vector<std::pair<short, std::vector<std::string>>> inputs = {
        {C(),
         {"", "x", "x\n", "\n\n\nx", "x = 1;", "x = 1;\n", "a\nb\n\nc", "\n\n\n", "  \t ", "\r\n", "/* unfinished",
          "x /* unfinished\n", "/* done */", "// to the end", "// to the end\n", "\"open", "x = \"open\n", "1e",
          "1e+", "..", "x..", "\xff", "a\xff", "/* \xff", "\"\xff",
          // Unfinished twice: the comment's end buffers the end of input,
          // and the string after its fall-back runs into that end.
          "/* \"open", "/* 'c", "x /* \"a\nb\xff", piece, piece + "/*\n** used", piece + piece + "x",
          Repeated(piece, 40)}},
        {small,
         {"", "@", "ab@", "ab @", "a;", "a;\n", "a; ", "a;b", "#include", "x\n#include", "#", "...", "..", "a.",
          "step", "steps", "12 34\n", "\xff", "a\xff", "\xff\xff", "a\n@"}},
    };
    TempDir dir;
    for (const auto& [object, texts] : inputs) {
        for (const std::string& text : texts) {
            WriteFile(dir / "short.c", text);
            std::deque<Pieces> readers;
            const Sources sources = ShortSources(object, text, dir / "short.c", readers);
            for (bool withInfo : {false, true}) {
                short s = sources.back().second();
                ASSERT_GT(s, 0);
                const std::vector<Step> expected = TakeAll(s, {Way::General}, withInfo);
                LexCloseStream(s);
                ASSERT_EQ(expected.back().token, -1) << Quoted(text);
                const std::vector<std::pair<std::string, std::vector<Way>>> ways = {
                    {"LexScan", {Way::Scan}},
                    {"classic calls", {Way::Classic}},
                    {"LexScan, then the classic calls", {Way::Scan, Way::Classic}},
                    {"the classic calls, then LexScan", {Way::Classic, Way::Scan}},
                    {"general way", {Way::General}},
                };
                // A function stream has no source whose line LexLineInfo
                // could show: its line texts are not compared.
                std::vector<Step> withoutTexts = expected;
                for (Step& step : withoutTexts)
                    step.afterText.clear();
                for (const auto& [source, open] : sources)
                    for (const auto& [way, order] : ways)
                        for (bool infoFirst : {false, true}) {
                            s = open();
                            ASSERT_GT(s, 0);
                            if (infoFirst)
                                LexLineInfo(s);
                            std::vector<Step> steps = TakeAll(s, order, withInfo);
                            const bool function = source == "function";
                            for (Step& step : steps)
                                step.afterText = function ? "" : step.afterText;
                            EXPECT_EQ(steps, function ? withoutTexts : expected)
                                << Quoted(text) << " from a " << source << " by " << way
                                << (infoFirst ? ", LexLineInfo first" : "") << (withInfo ? ", LexLineInfo after each" : "");
                            LexCloseStream(s);
                        }
            }
        }
    }
    LexFreeObject(small);
}

TEST(LexScanRun, EachCallPastTheEndGivesTheEndAgainWhereTheGeneralWayGivesIt)
{
    // Past the end of input every further LexScan gives the end again, an
    // empty text at the line and column where the classic calls find each
    // end as AdvanceToken steps past the one before (on a file the same
    // place each time, on text in memory one column on). Inputs whose last
    // token ends on a newline, inside a line or right before the end, and
    // empty input, with all tokens returned and with the blanks and
    // comments before the end skipped, with and without LexLineInfo (which
    // reads to the line's end) after each call. A function stream's ends
    // are not compared: the classic calls' look-ahead reads its ends in
    // another order.
    const std::vector<std::string> texts = {"", "x", "x\n", "x = 1;  ", "a\n\n", "y /* c */", "\n// last"};
    const std::vector<std::vector<short>> skipSets = {{}, {WHITESPACE, LINECOMMENT, BLOCKCOMMENT}};
    TempDir dir;
    for (const std::string& text : texts) {
        WriteFile(dir / "end.c", text);
        std::deque<Pieces> readers;
        for (const auto& [source, open] : ShortSources(C(), text, dir / "end.c", readers)) {
            if (source == "function")
                continue;
            for (const std::vector<short>& skip : skipSets)
                for (bool withInfo : {false, true}) {
                    short s = open();
                    ASSERT_GT(s, 0);
                    std::vector<Step> expected = TakeAll(s, {Way::General}, false, 4);
                    LexCloseStream(s);
                    std::erase_if(expected, [&](const Step& step) { return In(skip, step.token); });
                    s = open();
                    ASSERT_GT(s, 0);
                    if (!skip.empty()) {
                        ASSERT_EQ(LexSkipTokens(s, skip.data(), static_cast<short>(skip.size())), 0);
                    }
                    std::vector<Step> got = TakeAll(s, {Way::Scan}, withInfo, 4);
                    LexCloseStream(s);
                    for (Step& step : got)
                        step.afterLine = step.afterColumn = 0, step.afterText.clear();
                    ASSERT_EQ(std::count_if(got.begin(), got.end(), [](const Step& step) { return step.token == -1; }), 4);
                    EXPECT_EQ(got, expected) << Quoted(text) << " from a " << source
                                             << (skip.empty() ? "" : ", blanks and comments skipped")
                                             << (withInfo ? ", LexLineInfo after each" : "");
                }
        }
    }
}

TEST(LexScanRun, LinesNotAskedForBeforeAShortStringsEndAreCountedWhenTheEndIsRead)
{
    // The classic calls leave a short string's lines uncounted up to its
    // end, when nothing asks for them before: LexLineInfo at the end and
    // at each end after it, and LexScan's span there, must give the lines
    // (and at the first end the column and line text) a file of the same
    // text gives, whose refills count them as they go. Texts with and without a last newline, blank
    // lines, a comment over lines, CR LF.
    const std::vector<std::string> texts = {"a\nb\nc", "a\nb\n", "\n\n\nx = 1;\n", "x /* 1\n2\n3 */ y", "a\r\nb\r\n\r\n",
                                            Repeated("int f(void);\n", 20)};
    TempDir dir;
    for (const std::string& text : texts) {
        WriteFile(dir / "lines.c", text);
        // The end as LexLineInfo tells it, then twice more after stepping
        // past it; then LexScan's end after those.
        auto ends = [&](short s) {
            std::vector<std::string> out;
            EXPECT_GT(s, 0);
            if (s <= 0)
                return out;
            short t = ThisToken(s);
            for (; t >= 0; t = ThisToken(s)) {
                if (t == 0)
                    AdvanceChar(s);
                else
                    AdvanceToken(s);
            }
            for (int k = 0; k < 3; ++k) {
                const LEXLINEINFO* info = LexLineInfo(s);
                // Past the first end, text in memory gives each further end
                // one column on, a file the same column: only the line is
                // compared there.
                out.push_back(std::to_string(t) + " line " + std::to_string(info->Line));
                if (k == 0)
                    out.push_back("column " + std::to_string(info->Column) + " '" + info->LineText + "'");
                AdvanceToken(s);
                t = ThisToken(s);
            }
            LEXSPAN span;
            t = LexScan(s, &span);
            out.push_back(std::to_string(t) + " line " + std::to_string(span.Line));
            LexCloseStream(s);
            return out;
        };
        const std::vector<std::string> want = ends(LexInputFile(C(), (dir / "lines.c").c_str()));
        EXPECT_EQ(ends(LexInputString(C(), text.c_str())), want) << Quoted(text) << " from a string";
        EXPECT_EQ(ends(LexInputBuffer(C(), text.data(), text.size())), want) << Quoted(text) << " from a buffer";
    }
}

TEST(LexScanRun, TextSubmittedAndFilesNestedWhereTheEndIsBufferedGiveWhatTheGeneralScanGives)
{
    // Inputs of one line without a newline, whose end LexLineInfo buffers
    // at once, a few tokens taken by LexScan, the classic calls or both in
    // turn, then text submitted in each mode to a string or buffer stream,
    // or a file nested into a file stream, and the rest taken: end markers
    // lie inside the buffered bytes, before and after the stream's position,
    // and what the calls give must be what the general way gives after the
    // same calls (for a nested file, on a reader of 1-byte blocks; its line
    // texts show only what a reader's source holds, so they are not
    // compared).
    const std::vector<std::string> texts = {"a b", "x = 1;", "/* open", "\"s\" 'c' /* \"o", "a b c d e"};
    const std::vector<std::pair<std::string, std::vector<Way>>> ways = {
        {"LexScan", {Way::Scan}},
        {"classic calls", {Way::Classic}},
        {"LexScan, then the classic calls", {Way::Scan, Way::Classic}},
        {"the classic calls, then LexScan", {Way::Classic, Way::Scan}},
    };
    TempDir dir;
    WriteFile(dir / "nested.c", "n1 n2\n");
    const std::string nested = dir / "nested.c";
    for (const std::string& text : texts) {
        WriteFile(dir / "outer.c", text);
        for (size_t at = 0; at < 3; ++at) {
            // LexLineInfo, `at` tokens taken, `between` called (its result
            // a step of its own) and the rest taken up to the `ends`-th end.
            auto run = [&](short s, const std::vector<Way>& order, const std::function<short(short)>& between, int ends,
                           bool lineTexts) {
                EXPECT_GT(s, 0);
                LexLineInfo(s);
                std::vector<Step> steps;
                for (size_t k = 0; k < at; ++k)
                    steps.push_back(Take(s, order[k % order.size()], false));
                lexerror = 0;
                const short result = between(s);
                steps.push_back(Step{result, "error " + std::to_string(lexerror), 0, 0, 0, 0, ""});
                for (Step step : TakeAll(s, order, true, ends)) {
                    if (!lineTexts)
                        step.afterText.clear();
                    steps.push_back(step);
                }
                LexCloseStream(s);
                return steps;
            };
            // LexScan leaves no token scanned, the classic calls their
            // current one: the general way takes the same turns, each
            // classic call of it the general way.
            auto general = [](std::vector<Way> order) {
                for (Way& way : order)
                    way = way == Way::Classic ? Way::General : way;
                return order;
            };
            for (short mode = 0; mode < 3; ++mode) {
                auto submit = [mode](short s) { return LexSubmitString(s, "y = 2;\n", mode); };
                for (const auto& [way, order] : ways) {
                    const std::vector<Step> expected = run(LexInputString(C(), text.c_str()), general(order), submit, 1, true);
                    for (bool borrowed : {false, true}) {
                        const short s = borrowed ? LexInputBuffer(C(), text.data(), text.size())
                                                 : LexInputString(C(), text.c_str());
                        EXPECT_EQ(run(s, order, submit, 1, true), expected)
                            << Quoted(text) << ", " << at << " tokens, then text submitted in mode " << mode
                            << (borrowed ? " to a buffer" : " to a string") << ", by " << way;
                    }
                }
            }
            auto push = [&nested](short s) { return LexPushFile(s, nested.c_str()); };
            for (const auto& [way, order] : ways) {
                Pieces reader{&text, 0, 1};
                const std::vector<Step> expected =
                    run(LexInputReader(C(), Pieces::Read, &reader), general(order), push, 2, false);
                EXPECT_EQ(run(LexInputFile(C(), (dir / "outer.c").c_str()), order, push, 2, false), expected)
                    << Quoted(text) << ", " << at << " tokens, then a file nested, by " << way;
            }
        }
    }
}

TEST(LexScanRun, AShortStringsBytesShareItsRecordUntilTheyOutgrowIt)
{
    // A short string's first bytes and its copy of the text lie in its
    // stream record's block: one block for the whole stream. Text submitted past that room moves the
    // bytes to a block of their own with nothing lost, whether no token,
    // one or two were taken first, by LexScan or the classic calls: the
    // tokens are those of the whole text in one long string (too long for
    // the room).
    const std::string text = "x = 1;\n";
    const std::string more = Repeated("#define X_H 1\nint f(void) { return x->y; } /* c */\n", 100);
    ASSERT_GT(more.size(), 4096u);
    const Tokens whole = AllTokens(LexInputString(C(), (text + more).c_str()), true);
    for (bool borrowed : {false, true}) {
        const size_t before = korvan::MemBlockCount();
        const short s = borrowed ? LexInputBuffer(C(), text.data(), text.size()) : LexInputString(C(), text.c_str());
        ASSERT_GT(s, 0);
        LEXSPAN span;
        ASSERT_GT(LexScan(s, &span), 0);
        // A string's record with its bytes and its copy of the text; a
        // buffer's record and its bytes.
        EXPECT_EQ(korvan::MemBlockCount() - before, borrowed ? 2u : 1u);
        LexCloseStream(s);
        EXPECT_EQ(korvan::MemBlockCount(), before);
        for (bool scan : {false, true}) {
            for (size_t taken = 0; taken < 3; ++taken) {
                const short t =
                    borrowed ? LexInputBuffer(C(), text.data(), text.size()) : LexInputString(C(), text.c_str());
                ASSERT_GT(t, 0);
                Tokens got;
                for (size_t k = 0; k < taken; ++k) {
                    if (scan) {
                        const short token = LexScan(t, &span);
                        got.emplace_back(token, std::string(span.Text, span.Length));
                    } else {
                        got.emplace_back(ThisToken(t), std::string(ThisTokenText(t), ThisTokenLength(t)));
                        AdvanceToken(t);
                    }
                }
                ASSERT_GE(LexSubmitString(t, more.c_str(), 0), 0);
                for (const auto& token : AllTokens(t, scan))
                    got.push_back(token);
                EXPECT_EQ(got, whole) << (borrowed ? "buffer, " : "string, ") << taken << " tokens taken first"
                                      << (scan ? " by LexScan" : " by the classic calls");
            }
        }
    }
}

TEST(LexScanRun, EachObjectListsItsOwnTokensEvenInAFreedObjectsSlot)
{
    // LexScan's list of the tokens it returns is kept with the object for
    // all of its streams that skip none: a table with more tokens than one
    // scanned before gets a list of its own, beside the other one and in
    // its slot once it is freed, and a stream that skips tokens keeps its
    // own list.
    const std::string text = Repeated("#define X_H 1\nint f(void) { return x->y[2] >= 0x1Fu; } /* c */\n", 20);
    const Tokens expected = AllTokens(LexInputString(C(), text.c_str()), false);
    Tokens withoutBlanks;
    for (const auto& token : expected)
        if (token.first != WHITESPACE)
            withoutBlanks.push_back(token);
    const short small = LexLoadObject(SMALL_LLT);
    ASSERT_GT(small, 0);
    const Tokens smallTokens = AllTokens(LexInputString(small, "a b\n12;"), false);
    EXPECT_EQ(AllTokens(LexInputString(small, "a b\n12;"), true), smallTokens);
    const short beside = LexSetObject(&CLEXObject);
    EXPECT_EQ(AllTokens(LexInputString(beside, text.c_str()), true), expected);
    const short skipping = LexInputString(beside, text.c_str());
    const short whitespace = WHITESPACE;
    ASSERT_EQ(LexSkipTokens(skipping, &whitespace, 1), 0);
    EXPECT_EQ(AllTokens(skipping, true), withoutBlanks);
    EXPECT_EQ(AllTokens(LexInputString(small, "a b\n12;"), true), smallTokens);
    ASSERT_EQ(LexFreeObject(small), 0);
    const short again = LexSetObject(&CLEXObject);
    ASSERT_EQ(again, small) << "the slot is taken again";
    const short other = LexLoadObject(SMALL_LLT);
    ASSERT_GT(other, 0);
    EXPECT_EQ(AllTokens(LexInputString(other, "a b\n12;"), true), smallTokens);
    EXPECT_EQ(AllTokens(LexInputString(again, text.c_str()), true), expected);
    for (short object : {beside, again, other})
        EXPECT_EQ(LexFreeObject(object), 0);
}

namespace {

// The tokens a stream skips: sets[k] from its (k * every)-th returned token
// on, round and round.
struct SkipPlan {
    std::vector<std::vector<short>> sets;
    size_t every = SIZE_MAX;
};

// What LexScan returns of `all` (every token of the input) under the plan.
Tokens Unskipped(const Tokens& all, const SkipPlan& plan)
{
    Tokens out;
    for (const auto& token : all)
        if (!In(plan.sets[out.size() / plan.every % plan.sets.size()], token.first))
            out.push_back(token);
    return out;
}

// One stream of the text per plan on the object, scanned a token of each in
// turn, each one setting its skipped tokens as its plan says between tokens.
std::vector<Tokens> ScannedInTurn(short object, const std::string& text, const std::vector<SkipPlan>& plans)
{
    std::vector<short> streams;
    for (size_t i = 0; i < plans.size(); ++i) {
        streams.push_back(LexInputString(object, text.c_str()));
        EXPECT_GT(streams.back(), 0) << "lexerror " << lexerror;
    }
    std::vector<Tokens> got(plans.size());
    std::vector<bool> ended(plans.size());
    for (size_t left = plans.size(); left > 0;) {
        for (size_t i = 0; i < plans.size(); ++i) {
            if (ended[i])
                continue;
            const SkipPlan& plan = plans[i];
            if (got[i].size() % plan.every == 0) {
                const auto& set = plan.sets[got[i].size() / plan.every % plan.sets.size()];
                EXPECT_EQ(LexSkipTokens(streams[i], set.data(), static_cast<short>(set.size())), 0);
            }
            LEXSPAN span;
            const short t = LexScan(streams[i], &span);
            if (t < 0) {
                EXPECT_EQ(t, -1) << "lexerror " << lexerror;
                EXPECT_EQ(LexCloseStream(streams[i]), 0);
                ended[i] = true;
                --left;
                continue;
            }
            got[i].emplace_back(t, std::string(span.Text, span.Length));
        }
    }
    return got;
}

}  // namespace

TEST(LexScanRun, StreamsOfOneObjectEachSkipTheirOwnTokensWhileSomeShareTheObjectsList)
{
    // The object keeps a list of LexScan's tokens for the first set of
    // skipped tokens scanned with, which the streams with that set share:
    // streams on it at the same time with other sets, with none, and with
    // sets that change between tokens (to and from the kept one) each
    // return what their own set leaves, as do streams opened after them,
    // and those of an object that takes the freed object's slot.
    const std::string text =
        Repeated("#define X_H 1\nint f(void) { return x->y[2] >= 0x1Fu; } /* c */ // d\n", 30);
    const Tokens all = AllTokens(LexInputString(C(), text.c_str()), false);
    // A set with a token beyond the table's (whose map no longer fits the
    // stream's own room) skips what the others do.
    const std::vector<short> blanks{WHITESPACE}, comments{WHITESPACE, LINECOMMENT, BLOCKCOMMENT}, names{IDENTIFIER},
        none{}, beyond{1000, BLOCKCOMMENT};
    const std::vector<std::vector<SkipPlan>> rounds = {
        {{{blanks}}, {{comments}}, {{names}}, {{blanks, none, comments, beyond, names}, 3}, {{none}}, {{blanks}}},
        {{{comments}}},
        {{{names, blanks}, 1}, {{blanks}}},
    };
    short object = LexSetObject(&CLEXObject);
    ASSERT_GT(object, 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "a new object" : "the next object in its freed slot");
        for (size_t r = 0; r < rounds.size(); ++r) {
            // On the object in the freed slot the first set scanned with is another.
            std::vector<SkipPlan> plans = rounds[r];
            if (pass == 1)
                std::rotate(plans.begin(), plans.begin() + 1, plans.end());
            const std::vector<Tokens> got = ScannedInTurn(object, text, plans);
            for (size_t i = 0; i < plans.size(); ++i)
                EXPECT_EQ(got[i], Unskipped(all, plans[i])) << "round " << r << ", stream " << i;
        }
        const short freed = object;
        ASSERT_EQ(LexFreeObject(object), 0);
        object = LexSetObject(&CLEXObject);
        ASSERT_EQ(object, freed) << "the slot is taken again";
    }
    EXPECT_EQ(LexFreeObject(object), 0);
}

namespace {

// A character function that counts its calls: the characters of `text`,
// where each '\x01' gives an end of input (-1) and the text goes on after
// it, and -1 at every call past the last one.
struct CountedChars {
    std::string text;
    size_t at = 0, calls = 0;
};
CountedChars counted;

short CountedChar()
{
    ++counted.calls;
    if (counted.at == counted.text.size())
        return -1;
    const char c = counted.text[counted.at++];
    return c == '\x01' ? short{-1} : static_cast<short>(static_cast<unsigned char>(c));
}

// Each token a function stream gives, up to its third end of input, as
// "token:calls" (the calls of the function made by then), for the classic
// calls (ThisToken, then AdvanceToken, or AdvanceChar where no token
// matches; the text asked for each token), LexScan, or LexScan with the
// blanks and comments skipped.
std::string CallsPerToken(const std::string& text, int way)
{
    counted = {text};
    const short s = LexInputFunction(C(), CountedChar);
    EXPECT_GT(s, 0) << "lexerror " << lexerror;
    std::string out;
    int ends = 0;
    auto note = [&](short t) {
        out += std::to_string(t) + ":" + std::to_string(counted.calls) + " ";
        ends += t == -1;
    };
    if (way == 0) {
        for (short t = ThisToken(s); t >= -1 && ends < 3;) {
            note(t);
            if (t > 0) {
                EXPECT_NE(ThisTokenText(s), nullptr);
            }
            if (t != 0)
                t = AdvanceToken(s);
            else if (AdvanceChar(s) >= -1)
                t = ThisToken(s);
            else
                break;
        }
    } else {
        const short skip[] = {WHITESPACE, LINECOMMENT, BLOCKCOMMENT};
        if (way == 2) {
            EXPECT_EQ(LexSkipTokens(s, skip, 3), 0);
        }
        LEXSPAN span;
        for (short t = LexScan(s, &span); t >= -1 && ends < 3; t = LexScan(s, &span)) {
            note(t);
        }
    }
    LexCloseStream(s);
    return out;
}

}  // namespace

TEST(LexScanRun, AFunctionIsCalledForEachCharacterOnlyWhenTheTokenBeforeItIsDecided)
{
    // An interactive source gives a character only once the engine needs
    // it: the calls made when each token is returned are those the engine
    // has always made (the classic calls decide the token after the current
    // one too; a longest match reads past its last accepting state). Ends
    // within the text and at its end, unmatched characters, tokens that end
    // on the end of input, and a comment left open at an end.
    struct Case {
        std::string text;
        std::string classic, scan, skipped;
    };
    const std::vector<Case> cases = {
        {"int x = 10;\n/* a */ y+=1.5e3; // c\n\"s\" z",
         "75:4 2:5 5:6 2:7 45:8 2:9 6:11 43:12 2:13 4:20 2:21 5:22 49:24 8:29 43:30 2:31 3:35 2:36 9:39 2:40 5:41 -1:41 -1:42 -1:43 ",
         "75:4 2:5 5:6 2:7 45:8 2:9 6:11 43:12 2:13 4:20 2:21 5:22 49:24 8:29 43:30 2:31 3:35 2:36 9:39 2:40 5:41 -1:41 -1:42 -1:43 ",
         "75:4 5:6 45:8 6:11 43:12 5:22 49:24 8:29 43:30 9:39 5:41 -1:41 -1:42 -1:43 "},
        {"a @ b`c 1.e5 .. 0x1F\n",
         "5:2 2:3 1:4 2:5 5:6 1:7 5:8 2:9 8:13 2:14 17:16 17:16 2:17 7:21 2:22 -1:22 -1:23 -1:24 ",
         "5:2 2:3 1:4 2:5 5:6 1:7 5:8 2:9 8:13 2:14 17:16 17:16 2:17 7:21 2:22 -1:22 -1:23 -1:24 ",
         "5:2 1:4 5:6 1:7 5:8 8:13 17:16 17:16 7:21 -1:22 -1:23 -1:24 "},
        {"ab\x01" "cd 12\x01x", "5:3 -1:3 5:6 2:7 6:9 -1:9 5:11 -1:11 ", "5:3 -1:3 5:6 2:7 6:9 -1:9 5:11 -1:11 ",
         "5:3 -1:3 5:6 6:9 -1:9 5:11 -1:11 "},
        {"x /* open", "5:2 2:3 27:10 22:10 2:10 5:10 -1:10 -1:11 -1:12 ", "5:2 2:3 27:10 22:10 2:10 5:10 -1:10 -1:11 -1:12 ",
         "5:2 27:10 22:10 5:10 -1:10 -1:11 -1:12 "},
        {"", "-1:1 -1:2 -1:3 ", "-1:1 -1:2 -1:3 ", "-1:1 -1:2 -1:3 "},
        {"a\x01\x01" "b /* c\x01 */", "5:2 -1:2 -1:3 5:5 2:6 27:10 22:10 2:10 5:10 -1:10 ",
         "5:2 -1:2 -1:3 5:5 2:6 27:10 22:10 2:10 5:10 -1:10 ", "5:2 -1:2 -1:3 5:5 27:10 22:10 5:10 -1:10 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallsPerToken(c.text, 0), c.classic) << Quoted(c.text) << ", classic calls";
        EXPECT_EQ(CallsPerToken(c.text, 1), c.scan) << Quoted(c.text) << ", LexScan";
        EXPECT_EQ(CallsPerToken(c.text, 2), c.skipped) << Quoted(c.text) << ", LexScan skipping";
    }
}
