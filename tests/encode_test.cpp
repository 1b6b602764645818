// The transition encodings and the choice among them, on tables built from
// runs of characters with their target state numbers.
#include <gtest/gtest.h>

#include <vector>

#include "encode.h"

namespace {

struct Run {
    int first, last, target;  // characters first..last lead to state `target`
};

// A 256-entry table of target state numbers as the runs say (0: none).
class Table {
public:
    explicit Table(const std::vector<Run>& runs)
    {
        for (const Run& r : runs)
            for (int c = r.first; c <= r.last; ++c)
                entries_[c] = static_cast<short>(r.target);
    }
    const short* entries() const { return entries_; }

private:
    short entries_[256] = {};
};

struct Group {
    short type, start, end, size;
    std::vector<short> entries;  // empty: not checked
};

Group Best(const Table& t)
{
    Group g;
    short area[256];
    EXPECT_EQ(DetermineBest(t.entries(), &g.type, &g.start, &g.end, &g.size, area), 0);
    g.entries.assign(area, area + (g.size > 0 && g.size <= 256 ? g.size : 0));
    return g;
}

struct Case {
    const char* what;
    std::vector<Run> runs;
    Group expected;
};

// Runs that make a table where neighbouring characters always change target.
std::vector<Run> Alternating(int first, int last)
{
    std::vector<Run> runs;
    for (int c = first; c <= last; ++c)
        runs.push_back({c, c, 1 + c % 2});
    return runs;
}

const std::vector<Case> cases = {
    {"single transition is Normal", {{73, 73, 43}}, {1, 73, 73, 1, {43}}},
    {"white space and one letter is Pairs",
     {{9, 9, 112}, {12, 13, 112}, {32, 32, 112}, {73, 73, 43}},
     {2, 9, 73, 10, {9, 112, 12, 112, 13, 112, 32, 112, 73, 43}}},
    {"identifier-like classes are Ranges ending on a no-transition run",
     {{36, 36, 50}, {48, 57, 50}, {65, 72, 50}, {73, 73, 51}, {74, 83, 50}, {84, 84, 52}, {85, 90, 50}, {95, 95, 50}},
     {3, 0, 95, 24, {36, 50, 37, 0, 48, 50, 58, 0, 65, 50, 73, 51, 74, 50, 84, 52, 85, 50, 91, 0, 95, 50, 96, 0}}},
    {"digits and a letter: Normal and Pairs tie, Ranges is shorter",
     {{48, 57, 89}, {69, 69, 91}},
     {3, 0, 69, 8, {48, 89, 58, 0, 69, 91, 70, 0}}},
    {"every character to one state is one Ranges pair reaching 255", {{0, 255, 7}}, {3, 0, 255, 2, {0, 7}}},
    {"a run reaching 255 needs no closing pair", {{250, 255, 4}}, {3, 0, 255, 2, {250, 4}}},
    {"the same target across a gap gives three pairs",
     {{10, 11, 5}, {14, 15, 5}, {16, 255, 6}},
     {3, 0, 255, 8, {10, 5, 12, 0, 14, 5, 16, 6}}},
    {"Normal and Pairs of equal size keep Normal", {{10, 10, 2}, {13, 13, 3}}, {1, 10, 13, 4, {2, 0, 0, 3}}},
    {"Pairs and Ranges of equal size keep Pairs",
     {{10, 12, 2}, {100, 100, 3}},
     {2, 10, 100, 8, {10, 2, 11, 2, 12, 2, 100, 3}}},
    {"Normal and Ranges of equal size keep Normal", {{10, 13, 2}}, {1, 10, 13, 4, {2, 2, 2, 2}}},
    {"empty table", {}, {1, 0, 0, 0, {}}},
};

TEST(DetermineBest, ChoosesTheShortestEncodingWithTiesToTheEarlier)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group g = Best(Table(c.runs));
        EXPECT_EQ(g.type, c.expected.type);
        EXPECT_EQ(g.start, c.expected.start);
        EXPECT_EQ(g.end, c.expected.end);
        EXPECT_EQ(g.size, c.expected.size);
        EXPECT_EQ(g.entries, c.expected.entries);
    }
}

// Alternating targets over all 256 characters: Pairs and Ranges both overflow
// and stop at 257 entries without writing past the buffer; Normal is chosen.
TEST(DetermineBest, EncodingsThatDoNotFitStopAt257AndAreNeverChosen)
{
    Table t(Alternating(0, 255));
    GeneratePairs(t.entries());
    EXPECT_EQ(thissize, 257);
    EXPECT_EQ(thisend, 127);  // stopped at character 127
    GenerateRanges(t.entries());
    EXPECT_EQ(thissize, 257);
    Group g = Best(t);
    EXPECT_EQ(g.type, 1);
    EXPECT_EQ(g.start, 0);
    EXPECT_EQ(g.end, 255);
    EXPECT_EQ(g.size, 256);
}

// Every character has a transition but Ranges still wins over the 257-entry
// Pairs attempt when targets come in runs.
TEST(DetermineBest, FullTableWithRunsIsRangesFrom0To255)
{
    std::vector<struct Run> runs = Alternating(0, 99);
    runs.push_back({100, 255, 9});
    Group g = Best(Table(runs));
    EXPECT_EQ(g.type, 3);
    EXPECT_EQ(g.start, 0);
    EXPECT_EQ(g.end, 255);
    EXPECT_EQ(g.size, 202);
    GeneratePairs(Table(runs).entries());
    EXPECT_EQ(thissize, 257);
}

// A Ranges group starts at the lowest transition, never with a (c, 0) pair.
TEST(GenerateRanges, StartsAtTheFirstTransition)
{
    GenerateRanges(Table({{100, 100, 3}}).entries());
    EXPECT_EQ(thistype, 3);
    EXPECT_EQ(thisstart, 0);
    EXPECT_EQ(thisend, 100);
    ASSERT_EQ(thissize, 4);
    EXPECT_EQ(thisbuffer[0], 100);
    EXPECT_EQ(thisbuffer[1], 3);
    EXPECT_EQ(thisbuffer[2], 101);
    EXPECT_EQ(thisbuffer[3], 0);
}

}  // namespace
