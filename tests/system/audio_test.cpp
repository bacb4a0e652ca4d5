// What the player hears, through --audio-capture: scripts play effects and music in a game directory of their
// own, and the captured mix is read back as a WAV file.

#include "SystemTest.h"

#include "Input/InputRecording.h"
#include "Sound/WaveReader.h"
#include "tests/Sound/WaveTestSupport.h"

#include <gmock/gmock.h>
#include <sndfile.h>

#include <filesystem>

#include <cmath>
#include <set>

using namespace systemtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
constexpr char kConfig[] =
    "channels = 2\nfrequency = 44100\nbitrate = 16\nsoundVolume = 1\nmusicVolume = 1\n";

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A game directory whose "main" runs `script` (Update() hands a frame back), with a 3D and a 2D tone.
void MakeGame(const CPScratchDir& dir, const std::string& script)
{
    MakeDirs(dir / "Data/Scripts");
    MakeDirs(dir / "Data/Sounds");
    MakeDirs(dir / "Data/Music");
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\n");
    WriteFile(dir / "Data/Scripts/main.lua", script + "\nwhile true do Update() end\n");
    WriteFile(dir / "Data/Sounds/tone.wav", Text(MakeToneWave(0.3)));
    WriteFile(dir / "Data/Sounds/Sounds.dat", "tone3d;tone.wav;3d\ntone2d;tone.wav\n");
    WriteFile(dir / "Data/Music/tune.wav", Text(MakeToneWave(0.4, 220.0)));
    WriteFile(dir / "config.cfg", kConfig);
    WriteDemoActions(dir.Path());
}

// Runs the game for `frames` passes of 0.02 s and answers the capture.
std::vector<uint8_t> Capture(const CPScratchDir& dir, int frames, const std::string& log = "-")
{
    const PRunResult run =
        RunProgram(Binary("korvane"),
                   {"--data", dir.Path(), "--headless", "--fixed-dt", "0.02", "--seed", "1", "--frames",
                    std::to_string(frames), "--log", log, "--audio-capture", dir / "out.wav"},
                   "", {}, 300);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("DXError")));
    return Bytes(ReadFile(dir / "out.wav"));
}

// Plays a frame-counted programme of sounds.
constexpr char kEffects[] = R"lua(
local function Wait(frames) for i = 1, frames do Update() end end
PlaySpecialSound3D("tone3d", -8, 0, 0)
Wait(25)
PlaySpecialSound("tone2d")
Wait(25)
SetSoundVolume(0)
PlaySpecialSound("tone2d")
Wait(25)
SetSoundVolume(1)
PlaySpecialSound("tone2d")
Wait(5)
PlaySpecialSound("tone2d")
PlaySpecialSound("nothing")
)lua";

TEST(Audio, EffectsAreHeardWhereTheyAreAtTheirVolumeAndRestartWhenPlayedAgain)
{
    CPScratchDir dir;
    MakeGame(dir, kEffects);
    const std::vector<uint8_t> wave = Capture(dir, 110);
    ASSERT_EQ(wave.size(), 44u + 110u * 882u * 4u);
    // To the player's left: louder on the left.
    EXPECT_GT(CaptureRms(wave, 0, 0.05, 0.25), 1.4 * CaptureRms(wave, 1, 0.05, 0.25));
    // A plain sound is in the middle.
    const double plain = CaptureRms(wave, 0, 0.55, 0.75);
    EXPECT_GT(plain, 0.1);
    EXPECT_NEAR(CaptureRms(wave, 1, 0.55, 0.75), plain, 0.01);
    // Volume 0.
    EXPECT_LT(CaptureRms(wave, 0, 1.05, 1.25), 0.001);
    // Played again 0.1 s after its start (a whole number of its cycles): one tone from there, not two
    // adding up, and it ends 0.3 s after the restart.
    EXPECT_NEAR(CaptureRms(wave, 0, 1.65, 1.85), plain, 0.1 * plain);
    EXPECT_LT(CaptureRms(wave, 0, 1.95, 2.15), 0.001);
}

constexpr char kMusic[] = R"lua(
local function Wait(frames) for i = 1, frames do Update() end end
PlayMusic("TUNE.WAV")
Wait(60)
SetMusicVolume(0.5)
SetSoundVolume(0.25)
)lua";

TEST(Audio, MusicLoopsAndItsVolumeFollowsTheLawAndIsKept)
{
    CPScratchDir dir;
    MakeGame(dir, kMusic);
    const std::vector<uint8_t> wave = Capture(dir, 120);
    const double first = CaptureRms(wave, 0, 0.1, 0.35);
    EXPECT_GT(first, 0.1);
    // A gap of at most a frame or two, then the piece again.
    EXPECT_NEAR(CaptureRms(wave, 0, 0.55, 0.8), first, 0.05 * first);
    const double half = std::max(CaptureRms(wave, 0, 1.35, 1.6), CaptureRms(wave, 0, 1.8, 2.05));
    EXPECT_NEAR(20.0 * std::log10(half / first), -4.37, 0.1);

    const std::string config = ReadFile(dir / "config.cfg");
    EXPECT_THAT(config, HasSubstr("soundVolume = 0.25\n"));
    EXPECT_THAT(config, HasSubstr("musicVolume = 0.50\n"));
    WriteFile(dir / "Data/Scripts/main.lua",
              "io.write(string.format('volumes %.2f %.2f\\n', GetSoundVolume(), GetMusicVolume()))\n"
              "while true do Update() end\n");
    const PRunResult run = RunProgram(
        Binary("korvane"), {"--data", dir.Path(), "--headless", "--fixed-dt", "0.02", "--frames", "2"});
    EXPECT_THAT(run.out, HasSubstr("volumes 0.25 0.50"));
}

TEST(Audio, TwoCapturesOfTheSameRunAreIdentical)
{
    CPScratchDir dir;
    MakeGame(dir, kEffects + std::string("PlayMusic('tune.wav')\n"));
    const std::vector<uint8_t> first = Capture(dir, 60);
    WriteFile(dir / "config.cfg", kConfig); // the first run saved the volume its script left
    const std::vector<uint8_t> second = Capture(dir, 60);
    EXPECT_EQ(first.size(), 44u + 60u * 882u * 4u);
    EXPECT_TRUE(first == second);
}

// A replay plays the recorded frame times, whatever --fixed-dt says or the clock measures, and the capture
// holds exactly the game time played: the recorded frame times of the frames replayed, and past the
// recording's end (unless it loops) the game's own clock.
TEST(Audio, TheCaptureOfAReplayIsAsLongAsTheGameTimePlayed)
{
    // 40 frames of 1/60 s: two thirds of a second.
    constexpr int kRecorded = 40;
    constexpr float kRecordedDt = 1.0f / 60.0f;
    struct PCase
    {
        const char* what;
        std::vector<std::string> options;
        int frames;
        double seconds; // the game time the run plays
    };
    const PCase cases[] = {
        {"another fixed delta time", {"--fixed-dt", "0.02"}, kRecorded, kRecorded * double(kRecordedDt)},
        {"the measured clock", {}, kRecorded, kRecorded * double(kRecordedDt)},
        {"past the recording's end", {"--fixed-dt", "0.02"}, kRecorded + 20,
         kRecorded * double(kRecordedDt) + 20 * double(0.02f)},
        {"a looped recording", {"--fixed-dt", "0.02", "--loop"}, kRecorded + 20,
         (kRecorded + 20) * double(kRecordedDt)},
    };
    CPScratchDir dir;
    MakeGame(dir, "PlayMusic('tune.wav')\n");
    CPInputRecorder recorder(dir / "run.rec", 1);
    for (int frame = 0; frame < kRecorded; ++frame)
        recorder.AddFrame(kRecordedDt, true, PMouseState{}, true, PKeyState{}, false, 0);
    ASSERT_TRUE(recorder.Save());
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--data",   dir.Path(), "--headless", "--input", dir / "run.rec",
                                         "--frames", std::to_string(c.frames), "--audio-capture",
                                         dir / "out.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const PRunResult run = RunProgram(Binary("korvane"), args, "", {}, 120);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string wave = ReadFile(dir / "out.wav");
        ASSERT_GE(wave.size(), 44u);
        uint32_t dataBytes = 0;
        for (int i = 3; i >= 0; --i)
            dataBytes = dataBytes << 8 | uint8_t(wave[40 + i]);
        // 44100 Hz, 2 channels of 16 bits.
        EXPECT_NEAR(dataBytes / 4.0, c.seconds * 44100.0, 1.0);
    }
}

// A damaged Ogg Vorbis piece as music, in the game built with the sanitizers, which checks for leaks at exit:
// the game names the piece when it can't be opened, plays what can be decoded, and ends cleanly. A piece
// whose headers are damaged is the case where libsndfile loses the decoder's setup
// (tests/SanitizerOptions.cpp lets that one block through).
TEST(Audio, ADamagedOggPieceLetsTheSanitizedGameEndCleanly)
{
    struct PCase
    {
        const char* what;
        size_t at;     // where the damage starts
        size_t length; // bytes garbled from there; 0 cuts the file there
        bool playable; // its start is heard; else it is named in the log and not played
    };
    // The piece's Vorbis headers (the decoder's setup) take its first 3 to 4 KB; the rest is audio.
    const PCase cases[] = {
        {"garbled in its headers", 1000, 50, false},
        {"cut short in its headers", 1000, 0, false},
        {"garbled in its audio", 12000, 2000, true},
        {"cut short in its audio", 12000, 0, true},
    };
    CPScratchDir dir;
    MakeGame(dir, "PlayMusic('broken.ogg')\n");
    ASSERT_TRUE(WriteNoisyTone(dir / "piece.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 4.0))
        << sf_strerror(nullptr);
    const std::string piece = ReadFile(dir / "piece.ogg");
    ASSERT_GT(piece.size(), 20000u);
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string bytes = piece;
        if (c.length == 0)
            bytes.resize(c.at);
        for (size_t i = c.at; i < c.at + c.length; ++i)
            bytes[i] = char(uint8_t(bytes[i]) * 7 + 13);
        WriteFile(dir / "Data/Music/broken.ogg", bytes);
        // Past the piece's end: whatever can be decoded is.
        const PRunResult run =
            RunProgram(Binary("korvane_san"),
                       {"--data", dir.Path(), "--headless", "--fixed-dt", "0.05", "--seed", "1", "--frames",
                        "100", "--log", dir / "log.txt", "--audio-capture", dir / "out.wav"},
                       "", {}, 300);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, Not(HasSubstr("Sanitizer")));
        EXPECT_THAT(run.err, Not(HasSubstr("runtime error")));
        const std::string log = ReadFile(dir / "log.txt");
        const std::string named = "[1] Data\\Music\\broken.ogg: ";
        const size_t line = log.find(named);
        if (!c.playable)
            EXPECT_NE(line, std::string::npos) << log;
        else
        {
            EXPECT_GT(CaptureRms(Bytes(ReadFile(dir / "out.wav")), 0, 0.1, 1.0), 0.01);
            // Named only to say where decoding stopped.
            if (line != std::string::npos)
                EXPECT_EQ(log.compare(line + named.size(), 20, "decoding stopped at "), 0) << log;
        }
    }
}

TEST(Audio, WithoutCaptureTheHeadlessGameIsSilentAndRuns)
{
    CPScratchDir dir;
    MakeGame(dir, kEffects + std::string("PlayMusic('tune.wav')\n"));
    const PRunResult run = RunProgram(Binary("korvane"), {"--data", dir.Path(), "--headless", "--fixed-dt",
                                                          "0.02", "--frames", "120", "--log", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FileExists(dir / "out.wav"));
}

// A player without a sound card (or a machine under Xvfb): the sound libraries' complaints go to the log, not
// to the terminal; the log says once that there is no device, and the game plays on silent. The ALSA library
// is given an empty configuration, so it has no device whatever the machine has.
TEST(Audio, WithoutASoundDeviceTheTerminalStaysCleanAndTheGamePlaysSilent)
{
    CPXServer x;
    ASSERT_TRUE(x.Ready());
    CPScratchDir dir;
    MakeGame(dir, kEffects + std::string("PlayMusic('tune.wav')\n"));
    WriteFile(dir / "asound.conf", "");
    const PRunResult run = RunProgram(
        Binary("korvane"),
        {"--data", dir.Path(), "--start", "--fixed-dt", "0.02", "--frames", "60", "--log", dir / "log.txt"},
        "",
        {x.DisplayAssignment(), "ALSOFT_DRIVERS=alsa", "ALSA_CONFIG_PATH=" + (dir / "asound.conf"),
         "ALSOFT_LOGLEVEL="},
        120);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("ALSA lib")));
    EXPECT_THAT(run.err, Not(HasSubstr("AL lib")));   // OpenAL Soft up to 1.20
    EXPECT_THAT(run.err, Not(HasSubstr("[ALSOFT]"))); // and after
    const std::string log = ReadFile(dir / "log.txt");
    const std::string said = "[1] No sound device: the game plays silent\n";
    const size_t first = log.find(said);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(said, first + 1), std::string::npos);
    EXPECT_THAT(log, HasSubstr("[3] ALSA: ")); // what the library said, for whoever reads the log
    EXPECT_THAT(log, Not(HasSubstr("DXError")));
}

// The demo's sounds and music as the build made them: every effect of Sounds.dat and every piece the
// scripts play is a wave that can be played, and every piece loops without a click: the step from its last
// sample back to its first is like the steps beside it.
TEST(Audio, TheDemoHasEveryWaveItNamesAndItsMusicLoopsSeamlessly)
{
    const std::string game = std::string(KORVANE_BINARY_DIR) + "/game/Data/";
    // The 16-bit mono samples of the wave at `path`; none when it can't be read.
    const auto samples = [](const std::string& path)
    {
        const std::string bytes = ReadFile(path);
        WaveReader wave;
        std::vector<int16_t> out;
        if (Failed(wave.OpenMemory(bytes.data(), bytes.size())))
        {
            ADD_FAILURE() << path << " is no wave";
            return out;
        }
        const PWaveFormat& format = *wave.GetFormat();
        EXPECT_EQ(format.formatTag, 1) << path;
        EXPECT_EQ(format.channels, 1) << path;
        EXPECT_EQ(format.bitsPerSample, 16) << path;
        out.resize(wave.GetDataSize() / 2);
        uint32_t read = 0;
        EXPECT_TRUE(Succeeded(wave.Read(out.data(), static_cast<uint32_t>(out.size() * 2), read))) << path;
        EXPECT_FALSE(out.empty()) << path;
        return out;
    };
    const std::string list = ReadFile(game + "Sounds/Sounds.dat");
    std::set<std::string> effects;
    size_t from = 0;
    while (from < list.size())
    {
        size_t end = list.find('\n', from);
        if (end == std::string::npos)
            end = list.size();
        const std::string line = list.substr(from, end - from);
        from = end + 1;
        if (line.empty() || line.starts_with("//"))
            continue;
        const size_t semicolon = line.find(';');
        ASSERT_NE(semicolon, std::string::npos) << line;
        const size_t next = line.find(';', semicolon + 1);
        effects.insert(line.substr(0, semicolon));
        samples(game + "Sounds/" + line.substr(semicolon + 1, next - semicolon - 1));
    }
    for (const char* name : {"bonus", "hit", "bonus_armor", "bonus_weapon", "bonus_life", "player_boom",
                             "boss_warning", "level_clear", "game_over", "victory", "menu_move",
                             "menu_select", "menu_back", "key_type", "boom", "boss_boom", "enemy_hit"})
        EXPECT_TRUE(effects.count(name)) << name;
    for (const char* launch : {"laser", "rocket", "spread", "seeker", "elaser", "boss_shot"})
        samples(game + "Sounds/" + launch + ".wav");
    for (const char* piece : {"title", "level1", "level2", "level3", "boss", "victory", "gameover"})
    {
        const std::vector<int16_t> s = samples(game + "Music/" + piece + ".wav");
        if (s.size() < 2)
            continue;
        // A cut at the seam would be a step far larger than the waveform's own steps on either side of it.
        const int around = std::max(std::abs(s[1] - s[0]), std::abs(s[s.size() - 1] - s[s.size() - 2]));
        EXPECT_LE(std::abs(s.front() - s.back()), 2 * around + 16) << piece;
        EXPECT_GT(s.size(), 22050u * 5) << piece; // a piece, not a jingle
    }
}

// The demo for 30 seconds of play: its music throughout, and its shots and explosions over it.
TEST(Audio, TheDemoIsHeard)
{
    CPScratchDir dir;
    const std::string game = std::string(KORVANE_BINARY_DIR) + "/game";
    // The whole demo: the title's music and every effect its scripts play.
    for (const char* name : {"korvane.dat", "Actions.cfg"})
        WriteFile(dir / name, ReadFile(game + "/" + name));
    MakeDirs(dir / "Data");
    for (const char* folder : {"Data/Sounds", "Data/Music"})
        std::filesystem::copy(game + "/" + folder, dir / folder, std::filesystem::copy_options::recursive);
    WriteFile(dir / "config.cfg", kConfig);
    const std::vector<uint8_t> wave = Capture(dir, 1500, dir / "log.txt");
    ASSERT_EQ(wave.size(), 44u + 1500u * 882u * 4u);
    double loudest = 0.0;
    for (double t = 0.0; t < 30.0; t += 1.0)
    {
        const double rms = CaptureRms(wave, 0, t, t + 1.0);
        EXPECT_GT(rms, 0.02) << "at " << t << " s";
        loudest = std::max(loudest, rms);
    }
    EXPECT_LT(loudest, 0.7);

    // Without the music the effects alone are heard: the laser from the first seconds on.
    WriteFile(dir / "config.cfg", "channels = 2\nfrequency = 44100\nbitrate = 16\nmusicVolume = 0\n");
    const std::vector<uint8_t> effects = Capture(dir, 500, dir / "log.txt");
    int heard = 0;
    for (double t = 0.0; t < 10.0; t += 0.5)
        heard += CaptureRms(effects, 0, t, t + 0.5) > 0.01 ? 1 : 0;
    EXPECT_GE(heard, 10);
}
} // namespace
