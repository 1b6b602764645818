// Fuzzes the token scanner with the BASIC table on arbitrary bytes: pull mode
// on a function stream and on a string stream, push mode one byte at a time.
// The three must agree with each other, short inputs must agree with the
// reference matcher, and closing the streams must give every block back.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "BASICdef.h"
#include "BASICtab.h"
#include "KORVAN.H"
#include "common.h"
#include "drive.h"
#include "reference.h"
#include "utility.h"
using namespace korvan;

namespace {

short g_object = 0;
reference::Definition g_def;
size_t g_blocks = 0;

[[noreturn]] void Finding(const std::string& what, const std::string& input)
{
    std::fprintf(stderr, "scanner fault on \"%s\":\n%s\n", drive::Printable(input).c_str(),
                 what.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnterScratchDirectory("scanner");
    std::ifstream f(BASIC_DEFINITION, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    reference::ReadResult r = reference::ReadSimpleDefinition(ss.str());
    if (!r.error.empty() || r.def.tokens.empty()) {
        std::fprintf(stderr, "cannot read %s: %s\n", BASIC_DEFINITION, r.error.c_str());
        std::abort();
    }
    g_def = r.def;
    g_object = LexSetObject(&BASICObject);
    g_blocks = MemBlockCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string problem;

    short f = drive::OpenFeed(g_object, &input);
    std::vector<reference::Piece> pulled = drive::Pull(f, size, nullptr, &problem);
    LexCloseStream(f);
    if (!pulled.empty() && pulled.back().token == -3)
        Finding("function stream: " + reference::Describe(pulled), input);

    // The reference is slow (quadratic in the input); short inputs suffice.
    if (size <= 64) {
        std::vector<reference::Piece> want = drive::WithCTexts(reference::Scan(g_def, input));
        if (want != pulled)
            Finding("reference: " + reference::Describe(want) +
                        "\nengine:    " + reference::Describe(pulled),
                    input);
    }

    if (input.find('\0') == std::string::npos) {
        short s = LexInputString(g_object, input.c_str());
        std::vector<reference::Piece> strung = drive::Pull(s, size, &pulled, &problem);
        LexCloseStream(s);
        if (strung != pulled || !problem.empty())
            Finding("string stream: " + reference::Describe(strung) + "\nfunction stream: " +
                        reference::Describe(pulled) + "\n" + problem,
                    input);
    }

    short b = LexInputByCall(g_object);
    std::vector<reference::Piece> pushed = drive::Push(b, input);
    LexCloseStream(b);
    std::vector<reference::Piece> push_want = drive::PushExpectation(pulled);
    if (pushed != push_want)
        Finding("push mode: " + reference::Describe(pushed) + "\nexpected:  " +
                    reference::Describe(push_want),
                input);

    // Closed streams may leave buffers in their free slots for reuse, so a
    // few blocks more than at the start are allowed; a leak of any size
    // passes that margin after a few runs.
    if (MemBlockCount() > g_blocks + 16)
        Finding("engine blocks grew from " + std::to_string(g_blocks) + " to " +
                    std::to_string(MemBlockCount()),
                input);
    return 0;
}
