// korvan.hpp: tokens, texts with NUL bytes, lines and columns and the skip
// set through every source and both kinds of table; the failures it throws;
// who frees the engine's objects and streams, and what moving keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SMALLdef.h"
#include "SMALLtab.h"
#include "korvan.hpp"
#include "run.h"

namespace {

// Holds its own copy of a token's text, so a list of these stays valid while the stream moves on.
// As the expected values show, line counts from 1 and column from 0.
struct Tok {
    short id;
    std::string text;
    size_t line, column;
    // Position is compared along with id and text, so a right token at a wrong column still fails.
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    os << t.id << ":";
    // The bytes go through unsigned char so that 0xFF prints as <255>; where plain char is signed
    // it would be a negative number.
    for (unsigned char c : t.text)
        os << (c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">");
    return os << "@" << t.line << ":" << t.column;
}

// Drains the stream from wherever it stands. The caller's stream is left at its end, which lets a
// test go on to check what follows the last token.
std::vector<Tok> All(korvan::Stream& stream)
{
    std::vector<Tok> out;
    for (const auto& tok : stream)
        out.push_back({tok.id, std::string(tok.text), tok.line, tok.column});
    return out;
}

// A reader handing out a text at most `block` bytes a call.
auto Blocks(std::string text, size_t block)
{
    // The closure owns the text and its read position, so the reader works after the arguments are
    // gone; mutable lets it advance `at`. For "ab cd" with a block of 2 the calls return 2, 2, 1
    // and then 0, which means the end.
    return [text = std::move(text), block, at = size_t{0}](std::span<char> room) mutable {
        size_t n = std::min({room.size(), block, text.size() - at});
        std::memcpy(room.data(), text.data() + at, n);
        at += n;
        return n;
    };
}

struct ScanCase {
    const char* what;
    std::string input;
    std::vector<short> skip;
    std::vector<Tok> tokens;
};

const std::vector<ScanCase> kScanCases = {
    {"empty input", "", {}, {}},
    {"lines and columns",
     "ab 12\n  step\n",
     {},
     {{T_IDENT, "ab", 1, 0},
      {T_BLANK, " ", 1, 2},
      {T_NUMBER, "12", 1, 3},
      {T_NEWLINE, "\n", 1, 5},
      {T_BLANK, "  ", 2, 0},
      {T_STEP, "step", 2, 2},
      {T_NEWLINE, "\n", 2, 6}}},
    {"skipped blanks and newlines still count lines",
     "ab 12\n  step\n\n\n   x",
     {T_BLANK, T_NEWLINE},
     {{T_IDENT, "ab", 1, 0}, {T_NUMBER, "12", 1, 3}, {T_STEP, "step", 2, 2}, {T_IDENT, "x", 5, 3}}},
    {"NUL bytes are text of their own tokens",
     std::string("x\0\xFFy\0", 5),
     {},
     {{T_IDENT, "x", 1, 0},
      {T_NUL, std::string(1, '\0'), 1, 1},
      {T_FF, "\xFF", 1, 2},
      {T_IDENT, "y", 1, 3},
      {T_NUL, std::string(1, '\0'), 1, 4}}},
    {"a character no token starts with is no_match with that character",
     "a;b;\n=",
     {T_NEWLINE},
     {{T_IDENT, "a", 1, 0},
      {korvan::no_match, ";", 1, 1},
      {T_IDENT, "b", 1, 2},
      {T_SEMI, ";", 1, 3},
      {korvan::no_match, "=", 2, 0}}},
};

}  // namespace

// Being an input range is what lets a stream stand in a range-for, as in All().
static_assert(std::ranges::input_range<korvan::Stream>);
// A table owns an engine object, so a copy would leave two owners to free one handle; moving hands
// the handle over.
static_assert(!std::is_copy_constructible_v<korvan::Table> && std::is_nothrow_move_constructible_v<korvan::Table>);
static_assert(!std::is_copy_constructible_v<korvan::Stream> && std::is_nothrow_move_assignable_v<korvan::Stream>);
// A temporary string would die before the stream reads it; a named one is text.
static_assert(!std::is_constructible_v<korvan::Stream, const korvan::Table&, std::string>);
static_assert(std::is_constructible_v<korvan::Stream, const korvan::Table&, std::string&>);

TEST(KorvanHpp, EverySourceAndTableGivesTheSameTokens)
{
    korvan::Table linked(SMALLObject);
    korvan::Table loaded(std::filesystem::path(SMALL_LLT));
    TempDir dir;
    for (const ScanCase& c : kScanCases) {
        const std::string file = dir / "in.txt";
        WriteFile(file, c.input);
        // Built anew for each case, since the lambdas refer to this case's input and to the file
        // just written. The 2-byte reader splits tokens across calls: "ab 12" arrives as "ab", "
        // 1", "2", so the number must be joined from two reads.
        const std::vector<std::pair<const char*, std::function<korvan::Stream()>>> sources = {
            {"view", [&] { return korvan::Stream(linked, c.input); }},
            {"view on the loaded table", [&] { return korvan::Stream(loaded, c.input); }},
            {"file", [&] { return korvan::Stream(linked, std::filesystem::path(file)); }},
            {"reader, 2 bytes a call", [&] { return korvan::Stream(linked, Blocks(c.input, 2)); }},
        };
        for (const auto& [source, open] : sources) {
            korvan::Stream stream = open();
            stream.skip(c.skip);
            EXPECT_EQ(All(stream), c.tokens) << c.what << ", " << source;
            // Asking again after the end must give no token, neither a failure nor a repeat of the
            // last one.
            EXPECT_FALSE(stream.next()) << "the end stays the end: " << c.what << ", " << source;
        }
    }
}

TEST(KorvanHpp, StringLiteralIsTextAndALoopLeftWithBreakResumesAfterItsToken)
{
    korvan::Table table(SMALLObject);
    korvan::Stream stream(table, "a b c d");
    stream.skip({T_BLANK});
    std::vector<std::string> first, second;
    for (const auto& tok : stream) {
        first.emplace_back(tok.text);
        // The break leaves before the loop's increment, so "c" has not been taken yet and the
        // second loop starts with it.
        if (tok.text == "b")
            break;
    }
    for (const auto& tok : stream)
        second.emplace_back(tok.text);
    EXPECT_EQ(first, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(second, (std::vector<std::string>{"c", "d"}));
    // An empty set yields the blanks again.
    korvan::Stream again(table, "a b");
    again.skip({T_BLANK});
    // A later call replaces the set and does not add to it, so "a b" gives three tokens, the blank
    // among them.
    again.skip({});
    EXPECT_EQ(All(again).size(), 3u);
}

TEST(KorvanHpp, FailuresThrowTheEngineCodeAndText)
{
    TempDir dir;
    WriteFile(dir / "junk.LLT", "this is no table\n");
    const std::string whole = ReadFile(SMALL_LLT);
    // The first half begins just like a good table, so the load has to notice that the rest is
    // missing.
    WriteFile(dir / "half.LLT", whole.substr(0, whole.size() / 2));
    korvan::Table table(SMALLObject);
    korvan::Table moved(SMALLObject);
    // Takes the object out of `moved`, which stays behind empty for the case below that opens a
    // stream on it.
    korvan::Table taker(std::move(moved));
    struct Case {
        const char* what;
        // Run inside the try block of the loop below, so a throw from a constructor is caught just
        // like one from a later call.
        std::function<void()> call;
        short code;
        const char* text;
    };
    const Case cases[] = {
        {"no such .LLT", [&] { korvan::Table t(std::filesystem::path(dir / "none.LLT")); }, 5, "File not found"},
        {"not a table", [&] { korvan::Table t(std::filesystem::path(dir / "junk.LLT")); }, 6, "Bad file format"},
        {"a table cut short", [&] { korvan::Table t(std::filesystem::path(dir / "half.LLT")); }, 6, "Bad file format"},
        {"no such input file",
         [&] { korvan::Stream s(table, std::filesystem::path(dir / "none.txt")); },
         5,
         "File not found"},
        {"stream on a moved-from table", [&] { korvan::Stream s(moved, "a"); }, 7, "Bad function parameters"},
        {"token 0 in the skip set",
         [&] {
             korvan::Stream s(table, "a");
             // One bad id is enough to refuse the set, although T_BLANK before it is valid.
             s.skip({T_BLANK, 0});
         },
         7,
         "Bad function parameters"},
        {"more skipped tokens than a count holds",
         [&] {
             korvan::Stream s(table, "a");
             // One more than 32767, the largest 16-bit short. The ids themselves are valid, so
             // only their number can be refused.
             s.skip(std::vector<short>(32768, T_BLANK));
         },
         7,
         "Bad function parameters"},
        {"reader reports an error",
         [&] {
             // A negative result reports a failure, unlike 0, which ends the input.
             korvan::Stream s(table, [](std::span<char>) { return -1; });
             s.next();
         },
         3,
         "File i/o error"},
        {"reader claims more than the room",
         [&] {
             // Believing this count would mean scanning a byte beyond the buffer the reader was
             // given.
             korvan::Stream s(table, [](std::span<char> room) { return room.size() + 1; });
             s.next();
         },
         3,
         "File i/o error"},
        {"scan on a moved-from stream",
         [&] {
             korvan::Stream s(table, "a");
             korvan::Stream t(std::move(s));
             s.next();
         },
         7,
         "Bad function parameters"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const korvan::error& e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
            EXPECT_STREQ(e.what(), c.text) << c.what;
            // Callers may catch the standard base class, and must get the same text through it.
            const std::runtime_error& base = e;
            EXPECT_STREQ(base.what(), c.text) << c.what;
        }
    }
    EXPECT_EQ(moved.handle(), -3);
    EXPECT_GT(taker.handle(), 0);
}

TEST(KorvanHpp, ReaderFailuresLeaveTheStreamToRetry)
{
    // The reader's calls in turn: "ab ", an exception, an error, "cd", the end.
    int call = 0;
    korvan::Table table(SMALLObject);
    // The counter is captured by reference, so the test can read it after the stream has taken the
    // reader.
    korvan::Stream stream(table, [&call](std::span<char> room) -> long {
        switch (++call) {
        case 1: std::memcpy(room.data(), "ab ", 3); return 3;
        case 2: throw std::logic_error("reader broke");
        case 3: return -1;
        case 4: std::memcpy(room.data(), "cd", 2); return 2;
        default: return 0;
        }
    });
    std::vector<Tok> seen;
    // The blank may go on: reading more throws, out of the scan, as it was thrown.
    auto pull = [&] {
        for (const auto& tok : stream)
            seen.push_back({tok.id, std::string(tok.text), tok.line, tok.column});
    };
    // The blank in "ab " ends the identifier, so "ab" is delivered after the first call. Finding
    // the end of the blank needs the second call, which throws.
    EXPECT_THROW(pull(), std::logic_error);
    EXPECT_EQ(seen, (std::vector<Tok>{{T_IDENT, "ab", 1, 0}}));
    try {
        stream.next();
        ADD_FAILURE() << "the reader's error was not thrown";
    } catch (const korvan::error& e) {
        EXPECT_EQ(e.code(), 3);
    }
    // The blank held through both failures is delivered once "cd" shows where it ends, still at
    // column 2. Nothing is lost or scanned twice.
    EXPECT_EQ(All(stream), (std::vector<Tok>{{T_BLANK, " ", 1, 2}, {T_IDENT, "cd", 1, 3}}));
    // The fifth call returns 0, and the reader is not asked again after that.
    EXPECT_EQ(call, 5);
}

TEST(KorvanHpp, ObjectsAndStreamsAreFreedOnceTheLastOwnerGoes)
{
    TempDir dir;
    WriteFile(dir / "in.txt", "ab cd");
    const std::vector<std::pair<const char*, std::function<korvan::Stream(const korvan::Table&)>>> sources = {
        {"view", [](const korvan::Table& t) { return korvan::Stream(t, "ab cd"); }},
        {"file", [&](const korvan::Table& t) { return korvan::Stream(t, std::filesystem::path(dir / "in.txt")); }},
        {"reader", [](const korvan::Table& t) { return korvan::Stream(t, Blocks("ab cd", 1)); }},
    };
    LEXSPAN span;
    for (const auto& [source, open] : sources) {
        short object;
        // Optional, so that the stream can outlive the table's block and be closed at a chosen
        // moment by reset().
        std::optional<korvan::Stream> stream;
        {
            korvan::Table table(SMALLObject);
            object = table.handle();
            stream.emplace(open(table));
        }
        // The table is gone, its stream scans on.
        EXPECT_EQ(All(*stream).size(), 3u) << source;
        // Read before the reset, as the bare number is then the only way to ask the engine about
        // the closed stream.
        short handle = stream->handle();
        stream.reset();
        EXPECT_EQ(LexScan(handle, &span), -3) << source << ": stream left open";
        EXPECT_EQ(lexerror, 7);
        // The stream kept the object alive after its table went; with the stream closed too, the
        // engine must refuse the old object handle.
        EXPECT_EQ(LexInputString(object, "x"), -3) << source << ": object left unfreed";
        EXPECT_EQ(lexerror, 7);
    }
}

TEST(KorvanHpp, MovingAStreamKeepsItsPlaceAndReader)
{
    korvan::Table table(SMALLObject);
    // A reader stream, so that it reads again after the moves below.
    korvan::Stream first(table, Blocks("ab cd ef gh", 1));
    first.skip({T_BLANK});
    EXPECT_EQ(first.next()->text, "ab");
    korvan::Stream second(std::move(first));
    EXPECT_EQ(second.next()->text, "cd");
    korvan::Stream replaced(table, "x");
    // Kept aside because the assignment gives `replaced` the handle of `second`.
    short replacedHandle = replaced.handle();
    replaced = std::move(second);  // closes the stream "x"
    LEXSPAN span;
    EXPECT_EQ(LexScan(replacedHandle, &span), -3);
    EXPECT_EQ(lexerror, 7);
    // Columns 6 and 9 count from the start of "ab cd ef gh", so the position has survived both
    // moves. So has the skip set, as no blanks appear.
    EXPECT_EQ(All(replaced), (std::vector<Tok>{{T_IDENT, "ef", 1, 6}, {T_IDENT, "gh", 1, 9}}));
    EXPECT_EQ(first.handle(), -3);
    EXPECT_EQ(second.handle(), -3);
}
