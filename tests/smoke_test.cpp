#include <gtest/gtest.h>

#include "run.h"

// The generator program exists and can be run the way a user runs it.
TEST(Smoke, ScanforgeRuns)
{
    RunResult r = RunProgram(SCANFORGE_PATH, {});
    EXPECT_GE(r.status, 0);
}
