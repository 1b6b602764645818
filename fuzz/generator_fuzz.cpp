// Fuzzes the whole generator run in-process on an arbitrary definition file:
// reading, directives, expression compiling, subset construction and every
// writer. Each run must end in a result or a clear error, with every block
// and file it took given back.
#include <cstdio>
#include <string>
#include <vector>

#include "common.h"
#include "dfa.h"
#include "generator.h"
#include "settings.h"
#include "workfiles.h"
#include "utility.h"
using namespace korvan;

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = EnterScratchDirectory("generator");
    SetEndProgramThrows(true);
    // A short definition can ask for a table of tens of thousands of states
    // (a repetition followed by many '.'s), whose construction under the
    // fuzzer's instrumentation takes longer than its time limit for one run
    // and is no fault: such runs end early as a table too large (code 2),
    // so that the time goes to inputs that can find one.
    SetDfaStateLimit(2048);
    return 0;
}

// The first byte picks the command-line switches; the rest is the file. A
// "/" becomes "_", so that no prefix the input names can reach outside the
// scratch directory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned switches = size ? data[0] : 0;
    std::vector<uint8_t> text(size ? data + 1 : data, data + size);
    for (uint8_t& c : text)
        if (c == '/')
            c = '_';
    WriteBytes("def.lex", text.data(), text.size());

    std::vector<std::string> args{"scanforge", "def.lex", "F"};
    if (switches & 1)
        args.push_back("-L");
    if (switches & 2)
        args.push_back("-T");
    if (switches & 4)
        args.push_back("-F");
    if (switches & 8)
        args.push_back("-CY");
    if (switches & 16)
        args.push_back("-W3");
    if ((switches & 0xE0) == 0xE0)
        args.push_back("-D");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int status = -1;
    try {
        ScanforgeMain(static_cast<int>(args.size()), argv.data());
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    // Statuses 0 to 5 are the defined outcomes.
    if (status < 0 || status > 5) {
        std::fprintf(stderr, "scanforge ended with status %d\n", status);
        __builtin_trap();
    }
    // The modules give back what the run left them holding. What may stay is
    // exactly the settings strings (the reset forgets them) and the
    // handler-frame block; anything more is a block the run lost. Then the
    // sweep takes the rest, so runs do not add up.
    size_t allowed = 1 + (InputFileName != nullptr) + (OutputPrefix != nullptr);
    for (char* name : workfilename)
        allowed += name != nullptr;
    ScanforgeReset();
    if (MemBlockCount() > allowed) {
        std::fprintf(stderr, "%zu blocks still allocated after the run, %zu expected\n",
                     MemBlockCount(), allowed);
        __builtin_trap();
    }
    MemReleaseAll();
    ClearScratch("def.lex");
    return 0;
}
