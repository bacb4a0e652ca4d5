#pragma once
// Waves made for the sound tests: RIFF files chunk by chunk (sizes may lie), PCM tones, a tone in the other
// formats libsndfile writes, and the loudness of a stretch of a captured mix.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PTestChunk
{
    std::string id;
    std::vector<uint8_t> body;
    int64_t claimedSize = -1; // -1: the body's size
};

inline void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// "RIFF" (size `riffSize`, or the true one when -1), "WAVE" and the chunks, each padded to an even size.
inline std::vector<uint8_t> MakeRiff(const std::vector<PTestChunk>& chunks, int64_t riffSize = -1)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const PTestChunk& chunk : chunks)
    {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        PutLittle(body, static_cast<uint32_t>(chunk.claimedSize >= 0 ? chunk.claimedSize : chunk.body.size()),
                  4);
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 != 0 && chunk.claimedSize < 0)
            body.push_back(0);
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    PutLittle(file, static_cast<uint32_t>(riffSize >= 0 ? riffSize : body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The 16 bytes of a format record.
inline std::vector<uint8_t> FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                       int blockAlign = -1)
{
    std::vector<uint8_t> body;
    const uint16_t align = blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : channels * bits / 8;
    PutLittle(body, tag, 2);
    PutLittle(body, channels, 2);
    PutLittle(body, rate, 4);
    PutLittle(body, rate * align, 4);
    PutLittle(body, align, 2);
    PutLittle(body, bits, 2);
    return body;
}

// Writes `seconds` of a 22050 Hz mono tone with some noise (it compresses as music does, not to nearly
// nothing) to `path` through libsndfile, in `format` (SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ...). False when the
// file can't be written (sf_strerror(nullptr) says why).
inline bool WriteNoisyTone(const std::string& path, int format, double seconds)
{
    SF_INFO info = {};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> samples(static_cast<size_t>(seconds * info.samplerate));
    uint32_t noise = 1;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        samples[i] = short(8000.0 * std::sin(double(i) * 0.05) + double(noise >> 22));
    }
    const bool written = sf_write_short(file, samples.data(), sf_count_t(samples.size())) ==
                         sf_count_t(samples.size());
    return sf_close(file) == 0 && written;
}

// A 16-bit mono PCM wave of a sine tone at `amplitude` (0 ... 1).
inline std::vector<uint8_t> MakeToneWave(double seconds, double frequency = 440.0, double amplitude = 0.5,
                                         uint32_t rate = 44100)
{
    std::vector<uint8_t> data;
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i)
    {
        const double s =
            amplitude * std::sin(2.0 * 3.14159265358979 * frequency * static_cast<double>(i) / rate);
        PutLittle(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0))), 2);
    }
    return MakeRiff({{"fmt ", FormatBody(1, 1, rate, 16)}, {"data", data}});
}

// The RMS (0 ... 1) of one channel of a 16-bit stereo WAV capture between two times.
inline double CaptureRms(const std::vector<uint8_t>& wave, int channel, double from, double to,
                         uint32_t rate = 44100)
{
    constexpr size_t kHeader = 44;
    const size_t frames = (wave.size() - kHeader) / 4;
    const size_t first = std::min(frames, static_cast<size_t>(from * rate));
    const size_t last = std::min(frames, static_cast<size_t>(to * rate));
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
    {
        int16_t sample = 0;
        std::memcpy(&sample, wave.data() + kHeader + i * 4 + channel * 2, 2);
        sum += (sample / 32768.0) * (sample / 32768.0);
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}
