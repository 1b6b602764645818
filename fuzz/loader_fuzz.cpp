// Fuzzes LexLoadObject on arbitrary files. A file is either refused (-3 with
// lexerror 6, or 1 when memory runs out) or loaded into an object that then
// scans a sample text in pull and push mode consistently, shows its line
// information, and frees every block it took. A file that ends with a
// checksum trailer is tried again with its CRC made to match, so that
// mutations reach the checks behind the checksum.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KORVAN.H"
#include "common.h"
#include "drive.h"
#include "llt_format.h"
#include "utility.h"
using namespace korvan;

namespace {

size_t g_blocks = 0;
bool g_started = false;

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "loader fault: %s\n", what.c_str());
    __builtin_trap();
}

const std::string kSample = "10 PRINT \"HI\"; X=1.5E3\n#INCLUDE 'x'\n\tstep steps\n\x01\xff ~z\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory("loader");
    return 0;
}

static void LoadOne(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadOne(data, size);
    if (size >= llt::kHeaderSize + llt::kTrailerSize &&
        std::memcmp(data + size - llt::kTrailerSize, llt::kTrailerTag, sizeof llt::kTrailerTag) == 0) {
        std::vector<uint8_t> fixed(data, data + size);
        llt::Put32(fixed.data() + size - 4, llt::Crc32(fixed.data(), size - 4));
        LoadOne(fixed.data(), size);
    }
    return 0;
}

static void LoadOne(const uint8_t* data, size_t size)
{
    WriteBytes("t.LLT", data, size);
    short h = LexLoadObject("t.LLT");
    if (!g_started) {
        // The first call creates the engine's slot tables; they stay.
        if (h > 0)
            LexFreeObject(h);
        g_blocks = MemBlockCount();
        g_started = true;
        h = LexLoadObject("t.LLT");
    }
    if (h < 1) {
        if (h != -3 || (lexerror != 6 && lexerror != 1))
            Finding("refused with " + std::to_string(h) + ", lexerror " + std::to_string(lexerror));
    } else {
        std::string problem;
        short s = LexInputString(h, kSample.c_str());
        std::vector<reference::Piece> pulled = drive::Pull(s, kSample.size(), nullptr, &problem);
        LEXLINEINFO* info = LexLineInfo(s);
        if (!info)
            Finding("no line information, lexerror " + std::to_string(lexerror));
        if (info->TextTab)
            (void)std::strlen(info->TextTab[0]);
        (void)std::strlen(info->LineText);
        LexCloseStream(s);
        short b = LexInputByCall(h);
        std::vector<reference::Piece> pushed = drive::Push(b, kSample);
        LexCloseStream(b);
        if (pushed != drive::PushExpectation(pulled))
            Finding("pull " + reference::Describe(pulled) + "\npush " + reference::Describe(pushed));
        if (LexFreeObject(h) != 0)
            Finding("LexFreeObject failed, lexerror " + std::to_string(lexerror));
    }
    if (MemBlockCount() > g_blocks + 16)
        Finding("blocks kept: " + std::to_string(MemBlockCount()) + " after " +
                std::to_string(g_blocks));
}
