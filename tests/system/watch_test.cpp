// A modder's loop: the game runs with --watch on loose files, the test saves a file as an editor would, and the
// screenshots (or the sound captured) taken after the change show it, with no restart of the program.
//
// The game runs headless (or in a window of Xvfb) on the real clock. Its "main" spends about 10 ms of processor time in every frame, so a
// frame lasts at least that long: a screenshot asked for at a later pass is taken well after the test's change
// was saved, however fast the machine, and the log's pass numbers prove the order.

#include "SystemTest.h"

#include "tests/Sound/WaveTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace systemtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
namespace fs = std::filesystem;

// Prepended to a "main": every frame costs about 10 ms of processor time.
constexpr char kPacing[] = "do local update = Update\n"
                           "    function Update() local t = os.clock() while os.clock() - t < 0.01 do end "
                           "return update() end\n"
                           "end\n";

struct PColour
{
    int r, g, b;
};

PColour At(const PImage& image, int x, int y)
{
    const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

// The mean colour of a rectangle.
PColour Mean(const PImage& image, int x0, int y0, int x1, int y1)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
        {
            const PColour c = At(image, x, y);
            r += c.r;
            g += c.g;
            b += c.b;
        }
    return n ? PColour{int(r / n), int(g / n), int(b / n)} : PColour{};
}

// Pixels of the rectangle in the light red of the board's errors (255, 144, 144): no star, flame or nebula of the
// demo has green and blue alike at about half its red.
int BoardRedPixels(const PImage& image, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const PColour c = At(image, x, y);
            count += c.r > 200 && c.g > 100 && c.g < 180 && std::abs(c.g - c.b) < 20;
        }
    return count;
}

// The demo unpacked into `dir` as a modder has it: every file loose, no archive; the menu at 640 x 480.
void MakeLooseDemo(const CPScratchDir& dir)
{
    fs::copy(Binary("content-data/Data"), dir / "Data", fs::copy_options::recursive);
    for (const char* folder : {"Sounds", "Music"})
        fs::copy(Binary(std::string("game/Data/") + folder), dir / ("Data/" + std::string(folder)),
                 fs::copy_options::recursive);
    WriteDemoActions(dir.Path());
    WriteFile(dir / "config.cfg", "screenWidth = 640\nscreenHeight = 480\n");
    const std::string main = dir / "Data/Scripts/main.lua";
    WriteFile(main, kPacing + ReadFile(main));
}

// A save as an editor that writes a temporary file and renames it over the old one.
void SaveByRename(const std::string& path, const std::string& bytes)
{
    WriteFile(path + ".part", bytes);
    fs::rename(path + ".part", path);
}

// The pass number of the first log line holding `what` and "(pass N)"; -1 when there is none.
int PassOf(const std::string& log, const std::string& what)
{
    size_t at = log.find(what);
    if (at == std::string::npos)
        return -1;
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::smatch match;
    static const std::regex pass("\\(pass ([0-9]+)\\)");
    return std::regex_search(line, match, pass) ? std::stoi(match[1]) : -1;
}

// The game running with --watch in `dir`, screenshots at the passes given.
struct PWatchedGame
{
    PChild child;
    std::string logPath;

    PWatchedGame(const CPScratchDir& dir, int frames, const std::vector<std::pair<std::string, int>>& shots,
                 std::vector<std::string> extra = {}, const std::string& program = "korvane",
                 const std::vector<std::string>& env = {})
    {
        logPath = dir / "log.txt";
        // Given a display, it plays in a window there.
        std::vector<std::string> args = {"--data", dir.Path(), "--start", env.empty() ? "--headless" : "--windowed",
                                         "--watch", "--seed", "1", "--frames", std::to_string(frames), "--log",
                                         logPath};
        for (const auto& [name, pass] : shots)
        {
            args.push_back("--screenshot");
            args.push_back(dir / (name + "@" + std::to_string(pass)));
        }
        args.insert(args.end(), extra.begin(), extra.end());
        child = Spawn(Binary(program), args, dir.Path(), env);
    }

    std::string Log() const { return ReadFile(logPath); }
    bool WaitForLog(const std::string& what, int seconds = 60) const
    {
        return WaitUntil([&] { return FileExists(logPath) && Log().find(what) != std::string::npos; }, seconds);
    }
};

TEST(Watch, ATextureSavedUnderTheRunningGameShowsInItsNextFrames)
{
    CPScratchDir dir;
    MakeLooseDemo(dir);
    PWatchedGame game(dir, 720, {{"before.png", 150}, {"after.png", 700}});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(dir / "before.png"); }, 120)) << game.Log();

    // The menu's buttons are drawn from ui.tga: saved all magenta, as an editor saving in place does.
    WriteFile(dir / "Data/Textures/ui.tga", EncodeTga(256, 256, std::vector<uint32_t>(256 * 256, 0xffff00ff)));
    ASSERT_TRUE(game.WaitForLog("watch: Data\\Textures\\ui.tga read again")) << game.Log();
    ASSERT_EQ(WaitChild(game.child, 120), 0) << ReadFile(game.child.errPath);
    const std::string log = game.Log();
    const int pass = PassOf(log, "Data\\Textures\\ui.tga read again");
    ASSERT_GT(pass, 150) << log;
    ASSERT_LT(pass, 700) << "the change came too late for the screenshot\n" << log;

    // The "new game" button's own colour, where no glyph reaches.
    const PColour before = At(ReadPng(dir / "before.png"), 196, 164);
    const PColour after = At(ReadPng(dir / "after.png"), 196, 164);
    EXPECT_LT(before.r, 100);
    EXPECT_GT(after.r, 200);
    EXPECT_LT(after.g, 80);
    EXPECT_GT(after.b, 200);
}

TEST(Watch, AScriptErrorShowsOnTheScreenUntilTheScriptIsFixed)
{
    CPScratchDir dir;
    MakeLooseDemo(dir);
    const std::string script = dir / "Data/Scripts/bonus.lua";
    const std::string good = ReadFile(script);
    PWatchedGame game(dir, 900, {{"before.png", 120}, {"broken.png", 450}, {"fixed.png", 880}});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(dir / "before.png"); }, 120)) << game.Log();

    SaveByRename(script, "-- a slip of the editor\nlocal x = = 1\n");
    ASSERT_TRUE(game.WaitForLog("bonus.lua:2:")) << game.Log();
    ASSERT_TRUE(WaitUntil([&] { return FileExists(dir / "broken.png"); }, 120)) << game.Log();
    SaveByRename(script, good);
    ASSERT_TRUE(game.WaitForLog("watch: Data\\Scripts\\bonus.lua read again")) << game.Log();
    ASSERT_EQ(WaitChild(game.child, 120), 0) << ReadFile(game.child.errPath);
    const std::string log = game.Log();
    const int fixedPass = PassOf(log, "Data\\Scripts\\bonus.lua read again");
    ASSERT_GT(fixedPass, 450) << log;
    ASSERT_LT(fixedPass, 880) << "the fix came too late for the screenshot\n" << log;
    EXPECT_THAT(log, HasSubstr("the level restarted where it stood"));

    // The board stands at the top left, over the scene: its first line, the error, while the error lasts.
    const int beforeText = BoardRedPixels(ReadPng(dir / "before.png"), 0, 0, 280, 18);
    const int brokenText = BoardRedPixels(ReadPng(dir / "broken.png"), 0, 0, 280, 18);
    const int fixedText = BoardRedPixels(ReadPng(dir / "fixed.png"), 0, 0, 280, 18);
    EXPECT_LT(beforeText, 10);
    EXPECT_GT(brokenText, 200);
    EXPECT_LT(fixedText, 10);
}

TEST(Watch, ALevelSavedUnderTheRunningGameRestartsItWhereItStood)
{
    CPScratchDir dir;
    MakeLooseDemo(dir);
    PWatchedGame game(dir, 720, {{"before.png", 300}, {"after.png", 700}});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(dir / "before.png"); }, 120)) << game.Log();

    // The title plays the first level; the second has another nebula.
    SaveByRename(dir / "Data/Levels/level1.lev", ReadFile(dir / "Data/Levels/level2.lev"));
    ASSERT_TRUE(game.WaitForLog("the level restarted where it stood")) << game.Log();
    ASSERT_EQ(WaitChild(game.child, 120), 0) << ReadFile(game.child.errPath);
    const std::string log = game.Log();
    const int pass = PassOf(log, "the level restarted where it stood");
    ASSERT_GT(pass, 300) << log;
    ASSERT_LT(pass, 700) << "the change came too late for the screenshot\n" << log;
    EXPECT_THAT(log, Not(HasSubstr("the level can't restart")));

    // The left margin, outside the menu: the background's colour changed with the level.
    const PColour before = Mean(ReadPng(dir / "before.png"), 0, 60, 120, 460);
    const PColour after = Mean(ReadPng(dir / "after.png"), 0, 60, 120, 460);
    EXPECT_GT(std::abs(before.r - after.r) + std::abs(before.g - after.g) + std::abs(before.b - after.b), 12)
        << before.r << "," << before.g << "," << before.b << " -> " << after.r << "," << after.g << "," << after.b;
}

// The energy of `frequency` in samples [from, to) of one channel of 16-bit interleaved audio.
double ToneEnergy(const std::vector<int16_t>& samples, int channels, int rate, size_t from, size_t to,
                  double frequency)
{
    const double w = 2.0 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double s = samples[i * channels] / 32768.0 + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / double(std::max<size_t>(1, to - from));
}

TEST(Watch, ASoundSavedUnderTheRunningGameIsHeardTheNextTimeItPlays)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data/Scripts");
    MakeDirs(dir / "Data/Sounds");
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system\n");
    // A tone every 0.2 s of play.
    WriteFile(dir / "Data/Scripts/main.lua", std::string(kPacing) +
                                                 "local t = 1\n"
                                                 "while true do\n"
                                                 "    t = t + GetDeltaTime()\n"
                                                 "    if t > 0.2 then t = 0 PlaySpecialSound('tone') end\n"
                                                 "    Update()\n"
                                                 "end\n");
    const auto wave = [](double frequency)
    {
        const std::vector<uint8_t> bytes = MakeToneWave(0.15, frequency);
        return std::string(bytes.begin(), bytes.end());
    };
    WriteFile(dir / "Data/Sounds/tone.wav", wave(440.0));
    WriteFile(dir / "Data/Sounds/Sounds.dat", "tone;tone.wav;2d\n");
    WriteFile(dir / "config.cfg", "channels = 1\nfrequency = 22050\nbitrate = 16\nsoundVolume = 1\n");
    WriteDemoActions(dir.Path());

    PWatchedGame game(dir, 600, {}, {"--audio-capture", dir / "heard.wav"});
    ASSERT_TRUE(game.WaitForLog("watch: the loose files", 120)) << game.Log();
    // The first seconds play the old tone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    SaveByRename(dir / "Data/Sounds/tone.wav", wave(1000.0));
    ASSERT_TRUE(game.WaitForLog("watch: Data\\Sounds\\tone.wav read again")) << game.Log();
    ASSERT_EQ(WaitChild(game.child, 120), 0) << ReadFile(game.child.errPath);

    // The capture: 16-bit mono; the header is a plain 44-byte one.
    const std::string heard = ReadFile(dir / "heard.wav");
    ASSERT_GT(heard.size(), 44u);
    std::vector<int16_t> samples((heard.size() - 44) / 2);
    std::memcpy(samples.data(), heard.data() + 44, samples.size() * 2);
    // The capture runs on the game's clock: its first second was played before the save (made 1.5 s after the
    // first frame), its last second long after (600 frames take 6 s at least).
    const size_t second = 22050;
    ASSERT_GT(samples.size(), 4 * second);
    const double early440 = ToneEnergy(samples, 1, 22050, 0, second, 440.0);
    const double early1000 = ToneEnergy(samples, 1, 22050, 0, second, 1000.0);
    const double late440 = ToneEnergy(samples, 1, 22050, samples.size() - second, samples.size(), 440.0);
    const double late1000 = ToneEnergy(samples, 1, 22050, samples.size() - second, samples.size(), 1000.0);
    EXPECT_GT(early440, 10 * early1000);
    EXPECT_GT(late1000, 10 * late440);
}

// The player's key F8 hides the errors shown, in a real window: the script broken from the start is on the board
// until then, and the game goes on under it.
TEST(Watch, F8HidesTheErrorsOnTheScreen)
{
    CPXServer x;
    ASSERT_TRUE(x.Ready()) << "Xvfb did not start";
    CPScratchDir dir;
    MakeLooseDemo(dir);
    WriteFile(dir / "Data/Scripts/bonus.lua", "-- a slip of the editor\nlocal x = = 1\n");
    PWatchedGame game(dir, 900, {{"shown.png", 150}, {"hidden.png", 880}}, {}, "korvane",
                      {x.DisplayAssignment()});
    std::string window;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::istringstream ids(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
            ids >> window;
            return !window.empty();
        },
        60));
    x.XDo({"mousemove", "--window", window, "100", "100"});
    x.XDo({"windowfocus", "--sync", window});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(dir / "shown.png"); }, 120)) << game.Log();
    x.XDo({"windowfocus", "--sync", window});
    x.XDo({"key", "F8"});
    ASSERT_EQ(WaitChild(game.child, 120), 0) << ReadFile(game.child.errPath);

    EXPECT_GT(BoardRedPixels(ReadPng(dir / "shown.png"), 0, 0, 280, 18), 200);
    EXPECT_LT(BoardRedPixels(ReadPng(dir / "hidden.png"), 0, 0, 280, 18), 10);
    EXPECT_THAT(game.Log(), HasSubstr("bonus.lua")) << "the log keeps the error";
}

// Files that go away, folders renamed, a checkout's worth of files at once and a file saved again and again
// while the game reads it: the sanitized game keeps running and ends cleanly, and says what it can't watch.
TEST(Watch, BadChangesUnderTheSanitizedGameNeitherCrashNorLeak)
{
    CPScratchDir dir;
    MakeLooseDemo(dir);
    PWatchedGame game(dir, 900, {}, {}, "korvane_san");
    ASSERT_TRUE(game.WaitForLog("watch: the loose files", 180)) << game.Log();

    fs::remove(dir / "Data/Textures/crystal.tga");
    fs::rename(dir / "Data/Animations", dir / "Animations.away");
    MakeDirs(dir / "Data/Checkout");
    for (int i = 0; i < 3000; ++i)
        WriteFile(dir / ("Data/Checkout/file" + std::to_string(i) + ".txt"), std::to_string(i));
    const std::string ui = ReadFile(dir / "Data/Textures/ui.tga");
    for (int i = 0; i < 40; ++i)
        WriteFile(dir / "Data/Textures/ui.tga", i % 2 ? ui : ui.substr(0, ui.size() / 2));
    WriteFile(dir / "Data/Textures/ui.tga", ui);
    ASSERT_TRUE(game.WaitForLog("watch: Data\\Textures\\ui.tga read again", 180)) << game.Log();

    const int status = WaitChild(game.child, 400);
    const std::string err = ReadFile(game.child.errPath);
    ASSERT_EQ(status, 0) << err;
    EXPECT_THAT(err, Not(HasSubstr("Sanitizer")));
    EXPECT_THAT(err, Not(HasSubstr("runtime error")));
    const std::string log = game.Log();
    EXPECT_THAT(log, HasSubstr("Data\\Textures\\crystal.tga was deleted: the version loaded stays in use"));
    EXPECT_THAT(log, HasSubstr("Data\\Animations is no longer watched"));
}
} // namespace
