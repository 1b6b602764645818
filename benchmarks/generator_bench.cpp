// The whole generator in-process (read, NFA, subset construction, spill store,
// encodings, both headers) on definitions with thousands of tokens.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings.h"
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

void Generate(benchmark::State& state, const std::string& definition)
{
    auto dir = std::filesystem::temp_directory_path() / ("genbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bench.lex") << definition;
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The banner of every run goes nowhere; the report keeps the terminal.
    std::fflush(stderr);
    int savedStderr = ::dup(2);
    int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 2);
    SetEndProgramThrows(true);
    for (auto _ : state) {
        std::string a0 = "scanforge", a1 = "bench.lex", a2 = "B";
        char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
        int status = -1;
        try {
            ScanforgeMain(3, argv);
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        if (status != 0)
            state.SkipWithError("scanforge failed");
    }
    SetEndProgramThrows(false);
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(devNull);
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

}  // namespace

BENCHMARK_MAIN();
