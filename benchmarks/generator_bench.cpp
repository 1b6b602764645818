// The whole generator in-process (read, NFA, subset construction, spill store,
// encodings, both headers or the loadable table) on definitions with
// thousands of tokens, up to the most a table can number.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generator.h"
#include "keywords.h"
#include "settings.h"
#include "workfiles.h"
#include "utility.h"
using namespace korvan;

namespace {

// Every string of three characters over the first k letters, one token each:
// k^3 tokens whose trie fits the 16-bit table.
std::string Keywords(int k)
{
    std::string text;
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b)
            for (int c = 0; c < k; ++c) {
                std::string word = {char('A' + a), char('A' + b), char('A' + c)};
                text += "K" + word + " " + word + "\n";
            }
    return text;
}

// A few hundred keywords beside an identifier, numbers and operators, as a
// programming language has them: every keyword state also continues the
// identifier.
std::string Language(int keywords)
{
    std::string text = "ID [A-Z][A-Z0-9_]*\nNUM [0-9]+\nREAL [0-9]+\\.[0-9]+(E[\\+\\-]?[0-9]+)?\nWS []+\n";
    for (int i = 0; i < keywords; ++i) {
        std::string word;
        for (int n = i + 1; n > 0; n /= 26)
            word += char('A' + n % 26);
        text += "KW_" + word + " " + word + "Q\n";
    }
    return text;
}

// One whole scanforge run in-process with `args` after the program name, in
// the current directory; the only place that knows how the generator is
// entered. Returns the exit status; the run's standard error stream goes to
// `messages` (an open descriptor, emptied first).
int RunScanforge(std::vector<std::string> args, int messages)
{
    if (::ftruncate(messages, 0) != 0 || ::lseek(messages, 0, SEEK_SET) != 0)
        return -1;
    std::fflush(stderr);
    int savedStderr = ::dup(2);
    ::dup2(messages, 2);
    args.insert(args.begin(), "scanforge");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = -1;
    SetEndProgramThrows(true);
    try {
        ScanforgeMain(static_cast<int>(args.size()), argv.data());
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    SetEndProgramThrows(false);
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    return status;
}

// What a failed run printed, without the banner, on one line.
std::string FailureMessage(const std::filesystem::path& file, int status)
{
    std::ifstream in(file);
    std::string line, text = "scanforge exit status " + std::to_string(status);
    while (std::getline(in, line))
        if (!line.empty() && line.rfind("KORVAN Version", 0) != 0)
            text += ": " + line;
    return text;
}

// Times scanforge on `definition` (with -L when `loadable`); a run that fails
// skips the benchmark with the generator's own message.
void Generate(benchmark::State& state, const std::string& definition, bool loadable = false)
{
    auto dir = std::filesystem::temp_directory_path() / ("genbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bench.lex") << definition;
    auto messages = dir / "messages";
    int fd = ::open(messages.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::vector<std::string> args = {"bench.lex", "B"};
    if (loadable)
        args.push_back("-L");
    for (auto _ : state) {
        int status = fd < 0 ? -1 : RunScanforge(args, fd);
        if (status != 0) {
            state.SkipWithError(FailureMessage(messages, status).c_str());
            break;
        }
    }
    if (fd >= 0)
        ::close(fd);
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

void BM_Keywords(benchmark::State& state)
{
    int k = static_cast<int>(state.range(0));
    Generate(state, Keywords(k));
    state.counters["tokens"] = k * k * k;
}
BENCHMARK(BM_Keywords)->Arg(10)->Arg(13)->Arg(15)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_Language(benchmark::State& state)
{
    Generate(state, Language(static_cast<int>(state.range(0))));
    state.counters["tokens"] = static_cast<double>(state.range(0) + 4);
}
BENCHMARK(BM_Language)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// Random keywords of 3 to 10 letters, one token each, and a newline token;
// the largest holds 32,767 tokens. Second argument 1: the loadable table.
void BM_RandomKeywords(benchmark::State& state)
{
    auto words = RandomKeywords(static_cast<std::size_t>(state.range(0)));
    Generate(state, KeywordDefinition(words), state.range(1) != 0);
    state.counters["tokens"] = static_cast<double>(words.size() + 1);
}
BENCHMARK(BM_RandomKeywords)
    ->ArgNames({"keywords", "llt"})
    ->ArgsProduct({{250, 1000, 4000, 10000, 32766}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One token whose expression lists that many random words as alternatives.
void BM_Alternatives(benchmark::State& state)
{
    auto words = RandomKeywords(static_cast<std::size_t>(state.range(0)));
    Generate(state, AlternativeDefinition(words));
    state.counters["alternatives"] = static_cast<double>(words.size());
}
BENCHMARK(BM_Alternatives)->Arg(20000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
