/*
 * Checks the sound system by what it renders and logs: the volume law, the effect list Sounds.dat,
 * decoding of many formats through DecodeSound, the lines that name broken effects and music,
 * stereo placement and distance, volumes, music looping and starting, and reloading files changed
 * on disk. The SoundSystem fixture fixes the output settings and writes a tone and a three-line
 * list. Start makes the music object and a CNAudio, which becomes g_pAudio. Each Pass runs the
 * music's Update, rendering g_deltaTime of output into a capture that grows for the whole test,
 * and CaptureRms measures one channel of it over a span of seconds.
 */
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "core/Reload.h"
#include "Sound/LaunchSound.h"
#include "Sound/SoundFile.h"
#include "tests/Sound/WaveTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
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
    // Volume 0.5 gives -437 millibels, the -4.37 dB that the gain check below confirms, not the
    // -6.02 dB of 20·log10(0.5). Volume 0, anything below it, and NaN give the -7000 floor, while
    // values above 1 are held at 0; 0.9 is still full level and 0.75 only -27.
    const PCase cases[] = {
        {1.0f, 0},    {0.5f, -437}, {0.0f, -7000},  {0.9f, 0},
        {0.75f, -27}, {2.0f, 0},    {-1.0f, -7000}, {std::numeric_limits<float>::quiet_NaN(), -7000}};
    for (const PCase& c : cases)
        EXPECT_EQ(VolumeToMillibels(c.volume), c.millibels) << c.volume;
    EXPECT_NEAR(20.0 * std::log10(VolumeToGain(0.5f)), -4.37, 1e-4);
    // -7000 millibels is -70 dB, a linear gain of 10^(-70/20) = 10^-3.5, so volume 0 maps to that
    // gain rather than to exact silence.
    EXPECT_EQ(VolumeToGain(0.0f), static_cast<float>(std::pow(10.0, -3.5)));
}

// The sound system with its files in a scratch folder; Start opens it with the given output.
class SoundSystem : public CPScratchDirTest
{
protected:
    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        // Saved here and restored in TearDown, since the settings are globals that other tests
        // read.
        m_saved = {g_channels, g_frequency, g_bitrate, g_soundVolume, g_musicVolume};
        // Two channels of 16 bits at 44100 Hz make the 4-byte frames that the time arithmetic on
        // capture sizes assumes.
        g_channels = 2;
        g_frequency = 44100;
        g_bitrate = 16;
        g_soundVolume = 1.0f;
        g_musicVolume = 1.0f;
        // Each Pass renders 0.02 s, so Pass(10) is 0.2 s and Pass(50) one second.
        g_deltaTime = 0.02f;
        std::filesystem::create_directories("Data/Sounds");
        std::filesystem::create_directories("Data/Music");
        WriteDiskFile("Data/Sounds/tone.wav", MakeToneWave(0.3));
        // Lines are name;file;kind. "3D" and "2d" show the kind is read without regard to case,
        // and "broken" names a file that isn't there, which several tests count as the one error
        // every Start logs.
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
        // The pointer isn't kept: the new object is reached through g_pAudio from the next line
        // on.
        new CNAudio();
        g_pAudio->Initialise(nullptr, output);
        // The listener sits at the origin with a fixed orientation, so a sound at -X comes out on
        // channel 0 and the distance test's -Y positions are measured from here.
        g_pAudio->SetListener({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
        g_pAudio->SetListenerOrientation({0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f});
    }

    // Runs the music task's pass `passes` times (it renders the capture) and answers the capture.
    std::vector<uint8_t> Pass(int passes)
    {
        for (int i = 0; i < passes; ++i)
            m_music->Update();
        // The capture covers everything rendered since Start, not only these passes, which is why
        // later measurements start their spans after the time earlier passes took.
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
    // Without output nothing is loaded: the list yields no sounds, CreateSound still answers an
    // object but without a buffer, and play and position calls do nothing; the volume setters
    // still store their values.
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
    // A bare 44-byte header: nothing was rendered.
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
    // Names from the list are matched exactly, while file paths given to ReloadFile are matched
    // without regard to case, as the reload tests show.
    EXPECT_EQ(g_pAudio->GetSound("Left"), nullptr); // names are case-sensitive
    // The one error is the "broken" line's missing wave; its sound exists but has no buffer.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("DXError if Sound/NSound on line"), std::string::npos);
}

// The named line of channel 1 that follows a failure, or "" when there is none.
std::string FormatLine(const std::vector<std::pair<int, std::string>>& log, size_t from)
{
    // Searching from `from` keeps a line logged before the call under test from being taken for
    // its message.
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].first == kLogFormat)
            return log[i].second;
    return "";
}

// A sound of `frames` frames written by libsndfile in `format`: a 440 Hz tone at half scale, the second
// channel (when there is one) at 660 Hz. Answers the samples written.
std::vector<short> WriteTestSound(const std::string& path, int format, int channels, int rate, int frames)
{
    // Frames are interleaved: sample c of frame i is at i × channels + c. With amplitude 16000 the
    // RMS of each channel is 16000/√2, about 11314, which the lossy checks use.
    std::vector<short> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = static_cast<short>(
                std::lround(16000.0 * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * i / rate)));
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // libsndfile writes the file in `format`, converting the 16-bit samples to the file's depth or
    // codec.
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // A failed open has already failed the test; answering no samples keeps callers from comparing
    // against data never written.
    if (!file)
        return {};
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    return samples;
}

double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t s : samples)
        sum += double(s) * s;
    // An empty list answers 0 instead of dividing by zero.
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// A modder with many effects must learn from the log which file is broken and how.
TEST_F(SoundSystem, AnEffectThatCannotBeLoadedIsNamedWithWhatIsWrong)
{
    const std::vector<uint8_t> tone = MakeToneWave(0.1);
    std::vector<uint8_t> cutInFormat = MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16)}});
    // 20 bytes cover the RIFF header and the format chunk's own header, so keeping 30 cuts the
    // file 10 bytes into the format body.
    cutInFormat.resize(20 + 10);
    // Format tag 0x7777 is 30583 in decimal, the number the expected line prints.
    std::vector<uint8_t> oddFormat = FormatBody(0x7777, 1, 22050, 16);
    oddFormat.insert(oddFormat.end(), {0, 0}); // no extra bytes
    const auto madeByLibsndfile = [](int format, int channels, int frames)
    {
        WriteTestSound("made.tmp", format, channels, 22050, frames);
        const std::string bytes = ReadDiskFile("made.tmp");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    std::vector<uint8_t> garbled = madeByLibsndfile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 5000);
    // x × 7 + 13 modulo 256 changes every one of these bytes (x would have to equal it, needing 6x
    // to be odd) while keeping the file's length.
    for (size_t i = 28; i < std::min<size_t>(garbled.size(), 200); ++i) // the Vorbis headers
        garbled[i] = static_cast<uint8_t>(garbled[i] * 7 + 13);
    // The FLAC stream marker followed by 60 zero bytes: a file that starts like FLAC and holds
    // nothing after it.
    std::vector<uint8_t> hollow = {'f', 'L', 'a', 'C'};
    hollow.resize(64);
    struct PCase
    {
        const char* file;
        std::vector<uint8_t> bytes; // empty: the file isn't there
        const char* line;           // the line, or its start when it goes on with what libsndfile says
    };
    // Lines ending in a newline must match whole; the others are prefixes after which libsndfile's
    // own message follows.
    const PCase cases[] = {
        {"missing.wav", {}, "Data\\Sounds\\missing.wav: the file can't be opened\n"},
        {"text.wav",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'},
         "Data\\Sounds\\text.wav: no WAVE file nor a sound libsndfile decodes: Format not recognised.\n"},
        {"nodata.wav", MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16)}}),
         "Data\\Sounds\\nodata.wav: no data chunk"},
        {"noformat.wav", MakeRiff({{"data", {1, 2, 3, 4}}}), "Data\\Sounds\\noformat.wav: no format chunk"},
        {"cut.wav", cutInFormat, "Data\\Sounds\\cut.wav: the format chunk is cut short"},
        {"zero.wav", MakeRiff({{"fmt ", FormatBody(1, 0, 22050, 16, 2)}, {"data", {1, 2}}}),
         "Data\\Sounds\\zero.wav: the format names no channels, rate or block size"},
        {"odd.wav", MakeRiff({{"fmt ", oddFormat}, {"data", {1, 2, 3, 4}}}),
         "Data\\Sounds\\odd.wav: format 30583 with 1 channels of 16 bits can't be played (libsndfile: "},
        {"empty.wav", MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16)}, {"data", {}}}),
         "Data\\Sounds\\empty.wav: the data chunk is empty\n"},
        {"three.flac", madeByLibsndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 3, 2000),
         "Data\\Sounds\\three.flac: no WAVE file nor a sound libsndfile decodes: 3 channels at 22050 Hz "
         "can't"},
        {"garbled.ogg", garbled, "Data\\Sounds\\garbled.ogg: no WAVE file nor a sound libsndfile decodes: "},
        {"hollow.flac", hollow, "Data\\Sounds\\hollow.flac: no WAVE file nor a sound libsndfile decodes: "},
    };
    // A case with no bytes is never written, so its file is missing.
    for (const PCase& c : cases)
        if (!c.bytes.empty())
            WriteDiskFile(std::string("Data/Sounds/") + c.file, c.bytes);
    Start(PAudioOutput::Capture);
    for (const PCase& c : cases)
    {
        // Counts are taken per case, so each CreateSound must add exactly one error and one named
        // line after it.
        const size_t errorsBefore = errors.size();
        const size_t logBefore = log.size();
        EXPECT_FALSE(g_pAudio->CreateSound(c.file, false)->HasBuffer()) << c.file;
        ASSERT_EQ(errors.size(), errorsBefore + 1) << c.file;
        EXPECT_EQ(errors.back().rfind("DXError if Sound/NSound on line ", 0), 0u) << c.file;
        const std::string line = FormatLine(log, logBefore);
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        // The line must reach at least two characters past the prefix, so it holds libsndfile's
        // text and not just a line end.
        if (c.line[std::strlen(c.line) - 1] != '\n') // what libsndfile says follows
            EXPECT_GT(line.size(), std::strlen(c.line) + 1) << line;
    }
}

// Sound themes and game sound packs come as OGG, FLAC, MP3, and WAVs of every depth and encoding: each is
// decoded to 16-bit PCM when the effect is loaded, and plays.
TEST_F(SoundSystem, EffectsInEveryFormatLibsndfileReadsAreDecoded)
{
    struct PCase
    {
        const char* file;
        int format;
        int channels;
        int rate;
        int frameSlack;  // how many frames the decoded length may differ by (codec delay and padding)
        int sampleError; // the largest difference of one sample; -1 for a lossy codec (loudness only)
    };
    // Rates and channel counts vary so the decoder must report each file's own. The frame slack
    // covers codecs that add delay or pad to whole blocks (2500 frames for MP3, 2048 for the ADPCM
    // kinds), and 600 for µ-law and A-law allows for their 8-bit companding.
    const PCase cases[] = {
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 0, -1},
        {"stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 0, -1},
        {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, 0, -1},
        {"lame.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 2500, -1},
        {"lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 0, 0},
        {"deep.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 48000, 0, 0},
        {"deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 0, 0},
        {"wide.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 22050, 0, 0},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 0, 1},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 44100, 0, 1},
        {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100, 0, 0},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 0, 600},
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000, 0, 600},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 22050, 2048, -1},
        {"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 22050, 2048, -1},
        {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, 0, 0},
    };
    // Each file holds 0.3 s, e.g. 6615 frames at 22050 Hz and 14400 at 48000.
    constexpr double kSeconds = 0.3;
    std::vector<std::vector<short>> written;
    for (const PCase& c : cases)
        written.push_back(WriteTestSound(std::string("Data/Sounds/") + c.file, c.format, c.channels, c.rate,
                                         static_cast<int>(kSeconds * c.rate)));
    Start(PAudioOutput::Capture);
    // Start has already logged the list's missing wave; the loop below must add no error.
    const size_t errorsBefore = errors.size(); // the effect list's missing wave
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const PCase& c = cases[i];
        const std::vector<short>& original = written[i];
        const std::string bytes = ReadDiskFile(std::string("Data/Sounds/") + c.file);
        PDecodedSound decoded;
        std::string problem;
        int error = 0;
        ASSERT_TRUE(DecodeSound({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, c.file,
                                decoded, problem, error))
            << c.file << ": " << problem;
        EXPECT_EQ(problem, "") << c.file;
        EXPECT_EQ(decoded.channels, c.channels) << c.file;
        EXPECT_EQ(decoded.sampleRate, c.rate) << c.file;
        // Samples are interleaved, so frames are the samples divided by the channels.
        const long frames = long(decoded.samples.size()) / c.channels;
        EXPECT_NEAR(frames, long(original.size()) / c.channels, c.frameSlack) << c.file;
        if (c.sampleError >= 0)
        {
            int worst = 0;
            for (size_t k = 0; k < std::min(original.size(), decoded.samples.size()); ++k)
                worst = std::max(worst, std::abs(int(decoded.samples[k]) - int(original[k])));
            EXPECT_LE(worst, c.sampleError) << c.file;
        }
        else
        {
            // Lossy codecs don't keep the samples, so only loudness is compared: about 11314, give
            // or take 2000.
            EXPECT_NEAR(Rms(decoded.samples), 16000.0 / std::sqrt(2.0), 2000.0) << c.file;
        }

        RefPtr<CNSound> sound = g_pAudio->CreateSound(c.file, false);
        ASSERT_TRUE(sound->HasBuffer()) << c.file;
        // The buffer holds exactly the decoded 16-bit samples, two bytes each.
        EXPECT_EQ(sound->GetBufferSize(), decoded.samples.size() * sizeof(int16_t)) << c.file;
        sound->Play();
        const std::vector<uint8_t> wave = Pass(10);
        // Capture seconds are (bytes − 44) / 4 / 44100. The span checked runs from 0.15 to 0.05 s
        // before the end, inside the 0.2 s just rendered while the 0.3 s sound plays.
        const double from = double(wave.size() - 44) / 4.0 / 44100.0 - 0.15;
        EXPECT_GT(CaptureRms(wave, 0, from, from + 0.1), 0.1) << c.file;
        // Stopped so the next case's span hears only its own sound.
        sound->Stop();
    }
    EXPECT_EQ(errors.size(), errorsBefore);
}

// Bytes cut anywhere never take the decoders outside them (the sanitized build checks it): a file cut short
// is refused, or plays what it holds. Vorbis is left out: libsndfile keeps libvorbis's header record when
// the headers are cut short, a leak of the library that the sanitized build would report.
TEST(SoundDecoder, AFileCutAnywhereIsDecodedOrRefusedCleanly)
{
    struct PCase
    {
        const char* file;
        int format;
    };
    const PCase cases[] = {
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"cut.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"cut.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    // A plain TEST without the fixture, so the scratch folder comes from this local object.
    CPScratchDir scratch;
    for (const PCase& c : cases)
    {
        constexpr int kFrames = 4000;
        WriteTestSound(scratch / c.file, c.format, 2, 48000, kFrames);
        const std::string bytes = ReadDiskFile(scratch / c.file);
        ASSERT_GT(bytes.size(), 500u) << c.file;
        // The step grows with the size (1 + size/16): every byte at first, then about 6% of the
        // size, so each file is cut at far fewer places than it has bytes.
        for (size_t size = 0; size < bytes.size(); size += 1 + size / 16)
        {
            PDecodedSound decoded;
            std::string problem;
            int error = 0;
            // A decode that succeeds may hold at most the 4000 stereo frames written plus 4096
            // frames of slack; one that fails must say why and hand back no samples.
            if (DecodeSound({reinterpret_cast<const uint8_t*>(bytes.data()), size}, c.file, decoded, problem,
                            error))
                EXPECT_LE(decoded.samples.size(), 2u * (kFrames + 4096u)) << c.file << " " << size;
            else
                EXPECT_TRUE(!problem.empty() && decoded.samples.empty()) << c.file << " " << size;
        }
    }
}

// A file that only looks like an MP3 makes libmpg123 complain on standard error: the complaint belongs in the
// log, for effects and music alike, not on the player's terminal.
TEST_F(SoundSystem, DecoderMessagesGoToTheLogNotTheTerminal)
{
    // The effect starts with these three bytes and a zero, then 6000 bytes of filler; the music
    // piece below is filler alone.
    std::string fake = "\xFF\xFB\x90";
    fake += std::string(1, '\0') + std::string(6000, 'x');
    WriteDiskFile("Data/Sounds/fake.mp3", fake);
    WriteDiskFile("Data/Music/fake.mp3", std::string(6000, 'x'));
    struct PCase
    {
        const char* name;
        std::function<void()> load;
        const char* prefix; // of the log lines that carry the decoder's messages
    };
    const PCase cases[] = {
        {"effect", [] { g_pAudio->CreateSound("fake.mp3", false); }, "Data\\Sounds\\fake.mp3: "},
        {"music", [this] { m_music->Play("fake.mp3", true); }, "Data\\Music\\fake.mp3: "},
    };
    Start(PAudioOutput::Capture);
    for (const PCase& c : cases)
    {
        const size_t logBefore = log.size();
        // gtest's capture of standard error shows whether the decoder printed anything there while
        // the file loaded.
        testing::internal::CaptureStderr();
        c.load();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        bool logged = false;
        // Found when a progress-channel line from this case starts with the file's path and
        // mentions MPEG.
        for (size_t i = logBefore; i < log.size(); ++i)
            logged |= log[i].first == kLogProgress && log[i].second.rfind(c.prefix, 0) == 0 &&
                      log[i].second.find("MPEG") != std::string::npos;
        EXPECT_TRUE(logged) << c.name;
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
    // Channel 0 is the left: the sound at -8 on X must be at least 1.4 times as loud there,
    // measured from 0.05 s to skip its start.
    EXPECT_GT(CaptureRms(wave, 0, 0.05, 0.2), 1.4 * CaptureRms(wave, 1, 0.05, 0.2));

    // Moved to +8 and restarted; the second Pass(10) renders 0.2 to 0.4 s, so the right channel is
    // measured from 0.25 s.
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
    // A launch sound made while the audio system exists is a CNSound and is placed like any other,
    // so it is heard on the left here.
    PlayLaunchSound(*sound, {-8.0f, 0.0f, 0.0f}, 100);
    const std::vector<uint8_t> wave = Pass(10);
    EXPECT_GT(CaptureRms(wave, 0, 0.05, 0.2), 1.4 * CaptureRms(wave, 1, 0.05, 0.2));
    delete g_pAudio;
    // With g_pAudio deleted, CreateLaunchSound answers a plain CPLaunchSound whose class name
    // carries the file.
    EXPECT_EQ(CreateLaunchSound("tone.wav")->GetClassName(), "CPLaunchSound - tone.wav");
}

TEST_F(SoundSystem, FartherThanTheMaximumDistanceIsNoQuieterThanAtIt)
{
    Start(PAudioOutput::Capture);
    RefPtr<CNSound> sound = g_pAudio->GetSound("left");
    // Each measurement restarts the sound at a new place and renders 0.2 s more; since the capture
    // keeps growing, `from` is the time that rendering starts at.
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
    // Up to 20 units loudness falls: at 5 it is more than 1.5 times that at 20, while at 60 it
    // stays within 5% of the level at 20.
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
    // A zero effect volume reaches sounds already made, not only new ones.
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
    // 60 passes of 1/60 s make one second: 44100 frames of 4 bytes after the 44-byte header, give
    // or take one.
    EXPECT_NEAR(static_cast<double>(wave.size() - 44) / 4.0, 44100.0, 1.0);
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
}

TEST_F(SoundSystem, MusicLoopsAtTheVolumeLaw)
{
    // Written as Tune.wav and played as tune.wav below, so the piece is found without regard to
    // the case of its name.
    WriteDiskFile("Data/Music/Tune.wav", MakeToneWave(0.5, 220.0, 0.5));
    Start(PAudioOutput::Capture);
    ASSERT_TRUE(Succeeded(m_music->Play("tune.wav", true)));
    EXPECT_FALSE(m_music->IsMusicRunning()); // a looping piece starts at the next pass
    // The first 0.5 s loop is measured at 0.1–0.4 s and the second at 0.65–0.95 s, and both must
    // be equally loud.
    std::vector<uint8_t> wave = Pass(60);    // 1.2 s: the piece, then again, then a third time
    const double first = CaptureRms(wave, 0, 0.1, 0.4);
    EXPECT_GT(first, 0.1);
    EXPECT_NEAR(CaptureRms(wave, 0, 0.65, 0.95), first, 0.02);
    g_pAudio->SetMusicVolume(0.5f);
    wave = Pass(40);
    // The next 0.8 s run to 2.0 s; the louder of two spans in the following loops is compared with
    // the first loop's level, and must sit 4.37 dB below it, the gain VolumeToGain gives 0.5.
    const double half = std::max(CaptureRms(wave, 0, 1.25, 1.55), CaptureRms(wave, 0, 1.7, 1.95));
    EXPECT_NEAR(20.0 * std::log10(half / first), -4.37, 0.1);
}

TEST_F(SoundSystem, MusicThatIsNoMusicIsLoggedAndNothingPlays)
{
    WriteDiskFile("Data/Music/noise.ogg", std::string(5000, 'x'));
    // An ID3 tag, then nothing an MPEG decoder can sync to.
    WriteDiskFile("Data/Music/junk.mp3", std::string("ID3\3\0\0\0\0\0\0", 10) + std::string(5000, '\0'));
    // A third of a one-second tone: the header still gives the data size of the whole.
    std::vector<uint8_t> cut = MakeToneWave(1.0);
    cut.resize(cut.size() / 3); // the data chunk claims more than the file holds
    WriteDiskFile("Data/Music/cut.wav", cut);
    Start(PAudioOutput::Capture);
    EXPECT_TRUE(Failed(m_music->Play("noise.ogg", true)));
    EXPECT_TRUE(Failed(m_music->Play("none.wav", true)));
    EXPECT_FALSE(m_music->IsLoaded());
    // errors[0] is the list's broken sound from Start; junk.mp3 is written here but never played.
    ASSERT_EQ(errors.size(), 3u); // the effect list's broken sound, then the two pieces
    EXPECT_NE(errors[1].find("DXError if Sound/PMusic"), std::string::npos);
    EXPECT_NE(errors[2].find("DXError if Sound/PMusic"), std::string::npos);
    // A WAVE whose data is cut short still plays what it holds.
    ASSERT_TRUE(Succeeded(m_music->Play("cut.wav", true)));
    const std::vector<uint8_t> wave = Pass(50);
    EXPECT_GT(CaptureRms(wave, 0, 0.05, 0.25), 0.1);
}

TEST_F(SoundSystem, MusicThatCannotBePlayedIsNamedWithWhatIsWrong)
{
    WriteDiskFile("Data/Music/noise.ogg", std::string(5000, 'x'));
    // An ID3 tag, then nothing an MPEG decoder can sync to.
    WriteDiskFile("Data/Music/junk.mp3", std::string("ID3\3\0\0\0\0\0\0", 10) + std::string(5000, '\0'));
    // Three channels of 16-bit silence: a valid WAVE that music refuses.
    std::vector<uint8_t> many =
        MakeRiff({{"fmt ", FormatBody(1, 3, 22050, 16)}, {"data", std::vector<uint8_t>(600)}});
    WriteDiskFile("Data/Music/three.wav", many);
    struct PCase
    {
        const char* file;
        const char* line; // the start of the named line
    };
    const PCase cases[] = {
        {"noise.ogg", "Data\\Music\\noise.ogg: not a sound libsndfile decodes: "},
        {"junk.mp3", "Data\\Music\\junk.mp3: not a sound libsndfile decodes: Format not recognised."},
        {"none.wav", "Data\\Music\\none.wav: the file can't be opened"},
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
        // The message must go on after the ": " that follows the path.
        EXPECT_GT(line.size(), std::string(c.line).find(": ") + 2) << line; // it says what is wrong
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
    // 4000 bytes from the middle on are scrambled, so the first half plays before decoding stops.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4000; ++i)
        bytes[i] = char(uint8_t(bytes[i]) * 7 + 13);
    WriteDiskFile(path, bytes);

    Start(PAudioOutput::Capture);
    // Not looping, so nothing sounds until Start.
    ASSERT_TRUE(Succeeded(m_music->Play("broken.flac", false)));
    EXPECT_TRUE(m_music->Start());
    const size_t logBefore = log.size();
    std::string line;
    // Up to 2000 passes, 40 s of output, to reach the damage in a 4 s piece; the loop ends at the
    // first named line.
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
    // 0.1 s rendered without Start: nothing but dither.
    std::vector<uint8_t> wave = Pass(5);
    EXPECT_LT(CaptureRms(wave, 0, 0.0, 0.1), 1e-4); // the output's dither, no more
    EXPECT_TRUE(m_music->Start());
    wave = Pass(5);
    EXPECT_GT(CaptureRms(wave, 0, 0.12, 0.2), 0.1);
}
// An editor that saves by writing a new file and renaming it over the old one leaves the old file's data to
// whoever still has it open.
void ReplaceDiskFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Written beside the target and renamed over it, so the path then names a new file rather than
    // the old one rewritten.
    WriteDiskFile(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
}

// A modder saves an effect while the game runs: every sound made of that file plays the new one.
TEST_F(SoundSystem, AChangedEffectGoesIntoEverySoundMadeOfIt)
{
    Start(PAudioOutput::Capture);
    const RefPtr<CNSound> flat = g_pAudio->GetSound("flat");
    const RefPtr<CPLaunchSound> launch = CreateLaunchSound("tone.wav");
    const uint32_t before = flat->GetBufferSize();
    flat->Play();
    std::vector<uint8_t> wave = Pass(5);
    EXPECT_GT(CaptureRms(wave, 0, 0.04, 0.1), 0.1);

    // Rewritten in place while flat, left and the launch sound are all made of it.
    WriteDiskFile("Data/Sounds/tone.wav", MakeToneWave(0.6, 440.0, 0.0)); // twice as long, and silent
    // Given with backslashes and in other case, the path still matches the file the sounds were
    // read from.
    const PReloadResult result = g_pAudio->ReloadFile("Data\\Sounds\\TONE.WAV");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    // The same object stays under the name; only its buffer changes.
    EXPECT_EQ(g_pAudio->GetSound("flat"), flat);
    // All three sounds made of the one file take its new data, twice as long.
    EXPECT_EQ(flat->GetBufferSize(), 2 * before);
    EXPECT_EQ(static_cast<CNSound*>(launch.Get())->GetBufferSize(), 2 * before);
    EXPECT_EQ(g_pAudio->GetSound("left")->GetBufferSize(), 2 * before);
    EXPECT_FALSE(flat->IsPlaying()); // it stopped: its old buffer is gone
    flat->Play();
    wave = Pass(10);
    EXPECT_LT(CaptureRms(wave, 0, 0.16, 0.3) + CaptureRms(wave, 1, 0.16, 0.3), 1e-3);
}

// A wave that was missing at start-up and is saved later makes its silent sound play.
TEST_F(SoundSystem, AnEffectThatCouldNotBeReadIsReadWhenItAppears)
{
    Start(PAudioOutput::Capture);
    const RefPtr<CNSound> broken = g_pAudio->GetSound("broken");
    ASSERT_FALSE(broken->HasBuffer());
    WriteDiskFile("Data/Sounds/missing.wav", MakeToneWave(0.2));
    const PReloadResult result = g_pAudio->ReloadFile("Data\\Sounds\\missing.wav");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(broken->HasBuffer());
    // The kind comes from the list's line, so the late file still makes a positioned sound.
    EXPECT_TRUE(broken->Is3D());
    g_pAudio->SetSoundPosition(broken, {-8.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    broken->Play();
    const std::vector<uint8_t> wave = Pass(5);
    EXPECT_GT(CaptureRms(wave, 0, 0.04, 0.1),
              1.4 * CaptureRms(wave, 1, 0.04, 0.1)); // positioned, on the left
}

TEST_F(SoundSystem, AnEffectThatNoLongerLoadsKeepsTheOldSound)
{
    std::vector<uint8_t> cut = MakeToneWave(0.3);
    // 30 bytes: the file ends inside its header.
    cut.resize(30);
    struct PCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool remove; // the file is deleted instead
    };
    // Here an empty vector writes an empty file; only `remove` takes the file away.
    const PCase cases[] = {
        {"empty", {}, false},
        {"cut in its header", cut, false},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, false},
        {"no data chunk", MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16)}}), false},
        {"deleted", {}, true},
    };
    Start(PAudioOutput::Capture);
    const RefPtr<CNSound> flat = g_pAudio->GetSound("flat");
    const uint32_t before = flat->GetBufferSize();
    for (const PCase& c : cases)
    {
        if (c.remove)
            std::filesystem::remove("Data/Sounds/tone.wav");
        else
            WriteDiskFile("Data/Sounds/tone.wav", c.bytes);
        const PReloadResult result = g_pAudio->ReloadFile("Data\\Sounds\\tone.wav");
        EXPECT_TRUE(result.used) << c.what;
        // Each failure is one line that starts with the path, and flat keeps its old buffer, which
        // still plays after the loop.
        EXPECT_EQ(result.error.rfind("Data\\Sounds\\tone.wav: ", 0), 0u) << c.what << ": " << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(flat->GetBufferSize(), before) << c.what;
    }
    flat->Play();
    const std::vector<uint8_t> wave = Pass(5);
    EXPECT_GT(CaptureRms(wave, 0, 0.04, 0.1), 0.1);
}

TEST_F(SoundSystem, AChangedEffectListNamesItsSoundsAgain)
{
    WriteDiskFile("Data/Sounds/short.wav", MakeToneWave(0.1));
    Start(PAudioOutput::Capture);
    const RefPtr<CNSound> left = g_pAudio->GetSound("left");
    // left keeps its line, flat now names a 0.1 s file, new is added and broken is dropped.
    WriteDiskFile("Data/Sounds/Sounds.dat", "left;tone.wav;3d\nflat;short.wav;2d\nnew;tone.wav;2d\n");
    const PReloadResult result = g_pAudio->ReloadFile("Data\\sounds\\sounds.DAT");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    // An unchanged file and kind keep the very same sound object.
    EXPECT_EQ(g_pAudio->GetSound("left"), left); // the same file and kind: not read again
    // 0.1 s against 0.3 s: a third of the buffer.
    EXPECT_EQ(g_pAudio->GetSound("flat")->GetBufferSize(), left->GetBufferSize() / 3);
    ASSERT_NE(g_pAudio->GetSound("new"), nullptr);
    EXPECT_FALSE(g_pAudio->GetSound("new")->Is3D());
    EXPECT_EQ(g_pAudio->GetSound("broken"), nullptr);
}

TEST_F(SoundSystem, AnEffectListThatNoLongerLoadsKeepsTheOldNames)
{
    struct PCase
    {
        const char* what;
        const char* text; // null: the file is deleted
    };
    const PCase cases[] = {
        {"empty", ""},
        {"no line with a file", "left\nflat\n"},
        {"deleted", nullptr},
    };
    Start(PAudioOutput::Capture);
    const RefPtr<CNSound> left = g_pAudio->GetSound("left");
    for (const PCase& c : cases)
    {
        if (c.text)
            WriteDiskFile("Data/Sounds/Sounds.dat", c.text);
        else
            std::filesystem::remove("Data/Sounds/Sounds.dat");
        const PReloadResult result = g_pAudio->ReloadFile("Data\\Sounds\\Sounds.dat");
        EXPECT_TRUE(result.used) << c.what;
        // Every failure names the list and leaves the old names in place, broken included.
        EXPECT_EQ(result.error.rfind("Data\\Sounds\\Sounds.dat: ", 0), 0u) << c.what << ": " << result.error;
        EXPECT_EQ(g_pAudio->GetSound("left"), left) << c.what;
        EXPECT_NE(g_pAudio->GetSound("broken"), nullptr) << c.what;
    }
}

TEST_F(SoundSystem, FilesNoSoundIsMadeOfAreNotUsed)
{
    // None of these is a file any sound or list was read from: another folder, the list outside
    // Data\Sounds, or a name with more after it.
    const char* const paths[] = {"Data\\Sounds\\unused.wav", "Data\\Textures\\tone.wav",
                                 "Data\\Music\\tone.wav", "Sounds.dat", "Data\\Sounds\\tone.wav.bak"};
    Start(PAudioOutput::Capture);
    for (const char* path : paths)
    {
        const PReloadResult result = g_pAudio->ReloadFile(path);
        EXPECT_FALSE(result.used) << path;
        EXPECT_EQ(result.error, "") << path;
    }
    // A fresh system without output loads nothing, so even the files the list names go unused.
    delete g_pAudio;
    new CNAudio();
    g_pAudio->Initialise(nullptr, PAudioOutput::None); // nothing was loaded
    EXPECT_FALSE(g_pAudio->ReloadFile("Data\\Sounds\\tone.wav").used);
    EXPECT_FALSE(g_pAudio->ReloadFile("Data\\Sounds\\Sounds.dat").used);
}

TEST_F(SoundSystem, TheChangedPieceThatPlaysStartsAgainWithTheNewFile)
{
    WriteDiskFile("Data/Music/tune.wav", MakeToneWave(2.0, 220.0, 0.5));
    Start(PAudioOutput::Capture);
    ASSERT_TRUE(Succeeded(m_music->Play("tune.wav", true)));
    std::vector<uint8_t> wave = Pass(10);
    const double loud = CaptureRms(wave, 0, 0.05, 0.2);
    EXPECT_GT(loud, 0.1);

    // The same piece at a tenth of the amplitude, swapped in by rename while it plays.
    ReplaceDiskFile("Data/Music/tune.wav", MakeToneWave(2.0, 220.0, 0.05));
    const PReloadResult result = m_music->ReloadFile("Data\\MUSIC\\Tune.wav");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(m_music->IsMusicRunning());
    wave = Pass(15);
    // The second Pass(15) renders 0.2 to 0.5 s; at a tenth of the amplitude the level must fall
    // below a fifth of the first but still be heard.
    const double quiet = CaptureRms(wave, 0, 0.3, 0.5);
    EXPECT_GT(quiet, 0.01);
    EXPECT_LT(quiet, 0.2 * loud);
    // Another piece is read when it is played.
    WriteDiskFile("Data/Music/other.wav", MakeToneWave(0.5));
    // Only the playing piece is reloaded: a music file not playing and a path in the effects
    // folder are not used.
    EXPECT_FALSE(m_music->ReloadFile("Data\\Music\\other.wav").used);
    EXPECT_FALSE(m_music->ReloadFile("Data\\Sounds\\tune.wav").used);
}

TEST_F(SoundSystem, APieceThatNoLongerPlaysKeepsTheOldOnePlaying)
{
    struct PCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool remove; // the file is deleted instead
    };
    const PCase cases[] = {
        {"text", std::vector<uint8_t>(5000, 'x'), false},
        {"three channels",
         MakeRiff({{"fmt ", FormatBody(1, 3, 22050, 16)}, {"data", std::vector<uint8_t>(600)}}), false},
        {"deleted", {}, true},
    };
    WriteDiskFile("Data/Music/tune.wav", MakeToneWave(0.5, 220.0, 0.5));
    Start(PAudioOutput::Capture);
    ASSERT_TRUE(Succeeded(m_music->Play("tune.wav", true)));
    // Each case renders 0.8 s more, so the span checked moves on by that much.
    double from = 0.0;
    for (const PCase& c : cases)
    {
        if (c.remove)
            std::filesystem::remove("Data/Music/tune.wav");
        else
            ReplaceDiskFile("Data/Music/tune.wav", c.bytes);
        const PReloadResult result = m_music->ReloadFile("Data\\Music\\tune.wav");
        EXPECT_TRUE(result.used) << c.what;
        EXPECT_EQ(result.error.rfind("Data\\Music\\tune.wav: ", 0), 0u) << c.what << ": " << result.error;
        // Every failure keeps the old piece loaded.
        EXPECT_TRUE(m_music->IsLoaded()) << c.what;
        // The old 0.5 s piece loops on, so it is heard 0.6 s into the span.
        const std::vector<uint8_t> wave = Pass(40); // 0.8 s: past the end of the piece, which loops
        EXPECT_GT(CaptureRms(wave, 0, from + 0.6, from + 0.75), 0.1) << c.what;
        from += 0.8;
    }
}
} // namespace
