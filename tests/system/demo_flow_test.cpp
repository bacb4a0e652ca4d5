// The demo game's flow as a player goes through it, replayed headless from input recordings: the title menu,
// a game, the pause, the end of a game, the name entry typed on the keyboard or picked with a pad, the table
// of ten kept in Data/game.dat, the Controls screen rebinding a key in the player's Actions.cfg, and the
// Settings screen switching vertical sync.
//
// The game runs from the packed tree with a stand-in for the ship's script: it flies nothing, and three
// keys of the test's own bindings end the game (F11), end the level (F12) and score 5000 points (F10), so
// the flow can be walked in seconds. The pad's keys come from SDL's virtual controller read through the
// game's own pad reader.

#include "SystemTest.h"

#include "Input/InputRecording.h"
#include "Input/KeyNames.h"
#include "Input/SdlPads.h"
#include "Sound/WaveReader.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h> // Required for: geteuid()

using namespace systemtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
const char* const kShip = R"lua(
-- Stands in for the ship: F11 ends the game, F12 the level, F10 scores, F9 brings in a boss. With
-- countPasses set (a line put before this script) it writes "player: pass N" after each pass, which tells on
-- which pass a line of main came.
local held = {}
local passes = 0
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local text = GetCurrentParams(globalObject)
        if command == "add_object" then
            held[text] = StringToPointer(text)
        elseif command == "delete_object" then
            if held[text] then Release(held[text]) held[text] = nil end
        elseif command == "release_all" then
            for key, object in pairs(held) do Release(object) held[key] = nil end
        elseif command == "new_game" then
            io.write("player: new game\n")
        elseif command == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            if pressed == "1" then
                if action == "test_over" then SendCommandByName("main", "game_over", "") end
                if action == "test_clear" then SendCommandByName("main", "end_level", "") end
                if action == "test_score" then AddScore(5000) end
                if action == "test_boss" then SendCommandByName("main", "boss_appears", "Warden") end
            end
        end
    end
    Update()
    if countPasses then
        passes = passes + 1
        io.write("player: pass ", passes, "\n")
    end
end
)lua";

constexpr uint8_t kEsc = 0x01, kTwo = 0x03, kBackspace = 0x0E, kE = 0x12, kEnter = 0x1C, kA = 0x1E, kJ = 0x24,
                  kC = 0x2E, kOne = 0x02, kSpace = 0x39, kF9 = 0x43, kF10 = 0x44, kF11 = 0x57, kF12 = 0x58,
                  kDown = 0xD0;
constexpr float kStep = 0.05f;

// Key presses by frame (from 0): each key is down for two frames.
using PPresses = std::vector<std::pair<int, uint8_t>>;

void Hold(const PPresses& presses, int frame, PKeyState& keys)
{
    for (const auto& [at, code] : presses)
        if (frame >= at && frame < at + 2)
            keys[code] = kKeyDown;
}

// A recording of `frames` frames whose key state each frame is what `keysAt` gives.
std::string Recording(int frames, const std::function<void(int, PKeyState&)>& keysAt)
{
    CPInputRecorder recorder("", 1);
    for (int i = 0; i < frames; ++i)
    {
        PKeyState keys{};
        keysAt(i, keys);
        recorder.AddFrame(kStep, true, PMouseState{}, true, keys, false, 0);
    }
    const std::vector<uint8_t> bytes = WriteRecording(recorder.GetRecording());
    return std::string(bytes.begin(), bytes.end());
}

std::string Recording(int frames, const PPresses& presses)
{
    return Recording(frames, [&](int frame, PKeyState& keys) { Hold(presses, frame, keys); });
}

// The lines of main that tell the flow: screens, choices, the end of a game, the table, bindings.
std::vector<std::string> Flow(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        for (const char* start : {"main: screen ", "main: chose ", "main: bound ", "main: game over",
                                  "main: victory", "main: level "})
            if (line.rfind(start, 0) == 0 || line.find(" enters the table ") != std::string::npos)
            {
                lines.push_back(line);
                break;
            }
    return lines;
}

class DemoFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(Binary("content-data/Data"), dir / "Data",
                              std::filesystem::copy_options::recursive);
        WriteFile(dir / "Data/Scripts/player.lua", kShip);
        WriteFile(dir / "Actions.cfg", ReadFile(std::string(KORVANE_SOURCE_DIR) + "/content/Actions.cfg") +
                                           "test_over; ends the game; F11\ntest_clear; ends the level; F12\n"
                                           "test_score; scores; F10\ntest_boss; a boss comes; F9\n");
        WriteFile(dir / "config.cfg", "screenWidth = 640\nscreenHeight = 480\n");
    }

    // Plays the recording and answers what the game wrote.
    PRunResult Play(const std::string& recording, int frames, std::vector<std::string> extra = {})
    {
        WriteFile(dir / "run.rec", recording);
        std::vector<std::string> args = {
            "--data", dir.Path(), "--start",       "--headless", "--fixed-dt",
            "0.05",   "--input",  dir / "run.rec", "--frames",   std::to_string(frames)};
        args.insert(args.end(), extra.begin(), extra.end());
        PRunResult run = RunProgram(Binary("korvane"), args, "", {}, 300);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, Not(HasSubstr("Ошибка"))) << run.err;
        return run;
    }

    CPScratchDir dir;
};

TEST_F(DemoFlowTest, MenuNewGamePauseResumeAndQuitToTheMenu)
{
    const PRunResult run = Play(
        Recording(140, {{20, kSpace}, {50, kEsc}, {70, kSpace}, {90, kEsc}, {100, kDown}, {110, kSpace}}),
        140);
    EXPECT_THAT(Flow(run.out), ElementsAre("main: screen menu", "main: chose new_game",
                                           "main: level 1 (level1.lev) started", "main: screen game",
                                           "main: screen pause", "main: chose resume", "main: screen game",
                                           "main: screen pause", "main: chose to_menu", "main: screen menu"));
    EXPECT_THAT(run.out, HasSubstr("player: new game"));
}

TEST_F(DemoFlowTest, AGameOverAsksForTheNameTypedAndTheTableKeepsIt)
{
    const PRunResult run = Play(Recording(260, {{20, kSpace},
                                                {40, kF10},
                                                {50, kF11},
                                                {115, kEnter},
                                                {140, kA},
                                                {150, kC},
                                                {160, kE},
                                                {170, kOne},
                                                {180, kBackspace},
                                                {190, kTwo},
                                                {200, kEnter},
                                                {230, kSpace}}),
                                260);
    // 5000 points go below 5060 and above 4315 of the table the game starts with: place 7.
    EXPECT_THAT(Flow(run.out),
                ElementsAre("main: screen menu", "main: chose new_game", "main: level 1 (level1.lev) started",
                            "main: screen game", "main: game over with 5000 points", "main: screen over",
                            "main: chose next", "main: screen entry",
                            "main: ACE2 enters the table at 7 with 5000", "main: screen scores",
                            "main: chose back", "main: screen menu"));
    ASSERT_TRUE(FileExists(dir / "Data/game.dat"));
    EXPECT_THAT(ReadFile(dir / "Data/game.dat"), Not(HasSubstr("ACE2"))) << "the file is scrambled";

    // Started again, the game reads the table back: "Continue" is there now, so the table is two down.
    const PRunResult again = Play(Recording(80, {{20, kDown}, {30, kDown}, {40, kSpace}}), 80);
    EXPECT_THAT(Flow(again.out),
                ElementsAre("main: screen menu", "main: chose scores", "main: screen scores"));
    EXPECT_THAT(again.out, HasSubstr(", 7. ACE2 5000, "));
}

TEST_F(DemoFlowTest, TheLastLevelsEndIsAVictoryAndContinueStartsAtTheLastLevelReached)
{
    // Three levels cleared in a row; each clear shows its banner for a while before the next level.
    const PRunResult run = Play(Recording(420, {{20, kSpace},
                                                {40, kF10},
                                                {50, kF12},
                                                {130, kF12},
                                                {210, kF12},
                                                {330, kSpace},
                                                {360, kEnter},
                                                {390, kSpace}}),
                                420);
    EXPECT_THAT(Flow(run.out),
                ElementsAre("main: screen menu", "main: chose new_game", "main: level 1 (level1.lev) started",
                            "main: screen game", "main: level 1 cleared with 5000 points",
                            "main: level 2 (level2.lev) started", "main: screen game",
                            "main: level 2 cleared with 5000 points", "main: level 3 (level3.lev) started",
                            "main: screen game", "main: level 3 cleared with 5000 points",
                            "main: victory with 5000 points", "main: screen over", "main: chose next",
                            "main: screen entry", "main: PILOT enters the table at 7 with 5000",
                            "main: screen scores", "main: chose back", "main: screen menu"));
    // "Continue" (now the second entry) starts the third level.
    const PRunResult again = Play(Recording(60, {{20, kDown}, {30, kSpace}}), 60);
    EXPECT_THAT(Flow(again.out), ElementsAre("main: screen menu", "main: chose continue",
                                             "main: level 3 (level3.lev) started", "main: screen game"));
}

TEST_F(DemoFlowTest, TheSettingsScreenSwitchesVerticalSyncAndConfigKeepsItOnlyWhenOn)
{
    // Settings is the fourth entry without a level reached; vertical sync is its fifth row. Each run switches
    // it once: on, then off again.
    const PPresses presses = {{20, kDown}, {30, kDown}, {40, kDown},  {50, kSpace}, {70, kDown},
                              {80, kDown}, {90, kDown}, {100, kDown}, {110, kSpace}};
    for (const char* state : {"on", "off"})
    {
        SCOPED_TRACE(state);
        const PRunResult run = Play(Recording(130, presses), 130);
        EXPECT_THAT(Flow(run.out), ElementsAre("main: screen menu", "main: chose settings",
                                               "main: screen settings", "main: chose vsync"));
        EXPECT_THAT(run.out, HasSubstr(std::string("main: vertical sync ") + state + "\n"));
        const bool written = ReadFile(dir / "config.cfg").find("vsync = 1\n") != std::string::npos;
        EXPECT_EQ(written, std::string(state) == "on");
    }
}

// Controls is the third entry without a level reached; fire is its fifth row. J is bound to fire (Esc
// cancels nothing: it is pressed after the binding), then J starts a game from the menu and fires in it.
const PPresses kRebindFireToJ = {{20, kDown}, {30, kDown}, {40, kSpace},  {60, kDown}, {70, kDown},
                                 {80, kDown}, {90, kDown}, {100, kSpace}, {110, kJ},   {130, kEsc},
                                 {150, kJ},   {180, kJ},   {190, kSpace}};
// A frame of kRebindFireToJ on the Controls screen after the binding.
constexpr int kControlsAfterBinding = 125;

TEST_F(DemoFlowTest, TheControlsScreenRebindsAKeyThatWorksAtOnce)
{
    const PRunResult run = Play(Recording(220, kRebindFireToJ), 220);
    EXPECT_THAT(Flow(run.out),
                ElementsAre("main: screen menu", "main: chose controls", "main: screen controls",
                            "main: chose bind_fire", "main: bound fire to J", "main: chose back",
                            "main: screen menu", "main: chose new_game", "main: level 1 (level1.lev) started",
                            "main: screen game"));
    // In the game J fires and Space no longer does.
    const std::string game = run.out.substr(run.out.rfind("main: screen game"));
    EXPECT_THAT(game, HasSubstr("main: key action fire 1\nmain: key action fire 0\n"));
    EXPECT_EQ(game.find("key action fire 1"), game.rfind("key action fire 1"));
    // The player's file: the keyboard key replaced in its place, the pad's kept, nothing else changed.
    const std::string actions = ReadFile(dir / "Actions.cfg");
    EXPECT_THAT(actions, HasSubstr("right; fly right; D\nfire; guns; J\nrocket; next weapon; LCtrl\n"));
    EXPECT_THAT(actions, HasSubstr("fire; guns; Pad A\nfire; guns; Pad RT\n"));
    EXPECT_THAT(actions, Not(HasSubstr("Space")));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().extension(), ".tmp");
}

// A game directory the game may read but not write: a binding chosen on the Controls screen can't be saved,
// and the screen says so in place of its hint while the key works for the rest of the run.
TEST_F(DemoFlowTest, AKeyThatCanNotBeSavedWorksForTheRunAndTheControlsScreenSaysWhy)
{
    namespace fs = std::filesystem;
    const std::string recording = Recording(220, kRebindFireToJ);
    const std::string actions = ReadFile(dir / "Actions.cfg");
    const std::string at = "@" + std::to_string(kControlsAfterBinding);
    // The pictures go to a folder of their own that anyone may write.
    CPScratchDir shots;
    fs::permissions(shots.Path(), fs::perms::all);
    fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
    WriteFile(shots / "run.rec", recording);
    // setpriv in front hides the game from the helpers' --echo-scripts: the test reads main's lines itself.
    std::vector<std::string> command = {Binary("korvane"), "--echo-scripts",  "--data",     dir.Path(),
                                        "--start",         "--headless",      "--fixed-dt", "0.05",
                                        "--input",         shots / "run.rec", "--frames",   "220"};
    command.insert(command.end(), {"--screenshot", shots / ("unsaved.png" + at)});
    // Root writes anywhere: the game then runs as nobody, who may read the folder but not write it.
    if (geteuid() == 0)
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const PRunResult run = RunProgram(
        command.front(), std::vector<std::string>(command.begin() + 1, command.end()), "", {"HOME=/"}, 300);
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("main: bound fire to J\nmain: can't save the keys: Permission denied\n"));
    const std::string game = run.out.substr(run.out.rfind("main: screen game"));
    EXPECT_THAT(game, HasSubstr("main: key action fire 1\nmain: key action fire 0\n"));
    EXPECT_EQ(ReadFile(dir / "Actions.cfg"), actions);

    // Then as the player who may write it (the run before wrote nothing: the menu is the same).
    const PRunResult saved = Play(recording, 220, {"--screenshot", dir / ("saved.png" + at)});
    EXPECT_THAT(saved.out, Not(HasSubstr("can't save")));
    EXPECT_EQ(Flow(run.out), Flow(saved.out));

    // The same screen but for its bottom line, where the hint was.
    const PImage withHint = ReadPng(dir / "saved.png");
    const PImage withProblem = ReadPng(shots / "unsaved.png");
    ASSERT_EQ(withHint.width, 640);
    ASSERT_EQ(withProblem.width, withHint.width);
    ASSERT_EQ(withProblem.height, withHint.height);
    const size_t split = size_t(withHint.width) * 4 * 440;
    EXPECT_TRUE(std::equal(withHint.pixels.begin(), withHint.pixels.begin() + long(split),
                           withProblem.pixels.begin()));
    EXPECT_FALSE(std::equal(withHint.pixels.begin() + long(split), withHint.pixels.end(),
                            withProblem.pixels.begin() + long(split)));
}

// The 16-bit mono samples of a wave file; fails the test and answers none when it is no such wave.
std::vector<int16_t> MonoSamples(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    WaveReader wave;
    std::vector<int16_t> samples;
    if (Failed(wave.OpenMemory(bytes.data(), bytes.size())) || wave.GetFormat()->channels != 1 ||
        wave.GetFormat()->bitsPerSample != 16)
    {
        ADD_FAILURE() << path << " is no 16-bit mono wave";
        return samples;
    }
    samples.resize(wave.GetDataSize() / 2);
    uint32_t read = 0;
    EXPECT_TRUE(Succeeded(wave.Read(samples.data(), uint32_t(samples.size() * 2), read))) << path;
    samples.resize(read / 2);
    return samples;
}

// How well `length` samples of `heard` from `at` match a stretch of `piece` that starts between `from` and
// `to` (sample positions): the best normalised correlation, 1 for the same samples at any loudness.
double BestMatch(const std::vector<int16_t>& heard, size_t at, size_t length,
                 const std::vector<int16_t>& piece, size_t from, size_t to)
{
    if (at + length > heard.size())
        return 0.0;
    double heardEnergy = 0.0;
    for (size_t i = 0; i < length; ++i)
        heardEnergy += double(heard[at + i]) * heard[at + i];
    double best = 0.0;
    for (size_t start = from; start <= to && start + length <= piece.size(); ++start)
    {
        double product = 0.0, energy = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            product += double(heard[at + i]) * piece[start + i];
            energy += double(piece[start + i]) * piece[start + i];
        }
        if (heardEnergy > 0.0 && energy > 0.0)
            best = std::max(best, product / std::sqrt(heardEnergy * energy));
    }
    return best;
}

TEST_F(DemoFlowTest, TheTitleTheLevelAndTheBossEachHaveTheirMusic)
{
    // Only the music is heard, as a mono mix at the pieces' own rate: what plays is their samples.
    std::filesystem::copy(Binary("game/Data/Music"), dir / "Data/Music",
                          std::filesystem::copy_options::recursive);
    WriteFile(dir / "config.cfg", "screenWidth = 640\nscreenHeight = 480\nchannels = 1\nfrequency = 22050\n"
                                  "bitrate = 16\nsoundVolume = 0\nmusicVolume = 1\n");
    // A new game at frame 20 (its level starts after a fade of 0.25 s), the boss at frame 60 (3 s).
    const PRunResult run =
        Play(Recording(90, {{20, kSpace}, {60, kF9}}), 90, {"--audio-capture", dir / "music.wav"});
    EXPECT_THAT(run.out, HasSubstr("main: the boss Warden appears\n"));
    const std::vector<int16_t> heard = MonoSamples(dir / "music.wav");
    ASSERT_GE(heard.size(), size_t(4.4 * 22050)) << "90 frames of 0.05 s";

    // Each stretch of a quarter second is looked for in the piece that should play, around where it would be
    // then, and in the first second and a half of the others.
    constexpr size_t kRate = 22050, kLength = kRate / 4;
    struct PStretch
    {
        double at; // seconds into the run
        const char* piece;
        double started; // when the piece began in the run, give or take a quarter second
    };
    const PStretch stretches[] = {{0.5, "title", 0.0}, {2.0, "level1", 1.25}, {3.8, "boss", 3.0}};
    const char* const pieces[] = {"title", "level1", "boss"};
    std::map<std::string, std::vector<int16_t>> music;
    for (const char* piece : pieces)
        music[piece] = MonoSamples(Binary("game/Data/Music/") + piece + ".wav");
    for (const PStretch& stretch : stretches)
        for (const char* piece : pieces)
        {
            SCOPED_TRACE(std::string(piece) + " against the stretch at " + std::to_string(stretch.at) + " s");
            const bool playing = std::string(piece) == stretch.piece;
            const double into = stretch.at - stretch.started;
            const double from = playing ? into - 0.25 : 0.0, to = playing ? into + 0.25 : 1.5;
            const double match = BestMatch(heard, size_t(stretch.at * kRate), kLength, music[piece],
                                           size_t(from * kRate), size_t(to * kRate));
            // The pieces share beats and keys, so another piece can match in part, never as a whole.
            if (playing)
                EXPECT_GT(match, 0.99);
            else
                EXPECT_LT(match, 0.8);
        }
}
// A pad on SDL's virtual controller, read by the game's pad reader into the recording.
class DemoPadTest : public DemoFlowTest
{
protected:
    void SetUp() override
    {
        DemoFlowTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ASSERT_TRUE(pads.Open());
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        pads.Update();
        ASSERT_EQ(pads.GetCount(), 1u);
    }

    void TearDown() override
    {
        if (joystick)
            SDL_JoystickClose(joystick);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    CNSdlPads pads;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(DemoPadTest, TheNameIsPickedLetterByLetterWithAPad)
{
    using B = SDL_GameControllerButton;
    const std::vector<std::pair<int, B>> buttons = {
        {20, SDL_CONTROLLER_BUTTON_A},           {115, SDL_CONTROLLER_BUTTON_A},
        {140, SDL_CONTROLLER_BUTTON_DPAD_UP},    {150, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {160, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, {170, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {180, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, {190, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {200, SDL_CONTROLLER_BUTTON_DPAD_UP},    {210, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {220, SDL_CONTROLLER_BUTTON_DPAD_DOWN},  {230, SDL_CONTROLLER_BUTTON_A}};
    const PPresses keyboard = {{40, kF10}, {50, kF11}};
    const std::string recording = Recording(
        260,
        [&](int frame, PKeyState& keys)
        {
            for (const auto& [at, button] : buttons)
                if (frame == at || frame == at + 2)
                    SDL_JoystickSetVirtualButton(joystick, button, frame == at ? SDL_PRESSED : SDL_RELEASED);
            SDL_GameControllerUpdate();
            pads.Read(keys);
            Hold(keyboard, frame, keys);
        });
    const PRunResult run = Play(recording, 260);
    // Up twice gives B, right moves on, up gives A, then C, and down goes back to B.
    EXPECT_THAT(Flow(run.out),
                ElementsAre("main: screen menu", "main: chose new_game", "main: level 1 (level1.lev) started",
                            "main: screen game", "main: game over with 5000 points", "main: screen over",
                            "main: chose next", "main: screen entry",
                            "main: BAB enters the table at 7 with 5000", "main: screen scores"));
}

// The whole flow with the pad alone, each press made once the game has come to the screen that takes it: a
// new game from the title's menu, a pause and its end, the game lost, the name picked letter by letter, the
// table, and back to the menu, where the stick walks to the table of ten that now holds the name. The
// test's own actions of the stand-in ship (scoring, ending the game) are on pad buttons too.
//
// The pad's moves go into a recording that grows as the test goes. To wait for a line of main, the test
// adds frames with the pad at rest and plays everything so far: the line's pass (the stand-in ship counts
// them) is where the next press comes, and the frames after it are dropped. Played again with more frames,
// the run is the same up to there, so the last run is the whole flow.
class DemoPadFlowTest : public DemoPadTest
{
protected:
    void SetUp() override
    {
        DemoPadTest::SetUp();
        WriteFile(dir / "Data/Scripts/player.lua", std::string("local countPasses = true\n") + kShip);
        WriteFile(dir / "Actions.cfg", ReadFile(std::string(KORVANE_SOURCE_DIR) + "/content/Actions.cfg") +
                                           "test_over; ends the game; Pad Y\ntest_score; scores; Pad X\n");
    }

    // One frame of the pad as the game's pad reader sees it.
    void Frame()
    {
        SDL_GameControllerUpdate();
        PKeyState keys{};
        pads.Read(keys);
        frames.push_back(keys);
    }

    // The button down for two frames, then up for two.
    void Press(SDL_GameControllerButton button)
    {
        for (const Uint8 state : {SDL_PRESSED, SDL_PRESSED, SDL_RELEASED, SDL_RELEASED})
        {
            SDL_JoystickSetVirtualButton(joystick, button, state);
            Frame();
        }
    }

    // The left stick pushed fully along `axis` (negative: up or left) for two frames, then at rest for two.
    void Push(SDL_GameControllerAxis axis, Sint16 value)
    {
        for (const Sint16 position : {value, value, Sint16(0), Sint16(0)})
        {
            SDL_JoystickSetVirtualAxis(joystick, axis, position);
            Frame();
        }
    }

    // Waits until main writes `line` once more than it had so far, within `limit` frames; answers the
    // output of the run up to that line, or fails the test and answers "".
    std::string WaitFor(const std::string& line, int limit = 60)
    {
        const auto count = [&](const std::string& text)
        {
            size_t n = 0;
            for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
                ++n;
            return n;
        };
        const size_t before = frames.size();
        const size_t seen = count(heard);
        for (int i = 0; i < limit; ++i)
            Frame();
        // Each run starts afresh: no table or level kept by the run before.
        std::filesystem::remove(dir / "Data/game.dat");
        const PRunResult run = Play(
            Recording(int(frames.size()), [&](int frame, PKeyState& keys) { keys = frames[size_t(frame)]; }),
            int(frames.size()));
        size_t at = std::string::npos;
        for (size_t n = 0, from = 0; n <= seen; ++n, from = at + 1)
            if ((at = run.out.find(line, from)) == std::string::npos)
                break;
        if (at == std::string::npos)
        {
            ADD_FAILURE() << "no \"" << line << "\" within " << limit << " frames:\n" << run.out;
            return "";
        }
        heard = run.out.substr(0, at + line.size());
        // A margin of two frames after the line's pass: the stand-in's count may lag main's by one.
        const std::string pass = "player: pass ";
        size_t passes = 0;
        for (size_t p = heard.find(pass); p != std::string::npos; p = heard.find(pass, p + 1))
            ++passes;
        frames.resize(std::max(before, passes + 2));
        return heard;
    }

    std::vector<PKeyState> frames;
    std::string heard; // main's output up to the last line waited for
};

TEST_F(DemoPadFlowTest, ThePadAlonePlaysFromTheTitleThroughTheNameEntryBackToTheMenu)
{
    using B = SDL_GameControllerButton;
    ASSERT_NE(WaitFor("main: the menu screen takes input"), "");
    Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_NE(WaitFor("main: the game screen takes input"), "");
    // The pause and its end come without a fade: their keys count at once.
    Press(SDL_CONTROLLER_BUTTON_START);
    Press(SDL_CONTROLLER_BUTTON_START);
    Press(SDL_CONTROLLER_BUTTON_X);
    Press(SDL_CONTROLLER_BUTTON_Y);
    ASSERT_NE(WaitFor("main: the over screen takes input", 80), "");
    Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_NE(WaitFor("main: the entry screen takes input"), "");
    // Up gives A; right, up three times and down once give B.
    for (const B button :
         {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_UP,
          SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
          SDL_CONTROLLER_BUTTON_A})
        Press(button);
    ASSERT_NE(WaitFor("main: the scores screen takes input"), "");
    Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_NE(WaitFor("main: the menu screen takes input"), "");
    // A level was reached: "Continue" can be chosen now, and the table is two down.
    Push(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    Push(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_NE(WaitFor("main: the scores screen takes input"), "");
    Press(SDL_CONTROLLER_BUTTON_B);
    const std::string out = WaitFor("main: the menu screen takes input");

    EXPECT_THAT(Flow(out),
                ElementsAre("main: screen menu", "main: chose new_game", "main: level 1 (level1.lev) started",
                            "main: screen game", "main: screen pause", "main: chose resume",
                            "main: screen game", "main: game over with 5000 points", "main: screen over",
                            "main: chose next", "main: screen entry",
                            "main: AB enters the table at 7 with 5000", "main: screen scores",
                            "main: chose back", "main: screen menu", "main: chose scores",
                            "main: screen scores", "main: chose back", "main: screen menu"));
    EXPECT_THAT(out, HasSubstr(", 7. AB 5000, "));
    EXPECT_THAT(out, HasSubstr("player: new game"));
}
} // namespace
