// The transition lookup on a hand-laid compiled table holding one group of
// each encoding, a state without transitions and a group of unknown type.
#include <gtest/gtest.h>

#include "KORVAN.H"
#include "raised.h"
#include "utility.h"
using namespace korvan;

namespace {

// clang-format off
short transitions[] = {
    1,
    // state 1 at 1: Ranges, the last run without transitions
    3, 0, 95, 24,
    36, 50, 37, 0, 48, 50, 58, 0, 65, 50, 73, 51, 74, 50, 84, 52, 85, 50, 91, 0, 95, 50, 96, 0,
    // state 2 at 29: Pairs
    2, 9, 73, 10,
    9, 112, 12, 112, 13, 112, 32, 112, 73, 43,
    // state 3 at 43: Normal
    1, 73, 73, 1,
    43,
    // state 5 at 48: Ranges over the whole character range
    3, 0, 255, 6,
    0, 2, 9, 3, 14, 2,
    // state 6 at 58: a group of unknown type
    7, 0, 255, 0,
    0,
};
// clang-format on

LEXNODE nodes[] = {
    {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 29}, {0, 0, 0, 43}, {5, 1, 0, 0}, {0, 0, 0, 48}, {0, 0, 0, 58}, {0, 0, 0, 0},
};

LEXOBJECT Object(bool caseSensitive) { return {nodes, transitions, 1, 1, caseSensitive ? 1u : 0u}; }

struct Lookup {
    short state, ch, expected;
};

TEST(LexNextState, FollowsEachEncoding)
{
    const Lookup cases[] = {
        // Ranges: inside runs, in a no-transition run, below the first pair, above end
        {1, 36, 50}, {1, 40, 0}, {1, 73, 51}, {1, 84, 52}, {1, 95, 50}, {1, 96, 0}, {1, 20, 0}, {1, 255, 0},
        // Pairs: listed characters, unlisted inside start..end, outside
        {2, 9, 112}, {2, 32, 112}, {2, 73, 43}, {2, 10, 0}, {2, 74, 0}, {2, 8, 0},
        // Normal: the one character, and its neighbours
        {3, 73, 43}, {3, 72, 0}, {3, 74, 0},
        // no transitions at all
        {4, 65, 0}, {4, 0, 0},
        // runs that begin at 0 and reach 255
        {5, 0, 2}, {5, 9, 3}, {5, 13, 3}, {5, 14, 2}, {5, 255, 2},
        // row 0 is never a state
        {0, 65, 0},
    };
    LEXOBJECT object = Object(true);
    for (const Lookup& l : cases) {
        SCOPED_TRACE(testing::Message() << "state " << l.state << " char " << l.ch);
        EXPECT_EQ(LexNextState(&object, l.state, l.ch), l.expected);
    }
}

TEST(LexNextState, EndOfInputHasNoTransitionFromAnyState)
{
    LEXOBJECT object = Object(false);
    for (short s = 0; s <= 6; ++s)
        EXPECT_EQ(LexNextState(&object, s, -1), 0) << "state " << s;
}

TEST(LexNextState, CaseInsensitiveTablesUpperCaseTheInput)
{
    LEXOBJECT folding = Object(false);
    LEXOBJECT exact = Object(true);
    EXPECT_EQ(LexNextState(&folding, 3, 'i'), 43);
    EXPECT_EQ(LexNextState(&exact, 3, 'i'), 0);
    // Only letters fold: '{' (123) stays itself and lies above the Pairs end.
    EXPECT_EQ(LexNextState(&folding, 2, '{'), 0);
    // Folding comes before the group is read, whatever its type.
    EXPECT_EQ(LexNextState(&folding, 1, 'i'), 51);
}

// A hand-built table with a group the lookup does not know: no transition,
// and the reason in lexerror; the program goes on.
TEST(LexNextState, UnknownGroupTypeGivesNoTransitionAndCode4)
{
    LEXOBJECT object = Object(true);
    lexerror = 0;
    EXPECT_EQ(LexNextState(&object, 6, 'A'), 0);
    EXPECT_EQ(lexerror, 4);
    EXPECT_EQ(ErrorDepth(), 0);
}

}  // namespace
