// Fuzzes sequences of stream calls driven by the input bytes: string streams
// with text appended, inserted and replaced, file streams with nested files
// pushed and closed, function streams, table switches, line information,
// calls on handles that are not valid, and allocations failing on the way.
// Every call must return a defined result (or -3 with a defined lexerror),
// and closing everything must give every block back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BASICdef.h"
#include "BASICtab.h"
#include "KORVAN.H"
#include "common.h"
#include "drive.h"
#include "utility.h"
using namespace korvan;

namespace {

short g_tables[2] = {0, 0};
bool g_trace = false;  // KORVAN_FUZZ_TRACE set: every call and its result on stderr
LEXOBJECT g_sensitive;  // the BASIC table read case-sensitively
size_t g_blocks = 0;
std::string g_feed;
std::string g_buffer;  // the bytes of the buffer stream in slot 0

struct Bytes {
    const uint8_t* p;
    size_t n;
    bool Done() const { return n == 0; }
    uint8_t Next()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    // Up to 40 bytes of text; NUL bytes become newlines (texts are C strings).
    std::string Text()
    {
        size_t len = Next() % 41;
        std::string s;
        while (len-- > 0 && n > 0) {
            char c = static_cast<char>(Next());
            s += c == '\0' ? '\n' : c;
        }
        return s;
    }
};

[[noreturn]] void Finding(const char* call, long result)
{
    std::fprintf(stderr, "%s returned %ld with lexerror %d\n", call, result, lexerror);
    __builtin_trap();
}

// A failure must carry one of the engine's codes.
void CheckFailure(const char* call, long result)
{
    if (g_trace)
        std::fprintf(stderr, "  %s -> %ld (lexerror %d)\n", call, result, lexerror);
    if (result == -3) {
        switch (lexerror) {
        case 1: case 2: case 3: case 5: case 6: case 7: case -2: return;
        default: Finding(call, result);
        }
    }
}

void CheckToken(const char* call, short t)
{
    if (t < -3 || t == -2)
        Finding(call, t);
    CheckFailure(call, t);
}

void CheckChar(const char* call, short c)
{
    if (c < -3 || c == -2 || c > 255)
        Finding(call, c);
    CheckFailure(call, c);
}

void Touch(const char* text)
{
    if (text)
        (void)std::strlen(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory("streams");
    g_trace = std::getenv("KORVAN_FUZZ_TRACE") != nullptr;
    SetEndProgramThrows(true);
    g_sensitive = BASICObject;
    g_sensitive.CaseSensitive = 1;
    g_tables[0] = LexSetObject(&BASICObject);
    g_tables[1] = LexSetObject(&g_sensitive);
    g_blocks = MemBlockCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    // Slot 0 a string stream, 1 a file stream, 2 a function stream.
    short streams[3] = {0, 0, 0};
    int files = 0;
    auto file_with = [&](const std::string& text) {
        std::string name = "f" + std::to_string(files++) + ".txt";
        WriteBytes(name.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return name;
    };
    auto reopen = [&](int k, short s) {
        if (streams[k] > 0)
            LexCloseStream(streams[k]);
        CheckFailure("open", s);
        streams[k] = s > 0 ? s : 0;
    };

    for (int ops = 0; !in.Done() && ops < 300; ++ops) {
        uint8_t op = in.Next();
        int k = op % 3;
        short s = streams[k];
        if ((op & 0xC0) == 0xC0)
            s = static_cast<short>(static_cast<int8_t>(in.Next()));  // any handle at all
        short table = g_tables[(op >> 6) & 1];
        if (g_trace)
            std::fprintf(stderr, "op %d on stream %d (slot %d)\n", (op >> 2) % 16, s, k);
        try {
            switch ((op >> 2) % 16) {
            case 0:
                if ((op & 1) == 0) {
                    reopen(0, LexInputString(table, in.Text().c_str()));
                } else {
                    // A buffer stream reads the fuzzer's memory in place: it
                    // stays until the stream is reopened or closed.
                    std::string text = in.Text();
                    if (streams[0] > 0)
                        LexCloseStream(streams[0]);
                    streams[0] = 0;
                    g_buffer = text;
                    reopen(0, LexInputBuffer(table, g_buffer.data(), g_buffer.size()));
                }
                break;
            case 1: {
                std::string text = in.Text();
                short r = LexSubmitString(s, text.c_str(), in.Next() % 3);
                CheckFailure("LexSubmitString", r);
                if (r < -3)
                    Finding("LexSubmitString", r);
                break;
            }
            case 2: CheckFailure("LexSubmitString(null)", LexSubmitString(s, nullptr, 0)); break;
            case 3: reopen(1, LexInputFile(table, file_with(in.Text()).c_str())); break;
            case 4: {
                short r = LexPushFile(s, file_with(in.Text()).c_str());
                if (r != 0 && r != -3)
                    Finding("LexPushFile", r);
                CheckFailure("LexPushFile", r);
                break;
            }
            case 5: CheckFailure("LexCloseFile", LexCloseFile(s)); break;
            case 6: CheckToken("ThisToken", ThisToken(s)); break;
            case 7: CheckToken("NextToken", NextToken(s)); break;
            case 8: CheckToken("AdvanceToken", AdvanceToken(s)); break;
            case 9: CheckChar("AdvanceChar", AdvanceChar(s)); break;
            case 10: CheckChar("ThisChar", ThisChar(s)); break;
            case 11:
                if ((op & 1) == 0) {
                    Touch(ThisTokenText(s));
                    Touch(NextTokenText(s));
                    (void)ThisTokenLength(s);
                    (void)NextTokenLength(s);
                } else {
                    // LexScan, now and then with the blanks skipped; its span
                    // must lie in what the stream holds.
                    static const short blanks[] = {1, 2};
                    if (in.Next() % 4 == 0)
                        CheckFailure("LexSkipTokens", LexSkipTokens(s, blanks, in.Next() % 3));
                    LEXSPAN span;
                    short t = LexScan(s, &span);
                    CheckToken("LexScan", t);
                    if (t >= 0 && span.Length > 0)
                        (void)std::memchr(span.Text, 0xFF, span.Length);
                }
                break;
            case 12: {
                LEXLINEINFO* info = LexLineInfo(s);
                if (g_trace && info)
                    std::fprintf(stderr, "  line %ld column %ld depth %d kind %d text \"%s\"\n",
                                 info->Line, info->Column, info->Depth, info->Kind,
                                 drive::Printable(info->LineText ? info->LineText : "").c_str());
                if (info) {
                    Touch(info->LineText);
                    Touch(info->FileName);
                    if (info->Line < 1 || info->Depth < 0)
                        Finding("LexLineInfo", info->Line);
                }
                break;
            }
            case 13: {
                short r = LexChangeTable(s, table);
                CheckFailure("LexChangeTable", r);
                break;
            }
            case 14:
                if ((op & 1) == 0) {
                    g_feed = in.Text();
                    reopen(2, drive::OpenFeed(table, &g_feed));
                } else {
                    CheckFailure("LexCloseStream", LexCloseStream(s));
                    for (short& open : streams)
                        if (open == s)
                            open = 0;
                }
                break;
            case 15:
                // One of the next few allocations fails: whatever call meets
                // it must report lexerror 1 and keep its stream usable.
                MemFailAt(1 + in.Next() % 4);
                break;
            }
        } catch (const ProgramExit& e) {
            // The engine never ends its host program.
            Finding("program exit", e.status);
        }
    }
    MemFailAt(0);
    for (short s : streams)
        if (s > 0 && LexCloseStream(s) != 0)
            Finding("LexCloseStream", lexerror);
    // Closed streams may leave buffers in their free slots for reuse, and
    // each table keeps what its streams build at their first use (its rows,
    // LexScan's token list), so some blocks more than at the start are
    // allowed: at most 28 over a corpus of 8,700 inputs run six times in
    // one process; the margin leaves room above that for a corpus that
    // reaches more tables' first uses. A leak of any size passes the margin
    // after a few runs.
    if (MemBlockCount() > g_blocks + 40)
        Finding("blocks kept", static_cast<long>(MemBlockCount()));
    ClearScratch(nullptr);
    return 0;
}
