/*
 * Tests the command-line parser through a helper that adds a program name in front of the options.
 * One test checks that each accepted option lands in its PCommandLine field. The other checks that
 * each malformed or conflicting set of arguments is refused with a nonempty error message. The
 * first test reuses one options object across three parses.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
bool Parse(std::vector<const char*> args, PCommandLine& options, std::string& error)
{
    // argv[0] is the program name, so the helper supplies one and the tests list only the options
    // themselves.
    args.insert(args.begin(), "korvane");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CommandLine, ReadsEveryOption)
{
    PCommandLine o;
    std::string error;
    ASSERT_TRUE(Parse({"--data",   "game",         "--start",   "--headless",   "--windowed", "--frames",
                       "3",        "--fixed-dt",   "0.02",      "--seed",       "42",         "--log",
                       "-",        "--screenshot", "a@b.png@7", "--screenshot", "c.png@0",    "--input",
                       "keys.txt", "--verify",     "--record",  "out.rec"},
                      o, error))
        << error;
    EXPECT_EQ(o.dataDir, "game");
    EXPECT_TRUE(o.start && o.headless && o.windowed);
    EXPECT_EQ(o.frames, 3);
    EXPECT_FLOAT_EQ(o.fixedDelta, 0.02f);
    EXPECT_TRUE(o.hasSeed);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.logPath, "-");
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].path, "a@b.png");
    EXPECT_EQ(o.screenshots[0].pass, 7);
    EXPECT_EQ(o.inputPath, "keys.txt");
    EXPECT_TRUE(o.verify);
    EXPECT_EQ(o.recordPath, "out.rec");
    EXPECT_FALSE(o.loop);
    // --loop is accepted here because --input comes with it; alone it is one of the refused cases
    // below.
    ASSERT_TRUE(Parse({"--input", "keys.txt", "--loop"}, o, error)) << error;
    EXPECT_TRUE(o.loop);
    EXPECT_FALSE(o.watch);
    ASSERT_TRUE(Parse({"--watch", "--data", "mod"}, o, error)) << error;
    EXPECT_TRUE(o.watch);
}

TEST(CommandLine, RefusesMistakesWithAReason)
{
    // Each entry is either a malformed value or a combination of options the parser refuses
    // outright.
    const std::vector<std::vector<const char*>> bad = {
        {"--frames"},
        {"--frames", "-1"},
        {"--frames", "3x"},
        {"--fixed-dt", "0"},
        {"--fixed-dt", "nan"},
        {"--seed", "-5"},
        {"--screenshot", "a.png"},
        {"--screenshot", "@3"},
        {"--start", "--exit"},
        {"--bogus"},
        {"start"},
        {"--verify"},
        {"--record"},
        {"--loop"},
        {"--input", "a.rec", "--loop", "--verify"},
        {"--watch", "--record", "out.rec"}, // a recording must replay the same data
        {"--fixed-dt", "1e-50"}, // positive, but a float step of 0, which would mean the real clock
    };
    for (const auto& args : bad)
    {
        PCommandLine o;
        std::string error;
        // The first argument is printed so a failing case can be told apart from the others.
        EXPECT_FALSE(Parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}
} // namespace
