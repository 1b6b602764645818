// The generator and the engine against the reference matcher: thousands of
// random definitions and inputs from a fixed seed, then the small cases that
// earlier disagreements were cut down to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "KORVAN.H"
#include "differential.h"
#include "run.h"
#include "utility.h"
using namespace korvan;

using namespace differential;

namespace {

// Each case forks a child for the generator run, which costs far more under
// AddressSanitizer (its shadow memory); the sanitizer build runs fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultCases = 500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kDefaultCases = 500;
#else
constexpr long kDefaultCases = 3000;
#endif
#else
constexpr long kDefaultCases = 3000;
#endif

long EnvNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

}  // namespace

TEST(Differential, RandomDefinitionsAgreeWithTheReference)
{
    const uint64_t seed = static_cast<uint64_t>(EnvNumber("KORVAN_DIFF_SEED", 20261222));
    const long cases = EnvNumber("KORVAN_DIFF_CASES", kDefaultCases);
    const long seconds = EnvNumber("KORVAN_DIFF_SECONDS", 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    TempDir dir;
    std::mt19937_64 rng(seed);
    // The engine's lasting blocks (slot tables, the line-information
    // record's text) exist before the first case.
    LEXNODE nodes[3] = {};
    short transitions[2] = {1, 0};
    LEXOBJECT empty{nodes, transitions, 1, 1, 0};
    short h = LexSetObject(&empty);
    short s = LexInputString(h, "x");
    ASSERT_NE(LexLineInfo(s), nullptr);
    LexCloseStream(s);
    LexFreeObject(h);
    const size_t baseline = MemBlockCount();
    long n = 0, too_large = 0;
    for (; seconds > 0 ? std::chrono::steady_clock::now() < until : n < cases; ++n) {
        Case c = RandomCase(rng);
        std::string report = Check(c, dir.path());
        if (report == kTooLarge) {
            ++too_large;
            continue;
        }
        if (!report.empty()) {
            Case small = Shrink(c, dir.path());
            FAIL() << "seed " << seed << ", case " << n << " disagrees.\nSmallest case found:\n"
                   << Show(small) << Check(small, dir.path()) << "\nOriginal case:\n"
                   << Show(c) << report;
        }
        // Closed streams may keep buffers in their free slots for reuse, so a
        // few blocks more than at the start are allowed; a block lost by
        // every case, or by one case in a hundred, passes that margin long
        // before the last case.
        ASSERT_LE(MemBlockCount(), baseline + 16) << "engine blocks kept after case " << n;
    }
    // Tables refused as too large test nothing; they must stay rare.
    EXPECT_LT(too_large * 50, n) << too_large << " of " << n << " tables too large";
    std::printf("seed %llu: %ld cases agree, %ld tables too large\n",
                static_cast<unsigned long long>(seed), n - too_large, too_large);
}
