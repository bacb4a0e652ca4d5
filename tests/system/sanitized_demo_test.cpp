// The demo played through one whole level and into the next start by the game built on the sanitized engine:
// a memory or undefined-behaviour fault anywhere in the running game (scripts, level, renderer together)
// ends the run with the sanitizer's report.

#include "SystemTest.h"

using namespace systemtest;

namespace
{
TEST(SanitizedGame, PlaysTheDemoLevelThroughItsEndAndRestart)
{
    CPScratchDir dir;
    // The level scrolls for 90 s and ends when its boss goes down, a little later; 700 frames of 0.2 s take
    // it past its end and into the next start. Leak checking is on: a leak of ours fails the run with the
    // leak report.
    const PRunResult run = RunProgram(Binary("korvane_san"),
                                      {"--data", Binary("game"), "--start", "--headless", "--fixed-dt", "0.2",
                                       "--seed", "3", "--frames", "700", "--log", dir / "log.txt"},
                                      "", {}, 550);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("it starts again"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("700 frames"), std::string::npos) << run.out;
}
} // namespace
