#pragma once
// Sounds decoded by libsndfile, in every format the system's libsndfile reads (Ogg Vorbis, Opus, FLAC, MP3,
// WAV of any depth, float, u-law, A-law, ADPCM, AIFF, ...): the music streams its pieces from the disk
// (Sound/PMusic.h); an effect that is no 8- or 16-bit PCM wave is decoded whole, from the bytes of its file,
// when it is loaded (Sound/NSound.h). What the decoders print goes to the log (Sound/QuietBackends.h).

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The name of a libsndfile error code, for the device error line ("SF_ERR_MALFORMED_FILE").
const char* SndfileErrorName(int error);

// Whether a sound of `channels` at `rate` Hz can be played: 1 or 2 channels at 1000 ... 384000 Hz.
bool IsPlayableLayout(int channels, int rate);

// What is wrong with a sound whose decoding failed after `frames` good frames at `rate` Hz: "decoding
// stopped at 1.25 s (frame 27562): <error>".
std::string DecodingStopped(int64_t frames, int rate, const char* error);

// A whole sound as 16-bit PCM: frames of `channels` interleaved samples.
struct PDecodedSound
{
    int32_t channels = 0;
    int32_t sampleRate = 0;
    std::vector<int16_t> samples;
};

// The most an effect decodes to, in bytes of samples, and the largest effect file decoded: 64 MiB, about six
// minutes of stereo at 44100 Hz.
inline constexpr size_t kMaxDecodedBytes = size_t{64} << 20;

// Decodes the whole sound file in `bytes`; libsndfile reads them through virtual IO that never leaves them.
// `name` names the file in the log lines of the decoders. False, with `problem` saying what is wrong and
// `error` libsndfile's error code, when the file can't be decoded, can't be played (channels, rate) or
// decodes to more than kMaxDecodedBytes. A file that breaks part-way keeps what was decoded before: true,
// with `problem` saying where decoding stopped (empty when the whole file was decoded).
bool DecodeSound(std::span<const uint8_t> bytes, const char* name, PDecodedSound& sound, std::string& problem,
                 int& error);
