// The generator and the engine against the reference matcher: thousands of
// random definitions and inputs from a fixed seed, then the small cases that
// earlier disagreements were cut down to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "differential.h"
#include "run.h"
#include "utility.h"

using namespace differential;

namespace {

long EnvNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

}  // namespace

TEST(Differential, RandomDefinitionsAgreeWithTheReference)
{
    const uint64_t seed = static_cast<uint64_t>(EnvNumber("KORVAN_DIFF_SEED", 20261222));
    const long cases = EnvNumber("KORVAN_DIFF_CASES", 3000);
    const long seconds = EnvNumber("KORVAN_DIFF_SECONDS", 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    TempDir dir;
    std::mt19937_64 rng(seed);
    size_t baseline = 0;
    long n = 0;
    for (; seconds > 0 ? std::chrono::steady_clock::now() < until : n < cases; ++n) {
        Case c = RandomCase(rng);
        std::string report = Check(c, dir.path());
        if (!report.empty()) {
            Case small = Shrink(c, dir.path());
            FAIL() << "seed " << seed << ", case " << n << " disagrees.\nSmallest case found:\n"
                   << Show(small) << Check(small, dir.path()) << "\nOriginal case:\n"
                   << Show(c) << report;
        }
        // The engine's blocks all go back once each case has closed its
        // streams and freed its object.
        if (n == 0)
            baseline = MemBlockCount();
        ASSERT_LE(MemBlockCount(), baseline) << "engine blocks kept after case " << n;
    }
    std::printf("seed %llu: %ld cases agree\n", static_cast<unsigned long long>(seed), n);
}
