// The audio work of a busy scene at 60 frames a second: 32 positioned sounds restarted at new places every
// frame, the listener moving, a piece of music streaming, and the mix rendered through the capture (the
// OpenAL Soft mixer, as a device would run it). Counter: the CPU time per frame of all of it.
//
// A second benchmark streams a 10-minute piece (16-bit stereo, 44100 Hz: a 100 MB WAV file) to its end and
// prints the stream's peak memory: the growth of the heap in use over the start, sampled every frame
// (libsndfile's, OpenAL's and our buffers together). The piece never sits whole in memory, so it stays far
// under 2 MB.

#include "BenchSupport.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "tests/Sound/WaveTestSupport.h"
#include "tests/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <malloc.h> // Required for: mallinfo2()

namespace
{
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kSounds = 32;

// The bytes the heap hands out now, small blocks and large (mapped) ones.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A 16-bit stereo WAV of `seconds` of a slow chord, written piece by piece.
void WriteLongPiece(const std::string& path, int seconds)
{
    constexpr uint32_t kRate = 44100;
    const uint32_t dataBytes = static_cast<uint32_t>(seconds) * kRate * 4;
    std::vector<uint8_t> header = MakeRiff({{"fmt ", FormatBody(1, 2, kRate, 16)}, {"data", {}, dataBytes}});
    header.resize(44);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), file);
    std::vector<int16_t> second(kRate * 2);
    for (int s = 0; s < seconds; ++s)
    {
        for (uint32_t i = 0; i < kRate; ++i)
        {
            const double t = s + static_cast<double>(i) / kRate;
            const auto v = static_cast<int16_t>(
                6000.0 * (std::sin(2 * 3.14159265 * 220.0 * t) + std::sin(2 * 3.14159265 * 277.2 * t)));
            second[2 * i] = v;
            second[2 * i + 1] = v;
        }
        std::fwrite(second.data(), sizeof(int16_t), second.size(), file);
    }
    std::fclose(file);
}

// The sound system on the capture in a scratch folder with 32 positioned sounds and two pieces of music.
struct PAudioScene
{
    PAudioScene()
    {
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        std::filesystem::create_directories("Data/Sounds");
        std::filesystem::create_directories("Data/Music");
        WriteDiskFile("Data/Sounds/tone.wav", MakeToneWave(0.25));
        std::string list;
        for (int i = 0; i < kSounds; ++i)
            list += "s" + std::to_string(i) + ";tone.wav;3d\n";
        WriteDiskFile("Data/Sounds/Sounds.dat", list);
        WriteDiskFile("Data/Music/short.wav", MakeToneWave(20.0, 220.0, 0.3));
        WriteLongPiece("Data/Music/long.wav", 600);
        g_frequency = 44100;
        g_bitrate = 16;
        g_channels = 2;
        music = MakeRef<CPMusic>();
        new CNAudio();
        g_pAudio->Initialise(nullptr, PAudioOutput::Capture);
        for (int i = 0; i < kSounds; ++i)
            sounds.push_back(g_pAudio->GetSound("s" + std::to_string(i)));
        g_deltaTime = kFrameTime;
    }
    ~PAudioScene()
    {
        sounds.clear();
        music = nullptr;
        delete g_pAudio;
        CollectAllDeletedObjects();
        std::filesystem::current_path(oldDir);
    }

    CPScratchDir dir;
    std::filesystem::path oldDir;
    RefPtr<CPMusic> music;
    std::vector<RefPtr<CNSound>> sounds;
};

PAudioScene& Scene()
{
    static PAudioScene* scene = nullptr;
    if (!scene)
    {
        scene = new PAudioScene();
        AtBenchEnd([] { delete scene; });
    }
    return *scene;
}

void BM_AudioBusyFrame(benchmark::State& state)
{
    PAudioScene& scene = Scene();
    scene.music->Play("short.wav", true);
    int frame = 0;
    for (auto _ : state)
    {
        const float scroll = -0.1f * static_cast<float>(frame);
        g_pAudio->SetListener({0.0f, scroll, 5.0f}, {0.0f, 0.0f, 0.0f});
        for (int i = 0; i < kSounds; ++i)
        {
            const float x = static_cast<float>((i * 7 + frame) % 17) - 8.0f;
            CNSound& sound = *scene.sounds[static_cast<size_t>(i)];
            sound.SetPosition({x, scroll - static_cast<float>(i % 9), 0.0f});
            sound.SetVelocity({0.0f, 0.0f, 0.0f});
            sound.Stop();
            sound.Rewind();
            sound.Play();
        }
        scene.music->Update();
        ++frame;
    }
    state.counters["sounds"] = kSounds;
}
BENCHMARK(BM_AudioBusyFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MusicStreamPeakMemory(benchmark::State& state)
{
    PAudioScene& scene = Scene();
    size_t peak = 0;
    int frames = 0;
    for (auto _ : state)
    {
        scene.music->ReleaseStream(); // the baseline holds no stream
        // The capture grows by the mix of every frame; it is no part of the stream.
        const size_t base = HeapInUse() - g_pAudio->GetCaptureBytes();
        scene.music->Play("long.wav", false);
        scene.music->Start();
        while (scene.music->IsMusicRunning())
        {
            scene.music->Update();
            ++frames;
            const size_t used = HeapInUse() - g_pAudio->GetCaptureBytes();
            peak = std::max(peak, used > base ? used - base : 0);
        }
    }
    state.counters["stream_peak_bytes"] = static_cast<double>(peak);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_MusicStreamPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
