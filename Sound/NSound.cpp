/*
 * Turns one sound file into an OpenAL buffer and the source that plays it, and drives that source.
 * ReadSamples takes an 8- or 16-bit mono or stereo PCM wave as it stands and hands any other file
 * to ReadDecoded, which decodes it through libsndfile to 16-bit samples. Either result goes to
 * Upload, which makes the buffer and, the first time, the source; when the file is read again, it
 * swaps the buffer under the existing source. The playback and placement methods do nothing while
 * m_source is 0, so a sound whose file failed stays silent.
 */
#include "Sound/NSound.h"

#include "core/Log.h"
#include "files/DiskPath.h" // Required for: ReadWholeDiskFile()
#include "Sound/AlSpace.h"
#include "Sound/NAudio.h"
#include "Sound/SoundFile.h"
#include "Sound/WaveReader.h"

#include <AL/al.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The OpenAL format of a PCM wave, or 0 when OpenAL can't take it as it is.
ALenum AlFormat(const PWaveFormat& format)
{
    // PCM only, and blockAlign must equal one frame: 2 channels of 16 bits need 4, so a wave
    // declaring 8 is refused.
    if (format.formatTag != kWaveFormatPcm || format.blockAlign != format.channels * format.bitsPerSample / 8)
        return 0;
    if (format.channels == 1)
        return format.bitsPerSample == 8    ? AL_FORMAT_MONO8
               : format.bitsPerSample == 16 ? AL_FORMAT_MONO16
                                            : 0;
    if (format.channels == 2)
        return format.bitsPerSample == 8    ? AL_FORMAT_STEREO8
               : format.bitsPerSample == 16 ? AL_FORMAT_STEREO16
                                            : 0;
    return 0;
}
} // namespace

CNSound::~CNSound()
{
    // OpenAL objects go first; the registry is skipped when the sound system no longer exists.
    ReleaseOpenAl();
    if (g_pAudio)
        g_pAudio->Unregister(this);
}

void CNSound::ReleaseOpenAl()
{
    // Upload sets the source and buffer together, so a zero source means there is nothing to give
    // back.
    if (m_source == 0)
        return;
    alSourceStop(m_source);
    // The source goes before its buffer, since a buffer still attached to a source can't be
    // deleted.
    alDeleteSources(1, &m_source);
    alDeleteBuffers(1, &m_buffer);
    m_source = 0;
    m_buffer = 0;
}

void CNSound::Load(const std::string& path)
{
    PSoundSamples samples;
    std::string problem;
    // Failure is already logged by ReadSamples, so the sound is simply left without a buffer.
    if (ReadSamples(path, samples, problem))
        Upload(samples);
}

bool CNSound::ReadSamples(const std::string& path, PSoundSamples& samples, std::string& problem)
{
    WaveReader wave;
    const PWaveFormat* format = Succeeded(wave.Open(path)) ? wave.GetFormat() : nullptr;
    const ALenum alFormat = format ? AlFormat(*format) : 0;
    // A wave that failed to open (no format) and a wave OpenAL can't take both get a second chance
    // through the decoder.
    if (!format || alFormat == 0)
        return ReadDecoded(path, wave, format, samples, problem);
    // A playable format with no samples is refused; LogUnreadable then reports the reader's
    // problem or the empty data chunk.
    if (wave.GetDataSize() == 0)
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE",
                      "The wave's format can't be played (PCM, 8 or 16 bits, 1 or 2 channels)");
        problem = LogUnreadable(path, wave, format, {});
        return false;
    }
    // The data size is what the file really holds, so this allocation is bounded by the file.
    samples.bytes.resize(wave.GetDataSize());
    uint32_t read = 0;
    // A short read is refused too, so a buffer never holds a half-filled tail of zeros.
    if (Failed(wave.Read(samples.bytes.data(), wave.GetDataSize(), read)) || read != samples.bytes.size())
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE", "The wave file can't be read");
        problem = LogUnreadable(path, wave, format, {});
        return false;
    }
    samples.alFormat = alFormat;
    samples.rate = format->samplesPerSec;
    return true;
}

bool CNSound::ReadDecoded(const std::string& path, const WaveReader& wave, const PWaveFormat* format,
                          PSoundSamples& samples, std::string& problem)
{
    std::vector<uint8_t> bytes;
    // Null on success, else the reason; the read is capped at kMaxDecodedBytes.
    const char* readProblem = ReadWholeDiskFile(path, kMaxDecodedBytes, bytes);
    PDecodedSound sound;
    int error = SF_ERR_NO_ERROR;
    // Decoding can succeed with `problem` set when the file breaks part-way; the decoded part
    // still plays.
    if (!readProblem && DecodeSound(bytes, path.c_str(), sound, problem, error))
    {
        if (!problem.empty()) // broken part-way: what was decoded plays
            LogAudioFileProblem(path.c_str(), problem.c_str());
        problem.clear();
        // Decoded samples are always 16-bit: mono for one channel, stereo otherwise.
        samples.alFormat = sound.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        samples.rate = static_cast<uint32_t>(sound.sampleRate);
        samples.decoded = std::move(sound.samples);
        return true;
    }
    LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE",
                  format ? "The wave's format can't be played (PCM, 8 or 16 bits, 1 or 2 channels)"
                         : "The wave file can't be read");
    // A RIFF header with the WAVE tag at offset 8 marks the file as a wave, even if it is broken.
    const bool isWave = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
    // When the read failed for the same reason the WAVE reader gave, the text is dropped, since
    // LogUnreadable prints the reader's problem first and would repeat it.
    if (readProblem && std::strcmp(readProblem, wave.GetProblem()) != 0)
        problem = readProblem; // opened by the WAVE reader, but too large to decode
    else if (readProblem)
        problem.clear();
    if (readProblem || isWave)
    {
        problem = LogUnreadable(path, wave, format, problem);
        return false;
    }
    // Neither a wave nor a decodable file: the line says so with libsndfile's reason.
    problem = "no WAVE file nor a sound libsndfile decodes: " + problem;
    LogAudioFileProblem(path.c_str(), problem.c_str());
    // The returned line starts with the path, like the one LogUnreadable answers.
    problem = path + ": " + problem;
    return false;
}

bool CNSound::Upload(const PSoundSamples& samples)
{
    // A source already present means the file is being read again.
    const bool replacing = m_source != 0;
    // Clears any earlier error so that only these calls are checked below.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, samples.alFormat, samples.GetData(), static_cast<ALsizei>(samples.GetByteCount()),
                 static_cast<ALsizei>(samples.rate));
    ALuint source = m_source;
    if (!replacing)
        alGenSources(1, &source);
    // On error, only the objects made here are deleted; a replaced sound keeps its old buffer and
    // source.
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_ERROR", alGetString(error));
        if (source && !replacing)
            alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
        return false;
    }
    m_bufferSize = samples.GetByteCount();
    if (replacing)
    {
        // A buffer can't be given back while a source holds it.
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteBuffers(1, &m_buffer);
        m_buffer = buffer;
        // The reused source keeps its gain, position and distances, but is left stopped.
        alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_buffer));
        return true;
    }
    m_buffer = buffer;
    m_source = source;
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_buffer));
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    if (m_is3D)
    {
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
    }
    else
    {
        // A plain sound sits on the listener and never fades with distance.
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    // SetDistances is called after m_source is set because it returns early on a zero source; a 3D
    // sound starts at 10 and 20.
    ApplyVolume();
    if (m_is3D)
        SetDistances(CNAudio::kMinDistance, CNAudio::kMaxDistance);
    return true;
}

// Priority and flags are ignored.
void CNSound::Play(int32_t, uint32_t)
{
    if (m_source)
        alSourcePlay(m_source);
}

void CNSound::Stop()
{
    if (m_source)
        alSourceStop(m_source);
}

void CNSound::Rewind()
{
    if (m_source)
        alSourceRewind(m_source);
}

bool CNSound::IsPlaying() const
{
    if (!m_source)
        return false;
    // If the query sets nothing, AL_INITIAL stands and the sound counts as not playing.
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void CNSound::SetPosition(PVector3 position)
{
    // ToAlSpace negates Z, so (1, 2, 3) goes to OpenAL as (1, 2, -3).
    if (m_source && m_is3D)
        alSourcefv(m_source, AL_POSITION, ToAlSpace(position).v);
}

void CNSound::SetVelocity(PVector3 velocity)
{
    if (m_source && m_is3D)
        alSourcefv(m_source, AL_VELOCITY, ToAlSpace(velocity).v);
}

void CNSound::SetDistances(float minimum, float maximum)
{
    if (!m_source || !m_is3D)
        return;
    // Under the clamped model, the minimum is where the gain starts to fall and the maximum is
    // where it stops falling.
    alSourcef(m_source, AL_REFERENCE_DISTANCE, minimum);
    alSourcef(m_source, AL_MAX_DISTANCE, maximum);
}

void CNSound::ApplyVolume()
{
    // Without a sound system, the gain stays as it was.
    if (m_source && g_pAudio)
        alSourcef(m_source, AL_GAIN, VolumeToGain(g_pAudio->GetEffectVolume()));
}

std::string CNSound::LogUnreadable(const std::string& path, const WaveReader& wave, const PWaveFormat* format,
                                   const std::string& decoderProblem)
{
    char problem[160];
    // The reader's own problem wins, then an unplayable format, else the data chunk is taken to be
    // empty.
    if (*wave.GetProblem() != '\0')
        std::snprintf(problem, sizeof problem, "%s", wave.GetProblem());
    else if (format && AlFormat(*format) == 0)
        std::snprintf(problem, sizeof problem, "format %u with %u channels of %u bits can't be played",
                      format->formatTag, format->channels, format->bitsPerSample);
    else
        std::snprintf(problem, sizeof problem, "the data chunk is empty");
    // For example, "Data\Sounds\boom.wav: the data chunk is empty", with libsndfile's reason in
    // brackets when given.
    std::string line = path + ": " + problem;
    if (!decoderProblem.empty())
        line += " (libsndfile: " + decoderProblem + ")";
    LogMessage(kLogFormat, "%s\n", line.c_str());
    return line;
}
