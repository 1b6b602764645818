// The engine scanning a few megabytes of generated BASIC with the demo's
// table: string, file and function streams through ThisToken/AdvanceToken,
// and push mode through BuildToken. Reports tokens per second and bytes per
// second; every run checks it saw the same tokens as the first. Beside them,
// the handle bookkeeping: 32,000 streams and objects opened, then closed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "KORVAN.H"
// The table header names the token numbers of the definitions header.
#include "BASICdef.h"
#include "BASICtab.h"
#include "basic_input.h"

namespace {

constexpr size_t kInputBytes = 4u << 20;

const std::string& Input()
{
    static const std::string text = BasicInput(kInputBytes);
    return text;
}

// The input as a file, written once and removed at exit.
const std::string& InputFile()
{
    static const struct File {
        std::string path;
        File()
        {
            path = (std::filesystem::temp_directory_path() / ("engine-bench-" + std::to_string(::getpid()) + ".bas")).string();
            std::ofstream(path, std::ios::binary) << Input();
        }
        ~File() { std::filesystem::remove(path); }
    } file;
    return file.path;
}

short Object()
{
    static const short handle = LexSetObject(&BASICObject);
    return handle;
}

// Token count and covered bytes of one scan; the first scan of any mode
// sets what every later one must match.
struct Count {
    size_t tokens = 0, bytes = 0;
    bool operator==(const Count&) const = default;
};

void Check(benchmark::State& state, const Count& count)
{
    static Count first;
    if (first.tokens == 0)
        first = count;
    if (!(count == first) || count.bytes != Input().size())
        state.SkipWithError("the scan did not cover the input with the same tokens");
}

Count Pull(benchmark::State& state, short stream)
{
    Count count;
    if (stream < 0) {
        state.SkipWithError("cannot open the stream");
        return count;
    }
    short t;
    for (t = ThisToken(stream); t > 0; t = AdvanceToken(stream)) {
        ++count.tokens;
        count.bytes += std::strlen(ThisTokenText(stream));
    }
    if (t != -1)
        state.SkipWithError("the scan stopped before the end");
    LexCloseStream(stream);
    return count;
}

void Report(benchmark::State& state, const Count& count)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Input().size()));
    state.counters["tokens"] = benchmark::Counter(static_cast<double>(count.tokens) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_StringStream(benchmark::State& state)
{
    Count count;
    for (auto _ : state) {
        count = Pull(state, LexInputString(Object(), Input().c_str()));
        Check(state, count);
    }
    Report(state, count);
}
BENCHMARK(BM_StringStream)->Unit(benchmark::kMillisecond);

void BM_FileStream(benchmark::State& state)
{
    Count count;
    const std::string& path = InputFile();
    for (auto _ : state) {
        count = Pull(state, LexInputFile(Object(), path.c_str()));
        Check(state, count);
    }
    Report(state, count);
}
BENCHMARK(BM_FileStream)->Unit(benchmark::kMillisecond);

// The character function reads the input through a cursor that each
// iteration rewinds.
size_t cursor = 0;
short NextChar()
{
    const std::string& text = Input();
    return cursor < text.size() ? static_cast<short>(static_cast<unsigned char>(text[cursor++])) : -1;
}

void BM_FunctionStream(benchmark::State& state)
{
    Count count;
    for (auto _ : state) {
        cursor = 0;
        count = Pull(state, LexInputFunction(Object(), NextChar));
        Check(state, count);
    }
    Report(state, count);
}
BENCHMARK(BM_FunctionStream)->Unit(benchmark::kMillisecond);

void BM_PushMode(benchmark::State& state)
{
    const std::string& text = Input();
    Count count;
    for (auto _ : state) {
        count = Count{};
        short stream = LexInputByCall(Object());
        if (stream < 0) {
            state.SkipWithError("cannot open the stream");
            break;
        }
        bool ok = true;
        for (size_t i = 0; i <= text.size() && ok; ++i) {
            // -1 ends the input; each further -1 hands out one held token
            // until the engine answers -1 itself.
            short ch = i < text.size() ? static_cast<short>(static_cast<unsigned char>(text[i])) : -1;
            short t;
            do {
                t = BuildToken(stream, ch);
                if (t > 0) {
                    ++count.tokens;
                    count.bytes += std::strlen(ThisTokenText(stream));
                }
            } while (ch == -1 && t > 0);
            ok = t >= 0 || (ch == -1 && t == -1);
        }
        if (!ok)
            state.SkipWithError("a pushed character matched no token");
        LexCloseStream(stream);
        Check(state, count);
    }
    Report(state, count);
}
BENCHMARK(BM_PushMode)->Unit(benchmark::kMillisecond);

}  // namespace

// Opens `count` string streams (or objects) and closes them again, highest
// handle first on odd runs so that the free slots are found in both orders.
void BM_OpenClose32000(benchmark::State& state)
{
    constexpr int kCount = 32000;
    static short handles[kCount];
    const bool objects = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            handles[i] = objects ? LexSetObject(&BASICObject) : LexInputString(Object(), "A");
            if (handles[i] < 1) {
                state.SkipWithError("open failed");
                return;
            }
        }
        for (int i = 0; i < kCount; ++i) {
            short h = handles[state.iterations() % 2 ? kCount - 1 - i : i];
            if ((objects ? LexFreeObject(h) : LexCloseStream(h)) != 0) {
                state.SkipWithError("close failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
}
BENCHMARK(BM_OpenClose32000)->ArgName("objects")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
