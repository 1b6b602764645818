// The generator's driver: the command line, the banner and usage text and
// the run sequence. Exposes what driver.h and generator.h list.
#include "driver.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <sys/stat.h>

#include "checks.h"
#include "cleanup.h"
#include "dfa.h"
#include "generator.h"
#include "section_nfa.h"
#include "nfastack.h"
#include "reader.h"
#include "section.h"
#include "settings.h"
#include "spill.h"
#include "support.h"
#include "unicode.h"
#include "workfiles.h"

namespace {

// The work-file directory, and whatever else the run must not leave behind
// (cleanup.h), goes away however the run ends: LexWrapup on success, the
// guard in ScanforgeMain when EndProgram throws, the exit hook when it exits,
// the abort hook when a debugging assertion fails, the signal handlers
// (InstallSignalCleanup) at a signal.
void RemoveDebrisAtExit() { RemoveAllDebris(); }

struct WorkDirGuard {
    WorkDirGuard() = default;
    WorkDirGuard(const WorkDirGuard&) = delete;
    WorkDirGuard& operator=(const WorkDirGuard&) = delete;
    ~WorkDirGuard() { RemoveAllDebris(); }
};

// A trace or listing that could not reach the standard output stream (a full
// disk, a closed pipe) makes a finished run fail like an output file that
// could not be written.
void CheckStandardOutput()
{
    int err = std::fflush(stdout) != 0 ? errno : 0;
    if (err == 0 && std::ferror(stdout))
        err = EIO;
    if (err != 0) {
        std::fprintf(stderr, "Can't write standard output\nErrno=%d: %s\n", err, std::strerror(err));
        EndProgram(3);
    }
}

// ---- banner and usage ------------------------------------------------------

void Banner(std::FILE* out = stderr)
{
    std::fprintf(out, "%s Version %s\n", "KORVAN", "2.0");
    std::fprintf(out, "\n");
}

void Usage(std::FILE* out = stderr)
{
    std::fputs("\nUsage: scanforge INPUTFILENAME OUTPUTPREFIX [options]\n\n"
               "Options:\n"
               "\t\tV\tVerbose\n"
               "\t\tI\tInput file name (another way to specify it)\n"
               "\t\tO\tOutput Prefix (another way to specify it)\n"
               "\t\tC [Y|N]\tGenerated engine is case sensitive (y/n)\n"
               "\t\tB nnn\tSet token start value (optional. Default=1)\n"
               "\t\tF\tCreate flags table\n"
               "\t\tT\tCreate text table\n"
               "\t\tL\tCreate Loadable Lex table\n"
               "\t\tW\tFlag Table width (chars) for LLT\n"
               "\t\tD\tDebugging On\n"
               "\t\tS\tMake LEX objects static\n"
               "\t\tN\tSuppress banner\n"
               "\n",
               out);
}

// ---- helpers ---------------------------------------------------------------

// A heap copy that the driver keeps. Before the raising memory policy is
// selected a failed copy would come back null and surface later as a wrong
// message or a crash, so it is reported as the out-of-memory code here.
char* Copy(const char* s)
{
    char* p = StrAssign(s);
    if (p == nullptr)
        DoError(1);
    return p;
}

// A decimal number as the command line gives it: optional sign, leading
// digits, anything after them ignored; no digits give 0. B and W keep it in a
// 16-bit setting, so a number outside that range is a command-line error
// instead of a silently different value (-B70000 would number from 4464).
short Number(const char* s)
{
    long value = std::strtol(s, nullptr, 10);
    if (value < SHRT_MIN || value > SHRT_MAX)
        DoError(2);
    return static_cast<short>(value);
}

// Offset of the base name (the part after the last "/") within a path.
size_t BaseOffset(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Runs `work` under a handler frame of its own; 0 when it finished, else the
// code its DoError carried (a zero code arrives as 1). A std::bad_alloc from
// a standard container counts as running out of memory, code 1, and so does
// a frame that cannot be pushed (before the raising policy is selected a
// failed growth of the frame block comes back null).
template <typename Work>
int Guarded(Work work)
{
    short base = ErrorDepth();
    if (PushBuf() == nullptr)
        return 1;
    try {
        work();
        PopBuf();
        return 0;
    } catch (const ErrorJump& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        while (ErrorDepth() > base)
            PopBuf();
        return 1;
    }
}

// ---- command line ----------------------------------------------------------

// I and O name what a positional argument may already have named; a second
// naming is a command-line error.
void SetOnce(char*& setting, const char* value)
{
    if (setting != nullptr)
        DoError(2);
    setting = Copy(value);
}

// --help and --version answer before any switch is read, wherever they
// stand: the usage text or the version on standard output, status 0.
bool AnsweredInfoRequest(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Banner(stdout);
            Usage(stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s Version %s\nUnicode %s\n", "KORVAN", "2.0", unicode::UnicodeVersion().c_str());
            return true;
        }
    }
    return false;
}

// An absolute path that names an existing file (anything but a directory)
// is a file name, not a "/" switch.
bool NamesFile(const char* arg)
{
    struct stat st;
    return arg[0] == '/' && ::stat(arg, &st) == 0 && !S_ISDIR(st.st_mode);
}

void ParseCommandLine(int argc, char** argv)
{
    if (argc < 2)
        DoError(2);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if ((arg[0] != '-' && arg[0] != '/') || NamesFile(arg)) {
            if (InputFileName == nullptr)
                InputFileName = Copy(arg);
            else if (OutputPrefix == nullptr)
                OutputPrefix = Copy(arg);
            else
                DoError(2);
            continue;
        }
        int letter = std::toupper(static_cast<unsigned char>(arg[1]));
        // The value of B, C, I, O and W: the rest of this argument, else the
        // whole next one. A value switch that ends the line has none, which
        // is a command-line error.
        auto value = [&]() -> const char* {
            if (arg[2] != '\0')
                return arg + 2;
            if (i + 1 >= argc)
                DoError(2);
            return argv[++i];
        };
        switch (letter) {
        case 'B':
            TokenBase = Number(value());
            break;
        case 'C': {
            int c = std::toupper(static_cast<unsigned char>(value()[0]));
            if (c == 'N')
                CaseSensitive = 0;
            else if (c == 'Y')
                CaseSensitive = 1;
            else
                DoError(2);
            break;
        }
        case 'D': DebuggingMode = 1; break;
        case 'F': CreateFlagTab = 1; break;
        case 'I': SetOnce(InputFileName, value()); break;
        case 'L': CreateLoadable = 1; break;
        case 'N': SuppressBanner = 1; break;
        case 'O': SetOnce(OutputPrefix, value()); break;
        case 'S': MakeStatic = 1; break;
        case 'T': CreateTextTab = 1; break;
        case 'V': Verbose = 1; break;
        case 'W':
            // A negative width would size the loadable table's flag entries
            // below zero; refuse it here like any other bad switch.
            FlagStructWidth = Number(value());
            if (FlagStructWidth < 0)
                DoError(2);
            break;
        default:
            DoError(2);
        }
    }
}

// Fills in the defaults and checks the settings before the build.
void PrepareBuild()
{
    if (!SuppressBanner)
        Banner();
    if (TokenBase == 0)
        TokenBase = 1;
    if (TokenBase < 0)
        Fatal(2, kNoSystemError, "Invalid Token Base %d\n", TokenBase);
    if (InputFileName == nullptr)
        Fatal(2, kNoSystemError, "Input file name required\n");
    // The prefix names output files beside the input (or where the explicit
    // prefix points), so its directory part is kept whole; only the base
    // name is shortened and cut at its first ".", which keeps dots in
    // directory names out of the way.
    if (OutputPrefix == nullptr) {
        std::string input = InputFileName;
        size_t base = BaseOffset(input);
        OutputPrefix = Copy((input.substr(0, base) + input.substr(base, 5)).c_str());
    }
    std::string prefix = OutputPrefix;
    size_t dot = prefix.find('.', BaseOffset(prefix));
    if (dot != std::string::npos)
        OutputPrefix[dot] = '\0';
}

}  // namespace

void ScanforgeReset()
{
    ResetReader();
    ResetChecks();
    ResetNFA();
    ResetNfaStack();
    ResetDFA();
    ResetSpill();
    RecordReset();
    ResetWorkFiles();
    RemoveAllDebris();
    ResetSettings();
    for (char*& name : workfilename)
        name = nullptr;
    ResetError();
    MemInit(0, 0);
}

void ScanforgeMain(int argc, char** argv)
{
    // Every module back to its program-start state, so that a second run in
    // the same process starts like the first.
    ScanforgeReset();

    static bool hooked = false;
    if (!hooked) {
        std::atexit(RemoveDebrisAtExit);
        hooked = true;
    }
    // A failed debugging assertion aborts, which runs no exit hook.
    SetAbortCleanup(RemoveDebrisAtExit);
    WorkDirGuard guard;

    if (AnsweredInfoRequest(argc, argv))
        EndProgram(0);
    if (int code = Guarded([&] { ParseCommandLine(argc, argv); })) {
        // Out of memory this early still says so: no status but 0 comes
        // without its message.
        if (code == 1) {
            std::fprintf(stderr, "Out of memory\n");
            ShowHeap();
        }
        if (code == 2) {
            Banner();
            Usage();
        }
        EndProgram(code);
    }

    if (int code = Guarded([] {
            PrepareBuild();
            CreateLEX();
        })) {
        if (code == 1) {
            std::fprintf(stderr, "Out of memory\n");
            ShowHeap();
        }
        EndProgram(code);
    }
    CheckStandardOutput();
    EndProgram(0);
}

short CreateLEX()
{
    if (Verbose)
        std::printf("LEX:\tinit\n");
    ScanforgeInit();
    if (TokenBase == 0)
        TokenBase = 1;
    if (TokenMax == 0)
        TokenMax = 1;
    LexBuild();
    if (Verbose)
        std::printf("LEX:\twrapup\n");
    LexWrapup();
    return 0;
}

void ScanforgeInit()
{
    MemInit(2, 1);
    MakeWorkDirectory();
}

void LexWrapup()
{
    RemoveWorkFiles();
    RemoveWorkDirectory();
}

int RunGenerator(int argc, char** argv)
{
    SetEndProgramThrows(true);
    int status = 1;
    try {
        ScanforgeMain(argc, argv);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    SetEndProgramThrows(false);
    ScanforgeReset();
    return status;
}
