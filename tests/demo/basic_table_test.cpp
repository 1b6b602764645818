// The BASIC table as the build generates it from demo/basic.lex: its sizes,
// the groups of the states whose layout is known, lookups through them, and
// the summary line of the generated header.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "run.h"

#include "KORVAN.H"
#include "BASICdef.h"
#include "BASICtab.h"

namespace {

constexpr std::size_t kElements = sizeof(BASIC_tab) / sizeof(BASIC_tab[0]);
constexpr std::size_t kRows = sizeof(BASICTable) / sizeof(BASICTable[0]);
constexpr int kStates = static_cast<int>(kRows) - 2;

std::vector<short> Group(int state, std::size_t entries)
{
    unsigned start = BASICTable[state].table_item_start;
    std::vector<short> g;
    for (std::size_t i = 0; i < 4 + entries && start + i < kElements; ++i)
        g.push_back(BASIC_tab[start + i]);
    return g;
}

bool ZeroRow(const LEXNODE& n)
{
    return n.token == 0 && n.left_anchor == 0 && n.right_anchor == 0 && n.table_item_start == 0;
}

TEST(BasicTable, SizesAndObject)
{
    EXPECT_EQ(kElements, 1741u);
    ASSERT_EQ(kRows, 114u);
    EXPECT_TRUE(ZeroRow(BASICTable[0]));
    EXPECT_TRUE(ZeroRow(BASICTable[kRows - 1]));
    EXPECT_EQ(BASIC_tab[0], 1);
    EXPECT_EQ(BASIC_tab[kElements - 1], 0);
    EXPECT_EQ(BASICObject.Node, BASICTable);
    EXPECT_EQ(BASICObject.TransitionTable, BASIC_tab);
    EXPECT_EQ(BASICObject.FirstLex, 1);
    EXPECT_EQ(BASICObject.StartToken, 1);
    EXPECT_EQ(BASICObject.CaseSensitive, 0u);
    EXPECT_EQ(TK_BASIC_START_TOKEN, 1);
    EXPECT_EQ(TK_BASIC_MAX_TOKEN, 50);
}

// The groups follow each other from element 1 without gaps up to the closing
// 0, and every state with transitions owns exactly one of them.
TEST(BasicTable, GroupsTileTheArrayOnePerState)
{
    std::set<unsigned> starts;
    std::size_t i = 1;
    while (i + 1 < kElements) {
        starts.insert(static_cast<unsigned>(i));
        ASSERT_GE(BASIC_tab[i], 1) << "group at " << i;
        ASSERT_LE(BASIC_tab[i], 3) << "group at " << i;
        i += 4 + static_cast<std::size_t>(BASIC_tab[i + 3]);
    }
    EXPECT_EQ(i, kElements - 1);
    std::set<unsigned> used;
    for (int s = 1; s <= kStates; ++s) {
        unsigned start = BASICTable[s].table_item_start;
        if (start == 0)
            continue;
        EXPECT_TRUE(starts.count(start)) << "state " << s;
        EXPECT_TRUE(used.insert(start).second) << "state " << s << " shares a group";
    }
    EXPECT_EQ(used, starts);
}

// The left anchor belongs to the include line only; no state is right-anchored.
TEST(BasicTable, Anchors)
{
    for (int s = 1; s <= kStates; ++s) {
        EXPECT_EQ(BASICTable[s].right_anchor, 0u) << "state " << s;
        EXPECT_EQ(BASICTable[s].left_anchor, BASICTable[s].token == INCLUDE ? 1u : 0u)
            << "state " << s;
    }
}

struct KnownGroup {
    int state;
    unsigned position;  // element of the group's type; 0 where it is not known
    std::vector<short> group;  // header and the leading entries
};

TEST(BasicTable, KnownGroups)
{
    const std::vector<KnownGroup> known = {
        {1, 1, {3, 0, 255, 106, 0, 2, 9, 3, 10, 4, 11, 2, 12, 3, 14, 2, 32, 3, 33, 5}},
        {3, 0, {2, 9, 73, 10, 9, 112, 12, 112, 13, 112, 32, 112, 73, 43}},
        {42, 111, {1, 73, 73, 1, 43}},
        {33, 186, {3, 0, 95, 24, 36, 50, 37, 0, 48, 50, 58, 0, 65, 50, 73, 51,
                   74, 50, 84, 52, 85, 50, 91, 0, 95, 50, 96, 0}},
        {89, 0, {3, 0, 69, 8, 48, 89, 58, 0, 69, 91, 70, 0}},
    };
    for (const auto& k : known) {
        if (k.position != 0) {
            EXPECT_EQ(BASICTable[k.state].table_item_start, k.position) << "state " << k.state;
        }
        EXPECT_EQ(Group(k.state, k.group.size() - 4), k.group) << "state " << k.state;
    }
}

TEST(BasicTable, Lookups)
{
    struct Step {
        short state, ch, next;
    };
    const Step steps[] = {
        {1, 9, 3},    {1, 10, 4},  {1, 13, 3},  {1, 20, 2},  {1, 255, 2}, {1, -1, 0},
        {3, 32, 112}, {3, 10, 0},  {3, 74, 0},  {3, 73, 43},
        {42, 73, 43}, {42, 105, 43}, {42, 72, 0},
        {33, 36, 50}, {33, 40, 0}, {33, 73, 51}, {33, 95, 50}, {33, 96, 0}, {33, 20, 0},
        {33, 116, 52},
        {89, 48, 89}, {89, 57, 89}, {89, 69, 91}, {89, 101, 91}, {89, 58, 0}, {89, 70, 0},
    };
    for (const Step& st : steps)
        EXPECT_EQ(LexNextState(&BASICObject, st.state, st.ch), st.next)
            << "state " << st.state << " char " << st.ch;
}

// The header's summary line counts the node rows and the bytes of both
// arrays: two per transition element (without the filler and the closing 0)
// and six per node row.
TEST(BasicTable, SummaryLine)
{
    const std::string text = ReadFile(BASIC_TAB_PATH);
    const std::size_t bytes = 2 * (kElements - 2) + 6 * kRows;
    EXPECT_NE(text.find("/* 114 nodes, " + std::to_string(bytes) + " bytes total table size */\n"),
              std::string::npos);
}

}  // namespace
