// The demo's first level played by hand, from the title's menu to the boss going down, kept as an input
// recording (tests/data/level1_playthrough.rec, made in a window with --fixed-dt 0.016666). Replayed without
// a display it must follow the recorded run frame for frame (--verify), clear the level with the recorded
// score, start the second level, and draw the same pictures as when it was kept (tests/data/level1_*.png).
// How the files were made and how to make them again: tests/data/README.md.

#include "app/Progress.h"
#include "Input/InputRecording.h"
#include "tests/system/SystemTest.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>

using namespace systemtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
const std::string kData = std::string(KORVANE_SOURCE_DIR) + "/tests/data/";
const char kRecording[] = "level1_playthrough.rec";
const char kFixedDt[] = "0.016666";
const char kSeed[] = "1";
// The score shown when the level was cleared in the recorded run.
const int kScore = 8140;
// The pictures compared: a frame amid the level's formations and one while the boss fights.
struct PShot
{
    const char* reference;
    int frame;
};
const PShot kShots[] = {{"level1_mid.png", 3000}, {"level1_boss.png", 5546}};

// Pixels that differ between two images of the same size, and the largest difference of one channel.
struct PImageDiff
{
    int64_t pixels = 0;
    int channel = 0;
};

PImageDiff Compare(const PImage& a, const PImage& b)
{
    PImageDiff diff;
    const size_t count = std::min(a.pixels.size(), b.pixels.size()) / 4;
    for (size_t i = 0; i < count; ++i)
    {
        int largest = 0;
        for (size_t c = 0; c < 4; ++c)
            largest = std::max(largest, std::abs(int(a.pixels[i * 4 + c]) - int(b.pixels[i * 4 + c])));
        if (largest > 0)
            ++diff.pixels;
        diff.channel = std::max(diff.channel, largest);
    }
    return diff;
}

TEST(Playthrough, TheFirstLevelPlayedByHandReplaysToItsEndWithTheSameScoreAndPictures)
{
    PRecording recording;
    std::string error;
    ASSERT_TRUE(LoadRecording(kData + kRecording, recording, error)) << error;
    ASSERT_FALSE(recording.frames.empty());

    CPScratchDir dir;
    WriteFile(dir / "korvane.dat", ReadFile(Binary("game/korvane.dat")));
    WriteDemoActions(dir.Path());
    // No config.cfg: the replay draws at the default screen size, as the recorded window did.
    std::vector<std::string> args = {"--data",     dir.Path(), "--headless",
                                     "--fixed-dt", kFixedDt,   "--seed",
                                     kSeed,        "--input",  kData + kRecording,
                                     "--verify",   "--frames", std::to_string(recording.frames.size())};
    for (const PShot& shot : kShots)
        args.insert(args.end(), {"--screenshot", dir / shot.reference + "@" + std::to_string(shot.frame)});
    const PRunResult run = RunProgram(Binary("korvane"), args, "", {}, 1800);
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_THAT(run.out, HasSubstr("main: chose new_game\n"));
    EXPECT_THAT(run.out, HasSubstr("main: the boss Warden appears\n"));
    EXPECT_THAT(run.out, HasSubstr("main: the boss is down\n"));
    EXPECT_THAT(run.out, HasSubstr("main: level 1 cleared with " + std::to_string(kScore) + " points\n"));
    EXPECT_THAT(run.out, HasSubstr("main: level 2 ("));
    EXPECT_THAT(run.out, Not(HasSubstr("game over")));

    for (const PShot& shot : kShots)
    {
        SCOPED_TRACE(shot.reference);
        const PImage replayed = ReadPng(dir / shot.reference);
        const PImage reference = ReadPng(kData + shot.reference);
        ASSERT_EQ(replayed.width, reference.width);
        ASSERT_EQ(replayed.height, reference.height);
        const PImageDiff diff = Compare(replayed, reference);
        EXPECT_EQ(diff.pixels, 0) << "largest channel difference " << diff.channel;
    }
}

// A later level played to its end by a machine pilot from the title's "Continue" (tests/data/README.md: the
// pilot's input, made by tests/system/tools/pilot.cpp, replayed once with --record to give the kept
// recording). The replay must follow the recorded run (--verify) through the boss to the level's end and what
// follows it: the next level, or the victory after the last.

// The pilot flies frames of 0.05 s: a level in a few thousand frames.
const char kPilotDt[] = "0.05";

struct PLevelRun
{
    int level;
    const char* recording;
    const char* boss;
    int score;        // the score when the level was cleared in the recorded run
    const char* next; // what follows the cleared level
};

class LevelPlaythrough : public ::testing::TestWithParam<PLevelRun>
{
};

TEST_P(LevelPlaythrough, ContinuedAtTheLevelItReplaysToTheBossAndTheEnd)
{
    const PLevelRun& level = GetParam();
    PRecording recording;
    std::string error;
    ASSERT_TRUE(LoadRecording(kData + level.recording, recording, error)) << error;

    CPScratchDir dir;
    WriteFile(dir / "korvane.dat", ReadFile(Binary("game/korvane.dat")));
    WriteDemoActions(dir.Path());
    {
        // "Continue" starts at the last level reached.
        MakeDirs(dir / "Data");
        CPGameProgress progress;
        progress.SetSavePath(dir / "Data/game.dat");
        progress.SetLastLevel(level.level);
        ASSERT_TRUE(FileExists(dir / "Data/game.dat"));
    }
    const PRunResult run =
        RunProgram(Binary("korvane"),
                   {"--data", dir.Path(), "--headless", "--fixed-dt", kPilotDt, "--seed", kSeed, "--input",
                    kData + level.recording, "--verify", "--frames", std::to_string(recording.frames.size())},
                   "", {}, 1800);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string n = std::to_string(level.level);
    EXPECT_THAT(run.out, HasSubstr("main: chose continue\n"));
    EXPECT_THAT(run.out, HasSubstr("main: level " + n + " (level" + n + ".lev) started\n"));
    EXPECT_THAT(run.out, HasSubstr("main: the boss " + std::string(level.boss) + " appears\n"));
    EXPECT_THAT(run.out, HasSubstr("main: the boss is down\n"));
    EXPECT_THAT(run.out,
                HasSubstr("main: level " + n + " cleared with " + std::to_string(level.score) + " points\n"));
    EXPECT_THAT(run.out, HasSubstr(level.next));
    EXPECT_THAT(run.out, Not(HasSubstr("game over")));
}

INSTANTIATE_TEST_SUITE_P(
    Demo, LevelPlaythrough,
    ::testing::Values(PLevelRun{2, "level2_playthrough.rec", "Hydra", 12190, "main: level 3 ("},
                      PLevelRun{3, "level3_playthrough.rec", "Dreadnought", 23050, "main: victory with "}),
    [](const ::testing::TestParamInfo<PLevelRun>& info)
    { return "Level" + std::to_string(info.param.level); });
} // namespace
