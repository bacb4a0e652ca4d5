#include "Sound/NAudio.h"
#include "Sound/PMusic.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "Sound/LaunchSound.h"
#include "tests/Sound/WaveTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace
{
TEST(SoundVolume, FollowsTheAttenuationLaw)
{
    struct PCase
    {
        float volume;
        int32_t millibels;
    };
    const PCase cases[] = {
        {1.0f, 0},    {0.5f, -437}, {0.0f, -7000},  {0.9f, 0},
        {0.75f, -27}, {2.0f, 0},    {-1.0f, -7000}, {std::numeric_limits<float>::quiet_NaN(), -7000}};
    for (const PCase& c : cases)
        EXPECT_EQ(VolumeToMillibels(c.volume), c.millibels) << c.volume;
    EXPECT_NEAR(20.0 * std::log10(VolumeToGain(0.5f)), -4.37, 1e-4);
    EXPECT_EQ(VolumeToGain(0.0f), static_cast<float>(std::pow(10.0, -3.5)));
}

// The sound system with its files in a scratch folder; Start opens it with the given output.
class SoundSystem : public CPScratchDirTest
{
protected:
    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        m_saved = {g_channels, g_frequency, g_bitrate, g_soundVolume, g_musicVolume};
        g_channels = 2;
        g_frequency = 44100;
        g_bitrate = 16;
        g_soundVolume = 1.0f;
        g_musicVolume = 1.0f;
        g_deltaTime = 0.02f;
        std::filesystem::create_directories("Data/Sounds");
        std::filesystem::create_directories("Data/Music");
        WriteDiskFile("Data/Sounds/tone.wav", MakeToneWave(0.3));
        WriteDiskFile("Data/Sounds/Sounds.dat",
                      "left;tone.wav;3D\nflat;tone.wav;2d\nbroken;missing.wav;3d\n");
    }

    void TearDown() override
    {
        m_music = nullptr;
        delete g_pAudio;
        CollectDeletedObjects();
        g_channels = m_saved.channels;
        g_frequency = m_saved.frequency;
        g_bitrate = m_saved.bitrate;
        g_soundVolume = m_saved.soundVolume;
        g_musicVolume = m_saved.musicVolume;
        g_deltaTime = 0.0f;
        CPScratchDirTest::TearDown();
    }

    void Start(PAudioOutput output)
    {
        m_music = MakeRef<CPMusic>();
        new CNAudio();
        g_pAudio->Initialise(nullptr, output);
        g_pAudio->SetListener({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
        g_pAudio->SetListenerOrientation({0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f});
    }

    // Runs the music task's pass `passes` times (it renders the capture) and answers the capture.
    std::vector<uint8_t> Pass(int passes)
    {
        for (int i = 0; i < passes; ++i)
            m_music->Update();
        return g_pAudio->GetCaptureWave();
    }

    struct PSaved
    {
        int32_t channels, frequency, bitrate;
        float soundVolume, musicVolume;
    } m_saved = {};
    RefPtr<CPMusic> m_music;
};

TEST_F(SoundSystem, WithoutOutputEverythingIsSilentAndSafe)
{
    Start(PAudioOutput::None);
    EXPECT_FALSE(g_pAudio->HasOutput());
    EXPECT_EQ(g_pAudio->GetSound("left"), nullptr);
    RefPtr<CNSound> sound = g_pAudio->CreateSound("tone.wav", true);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->HasBuffer());
    g_pAudio->SetSoundPosition(sound, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    sound->Play();
    EXPECT_FALSE(sound->IsPlaying());
    g_pAudio->SetEffectVolume(0.3f);
    EXPECT_FLOAT_EQ(g_soundVolume, 0.3f);
    g_pAudio->SetMusicVolume(0.2f);
    EXPECT_FLOAT_EQ(m_music->GetVolume(), 0.2f);
    EXPECT_TRUE(Failed(m_music->Play("tune.wav", true)));
    m_music->Update();
    EXPECT_TRUE(g_pAudio->GetCaptureWave().size() == 44);
}

TEST_F(SoundSystem, LoadsTheEffectListAndLogsAWaveItCannotRead)
{
    Start(PAudioOutput::Capture);
    ASSERT_TRUE(g_pAudio->IsCapturing());
    EXPECT_TRUE(g_pAudio->GetSound("left")->Is3D());
    EXPECT_FALSE(g_pAudio->GetSound("flat")->Is3D());
    EXPECT_TRUE(g_pAudio->GetSound("left")->HasBuffer());
    EXPECT_NE(g_pAudio->GetSound("left"), g_pAudio->GetSound("flat")); // two lines, two sounds
    EXPECT_FALSE(g_pAudio->GetSound("broken")->HasBuffer());
    EXPECT_EQ(g_pAudio->GetSound("Left"), nullptr); // names are case-sensitive
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("DXError if Sound/NSound on line"), std::string::npos);
}

// The named line of channel 1 that follows a failure, or "" when there is none.
std::string FormatLine(const std::vector<std::pair<int, std::string>>& log, size_t from)
{
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].first == kLogFormat)
            return log[i].second;
    return "";
}

// A modder with many effects must learn from the log which file is broken and how.
TEST_F(SoundSystem, AnEffectThatCannotBeLoadedIsNamedWithWhatIsWrong)
{
    const std::vector<uint8_t> tone = MakeToneWave(0.1);
    std::vector<uint8_t> cutInFormat = MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16)}});
    cutInFormat.resize(20 + 10);
    struct PCase
    {
        const char* file;
        std::vector<uint8_t> bytes; // empty: the file isn't there
        const char* line;
    };
    const PCase cases[] = {
        {"missing.wav", {}, "Data\\Sounds\\missing.wav: the file can't be opened\n"},
        {"text.wav",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'},
         "Data\\Sounds\\text.wav: not a RIFF WAVE file\n"},
        {"nodata.wav", MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16)}}),
         "Data\\Sounds\\nodata.wav: no data chunk\n"},
        {"noformat.wav", MakeRiff({{"data", {1, 2, 3, 4}}}), "Data\\Sounds\\noformat.wav: no format chunk\n"},
        {"cut.wav", cutInFormat, "Data\\Sounds\\cut.wav: the format chunk is cut short\n"},
        {"zero.wav", MakeRiff({{"fmt ", FormatBody(1, 0, 22050, 16, 2)}, {"data", {1, 2}}}),
         "Data\\Sounds\\zero.wav: the format names no channels, rate or block size\n"},
        {"deep.wav", MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 24)}, {"data", {1, 2, 3}}}),
         "Data\\Sounds\\deep.wav: format 1 with 1 channels of 24 bits can't be played\n"},
        {"empty.wav", MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16)}, {"data", {}}}),
         "Data\\Sounds\\empty.wav: the data chunk is empty\n"},
    };
    for (const PCase& c : cases)
        if (!c.bytes.empty())
            WriteDiskFile(std::string("Data/Sounds/") + c.file, c.bytes);
    Start(PAudioOutput::Capture);
    for (const PCase& c : cases)
    {
        const size_t errorsBefore = errors.size();
        const size_t logBefore = log.size();
        EXPECT_FALSE(g_pAudio->CreateSound(c.file, false)->HasBuffer()) << c.file;
        ASSERT_EQ(errors.size(), errorsBefore + 1) << c.file;
        EXPECT_EQ(errors.back().rfind("DXError if Sound/NSound on line ", 0), 0u) << c.file;
        EXPECT_EQ(FormatLine(log, logBefore), c.line) << c.file;
    }
}

// The player looks down at the play field with +X to the screen's right: a sound at -X is on the left.
TEST_F(SoundSystem, APositionedSoundIsHeardOnTheSideThePlayerSeesIt)
{
    Start(PAudioOutput::Capture);
    RefPtr<CNSound> sound = g_pAudio->GetSound("left");
    g_pAudio->SetSoundPosition(sound, {-8.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    sound->Play();
    std::vector<uint8_t> wave = Pass(10);
    EXPECT_GT(CaptureRms(wave, 0, 0.05, 0.2), 1.4 * CaptureRms(wave, 1, 0.05, 0.2));

    g_pAudio->SetSoundPosition(sound, {8.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    sound->Stop();
    sound->Rewind();
    sound->Play();
    wave = Pass(10);
    EXPECT_GT(CaptureRms(wave, 1, 0.25, 0.4), 1.4 * CaptureRms(wave, 0, 0.25, 0.4));
}

TEST_F(SoundSystem, WeaponsLaunchRealPositionedSounds)
{
    Start(PAudioOutput::Capture);
    RefPtr<CPLaunchSound> sound = CreateLaunchSound("tone.wav");
    EXPECT_EQ(sound->GetClassName(), "CNSound");
    PlayLaunchSound(*sound, {-8.0f, 0.0f, 0.0f}, 100);
    const std::vector<uint8_t> wave = Pass(10);
    EXPECT_GT(CaptureRms(wave, 0, 0.05, 0.2), 1.4 * CaptureRms(wave, 1, 0.05, 0.2));
    delete g_pAudio;
    EXPECT_EQ(CreateLaunchSound("tone.wav")->GetClassName(), "CPLaunchSound - tone.wav");
}

TEST_F(SoundSystem, FartherThanTheMaximumDistanceIsNoQuieterThanAtIt)
{
    Start(PAudioOutput::Capture);
    RefPtr<CNSound> sound = g_pAudio->GetSound("left");
    const auto loudnessAt = [&](float y, double from)
    {
        g_pAudio->SetSoundPosition(sound, {0.0f, y, 0.0f}, {0.0f, 0.0f, 0.0f});
        sound->Stop();
        sound->Rewind();
        sound->Play();
        const std::vector<uint8_t> wave = Pass(10);
        return CaptureRms(wave, 0, from + 0.05, from + 0.2) + CaptureRms(wave, 1, from + 0.05, from + 0.2);
    };
    const double near = loudnessAt(-5.0f, 0.0);
    const double atMaximum = loudnessAt(-20.0f, 0.2);
    const double beyond = loudnessAt(-60.0f, 0.4);
    EXPECT_GT(near, 1.5 * atMaximum);
    EXPECT_NEAR(beyond, atMaximum, 0.05 * atMaximum);
}

TEST_F(SoundSystem, EffectVolumeZeroIsSilentAndLowersLiveSounds)
{
    Start(PAudioOutput::Capture);
    RefPtr<CNSound> sound = g_pAudio->GetSound("flat");
    sound->Play();
    std::vector<uint8_t> wave = Pass(5);
    EXPECT_GT(CaptureRms(wave, 0, 0.0, 0.1), 0.1);
    g_pAudio->SetEffectVolume(0.0f);
    sound->Stop();
    sound->Rewind();
    sound->Play();
    wave = Pass(5);
    // -70 dB, once the mixer's short gain ramp is over: far under anything heard.
    EXPECT_LT(CaptureRms(wave, 0, 0.12, 0.2) + CaptureRms(wave, 1, 0.12, 0.2), 0.001);
}

TEST_F(SoundSystem, TheCaptureKeepsInStepWithTheGameClock)
{
    Start(PAudioOutput::Capture);
    g_deltaTime = 1.0f / 60.0f;
    const std::vector<uint8_t> wave = Pass(60);
    EXPECT_NEAR(static_cast<double>(wave.size() - 44) / 4.0, 44100.0, 1.0);
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
}

TEST_F(SoundSystem, MusicLoopsAtTheVolumeLaw)
{
    WriteDiskFile("Data/Music/Tune.wav", MakeToneWave(0.5, 220.0, 0.5));
    Start(PAudioOutput::Capture);
    ASSERT_TRUE(Succeeded(m_music->Play("tune.wav", true)));
    EXPECT_FALSE(m_music->IsMusicRunning()); // a looping piece starts at the next pass
    std::vector<uint8_t> wave = Pass(60);    // 1.2 s: the piece, then again, then a third time
    const double first = CaptureRms(wave, 0, 0.1, 0.4);
    EXPECT_GT(first, 0.1);
    EXPECT_NEAR(CaptureRms(wave, 0, 0.65, 0.95), first, 0.02);
    g_pAudio->SetMusicVolume(0.5f);
    wave = Pass(40);
    const double half = std::max(CaptureRms(wave, 0, 1.25, 1.55), CaptureRms(wave, 0, 1.7, 1.95));
    EXPECT_NEAR(20.0 * std::log10(half / first), -4.37, 0.1);
}

TEST_F(SoundSystem, MusicThatIsNoMusicIsLoggedAndNothingPlays)
{
    WriteDiskFile("Data/Music/noise.ogg", std::string(5000, 'x'));
    std::vector<uint8_t> cut = MakeToneWave(1.0);
    cut.resize(cut.size() / 3); // the data chunk claims more than the file holds
    WriteDiskFile("Data/Music/cut.wav", cut);
    Start(PAudioOutput::Capture);
    EXPECT_TRUE(Failed(m_music->Play("noise.ogg", true)));
    EXPECT_TRUE(Failed(m_music->Play("none.wav", true)));
    EXPECT_FALSE(m_music->IsLoaded());
    ASSERT_EQ(errors.size(), 3u); // the effect list's broken sound, then the two pieces
    EXPECT_NE(errors[1].find("DXError if Sound/PMusic"), std::string::npos);
    EXPECT_NE(errors[2].find("DXError if Sound/PMusic"), std::string::npos);
    ASSERT_TRUE(Succeeded(m_music->Play("cut.wav", true)));
    const std::vector<uint8_t> wave = Pass(50);
    EXPECT_GT(CaptureRms(wave, 0, 0.05, 0.25), 0.1);
}

TEST_F(SoundSystem, MusicThatCannotBePlayedIsNamedWithWhatIsWrong)
{
    WriteDiskFile("Data/Music/noise.ogg", std::string(5000, 'x'));
    std::vector<uint8_t> many =
        MakeRiff({{"fmt ", FormatBody(1, 3, 22050, 16)}, {"data", std::vector<uint8_t>(600)}});
    WriteDiskFile("Data/Music/three.wav", many);
    struct PCase
    {
        const char* file;
        const char* line; // the start of the named line
    };
    const PCase cases[] = {
        {"noise.ogg", "Data\\Music\\noise.ogg: "},
        {"none.wav", "Data\\Music\\none.wav: "},
        {"three.wav", "Data\\Music\\three.wav: only music of 1 or 2 channels"},
    };
    Start(PAudioOutput::Capture);
    for (const PCase& c : cases)
    {
        const size_t errorsBefore = errors.size();
        const size_t logBefore = log.size();
        EXPECT_TRUE(Failed(m_music->Play(c.file, true))) << c.file;
        ASSERT_EQ(errors.size(), errorsBefore + 1) << c.file;
        EXPECT_EQ(errors.back().rfind("DXError if Sound/PMusic on line ", 0), 0u) << c.file;
        const std::string line = FormatLine(log, logBefore);
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        EXPECT_GT(line.size(), std::strlen(c.line) + 1) << line; // it says what is wrong
    }
}

// A piece damaged in its middle plays up to the damage; the log says where decoding stopped.
TEST_F(SoundSystem, MusicThatBreaksPartWayIsNamedWithWhereItStopped)
{
    const char* path = "Data/Music/broken.flac";
    std::filesystem::create_directories("Data/Music");
    ASSERT_TRUE(WriteNoisyTone(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 4.0)) << sf_strerror(nullptr);
    std::string bytes = ReadDiskFile(path);
    ASSERT_GT(bytes.size(), 20000u);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4000; ++i)
        bytes[i] = char(uint8_t(bytes[i]) * 7 + 13);
    WriteDiskFile(path, bytes);

    Start(PAudioOutput::Capture);
    ASSERT_TRUE(Succeeded(m_music->Play("broken.flac", false)));
    EXPECT_TRUE(m_music->Start());
    const size_t logBefore = log.size();
    std::string line;
    for (int pass = 0; pass < 2000 && line.empty(); ++pass)
    {
        Pass(1);
        line = FormatLine(log, logBefore);
    }
    EXPECT_EQ(line.rfind("Data\\Music\\broken.flac: decoding stopped at ", 0), 0u) << line;
}

TEST_F(SoundSystem, ANonLoopingPieceWaitsForStart)
{
    WriteDiskFile("Data/Music/tune.wav", MakeToneWave(0.5));
    Start(PAudioOutput::Capture);
    ASSERT_TRUE(Succeeded(m_music->Play("tune.wav", false)));
    std::vector<uint8_t> wave = Pass(5);
    EXPECT_LT(CaptureRms(wave, 0, 0.0, 0.1), 1e-4); // the output's dither, no more
    EXPECT_TRUE(m_music->Start());
    wave = Pass(5);
    EXPECT_GT(CaptureRms(wave, 0, 0.12, 0.2), 0.1);
}
} // namespace
