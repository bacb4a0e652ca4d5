/*
 * Decodes a whole sound file held in memory into 16-bit PCM through libsndfile's virtual IO. The
 * callbacks in the anonymous namespace make the span look like a read-only file whose position
 * never leaves its bytes. DecodeSound opens it and checks the layout with IsPlayableLayout. It
 * then reads in chunks of kChunkFrames until the end, an error or the size limit, and turns each
 * failure into an error code and a problem text. Opening and decoding each run under a
 * CPStderrToLog guard, so what the decoders print reaches the log.
 */
#include "Sound/SoundFile.h"

#include "Sound/QuietBackends.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The file libsndfile reads: the bytes and a position that stays inside them.
struct PMemoryFile
{
    std::span<const uint8_t> bytes;
    sf_count_t position = 0;
};

// The user pointer is the PMemoryFile that DecodeSound hands to sf_open_virtual; each callback
// recovers it here.
PMemoryFile& Memory(void* user)
{
    return *static_cast<PMemoryFile*>(user);
}

sf_count_t MemoryLength(void* user)
{
    return static_cast<sf_count_t>(Memory(user).bytes.size());
}

// Every whence counts from a base: 0, the current position or the end. An unknown whence, or a
// target before 0 or past the end, returns -1 and leaves the position as it was. Example: size
// 100, position 40, SEEK_CUR with -50 fails because -50 < -40; +60 lands exactly at the end (100)
// and is allowed.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    PMemoryFile& file = Memory(user);
    const auto size = static_cast<sf_count_t>(file.bytes.size());
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : size;
    // The offset is compared against the bounds instead of being added to base first, so a huge
    // offset can't overflow the sum.
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || offset < -base ||
        offset > size - base)
        return -1;
    file.position = base + offset;
    return file.position;
}

// The count is clamped to the bytes left, and a negative count reads nothing. Returning 0 at the
// end is how libsndfile learns the file is over. Example: size 10, position 8, count 5 gives n =
// 2.
sf_count_t MemoryRead(void* destination, sf_count_t count, void* user)
{
    PMemoryFile& file = Memory(user);
    const sf_count_t n =
        std::clamp<sf_count_t>(count, 0, static_cast<sf_count_t>(file.bytes.size()) - file.position);
    if (n > 0)
        std::memcpy(destination, file.bytes.data() + file.position, static_cast<size_t>(n));
    file.position += n;
    return n;
}

// The file is opened SFM_READ; a write copies nothing and reports 0 bytes.
sf_count_t MemoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t MemoryTell(void* user)
{
    return Memory(user).position;
}

// Frames decoded at a time.
constexpr sf_count_t kChunkFrames = 4096;
} // namespace

// Codes not listed here, SF_ERR_NO_ERROR among them, give "SF_ERR_UNKNOWN".
const char* SndfileErrorName(int error)
{
    switch (error)
    {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "SF_ERR_UNRECOGNISED_FORMAT";
    case SF_ERR_SYSTEM:
        return "SF_ERR_SYSTEM";
    case SF_ERR_MALFORMED_FILE:
        return "SF_ERR_MALFORMED_FILE";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "SF_ERR_UNSUPPORTED_ENCODING";
    default:
        return "SF_ERR_UNKNOWN";
    }
}

bool IsPlayableLayout(int channels, int rate)
{
    return channels >= 1 && channels <= 2 && rate >= 1000 && rate <= 384000;
}

std::string DecodingStopped(int64_t frames, int rate, const char* error)
{
    // The time is truncated, not rounded, and max(rate, 1) keeps a rate of 0 from dividing by
    // zero. Example: 55125 frames at 44100 Hz gives 5512500 / 44100 = 125 hundredths, so "1.25".
    const int64_t hundredths = frames * 100 / std::max(rate, 1);
    char time[48];
    // %02lld pads the hundredths, so 5 hundredths prints as ".05".
    std::snprintf(time, sizeof time, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return std::string("decoding stopped at ") + time + " s (frame " + std::to_string(frames) + "): " + error;
}

bool DecodeSound(std::span<const uint8_t> bytes, const char* name, PDecodedSound& sound, std::string& problem,
                 int& error)
{
    // The outputs are reset first, so every failure leaves an empty sound.
    sound = PDecodedSound();
    problem.clear();
    error = SF_ERR_NO_ERROR;
    // This check runs before libsndfile sees any byte.
    if (bytes.size() > kMaxDecodedBytes)
    {
        error = SF_ERR_UNSUPPORTED_ENCODING;
        problem = "the file is larger than the 64 MiB a sound effect may have";
        return false;
    }
    // memory and io live in this stack frame. The file reads through them, so every path closes it
    // before returning.
    PMemoryFile memory{bytes, 0};
    SF_VIRTUAL_IO io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info = {};
    SNDFILE* file = nullptr;
    {
        CPStderrToLog quiet(name);
        // The guard's block ends right after the open, because guards wait for each other and the
        // decoding guard below would otherwise wait on this one.
        file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    }
    if (!file)
    {
        // With a null handle, libsndfile reports the error of the failed open.
        error = sf_error(nullptr);
        problem = sf_strerror(nullptr);
        return false;
    }
    if (!IsPlayableLayout(info.channels, info.samplerate))
    {
        sf_close(file);
        error = SF_ERR_UNSUPPORTED_ENCODING;
        problem = std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) +
                  " Hz can't be played (1 or 2 channels at 1000 ... 384000 Hz)";
        return false;
    }
    sound.channels = info.channels;
    sound.sampleRate = info.samplerate;
    // Example: stereo gives 4096 × 2 = 8192 samples per chunk.
    const size_t chunkSamples = static_cast<size_t>(kChunkFrames) * static_cast<size_t>(info.channels);
    int64_t frames = 0;
    {
        CPStderrToLog quiet(name);
        // Past the limit by at most a chunk: enough to know the sound is too long.
        while (sound.samples.size() * sizeof(int16_t) <= kMaxDecodedBytes)
        {
            const size_t at = sound.samples.size();
            // The vector grows by a full chunk, is read into at its tail, and then shrinks to what
            // was read; a negative count keeps nothing. Example: stereo with got = 1000 keeps 2000
            // of the 8192 new samples.
            sound.samples.resize(at + chunkSamples);
            const sf_count_t got = sf_readf_short(file, sound.samples.data() + at, kChunkFrames);
            sound.samples.resize(at + static_cast<size_t>(std::max<sf_count_t>(got, 0)) * info.channels);
            // got <= 0 means the end of the file or an error; the two are told apart by sf_error
            // after the loop.
            if (got <= 0)
                break;
            frames += got;
        }
    }
    // A read error after some frames still keeps what was decoded, with the problem text saying
    // where decoding stopped.
    error = sf_error(file);
    const bool tooLong = sound.samples.size() * sizeof(int16_t) > kMaxDecodedBytes;
    if (error != SF_ERR_NO_ERROR)
        problem = DecodingStopped(frames, info.samplerate, sf_strerror(file));
    sf_close(file);
    // Being too long overrides the text from a read error.
    if (tooLong)
    {
        error = SF_ERR_UNSUPPORTED_ENCODING;
        problem = "it decodes to more than the 64 MiB of samples a sound effect may have";
    }
    else if (frames == 0 && problem.empty())
    {
        // Zero frames without a read error counts as a malformed file. With an error, the
        // DecodingStopped text stays.
        error = SF_ERR_MALFORMED_FILE;
        problem = "it holds no samples";
    }
    // Both cases fail and drop any samples. Otherwise frames > 0 returns true, even with a problem
    // set.
    if (tooLong || frames == 0)
    {
        sound = PDecodedSound();
        return false;
    }
    return true;
}
