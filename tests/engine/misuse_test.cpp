// Misuse an application can commit, one case each: every case must end in
// an error code or the sound result, with the stream usable afterwards, and
// never in a crash, an out-of-bounds read (the sanitize build watches) or
// an exit of the test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BASICdef.h"
#include "BASICtab.h"
#include "KORVAN.H"
#include "handtable.h"
#include "run.h"
#include "utility.h"
using namespace korvan;

namespace {

// Token numbers and texts of a stream from its current token to its end.
std::string Rest(short s)
{
    std::string out;
    // Starts with the current token without advancing first, so a fresh stream gives its first
    // token too. The end, -1, adds nothing to the result: "AB" on the small table gives "3:AB ",
    // with the blank after each text as part of the string the cases compare.
    for (short t = ThisToken(s); t != -1; t = AdvanceToken(s)) {
        if (t <= 0) {
            out += "<" + std::to_string(t) + ">";
            // A -3 from the scan or from the step over the character ends the walk here. The loop
            // itself stops only at -1, so a stream that went on failing would keep it running.
            if (t == -3 || AdvanceChar(s) == -3)
                return out + "failed";
            continue;
        }
        out += std::to_string(t) + ":" + ThisTokenText(s) + " ";
    }
    return out;
}

// The reference for the cases: what a fresh string stream on the small table gives for the same
// text. A stream that met a refused call must still give the same.
std::string ScanString(const char* text)
{
    short s = LexInputString(SmallObject(), text);
    std::string out = Rest(s);
    LexCloseStream(s);
    return out;
}

// What a function stream's character function saw when it called the
// engine from inside the scan.
struct Feed {
    // FeedNext takes no parameters, so it reaches its input and its record through the global
    // pointer to one of these. That pointer has to be set before the stream is opened and must not
    // outlive the object.
    std::string text;
    size_t at = 0;
    // The stream handle is assigned only when LexInputFunction returns; a character asked for
    // before that would find 0 here.
    short stream = 0, object = 0;
    // One entry per attempted call, as name, result and lexerror: "free -3/7" is a refusal with
    // lexerror 7.
    std::vector<std::string> calls;
};
Feed* feed = nullptr;

// Tries four calls on the stream that is asking for a character, notes how each ended, and only
// then supplies the next byte. The refused calls must leave the scan in progress undisturbed.
short FeedNext()
{
    Feed& f = *feed;
    // Cleared before each attempt, so that the noted code comes from that call and is not left
    // over from the one before.
    lexerror = 0;
    short r = LexFreeObject(f.object);
    f.calls.push_back("free " + std::to_string(r) + "/" + std::to_string(lexerror));
    lexerror = 0;
    r = LexCloseStream(f.stream);
    f.calls.push_back("close " + std::to_string(r) + "/" + std::to_string(lexerror));
    lexerror = 0;
    r = AdvanceToken(f.stream);
    f.calls.push_back("advance " + std::to_string(r) + "/" + std::to_string(lexerror));
    lexerror = 0;
    r = BuildToken(f.stream, 'A');
    f.calls.push_back("build " + std::to_string(r) + "/" + std::to_string(lexerror));
    // The cast keeps bytes from 0x80 up positive where char is signed; without it a 0xFF byte
    // would read as -1, the end of the input.
    return f.at < f.text.size() ? static_cast<unsigned char>(f.text[f.at++]) : -1;
}

// The name labels failures through SCOPED_TRACE. The body returns nothing, as the ASSERT_ macros
// require; a failed one leaves only that body, and the next case still runs.
struct Case {
    const char* name;
    std::function<void()> run;
};

const std::vector<Case> kCases = {
    {"freeing the object a stream scans with is refused; the stream goes on",
     [] {
         // Takes an object of its own instead of the shared SmallObject(), because this case
         // really frees it at the end.
         short h = LexSetObject(Small().object());
         short s = LexInputString(h, "STEP 12 AB");
         ASSERT_EQ(ThisToken(s), kStep);
         lexerror = 0;
         EXPECT_EQ(LexFreeObject(h), -3);
         EXPECT_EQ(lexerror, 7);
         // The scan has to match a fresh one to the end, which shows that the refused free left
         // the table usable.
         EXPECT_EQ(Rest(s), ScanString("STEP 12 AB"));
         EXPECT_EQ(LexCloseStream(s), 0);
         // The same call that was refused succeeds once the stream is closed, so the order of
         // these two lines matters.
         EXPECT_EQ(LexFreeObject(h), 0);
     }},
    {"a character function that frees its object, closes, scans or pushes to its stream is refused",
     [] {
         Feed f;
         f.text = "AB 12\nSTEP";
         f.object = LexSetObject(Small().object());
         feed = &f;
         f.stream = LexInputFunction(f.object, FeedNext);
         EXPECT_EQ(Rest(f.stream), ScanString("AB 12\nSTEP"));
         // Without this check the loop below would pass even if the character function had never
         // run.
         ASSERT_FALSE(f.calls.empty());
         for (const std::string& call : f.calls)
             EXPECT_TRUE(call == "free -3/7" || call == "close -3/7" || call == "advance -3/7" || call == "build -3/7")
                 << call;
         // Closing and freeing were refused only from inside the scan; from outside both must
         // work, the stream first and then its object.
         EXPECT_EQ(LexCloseStream(f.stream), 0);
         EXPECT_EQ(LexFreeObject(f.object), 0);
         feed = nullptr;
     }},
    {"changing the table under a half-built by-call token builds it again with the new table",
     [] {
         short basic = LexSetObject(&BASICObject);
         short s = LexInputByCall(basic);
         for (char c : std::string("PROGRA"))
             ASSERT_EQ(BuildToken(s, c), 0);
         // The call returns the handle of the table it replaces, here the BASIC one. The six
         // characters held so far stay with the stream.
         EXPECT_EQ(LexChangeTable(s, SmallObject()), basic);
         EXPECT_EQ(BuildToken(s, 'M'), 0);
         EXPECT_EQ(BuildToken(s, ' '), kIdent);  // the small table has no PROGRAM keyword
         EXPECT_STREQ(ThisTokenText(s), "PROGRAM");
         // The blank that ended PROGRAM is itself still held. The first -1 brings it out as a
         // token, and the second reports the end.
         EXPECT_EQ(BuildToken(s, -1), kBlank);
         EXPECT_EQ(BuildToken(s, -1), -1);
         // And back: the BASIC table's keyword.
         EXPECT_EQ(LexChangeTable(s, basic), SmallObject());
         LexCloseStream(s);
         // The other direction needs a new stream, as the first was already run to its end. PROGRA
         // is begun under the small table, yet the finished word must come out as the keyword, so
         // the held characters count for the new table.
         s = LexInputByCall(SmallObject());
         for (char c : std::string("PROGRA"))
             ASSERT_EQ(BuildToken(s, c), 0);
         LexChangeTable(s, basic);
         EXPECT_EQ(BuildToken(s, 'M'), 0);
         EXPECT_EQ(BuildToken(s, ' '), KW_PROGRAM);
         LexCloseStream(s);
         LexFreeObject(basic);
     }},
    {"a push at a nested file's end with the look-ahead scanned is refused; the files go on",
     [] {
         TempDir dir;
         WriteFile(dir / "outer", "X Y Z");
         WriteFile(dir / "inner", "N");
         short s = LexInputFile(SmallObject(), (dir / "outer").c_str());
         ASSERT_EQ(ThisToken(s), kIdent);
         ASSERT_EQ(LexPushFile(s, (dir / "inner").c_str()), 0);
         ASSERT_EQ(AdvanceToken(s), kIdent);  // N
         ASSERT_EQ(AdvanceToken(s), -1);      // the end of inner
         // After N and the end of inner, the look-ahead is the blank behind X in outer, so the
         // stream has already read on in the outer file when the push is tried.
         ASSERT_EQ(NextToken(s), kBlank);     // the look-ahead already reads outer
         lexerror = 0;
         EXPECT_EQ(LexPushFile(s, (dir / "inner").c_str()), -3);
         EXPECT_EQ(lexerror, 2);
         EXPECT_EQ(AdvanceToken(s), kBlank);
         // Rest begins with the current token, the blank just reached, so the reference text
         // starts with that blank and leaves out X.
         EXPECT_EQ(Rest(s), ScanString(" Y Z"));
         LexCloseStream(s);
     }},
    {"an unknown submit mode is a bad parameter and changes nothing",
     [] {
         short s = LexInputString(SmallObject(), "AB");
         lexerror = 0;
         EXPECT_EQ(LexSubmitString(s, "12", 3), -3);
         EXPECT_EQ(lexerror, 7);
         EXPECT_EQ(LexSubmitString(s, "12", -1), -3);
         // Only AB is left to scan: neither refused call put its "12" into the input.
         EXPECT_EQ(Rest(s), "3:AB ");
         LexCloseStream(s);
     }},
    {"a record log that cannot be opened skips the pointer report",
     [] {
         TempDir dir;
         RecordReset();
         std::string missing = dir / "no/such/directory";
         ASSERT_EQ(setenv("RECORD", missing.c_str(), 1), 0);
         short s = LexInputString(SmallObject(), "AB");
         lexerror = 0;
         ReportPointerPositions(s);
         EXPECT_EQ(lexerror, 3);
         EXPECT_EQ(Rest(s), "3:AB ");
         // RECORD now names a directory that exists. There is no RecordReset in between, so the
         // failed opening must not stick: the next report has to open the log by itself.
         ASSERT_EQ(setenv("RECORD", dir.path().c_str(), 1), 0);
         lexerror = 0;
         ReportPointerPositions(s);
         EXPECT_EQ(lexerror, 0);
         EXPECT_NE(ReadFile(dir / "record").find("lptr->StartPointer="), std::string::npos);
         RecordReset();
         unsetenv("RECORD");
         LexCloseStream(s);
     }},
    {"an AdvanceChar whose refill runs out of memory has not moved; the retry loses nothing",
     [] {
         // Longer than two refills of a string move, so that a later refill
         // must grow the stream's buffer.
         std::string text(40000, '@');
         // Every seventh byte becomes a letter that changes with its position (k = 28 gives 28 %
         // 26 = 2, a 'C'), so that a lost or doubled stretch shows in the comparison and not only
         // in the length.
         for (size_t k = 0; k < text.size(); k += 7)
             text[k] = static_cast<char>('A' + k % 26);
         Feed f;
         f.text = text;
         feed = &f;
         auto feedOnly = []() -> short {
             return feed->at < feed->text.size() ? static_cast<unsigned char>(feed->text[feed->at++]) : -1;
         };
         // The same text goes through both kinds of source, a string and a character function,
         // since each refills the stream in its own way.
         for (short s : {LexInputString(SmallObject(), text.c_str()), LexInputFunction(SmallObject(), feedOnly)}) {
             // AdvanceChar gives the character after the current one, so the first has to be
             // collected beforehand.
             std::string seen(1, static_cast<char>(ThisChar(s)));
             int failures = 0;
             bool retry = false;
             for (;;) {
                 // The failure is armed for a first attempt and left off for the retry. If it
                 // stayed armed, a refill that needs memory would fail each time and the loop
                 // would not end.
                 MemFailAt(retry ? 0 : 1);
                 lexerror = 0;
                 short c = AdvanceChar(s);
                 MemFailAt(0);
                 retry = c == -3;
                 if (c == -3) {
                     ASSERT_EQ(lexerror, 1);
                     ++failures;
                     continue;
                 }
                 if (c == -1)
                     break;
                 seen += static_cast<char>(c);
             }
             // At least one refill must really have failed, or the equality below would say
             // nothing about retries.
             EXPECT_GT(failures, 0);
             EXPECT_EQ(seen, text);
             LexCloseStream(s);
         }
         feed = nullptr;
     }},
    {"BuildTokens refuses what BuildToken refuses, null bytes with a size and a null taken; no bytes give 0",
     [] {
         const short byCall = LexInputByCall(SmallObject());
         const short pull = LexInputString(SmallObject(), "AB");
         const short closed = LexInputByCall(SmallObject());
         ASSERT_EQ(LexCloseStream(closed), 0);
         size_t taken = 0;
         // Leaves an unfinished "AB" held in the by-call stream. The refused calls that follow
         // must not disturb it, which the end of this case checks.
         ASSERT_EQ(BuildTokens(byCall, "AB", 2, &taken), 0);
         ASSERT_EQ(taken, 2u);
         struct Refused {
             const char* what;
             short stream;
             const char* bytes;
             size_t size;
             bool withTaken;
         };
         const Refused refused[] = {
             {"a stream that is not by-call", pull, "12", 2, true},
             {"a closed stream", closed, "12", 2, true},
             {"no stream", 0, "12", 2, true},
             {"an unknown handle", 30000, "12", 2, true},
             {"null bytes with a size", byCall, nullptr, 2, true},
             {"a null taken", byCall, "12", 2, false},
         };
         for (const Refused& r : refused) {
             // A value no call here would give, so that a 0 afterwards proves the call wrote it
             // even though it was refused.
             taken = 99;
             lexerror = 0;
             EXPECT_EQ(BuildTokens(r.stream, r.bytes, r.size, r.withTaken ? &taken : nullptr), -3) << r.what;
             EXPECT_EQ(lexerror, 7) << r.what;
             if (r.withTaken) {
                 EXPECT_EQ(taken, 0u) << r.what;
             }
         }
         // BuildToken turns the pulled stream away whatever the code.
         for (const short code : {short{'1'}, short{'A' + 256}, short{-1}}) {
             lexerror = 0;
             EXPECT_EQ(BuildToken(pull, code), -3) << code;
             EXPECT_EQ(lexerror, 7) << code;
         }
         // With size 0 the pointer does not matter: null is accepted as well, and the result is 0
         // with no error.
         for (const char* bytes : {"12", static_cast<const char*>(nullptr)}) {
             taken = 99;
             lexerror = 0;
             EXPECT_EQ(BuildTokens(byCall, bytes, 0, &taken), 0);
             EXPECT_EQ(taken, 0u);
             EXPECT_EQ(lexerror, 0);
         }
         // Nothing of the refused calls was taken: the held "AB" goes on.
         EXPECT_EQ(BuildTokens(byCall, " 12", 3, &taken), kIdent);
         // The blank ends AB and is the one byte taken of the three. The caller has to hand over
         // the rest again, so the next call passes "12"; its "1" ends the blank, and only "2" is
         // left for the call after that.
         EXPECT_EQ(taken, 1u);
         EXPECT_EQ(std::string(ThisTokenText(byCall), ThisTokenLength(byCall)), "AB");
         EXPECT_EQ(BuildTokens(byCall, "12", 2, &taken), kBlank);
         EXPECT_EQ(taken, 1u);
         EXPECT_EQ(BuildTokens(byCall, "2", 1, &taken), 0);
         EXPECT_EQ(BuildToken(byCall, -1), kNumber);
         EXPECT_STREQ(ThisTokenText(byCall), "12");
         EXPECT_EQ(BuildToken(byCall, -1), -1);
         EXPECT_EQ(Rest(pull), "3:AB ");
         LexCloseStream(byCall);
         LexCloseStream(pull);
     }},
    {"each unmatched character stepped over reports its own column",
     [] {
         short s = LexInputString(SmallObject(), "a @` b");
         std::vector<long> columns;
         // On 0 there is no token to advance from, so the walk steps one character and asks for
         // the token there. For "a @` b" the two unmatched characters stand at columns 2 and 3.
         for (short t = ThisToken(s); t != -1; t = t == 0 ? (AdvanceChar(s), ThisToken(s)) : AdvanceToken(s))
             columns.push_back(LexLineInfo(s)->Column);
         EXPECT_EQ(columns, (std::vector<long>{0, 1, 2, 3, 4, 5}));
         LexCloseStream(s);
     }},
    {"a handle without a stream is refused by the calls that look it up on their fast way",
     [] {
         // The classic calls, LexScan and BuildToken(s) find a handle's
         // stream by one index; each must refuse a handle without one
         // whatever its history: never opened, 0, negative (past every
         // slot), or closed, here while AdvanceToken's inline step was armed
         // on a pulled stream and while a by-call stream held a token.
         std::string input;
         for (int k = 0; k < 200; ++k)
             input += "AB 12 ";
         short pulled = LexInputString(SmallObject(), input.c_str());
         ASSERT_EQ(ThisToken(pulled), kIdent);
         for (int k = 0; k < 5; ++k)
             ASSERT_GT(AdvanceToken(pulled), 0);
         short byCall = LexInputByCall(SmallObject());
         size_t taken = 0;
         ASSERT_EQ(BuildTokens(byCall, "AB ", 3, &taken), kIdent);
         ASSERT_EQ(LexCloseStream(pulled), 0);
         ASSERT_EQ(LexCloseStream(byCall), 0);
         LEXSPAN span;
         using Call = std::function<std::string(short)>;
         // Results are turned into strings so that calls with different return types fit one
         // table. The order must match that of the expected results in refused.
         const std::vector<std::pair<const char*, Call>> calls = {
             {"AdvanceToken", [](short h) { return std::to_string(AdvanceToken(h)); }},
             {"ThisTokenText", [](short h) { return std::string(ThisTokenText(h) == nullptr ? "null" : "text"); }},
             {"ThisTokenLength", [](short h) { return std::to_string(ThisTokenLength(h)); }},
             {"LexScan", [&](short h) { return std::to_string(LexScan(h, &span)); }},
             {"BuildToken", [](short h) { return std::to_string(BuildToken(h, 'A')); }},
             {"BuildTokens",
              [&](short h) {
                  taken = 99;
                  const short t = BuildTokens(h, "AB ", 3, &taken);
                  return std::to_string(t) + "/" + std::to_string(taken);
              }},
         };
         // ThisTokenText and ThisTokenLength have no -3 to give; their null and 0 are told from an
         // ordinary result by lexerror 7, checked for each call. BuildTokens must also set taken
         // to 0.
         const std::vector<std::string> refused = {"-3", "null", "0", "-3", "-3", "-3/0"};
         for (short h : {pulled, byCall, short(0), short(30000), short(-1), short(-32768)}) {
             for (size_t k = 0; k < calls.size(); ++k) {
                 lexerror = 0;
                 EXPECT_EQ(calls[k].second(h), refused[k]) << calls[k].first << " on " << h;
                 EXPECT_EQ(lexerror, 7) << calls[k].first << " on " << h;
             }
         }
         // A handle taken again names its new stream on the same ways.
         short again = LexInputString(SmallObject(), "AB 12");
         EXPECT_EQ(ThisToken(again), kIdent);
         EXPECT_EQ(std::string(ThisTokenText(again), ThisTokenLength(again)), "AB");
         EXPECT_EQ(AdvanceToken(again), kBlank);
         // The first LexScan after AdvanceToken gives the current blank again; the second moves on
         // to the number.
         EXPECT_EQ(LexScan(again, &span), kBlank);
         EXPECT_EQ(LexScan(again, &span), kNumber);
         EXPECT_EQ(std::string(span.Text, span.Length), "12");
         LexCloseStream(again);
     }},
};

// Runs the table in order within one test, so the cases share the process, its lexerror and its
// handles. Each case therefore clears lexerror before checking it and closes the streams it
// opened.
TEST(EngineMisuse, EveryCaseEndsInAnErrorCodeOrTheSoundResult)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

}  // namespace
